#include "camera/CameraViewController.h"

#include <cstdlib>

#include "camera/ImageCropper.h"
#include "camera/UploadViewController.h"
#include "camera/VoicePlayer.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"

namespace {

std::string& stillSetting() {
  static std::string path;
  return path;
}

}  // namespace

std::shared_ptr<CameraViewController> CameraViewController::initWithNibName_bundle_CameraType(const std::string&,
                                                                                             const std::string&,
                                                                                             int type) {
  // Every type without a road of its own is a new post.
  if (type != CameraTypeAvatar && type != CameraTypeConfirm && type != CameraTypeReturn) type = CameraTypePost;
  return std::shared_ptr<CameraViewController>(new CameraViewController(type));
}

void CameraViewController::setStillPath(std::string path) { stillSetting() = std::move(path); }

std::string CameraViewController::stillPath() {
  if (!stillSetting().empty()) return stillSetting();
  const char* env = std::getenv("KALIMORA_CAMERA_STILL");
  return env ? env : "";
}

std::shared_ptr<pf::Button> CameraViewController::toolButton(const pf::Rect& frame, const std::string& title,
                                                              void (CameraViewController::*action)()) {
  auto b = pf::Button::create(pf::ButtonType::Custom, frame);
  b->setTitle(title, pf::ControlState::Normal);
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setFont(pf::Font::boldSystem(16));
  b->setBackgroundColor(pf::Color::fromWhite(0.2));
  std::weak_ptr<CameraViewController> weak = std::static_pointer_cast<CameraViewController>(shared_from_this());
  b->addTarget(weak, [weak, action] { if (auto s = weak.lock()) ((*s).*action)(); }, pf::ControlEvent::TouchUpInside);
  view()->addSubview(b);
  return b;
}

void CameraViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  auto v = view();
  v->setBackgroundColor(pf::Color::black());
  const pf::Rect b = v->bounds();
  displayImageView_ = pf::ImageView::create(pf::Rect{0, 0, b.width(), b.height() - 80});
  displayImageView_->setContentMode(pf::ViewContentMode::AspectFit);
  v->addSubview(displayImageView_);
  const double y = b.height() - 70;
  btnClose_ = toolButton({10, y, 80, 60}, "取消", &CameraViewController::backAction);
  btnShutter_ = toolButton({b.width() / 2 - 40, y, 80, 60}, "拍照", &CameraViewController::takePhotos);
  btnRetake_ = toolButton({10, y, 80, 60}, "重拍", &CameraViewController::cancelStill);
  btnUse_ = toolButton({b.width() - 90, y, 80, 60}, "使用", &CameraViewController::didFinishedProcessImage);
  showReview(false);
}

void CameraViewController::showReview(bool review) {
  btnClose_->setHidden(review);
  btnShutter_->setHidden(review);
  btnRetake_->setHidden(!review);
  btnUse_->setHidden(!review);
  displayImageView_->setImage(review ? originalImage_ : nullptr);
}

void CameraViewController::takePhotos() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  const std::string path = stillPath();
  auto image = path.empty() ? nullptr : pf::Image::load(path);
  if (!image) return;
  originalImage_ = std::move(image);
  showReview(true);
}

void CameraViewController::cancelStill() {
  originalImage_.reset();
  showReview(false);
}

void CameraViewController::didFinishedProcessImage() {
  if (!originalImage_) return;
  if (cameraType_ == CameraTypeReturn) {
    std::shared_ptr<pf::ViewController> presented = navigationController();
    if (!presented) presented = std::static_pointer_cast<pf::ViewController>(shared_from_this());
    auto stack = std::dynamic_pointer_cast<pf::NavigationController>(presented->presentingViewController());
    if (stack) {
      auto screens = stack->viewControllers();
      for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
        if (auto receiver = std::dynamic_pointer_cast<CameraImageReceiver>(*it)) {
          receiver->uploadImage(originalImage_);
          break;
        }
      }
    }
    backAction();
    return;
  }
  if (cameraType_ == CameraTypeAvatar) {
    // A new avatar: the square crop comes next, and its save ends the camera.
    if (auto nav = navigationController()) nav->pushViewController(ImageCropper::initWithNibName_bundle_Image("ImageCropper", "", originalImage_), true);
    return;
  }
  // The other types still go to the post screen.
  auto post = UploadViewController::initWithImage_fromGallery(originalImage_, isImageFromGallery());
  if (auto nav = navigationController()) nav->pushViewController(post, true);
}

void CameraViewController::backAction() {
  std::shared_ptr<pf::ViewController> presented = navigationController();
  if (!presented) presented = std::static_pointer_cast<pf::ViewController>(shared_from_this());
  if (auto presenter = presented->presentingViewController()) presenter->dismissViewControllerAnimated(true);
}
