// ImageUploadViewController: the last look at a live-room picture, pushed by the camera on its
// own navigation controller. "保存" hands the picture to the topmost screen of the stack that
// opened the camera that takes pictures, then closes the camera; "返回" goes back to the review.
//
// Main thread only.
#pragma once

#include <memory>

#include "app/NaviParentViewController.h"
#include "platform/ui/image_view.h"

namespace pf {
class Image;
}

class ImageUploadViewController : public NaviParentViewController {
 public:
  static std::shared_ptr<ImageUploadViewController> initWithImage(std::shared_ptr<const pf::Image> image);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void rightBarButtonAction() override;
  void leftBarButtonAction() override;

  const std::shared_ptr<const pf::Image>& image() const { return image_; }
  const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }

 protected:
  explicit ImageUploadViewController(std::shared_ptr<const pf::Image> image) : image_(std::move(image)) {}

 private:
  std::shared_ptr<const pf::Image> image_;
  std::shared_ptr<pf::ImageView> imageView_;
};
