/*
 * Shows one picture in a framed card on a screen of its own. viewDidLoad first turns the entity's
 * stored width and height into a display height. It then builds a scroll view holding a frame
 * image, a display-only picture button of that height and a shadow strip. Last, it asks the web
 * cache to load the picture into that button at the stored size. The order matters: initBtnPicture
 * reads imageHeightDisplay_, and requestBigPicture needs btnPicture_. viewWillAppear shows the
 * navigation bar, sets the nickname as title and, on a KLNavigationController, installs one back
 * button per controller.
 */
#include "liveroom/KLPhotoBrowser.h"

#include <cstdio>

#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "net/Command.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/scroll_view.h"

std::shared_ptr<KLPhotoBrowser> KLPhotoBrowser::init() { return std::shared_ptr<KLPhotoBrowser>(new KLPhotoBrowser()); }

// Three bands: up to 200 the height gains 200 (150 becomes 350); up to 300 it is kept; above that
// it is scaled to the 300-wide card, so 600 high and 400 wide gives 600 * 300 / 400 = 450.
double KLPhotoBrowser::displayHeight(double width, double height) {
  if (height <= 200) return height + 200;
  if (height <= 300) return height;
  // A missing width would make the card endlessly tall (or NaN): take it as already 300 wide.
  const double w = width > 0 ? width : kCardWidth;
  return height * kCardWidth / w;
}

void KLPhotoBrowser::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(Hex::colorWithHex(0xFFF0EDE6));
  heightConversion();
  initBtnPicture();
  requestBigPicture();
}

void KLPhotoBrowser::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, true);
  auto kl = std::dynamic_pointer_cast<KLNavigationController>(nav);
  if (entity_ && !entity_->nickname.empty()) {
    setTitle(entity_->nickname);
    if (kl) kl->setTitle(entity_->nickname);
  }
  // backButton_ is made only once, so later appearances add no second button; the closure holds
  // the navigation controller weakly and does nothing once it is gone.
  if (kl && !backButton_) {
    backButton_ = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
    auto image = AppImages::named("zq_icon_back");
    backButton_->setImage(image, pf::ControlState::Normal);
    backButton_->setImage(image, pf::ControlState::Highlighted);
    std::weak_ptr<KLNavigationController> weakNav = kl;
    backButton_->addTarget(weakNav, [weakNav] {
      if (auto n = weakNav.lock()) n->popViewControllerAnimated(true);
    }, pf::ControlEvent::TouchUpInside);
    kl->setLeftButton_viewController(backButton_, std::static_pointer_cast<pf::ViewController>(shared_from_this()));
  }
}

void KLPhotoBrowser::heightConversion() {
  // Without an entity both sizes are 0, which displayHeight turns into a 200-point card.
  const double w = entity_ ? EntityText::doubleValue(entity_->width) : 0;
  const double h = entity_ ? EntityText::doubleValue(entity_->height) : 0;
  imageHeightDisplay_ = displayHeight(w, h);
}

void KLPhotoBrowser::initBtnPicture() {
  auto v = view();
  const double d = imageHeightDisplay_;
  auto nav = navigationController();
  // The scroll view fills what is left under a visible navigation bar; a hidden bar or no
  // navigation controller takes nothing off.
  const double bar = nav && !nav->isNavigationBarHidden() ? nav->navigationBar()->frame().height() : 0;
  scrollView_ = pf::ScrollView::create({0, 0, v->bounds().width(), v->bounds().height() - bar});
  scrollView_->setBackgroundColor(pf::Color::clear());
  // The picture sits 5 points into a frame 10 points taller than it, and the 9-point shadow
  // follows the frame, so the content ends at d + 19.
  scrollView_->setContentSize({v->bounds().width(), d + 19});
  v->addSubview(scrollView_);
  auto frame = pf::ImageView::create(AppImages::named("bg_imagereply_head"));
  frame->setFrame({5, 0, 310, d + 10});
  scrollView_->addSubview(frame);
  btnPicture_ = pf::Button::create(pf::ButtonType::Custom, {10, 5, kCardWidth, d});
  btnPicture_->setBackgroundColor(Hex::colorWithHex(0xFFF5F5F5));
  // The picture button takes no touches; it only displays the image.
  btnPicture_->setUserInteractionEnabled(false);
  btnPicture_->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  scrollView_->addSubview(btnPicture_);
  auto shadow = pf::ImageView::create(AppImages::named("bShadowbg"));
  shadow->setFrame({5, d + 10, 310, 9});
  scrollView_->addSubview(shadow);
}

void KLPhotoBrowser::requestBigPicture() {
  if (!entity_) return;
  // The size token is built from the stored integer sizes, so 640 by 480 gives b640_480.
  const std::string size = "b" + std::to_string(EntityText::intValue(entity_->width)) + "_" +
                           std::to_string(EntityText::intValue(entity_->height));
  // The enlargebg image shows until the download lands, and a custom cache key is asked for.
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      btnPicture_, Command::getImageUrlWithID_imageSize_isEdit_isHead(entity_->pictureId, size, true, false),
      AppImages::named("enlargebg"), true);
}
