/*
 * A screen with a navigation bar that shows one picture in a crop view with a square crop of
 * kCropSide. The right button takes the cropped picture, hands it to every screen in the
 * presenting stack that is a CameraAvatarReceiver, and dismisses the camera; the left button hides
 * the bar and pops the screen. The bar shows while this screen is up and is hidden again as it
 * goes away.
 */
#include "camera/ImageCropper.h"

#include "camera/CameraAvatarReceiver.h"
#include "camera/CropView.h"
#include "camera/PresentingStack.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<ImageCropper> ImageCropper::initWithNibName_bundle_Image(const std::string&, const std::string&,
                                                                       std::shared_ptr<const pf::Image> image) {
  // The nib name and bundle are ignored.
  return initWithImage(std::move(image));
}

std::shared_ptr<ImageCropper> ImageCropper::initWithImage(std::shared_ptr<const pf::Image> image) {
  return std::shared_ptr<ImageCropper>(new ImageCropper(std::move(image)));
}

void ImageCropper::viewDidLoad() {
  NaviParentViewController::viewDidLoad();
  setNaviBarWithRigthtBtnTitle_LeftBtnTitle("保存", kBackTitle);
  view()->setBackgroundColor(pf::Color::black());
  view()->setBackgroundPatternImage(nullptr);
  imageCropView_ = CropView::initWithFrame(view()->bounds());
  imageCropView_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  view()->addSubview(imageCropView_);
  imageCropView_->setImageToCrop(image_);
  imageCropView_->setCropSize({kCropSide, kCropSide});
}

void ImageCropper::viewWillAppear(bool animated) {
  NaviParentViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void ImageCropper::viewWillDisappear(bool animated) {
  NaviParentViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void ImageCropper::leftBarButtonAction() {
  auto nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(true, false);
  nav->popViewControllerAnimated(true);
}

void ImageCropper::rightBarButtonAction() {
  auto self = std::static_pointer_cast<ImageCropper>(shared_from_this());
  // Without a crop view there is no picture, and then no screen receives one.
  auto crop = imageCropView_ ? imageCropView_->croppedImage() : nullptr;
  // Only personal-detail pages take a bare picture; a contest screen's uploadImage: expects a
  // notification carrying an upload record, so it is left out.
  if (crop)
    for (const auto& screen : presentingStackOf(self))
      if (auto page = std::dynamic_pointer_cast<CameraAvatarReceiver>(screen)) page->uploadImage(crop);
  // The camera is dismissed even when no cropped picture was made.
  dismissCameraOf(self);
}
