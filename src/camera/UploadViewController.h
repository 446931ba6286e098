// UploadViewController: the post screen after the camera. It shows the picture and a send
// button; sending writes the picture as a JPEG into the image cache, makes the post record
// (PhotoUploadInfo) and hands it to MainControl::beginUpload, then closes the camera. Caption,
// voice clip and location are not offered yet.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "camera/PhotoUploadInfo.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace pf {
class Image;
}

class UploadViewController : public pf::ViewController {
 public:
  static std::shared_ptr<UploadViewController> initWithImage_fromGallery(std::shared_ptr<pf::Image> image,
                                                                         bool fromGallery);
  void viewDidLoad() override;
  // Send: the post record goes to the main card; false when the picture could not be stored.
  bool sendAction();

  const std::shared_ptr<pf::Button>& sendButton() const { return btnSend_; }
  // The record last handed on (null before).
  const PhotoUploadInfo& lastPost() const;

 protected:
  UploadViewController(std::shared_ptr<pf::Image> image, bool fromGallery);

 private:
  std::shared_ptr<pf::Image> image_;
  bool fromGallery_;
  std::shared_ptr<pf::ImageView> imageView_;
  std::shared_ptr<pf::Button> btnSend_;
  std::shared_ptr<PhotoUploadInfo> lastPost_;
};
