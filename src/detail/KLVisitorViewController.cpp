/*
 * Shows the visitors handed in before the view loads as a scrolling grid of tiles, and opens a
 * visitor's profile when their avatar is tapped. viewDidLoad builds one tile per visitor in the
 * same order and keeps it in tiles_, so a tile's index is its visitor's index; gridItemClick
 * relies on that pairing to find the uid. The appear callbacks set up the navigation bar and
 * title, and viewDidAppear and viewWillDisappear bracket a page-view log under kPageName.
 */
#include "detail/KLVisitorViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "common/KLCommon.h"
#include "common/WebCache.h"
#include "detail/KLVisitorView.h"
#include "model/VisitorEntity.h"
#include "net/Command.h"
#include "platform/ui/navigation_controller.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

std::shared_ptr<KLVisitorViewController> KLVisitorViewController::init() {
  return std::shared_ptr<KLVisitorViewController>(new KLVisitorViewController());
}

void KLVisitorViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto root = view();
  const pf::Rect b = root->bounds();
  scrollView_ = pf::ScrollView::create({0, 0, b.width(), b.height() - 44});
  scrollView_->setBackgroundColor(pf::Color::clear());
  scrollView_->setScrollEnabled(true);
  scrollView_->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin | pf::Autoresizing::FlexibleHeight);
  scrollView_->setContentSize(scrollView_->bounds().size);
  root->addSubview(scrollView_);

  // The avatar handlers hold only a weak reference, so a tile's button never keeps the page alive;
  // a tap after the page is gone does nothing.
  std::weak_ptr<KLVisitorViewController> weak =
      std::static_pointer_cast<KLVisitorViewController>(selfController());
  for (std::size_t i = 0; i < visitors_.size(); ++i) {
    const VisitorEntity& visitor = *visitors_[i];
    auto tile = KLVisitorView::init();
    // Five tiles a row, 62 apart across and 92 down from (8, 15): tile 4 lands at (256, 15) and
    // tile 5 starts the second row at (8, 107).
    tile->setFrame({8 + 62.0 * static_cast<double>(i % 5), 15 + 92.0 * static_cast<double>(i / 5), 60, 80});
    tile->lNickname()->setText(visitor.nickname);
    tile->lTime()->setText(KLCommon::dateTransform_afterCheckingUTC(visitor.addtime, true));
    auto avatar = tile->btnPortrait();
    WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
        avatar, Command::getImageUrlWithID_imageSize_isEdit_isHead(visitor.portraitId, "b160_160", true, true),
        AppImages::named("bgnohead144"), true);
    avatar->addTarget(weak, [weak](pf::Control& c) {
      if (auto page = weak.lock()) page->gridItemClick(static_cast<pf::Button&>(c));
    }, pf::ControlEvent::TouchUpInside);
    avatar->refreshImageWithEntity(visitors_[i]);
    scrollView_->addSubview(tile);
    tiles_.push_back(std::move(tile));
  }
}

void KLVisitorViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  // Only a KLNavigationController gets the bar, back button and title set; any other container is
  // left as it is.
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (!nav) return;
  nav->setNavigationBarHidden(false, true);
  nav->hideBackButton_viewController(false, selfController());
  nav->setTitle_viewController(kTitle, selfController());
}

void KLVisitorViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName(kPageName);
}

void KLVisitorViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName(kPageName);
}

void KLVisitorViewController::gridItemClick(const pf::Button& avatar) {
  auto session = LoginManage::instance();
  // Signed out, sign-in starts instead and no profile opens; the tap is not replayed afterwards.
  if (!session->isLogin()) {
    session->loginAction(selfController());
    return;
  }
  // The uid stays the text the server sent: a uid beyond 32 bits or with letters is still the
  // user's, where reading it as a tag number would open another profile.
  std::string uid;
  // Finds the tapped avatar by pointer among the tiles and takes the visitor at the same index; an
  // avatar matching none leaves uid empty.
  for (std::size_t i = 0; i < tiles_.size() && i < visitors_.size(); ++i)
    if (tiles_[i]->btnPortrait().get() == &avatar) uid = visitors_[i]->uid;
  auto profile = ProfileViewController::init();
  // Compared as text with the signed-in uid, or with "-1" when there is none. Example: session uid
  // "302" equals visitor 2's uid (300 + 2), so that profile opens as one's own.
  profile->setProfileType(uid == session->uid().value_or("-1") ? ProfileTypeOwn : ProfileTypeOther);
  profile->setUid(uid);
  if (auto nav = navigationController()) nav->pushViewController(profile, true);
}
