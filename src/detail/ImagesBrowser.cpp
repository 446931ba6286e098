/*
 * Pages horizontally through pictures, one KLImageReplyViewController per page in a paging scroll
 * view, keeping live pages in visibleItemDict_ only for the current index and its neighbours.
 * datasource_ holds each page's ImageDetailEntity and initialDatasource_ the source list item at
 * the same index, so deletes and reloads change both together. Scrolling moves currentPageIndex_
 * and asks the delegate for more near the end; when a scroll ends the window is rebuilt, the title
 * updated and the change reported. Pages and the navigation bar call back through Bridge, which
 * holds the pager weakly; init() wires it, and layout waits for viewDidLoad.
 */
#include "detail/ImagesBrowser.h"

#include <algorithm>
#include <cmath>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "camera/VoicePlayer.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/FeedSupport.h"
#include "feeds/HotViewController.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/PictureWallEntity.h"
#include "model/ImageDetailEntity.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "profile/PersonalPhotoEntity.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {
// Each page sits kGap in from both edges of its slot, and the scroll view reaches kGap past the
// view on each side, so a page fills the screen and neighbours show a 2 × kGap gap while sliding.
constexpr double kGap = 10;
// Seconds for the slide back to the previous page when the last page is deleted.
constexpr double kLastSlide = 0.2;
// Seconds for the next page to slide into the place of a deleted page.
constexpr double kNextSlide = 0.4;
}  // namespace

// What the pages and the navigation bar call back: kept apart so the pager's header stays light.
struct ImagesBrowser::Bridge : KLImageBrowseDelegate, KLImageReplyDelegate, KLNavigationControllerDelegate {
  // Weak, since the pager owns the bridge; a callback arriving after the pager is gone does
  // nothing.
  std::weak_ptr<ImagesBrowser> pager;
  void raiseReplyBarChange(bool raised) override {
    if (auto p = pager.lock()) p->raiseReplyBarChange(raised);
  }
  void countCommentEntity_num(const std::shared_ptr<pf::Object>& entity, int num) override {
    auto p = pager.lock();
    if (!p) return;
    // Comment counts go only to the screen below, and only when it takes them as a
    // KLImageReplyDelegate.
    if (auto d = std::dynamic_pointer_cast<KLImageReplyDelegate>(p->preController())) d->countCommentEntity_num(entity, num);
  }
  void countKissEntity_num(const std::shared_ptr<pf::Object>& entity, int num) override {
    if (auto p = pager.lock()) p->kissCountChanged(entity, num);
  }
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) override {
    if (auto p = pager.lock()) p->rightButtonItemClick(button);
  }
};

// The bridge needs a shared_ptr to the pager for its weak pointer, so it is wired here after
// construction.
std::shared_ptr<ImagesBrowser> ImagesBrowser::init() {
  auto pager = std::shared_ptr<ImagesBrowser>(new ImagesBrowser());
  pager->bridge_ = std::make_shared<Bridge>();
  pager->bridge_->pager = pager;
  return pager;
}

ImagesBrowser::~ImagesBrowser() {
  for (auto& [index, page] : visibleItemDict_) {
    (void)index;
    // Pages are detached before the pager goes: no delegate left pointing back, comment bar freed,
    // requests cancelled so no reply lands in a dead page.
    page->setImageBrowseDelegate({});
    page->deallocCommentBarView();
    page->cancelRequests();
  }
  // Cleared so the scroll view no longer calls back into this pager.
  if (pageScrollView_) pageScrollView_->setDelegate({});
}

// Null when the index is outside the live window.
std::shared_ptr<KLImageReplyViewController> ImagesBrowser::pageAt(int index) const {
  auto it = visibleItemDict_.find(index);
  return it == visibleItemDict_.end() ? nullptr : it->second;
}

// The slot starts at width × index; e.g. with a 340-wide scroll view, page 2 gets x = 690 and
// width 320.
pf::Rect ImagesBrowser::pageFrame(int index) const {
  const pf::Rect b = pageScrollView_ ? pageScrollView_->frame() : pf::Rect{};
  return {b.width() * index + kGap, 0, b.width() - 2 * kGap, b.height()};
}

