// pf::ImagePickerController: the photo-library picker over the album (pf::PhotoAlbum's folder).
// It shows the album's items as a grid of thumbnails under a bar with "取消"; tapping an item
// picks it, the cancel button cancels. The picker never closes itself: its delegate dismisses
// it, as the phone's did. A pick whose file is no picture (a clip, damaged bytes) reaches the
// delegate with no original image. It lives in pf_media beside the album it reads (pf_ui sits
// below pf_media). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace pf {

class Button;
class Image;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct PickedMedia {
  std::string path;                           // the album file picked
  std::string mediaType;                      // "image", or "movie" for anything else
  std::shared_ptr<const Image> originalImage;  // upright; null when the file is no picture
};

class ImagePickerDelegate {
 public:
  virtual ~ImagePickerDelegate() = default;
  virtual void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                   const PickedMedia& info) = 0;
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
 public:
  static std::shared_ptr<ImagePickerController> create();

  ImagePickerSourceType sourceType() const { return source_; }
  void setSourceType(ImagePickerSourceType s) { source_ = s; }
  std::shared_ptr<ImagePickerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ImagePickerDelegate> d) { delegate_ = std::move(d); }

  // The album's files, oldest first, as the grid shows them.
  const std::vector<std::string>& items() const { return items_; }
  // What a tap on the item or on the cancel button does.
  void pickItemAt(std::size_t index);
  void cancel();
  // Each item's thumbnail button, in the order of items(); the cancel button.
  const std::vector<std::shared_ptr<Button>>& itemButtons() const { return buttons_; }
  const std::shared_ptr<Button>& cancelButton() const { return cancel_; }

  void viewDidLoad() override;

 protected:
  ImagePickerController() = default;

 private:
  ImagePickerSourceType source_ = ImagePickerSourceType::PhotoLibrary;
  std::weak_ptr<ImagePickerDelegate> delegate_;
  std::vector<std::string> items_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Button> cancel_;
};

}  // namespace pf
