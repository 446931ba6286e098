/*
 * Shows a picture whole under the navigation bar for a last look, then passes it on or goes back.
 * viewDidLoad fills the view above the bar with an aspect-fit image view. viewWillAppear shows the
 * bar and viewWillDisappear hides it, so the camera screen beneath stays without one. Saving hands
 * the picture to the nearest screen that takes it in the presenting stack, then dismisses the
 * camera.
 */
#include "camera/ImageUploadViewController.h"

#include "camera/PresentingStack.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<ImageUploadViewController> ImageUploadViewController::initWithImage(std::shared_ptr<const pf::Image> image) {
  return std::shared_ptr<ImageUploadViewController>(new ImageUploadViewController(std::move(image)));
}

void ImageUploadViewController::viewDidLoad() {
  NaviParentViewController::viewDidLoad();
  setNaviBarWithRigthtBtnTitle_LeftBtnTitle("保存", kBackTitle);
  const pf::Rect b = view()->bounds();
  imageView_ = pf::ImageView::create({0, 0, b.width(), b.height() - pf::NavigationBar::kHeight});
  imageView_->setImage(image_);
  imageView_->setContentMode(pf::ViewContentMode::AspectFit);
  view()->addSubview(imageView_);
}

void ImageUploadViewController::viewWillAppear(bool animated) {
  NaviParentViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void ImageUploadViewController::viewWillDisappear(bool animated) {
  NaviParentViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void ImageUploadViewController::leftBarButtonAction() {
  auto nav = navigationController();
  if (!nav) return;
  // Hidden before the pop, so the bar is already gone as the review comes back.
  nav->setNavigationBarHidden(true, false);
  nav->popViewControllerAnimated(true);
}

void ImageUploadViewController::rightBarButtonAction() {
  auto self = std::static_pointer_cast<ImageUploadViewController>(shared_from_this());
  sendUploadImageToNearest(self, image_);
  dismissCameraOf(self);
}