void ImagesBrowser::refreshContentSize() {
  if (!pageScrollView_) return;
  const pf::Rect b = pageScrollView_->frame();
  // One scroll-view width per page; the width grows as more pages load.
  pageScrollView_->setContentSize({b.width() * count(), b.height() - 77});
}

void ImagesBrowser::scrollToPage(int index) {
  // Moves to the left edge of the page's slot.
  if (pageScrollView_) pageScrollView_->setContentOffset({pageScrollView_->frame().width() * index, 0});
}

// ---- Appearance

void ImagesBrowser::viewDidLoad() {
  // An out-of-range start index falls back to the first page; lastDisplayIndex_ starts equal so
  // the first scroll end compares against it.
  if (currentPageIndex_ < 1 || currentPageIndex_ >= count()) currentPageIndex_ = 0;
  lastDisplayIndex_ = currentPageIndex_;
  const pf::Rect b = view()->bounds();
  // kGap wider than the view on each side; see kGap.
  pageScrollView_ = pf::ScrollView::create({b.x() - kGap, b.y(), b.width() + 2 * kGap, b.height()});
  pageScrollView_->setPagingEnabled(true);
  pageScrollView_->setShowsHorizontalScrollIndicator(false);
  pageScrollView_->setShowsVerticalScrollIndicator(false);
  pageScrollView_->setBackgroundColor(pf::Color::clear());
  pageScrollView_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  // Content size first, so the offset for the start page lies within it.
  refreshContentSize();
  scrollToPage(currentPageIndex_);
  pageScrollView_->setDelegate(std::static_pointer_cast<pf::ScrollViewDelegate>(
      std::static_pointer_cast<ImagesBrowser>(shared_from_this())));
  view()->addSubview(pageScrollView_);
  // Pages are built in viewDidAppear, on the first appearance only.
  isFirstInit_ = true;
}

void ImagesBrowser::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto self = std::static_pointer_cast<ImagesBrowser>(shared_from_this());
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setNavigationBarHidden(false, animated);
    nav->setRightBarButtonItemWithType(0);
    // Right-button taps come through the bridge and go to the current page.
    nav->setRightButtinDelegate(std::static_pointer_cast<KLNavigationControllerDelegate>(bridge_));
    auto back = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
    back->setImage(AppImages::named("zq_icon_back"), pf::ControlState::Normal);
    back->setImage(AppImages::named("zq_icon_back"), pf::ControlState::Highlighted);
    back->setAdjustsImageWhenHighlighted(false);
    // The button holds the pager weakly, so the bar does not keep the pager alive.
    std::weak_ptr<ImagesBrowser> weak = self;
    back->addTarget(weak, [weak] {
      if (auto p = weak.lock()) p->backPush();
    }, pf::ControlEvent::TouchUpInside);
    nav->setLeftButton_viewController(back, self);
  }
  // Empty title when no entity is set.
  initNavigationTitleViewWithTitle(imageDetailEntity_ ? imageDetailEntity_->nickname : std::string());
  // Page views sit inside the scroll view rather than being pushed, so their appearance calls are
  // passed on here.
  for (auto& [index, page] : visibleItemDict_) {
    (void)index;
    page->viewWillAppear(animated);
  }
}

void ImagesBrowser::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // Later appearances, e.g. on returning from a profile, keep the existing pages.
  if (!isFirstInit_) return;
  didStartViewingPageAtIndex();
  isFirstInit_ = false;
}

void ImagesBrowser::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // The back button set in viewWillAppear is hidden for this screen.
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    nav->hideBackButton_viewController(false, std::static_pointer_cast<ImagesBrowser>(shared_from_this()));
  // The pages go with the pager, as they came with it: a page left listening would take the
  // keyboard of the screen pushed over it for its own.
  for (auto& [index, page] : visibleItemDict_) {
    (void)index;
    page->viewWillDisappear(animated);
  }
}

void ImagesBrowser::viewDidDisappear(bool animated) {
  pf::ViewController::viewDidDisappear(animated);
  // Gone from the stack without the back button: the list still scrolls to the page seen last.
  if (toldBack_ || navigationController()) return;
  // Marked first so the delegate is told once.
  toldBack_ = true;
  if (auto d = delegate_.lock()) d->refreshTableCellIndex(currentPageIndex_);
}

