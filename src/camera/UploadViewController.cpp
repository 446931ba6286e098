#include "camera/UploadViewController.h"

#include <cstdio>

#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "common/FileOperation.h"
#include "net/UTCSync.h"
#include "platform/core/files.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<UploadViewController> UploadViewController::initWithImage_fromGallery(std::shared_ptr<pf::Image> image,
                                                                                     bool fromGallery) {
  return std::shared_ptr<UploadViewController>(new UploadViewController(std::move(image), fromGallery));
}

UploadViewController::UploadViewController(std::shared_ptr<pf::Image> image, bool fromGallery)
    : image_(std::move(image)), fromGallery_(fromGallery) {
  setTitle("发布");
}

const PhotoUploadInfo& UploadViewController::lastPost() const {
  static const pf::Value none;
  return lastPost_ ? *lastPost_ : none;
}

void UploadViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  auto v = view();
  v->setBackgroundColor(pf::Color::fromWhite(0.95));
  const pf::Rect b = v->bounds();
  imageView_ = pf::ImageView::create(pf::Rect{10, 20, b.width() - 20, b.width() - 20});
  imageView_->setContentMode(pf::ViewContentMode::AspectFit);
  imageView_->setImage(image_);
  v->addSubview(imageView_);
  btnSend_ = pf::Button::create(pf::ButtonType::Custom, {b.width() / 2 - 60, b.width() + 40, 120, 44});
  btnSend_->setTitle("发布", pf::ControlState::Normal);
  btnSend_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnSend_->setFont(pf::Font::boldSystem(17));
  btnSend_->setBackgroundColor(pf::Color::fromRGBA(0.84, 0.19, 0.19, 1));
  std::weak_ptr<UploadViewController> weak = std::static_pointer_cast<UploadViewController>(shared_from_this());
  btnSend_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->sendAction(); }, pf::ControlEvent::TouchUpInside);
  v->addSubview(btnSend_);
}

bool UploadViewController::sendAction() {
  if (!image_) return false;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(UTCSync::getCurrentDate() * 1000));
  FileOperation::creatFolderForImage();
  const std::string path = FileOperation::getImagePath_folderType(std::string("post_") + stamp + ".jpg",
                                                                  FolderTypeImageCache);
  if (path.empty() || !pf::files::writeAtomic(path, image_->upright()->encodeJPEG(0.8)).ok()) return false;
  pf::Value post = pf::Value::dict({{PhotoUploadKeys::kTimeStamp, std::string(stamp)},
                                    {PhotoUploadKeys::kVoiceDuration, "0"},
                                    {PhotoUploadKeys::kMessage, ""},
                                    {PhotoUploadKeys::kFromGallery, fromGallery_ ? "1" : "0"},
                                    {PhotoUploadKeys::kPhotoPath, path}});
  lastPost_ = std::make_shared<pf::Value>(post);
  // Close the camera first: the hand-over may present or push further screens.
  auto nav = navigationController();
  if (nav)
    if (auto presenter = nav->presentingViewController()) presenter->dismissViewControllerAnimated(true);
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto main = app->mainController()) main->beginUpload(post);
  return true;
}
