// KLAvatarCropViewController: the square crop of an avatar camera (type 0). It shows the photo
// under a square frame; saving hands the square (the largest centred one) to every
// personal-detail page of the stack that presented the camera, then closes the camera.
//
// Main thread only. Pushed by the camera on its own navigation controller.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace pf {
class Image;
}

class KLAvatarCropViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLAvatarCropViewController> initWithImage(std::shared_ptr<const pf::Image> photo);

  // The largest centred square of the photo, upright.
  static std::shared_ptr<const pf::Image> squareOf(const std::shared_ptr<const pf::Image>& photo);

  void viewDidLoad() override;
  void saveAction();
  void cancelAction();

  const std::shared_ptr<pf::Button>& saveButton() const { return btnSave_; }
  const std::shared_ptr<pf::Button>& cancelButton() const { return btnCancel_; }

 protected:
  explicit KLAvatarCropViewController(std::shared_ptr<const pf::Image> photo) : photo_(std::move(photo)) {}

 private:
  std::shared_ptr<const pf::Image> photo_;
  std::shared_ptr<pf::ImageView> imageView_;
  std::shared_ptr<pf::Button> btnSave_, btnCancel_;
};