void ImagesBrowser::initNavigationTitleViewWithTitle(const std::string& title) {
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (!nav) return;
  // A 200-wide title view: the name in the left 170 points and a button over the whole width whose
  // icon is pushed 170 points right, so a tap on name or icon opens the owner's profile.
  auto titleView = pf::View::create({0, 0, 200, 44});
  auto label = pf::Label::create({0, 0, 170, 44});
  label->setBackgroundColor(pf::Color::clear());
  label->setFont(pf::Font::boldSystem(18));
  label->setTextColor(pf::Color::white());
  label->setTextAlignment(pf::TextAlignment::Center);
  label->setText(title);
  titleView->addSubview(label);
  auto button = pf::Button::create(pf::ButtonType::Custom, {0, 8, 200, 29});
  button->setImage(AppImages::named("btn_personal_info"), pf::ControlState::Normal);
  button->setImage(AppImages::named("btn_personal_info_h"), pf::ControlState::Highlighted);
  button->setImageEdgeInsets({0, 170, 0, 0});
  std::weak_ptr<ImagesBrowser> weak = std::static_pointer_cast<ImagesBrowser>(shared_from_this());
  button->addTarget(weak, [weak] {
    if (auto p = weak.lock()) p->goPhotoMaster();
  }, pf::ControlEvent::TouchUpInside);
  titleView->addSubview(button);
  nav->setTitleView_viewController(titleView, std::static_pointer_cast<ImagesBrowser>(shared_from_this()));
}

// ---- The live pages

void ImagesBrowser::didStartViewingPageAtIndex() {
  const int n = count();
  if (n == 0 || !pageScrollView_) return;
  const int cur = currentPageIndex_, prev = lastDisplayIndex_;
  // Window of live pages: current ±1, clipped to the list; e.g. n = 5, cur = 4 gives 3..4.
  const int a = std::max(cur - 1, 0), b = std::min(cur + 1, n - 1);
  const int p = std::max(prev - 1, 0), q = std::min(prev + 1, n - 1);
  // Pages outside the new window go, whatever window they were made in.
  std::vector<int> gone;
  // Collected first, since erasing from the map while walking it would break the loop.
  for (auto& [index, page] : visibleItemDict_)
    if (index < a || index > b) gone.push_back(index);
  (void)p, (void)q;
  for (int index : gone) {
    enqueueItem(visibleItemDict_[index]);
    visibleItemDict_.erase(index);
  }
  auto self = std::static_pointer_cast<ImagesBrowser>(shared_from_this());
  // Pages already live are kept and only told whether they are current; missing ones are built.
  for (int j = a; j <= b; ++j) {
    if (auto page = pageAt(j)) {
      page->setIsCurrentView(j == cur);
      page->resetCommentBarView();
      continue;
    }
    auto page = KLImageReplyViewController::init();
    page->setIsHorizonScroll(true);
    // The page shows entry j of datasource_; its slot frame is set before its view is added.
    page->setImageDetailEntity(datasource_[static_cast<std::size_t>(j)]);
    page->setFlagFrom(flagFrom_);
    page->setImageBrowseDelegate(std::static_pointer_cast<KLImageBrowseDelegate>(bridge_));
    // Only source 2 hands the page its list item and takes its reply callbacks through the bridge.
    if (flagFrom_ == 2) {
      // Guarded by initialDatasource_'s own size.
      if (j < static_cast<int>(initialDatasource_.size())) page->setCallBackEntity(initialDatasource_[static_cast<std::size_t>(j)]);
      page->setDelegate(std::static_pointer_cast<KLImageReplyDelegate>(bridge_));
    }
    page->setViewFrame(pageFrame(j));
    pageScrollView_->addSubview(page->view());
    visibleItemDict_[j] = page;
    page->setIsCurrentView(j == cur);
  }
  // Called for the current page only, after the window is complete.
  if (auto page = pageAt(cur)) page->displayNoSuchMessage();
}

// No page is kept for reuse: it is detached and its view removed; the caller drops it from
// visibleItemDict_.
void ImagesBrowser::enqueueItem(const std::shared_ptr<KLImageReplyViewController>& page) {
  if (!page) return;
  page->cancelRequests();
  page->deallocCommentBarView();
  page->setImageBrowseDelegate({});
  // Skips pages whose view never loaded, so no view is created just to be removed.
  if (page->isViewLoaded()) page->view()->removeFromSuperview();
}

