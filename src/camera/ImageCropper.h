// ImageCropper: the square crop of a new profile photo, pushed by the camera on its own
// navigation controller. The user moves and zooms the picture under a 311 x 311 box; "保存"
// hands the crop to every personal-detail page (CameraAvatarReceiver) of the stack that opened
// the camera and closes the camera; "返回" goes back to the camera's review.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/NaviParentViewController.h"

class CropView;

namespace pf {
class Image;
}

class ImageCropper : public NaviParentViewController {
 public:
  static constexpr double kCropSide = 311;

  static std::shared_ptr<ImageCropper> initWithNibName_bundle_Image(const std::string& nib, const std::string& bundle,
                                                                   std::shared_ptr<const pf::Image> image);
  static std::shared_ptr<ImageCropper> initWithImage(std::shared_ptr<const pf::Image> image);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void rightBarButtonAction() override;
  void leftBarButtonAction() override;

  const std::shared_ptr<const pf::Image>& image() const { return image_; }
  const std::shared_ptr<CropView>& imageCropView() const { return imageCropView_; }

 protected:
  explicit ImageCropper(std::shared_ptr<const pf::Image> image) : image_(std::move(image)) {}

 private:
  std::shared_ptr<const pf::Image> image_;
  std::shared_ptr<CropView> imageCropView_;
};
