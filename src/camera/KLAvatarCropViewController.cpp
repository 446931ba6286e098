/*
 * Shows an avatar photo cut to its largest centred square, in a white-bordered square view with
 * cancel and save buttons under it. squareOf makes that square. viewDidLoad shows it, and
 * saveAction computes it again from the same photo, so both give the same square. Cancel pops back
 * to the camera. Save gives the square to each CameraAvatarReceiver on the presenting navigation
 * stack, then dismisses the camera.
 */
#include "camera/KLAvatarCropViewController.h"

#include <algorithm>
#include <cmath>

#include "camera/CameraAvatarReceiver.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<KLAvatarCropViewController> KLAvatarCropViewController::initWithImage(
    std::shared_ptr<const pf::Image> photo) {
  return std::shared_ptr<KLAvatarCropViewController>(new KLAvatarCropViewController(std::move(photo)));
}

std::shared_ptr<const pf::Image> KLAvatarCropViewController::squareOf(const std::shared_ptr<const pf::Image>& photo) {
  if (!photo) return nullptr;
  std::shared_ptr<const pf::Image> upright = photo;
  // Turned upright first, so the crop rectangle is measured in pixels as the photo is seen.
  if (photo->orientation() != pf::Orientation::Up) upright = photo->upright();
  if (!upright) return nullptr;
  const int w = upright->pixelWidth(), h = upright->pixelHeight();
  const int side = std::min(w, h);
  if (side <= 0) return nullptr;
  // Centred: for 640 x 480 the side is 480 and the origin is (80, 0). An odd difference rounds the
  // origin down, so 641 x 480 also starts at 80.
  return upright->cropped(pf::Rect{static_cast<double>((w - side) / 2), static_cast<double>((h - side) / 2),
                                   static_cast<double>(side), static_cast<double>(side)});
}

void KLAvatarCropViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::Color::black());
  const pf::Rect b = v->bounds();
  const double side = b.width();
  // A square as wide as the view, centred in the height left above the 80-point strip at the
  // bottom.
  imageView_ = pf::ImageView::create(pf::Rect{0, (b.height() - 80 - side) / 2, side, side});
  imageView_->setContentMode(pf::ViewContentMode::ScaleToFill);
  imageView_->setImage(squareOf(photo_));
  imageView_->layer().borderWidth = 1;
  imageView_->layer().borderColor = pf::Color::white();
  v->addSubview(imageView_);
  std::weak_ptr<KLAvatarCropViewController> weak =
      std::static_pointer_cast<KLAvatarCropViewController>(shared_from_this());
  auto button = [&](pf::Rect frame, const char* title, void (KLAvatarCropViewController::*action)()) {
    auto btn = pf::Button::create(pf::ButtonType::Custom, frame);
    btn->setTitle(title, pf::ControlState::Normal);
    btn->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    btn->setFont(pf::Font::boldSystem(16));
    btn->setBackgroundColor(pf::Color::fromWhite(0.2));
    // The action holds only a weak pointer. The view owns the button, so a strong capture would
    // keep the controller alive through its own subview.
    btn->addTarget(weak, [weak, action] { if (auto s = weak.lock()) ((*s).*action)(); }, pf::ControlEvent::TouchUpInside);
    v->addSubview(btn);
    return btn;
  };
  btnCancel_ = button({10, b.height() - 70, 80, 60}, "取消", &KLAvatarCropViewController::cancelAction);
  btnSave_ = button({b.width() - 90, b.height() - 70, 80, 60}, "保存", &KLAvatarCropViewController::saveAction);
}

void KLAvatarCropViewController::cancelAction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KLAvatarCropViewController::saveAction() {
  auto square = squareOf(photo_);
  auto nav = navigationController();
  // With no square or no navigation controller, nothing is sent and the screen stays.
  if (!square || !nav) return;
  // Only a navigation controller as presenter is searched. Each CameraAvatarReceiver on its stack
  // gets the same square.
  if (auto stack = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentingViewController()))
    for (const auto& screen : stack->viewControllers())
      if (auto page = std::dynamic_pointer_cast<CameraAvatarReceiver>(screen)) page->uploadImage(square);
  if (auto presenter = nav->presentingViewController()) presenter->dismissViewControllerAnimated(true);
}