// ---- Scrolling

void ImagesBrowser::scrollViewDidScroll(pf::ScrollView& sv) {
  const int n = count();
  const double width = sv.frame().width();
  if (n == 0 || width <= 0) return;
  // Index of the page under the scroll view's middle: e.g. width 340, offset 500 gives mid 670 and
  // page 1; offset 520 gives 690 and page 2, so the index turns once more than half a page is
  // past.
  const double mid = sv.bounds().x() + width / 2;
  // Clamped so bouncing past either end stays in range.
  currentPageIndex_ = std::clamp(static_cast<int>(std::floor(mid / width)), 0, n - 1);
  // One request at a time: loadingMore_ stays set until a success or failure callback clears it.
  if (!loadingMore_ && n - currentPageIndex_ <= kMoreThreshold) {
    loadingMore_ = true;
    if (auto d = delegate_.lock()) d->requestMoreImages();
  }
}

void ImagesBrowser::scrollViewDidEndDecelerating(pf::ScrollView&) {
  // Rebuilt before the comparison, so the live window always follows the page landed on.
  didStartViewingPageAtIndex();
  const int cur = currentPageIndex_, prev = lastDisplayIndex_, n = count();
  // A scroll that ends on the same page reports nothing.
  if (cur == prev) return;
  if (flagFrom_ == 2 && cur < n) {
    imageDetailEntity_ = datasource_[static_cast<std::size_t>(cur)];
    initNavigationTitleViewWithTitle(imageDetailEntity_->nickname);
  }
  if (auto d = delegate_.lock()) d->imageChanged(cur);
  // Only a turn off either end stops the clip: the clip may belong to the page one leaves there.
  if ((prev == 0 && cur == 1) || (prev == n - 1 && cur == n - 2)) VoicePlayer::instance()->stopPlayingAndCleanBtn();
  // Updated last, so the checks above compare against the page left.
  lastDisplayIndex_ = cur;
}

void ImagesBrowser::showPage(int index) {
  // Before viewDidLoad the index is only stored, for viewDidLoad to start from.
  if (index < 0 || index >= count()) return;
  if (!pageScrollView_) {
    currentPageIndex_ = index;
    return;
  }
  scrollToPage(index);
  // Both scroll callbacks are run by hand so a jump behaves like a swipe: index, window, title and
  // delegate all update.
  scrollViewDidScroll(*pageScrollView_);
  scrollViewDidEndDecelerating(*pageScrollView_);
}

void ImagesBrowser::raiseReplyBarChange(bool raised) {
  // Paging is frozen while the reply bar is raised.
  if (pageScrollView_) pageScrollView_->setScrollEnabled(!raised);
}

// ---- Deletion

void ImagesBrowser::deleteAction(int k) {
  // n is the count before the entry is removed.
  const int n = count();
  if (k < 0 || k >= n) return;
  // Both lists lose index k together so their indices stay matched.
  datasource_.erase(datasource_.begin() + k);
  if (k < static_cast<int>(initialDatasource_.size())) initialDatasource_.erase(initialDatasource_.begin() + k);
  auto self = std::static_pointer_cast<ImagesBrowser>(shared_from_this());
  // The only page went: leave the screen.
  if (n == 1) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  if (!pageScrollView_) {
    // No pages built yet, so only the index moves; e.g. cur 3 with k 1 becomes 2, and cur 4 with k
    // 4 of 5 becomes 3.
    if (currentPageIndex_ > k || currentPageIndex_ >= count()) currentPageIndex_ = std::max(0, currentPageIndex_ - 1);
    return;
  }
  int cur = currentPageIndex_;
  if (k != cur) {
    // Another page went (deleted elsewhere): the live pages after it move one place left so each
    // keeps showing, and handing back, its own picture.
    if (auto page = pageAt(k)) {
      enqueueItem(page);
      visibleItemDict_.erase(k);
    }
    std::map<int, std::shared_ptr<KLImageReplyViewController>> moved;
    for (auto& [index, page] : visibleItemDict_) {
      // E.g. live {3, 4} after k = 2 is removed become {2, 3}.
      const int to = index > k ? index - 1 : index;
      if (to != index) page->view()->setFrame(pageFrame(to));
      moved[to] = page;
    }
    visibleItemDict_ = std::move(moved);
    // cur and lastDisplayIndex_ still name the same entries after the shift.
    if (k < cur) --cur;
    if (k < lastDisplayIndex_) --lastDisplayIndex_;
    currentPageIndex_ = cur;
    refreshContentSize();
    scrollToPage(cur);
    didStartViewingPageAtIndex();
    return;
  }
  // Locked during the slide; each completion block unlocks it.
  pageScrollView_->setScrollEnabled(false);
  // The deleted page is detached before the slide.
  enqueueItem(pageAt(cur));
  std::weak_ptr<ImagesBrowser> weak = self;
  // Last page deleted: slide back to the one before it.
  if (cur == n - 1) {
    visibleItemDict_.erase(cur);
    currentPageIndex_ = --cur;
    pf::View::animate(kLastSlide, [weak, cur] {
      if (auto p = weak.lock()) p->scrollToPage(cur);
    }, [weak, cur](bool) {
      auto p = weak.lock();
      if (!p) return;
      p->refreshContentSize();
      // cur moved back by one, so the last shown index follows it; otherwise the next scroll end
      // would report a change.
      p->lastDisplayIndex_ = cur;
      p->pageScrollView_->setScrollEnabled(true);
      p->scrollToPage(cur);
      p->didStartViewingPageAtIndex();
    });
  } else {
    visibleItemDict_.erase(cur);
    // Otherwise the next page, if live, slides into the deleted page's slot; the current index
    // stays, now naming that next entry.
    auto next = pageAt(cur + 1);
    const pf::Rect to = pageFrame(cur);
    pf::View::animate(kNextSlide, [next, to] {
      if (next) next->view()->setFrame(to);
    }, [weak, cur](bool) {
      auto p = weak.lock();
      if (!p) return;
      // Pages right of the deleted one are one place further left now.
      std::map<int, std::shared_ptr<KLImageReplyViewController>> moved;
      for (auto& [index, page] : p->visibleItemDict_) {
        const int at = index > cur ? index - 1 : index;
        // The page now at cur already got its slot from the animation.
        if (at != cur) page->view()->setFrame(p->pageFrame(at));
        moved[at] = page;
      }
      p->visibleItemDict_ = std::move(moved);
      p->refreshContentSize();
      p->pageScrollView_->setScrollEnabled(true);
      p->scrollToPage(cur);
      // The window now reaches one entry further right, so that page is built here.
      p->didStartViewingPageAtIndex();
    });
  }
  // Both branches have left cur on the entry now shown, so the title follows it.
  if (flagFrom_ == 2) {
    imageDetailEntity_ = datasource_[static_cast<std::size_t>(cur)];
    initNavigationTitleViewWithTitle(imageDetailEntity_->nickname);
  }
}

// ---- Navigation

void ImagesBrowser::rightButtonItemClick(const std::shared_ptr<pf::Button>& button) {
  // The right bar button acts on the current page.
  if (auto page = pageAt(currentPageIndex_)) page->rightButtonItemClick(button);
}

void ImagesBrowser::backPush() {
  // Set first so viewDidDisappear does not report the index a second time.
  toldBack_ = true;
  if (auto d = delegate_.lock()) d->refreshTableCellIndex(currentPageIndex_);
  if (auto nav = navigationController()) {
    nav->navigationBar()->setUserInteractionEnabled(true);
    nav->popViewControllerAnimated(true);
  }
}

void ImagesBrowser::goPhotoMaster() {
  // Not logged in: the login flow starts and the profile does not open.
  if (!LoginManage::instance()->isLogin()) {
    LoginManage::instance()->loginAction(std::static_pointer_cast<ImagesBrowser>(shared_from_this()));
    return;
  }
  if (imageDetailEntity_) goUserInfoWithUid(imageDetailEntity_->uid);
  // Logged for every logged-in tap, even with no entity set.
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_OtherProfile", "FromImageDetail");
}

void ImagesBrowser::goUserInfoWithUid(const std::string& uid) {
  if (auto page = pageAt(currentPageIndex_)) page->resetCommentBarView();
  auto profile = ProfileViewController::init();
  // Own profile when the uid equals FeedSupport::uidText().
  profile->setProfileType(uid == FeedSupport::uidText() ? ProfileTypeOwn : ProfileTypeOther);
  profile->setUid(uid);
  if (auto nav = navigationController()) nav->pushViewController(profile, true);
}

void ImagesBrowser::kissCountChanged(const std::shared_ptr<pf::Object>& entity, int num) {
  auto pre = preController_.lock();
  // A screen below that takes reply callbacks gets the count directly; otherwise only source 2
  // with a picture-wall entity reaches an ImagesBrowserKissReceiver.
  if (auto d = std::dynamic_pointer_cast<KLImageReplyDelegate>(pre)) {
    d->countKissEntity_num(entity, num);
    return;
  }
  auto wall = std::dynamic_pointer_cast<PictureWallEntity>(entity);
  auto receiver = std::dynamic_pointer_cast<ImagesBrowserKissReceiver>(pre);
  if (flagFrom_ == 2 && wall && receiver) receiver->countKissEntity_num(wall, num);
}

void ImagesBrowser::kissCountChanged(int index, int num) {
  // Out-of-range indices are ignored.
  if (index < 0 || index >= static_cast<int>(initialDatasource_.size())) return;
  kissCountChanged(initialDatasource_[static_cast<std::size_t>(index)], num);
}

// ---- Loading more

void ImagesBrowser::requestMoreImagesFinished() {
  refreshContentSize();
  // Clamped in case the reloaded list is shorter than the index.
  if (currentPageIndex_ >= count()) currentPageIndex_ = std::max(0, count() - 1);
  // Cleared last, so the next scroll near the end may ask again.
  loadingMore_ = false;
}

void ImagesBrowser::requestSuccesCycleData_withData(ImagesBrowserDelegate& screen, const pf::Value&) {
  // A reply this pager did not ask for is ignored.
  if (!loadingMore_) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  // Both lists are replaced from the screen's whole list, not appended; null entries are skipped
  // in both so their indices stay matched.
  for (const auto& wall : screen.cycleListData()) {
    if (!wall) continue;
    pages.push_back(ImageDetailEntity::imageDetailEntityWithPictureWallEntity(*wall));
    items.push_back(wall);
  }
  datasource_ = std::move(pages);
  initialDatasource_ = std::move(items);
  requestMoreImagesFinished();
}

// Failure only clears the flag, so the next scroll near the end asks again.
void ImagesBrowser::requestWrongCycleData(ImagesBrowserDelegate&) { loadingMore_ = false; }

void ImagesBrowser::requestSuccesHotCycleData_withData(HotViewController& hot,
                                                       const std::vector<std::shared_ptr<HotPhotoEntity>>&) {
  if (!loadingMore_) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const auto& photo : hot.listData()) {
    if (!photo) continue;
    pages.push_back(HotViewController::imageDetailEntityWithHotPhoto(*photo));
    items.push_back(photo);
  }
  datasource_ = std::move(pages);
  initialDatasource_ = std::move(items);
  requestMoreImagesFinished();
}

void ImagesBrowser::requestWrongHotCycleData(HotViewController&) { loadingMore_ = false; }

void ImagesBrowser::requestSuccesVoteCycleData_withData(VotingController& contest,
                                                        const std::vector<std::shared_ptr<VotingList>>&) {
  if (!loadingMore_) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const auto& entry : contest.listData()) {
    if (!entry) continue;
    pages.push_back(VotingController::imageDetailEntityWithVotingList(*entry));
    items.push_back(entry);
  }
  datasource_ = std::move(pages);
  initialDatasource_ = std::move(items);
  requestMoreImagesFinished();
}

void ImagesBrowser::requestWrongVoteCycleData(VotingController&) { loadingMore_ = false; }

void ImagesBrowser::requestMoreSucces(ProfileViewController& profile) {
  if (!loadingMore_) return;
  // Here the pages come ready-made from the profile, so the two lists take whatever lengths it
  // gives.
  datasource_ = profile.pagerPages();
  initialDatasource_.assign(profile.listData().begin(), profile.listData().end());
  requestMoreImagesFinished();
}

void ImagesBrowser::requestMoreWrong(ProfileViewController&) { loadingMore_ = false; }
