/*
 * Builds and runs the endless banner. The scroll view is three pages wide and is kept scrolled to
 * its middle page, with the previous page on the left and the next page on the right. A page turn,
 * by swipe or by the timer's animated scroll to the right-hand page, shows up in
 * scrollViewDidScroll once the offset reaches either edge. currentPage_ then moves by one with
 * wrap-around, and loadData rebuilds all three pages around it and recentres the view. The
 * delegate, held weakly, gives the count, fills each page and receives taps, and the timer holds
 * the banner only weakly.
 */
#include "feeds/NQCycleScrollView.h"

#include <cmath>

#include "common/Hex.h"
#include "platform/core/run_loop.h"

// build runs after construction because shared_from_this needs the banner already owned by a
// shared_ptr.
std::shared_ptr<NQCycleScrollView> NQCycleScrollView::initWithFrame(const pf::Rect& frame) {
  auto banner = std::shared_ptr<NQCycleScrollView>(new NQCycleScrollView(frame));
  banner->build();
  return banner;
}

NQCycleScrollView::NQCycleScrollView(const pf::Rect& frame) : pf::View(frame) {}

// Clearing the delegate leaves the scroll view with no callback into a banner that is being
// destroyed.
NQCycleScrollView::~NQCycleScrollView() {
  stopTimer();
  if (scrollView_) scrollView_->setDelegate({});
}

void NQCycleScrollView::build() {
  const double w = bounds().width(), h = bounds().height();
  scrollView_ = pf::ScrollView::create(bounds());
  scrollView_->setBackgroundColor(pf::Color::clear());
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  // Three widths of content, shown from the middle one: at width 320 the content is 960 wide and
  // the offset is 320.
  scrollView_->setContentSize({3 * w, h});
  scrollView_->setContentOffset({w, 0});
  // Nothing to turn until the delegate gives pages.
  scrollView_->setScrollEnabled(false);
  scrollView_->setDelegate(std::static_pointer_cast<pf::ScrollViewDelegate>(
      std::static_pointer_cast<NQCycleScrollView>(shared_from_this())));
  addSubview(scrollView_);
  pageControl_ = pf::PageControl::create({0, h - kDotsHeight, w, kDotsHeight});
  pageControl_->setUserInteractionEnabled(false);
  pageControl_->setHidden(true);
  addSubview(pageControl_);
}

void NQCycleScrollView::setViewDelegate(std::weak_ptr<NQCycleScrollViewDelegate> delegate) {
  stopTimer();
  delegate_ = std::move(delegate);
  reloadDataForCycle();
}

void NQCycleScrollView::reloadDataForCycle() {
  auto d = delegate_.lock();
  // A delegate that is gone or does not answer leaves the banner as build left it: no pages, no
  // dots and no timer.
  std::optional<int> count = d ? d->numberOfCycleScrollView() : std::nullopt;
  if (!count) return;
  numberOfPages_ = std::max(0, *count);
  if (numberOfPages_ == 0) {
    // Nothing to show: no pages, no dots, nothing to drag and no timer.
    stopTimer();
    // The subviews are copied first, because removing each view changes the list being walked.
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>(scrollView_->subviews())) v->removeFromSuperview();
    curViews_.clear();
    currentPage_ = 0;
    scrollView_->setScrollEnabled(false);
    pageControl_->setHidden(true);
    pageControl_->setNumberOfPages(0);
    return;
  }
  // A shorter list than before must not leave the current page beyond its end.
  currentPage_ = validPageValue(currentPage_);
  if (numberOfPages_ == 1) {
    stopTimer();
    pageControl_->setHidden(true);
    scrollView_->setScrollEnabled(false);
  } else {
    pageControl_->setHidden(false);
    scrollView_->setScrollEnabled(true);
    startTimer();
  }
  pageControl_->setNumberOfPages(numberOfPages_);
  loadData();
}

void NQCycleScrollView::startTimer() {
  // Stopping first keeps at most one timer. The callback holds the banner weakly, so the timer
  // does not keep it alive and invalidates itself once the banner is gone.
  stopTimer();
  if (numberOfPages_ < 2) return;
  std::weak_ptr<NQCycleScrollView> weak = std::static_pointer_cast<NQCycleScrollView>(shared_from_this());
  autoScrollTimer_ = pf::Timer::schedule(kInterval, true, [weak](pf::Timer& t) {
    auto banner = weak.lock();
    if (!banner) return t.invalidate();
    banner->autoScroll();
  });
}

void NQCycleScrollView::stopTimer() {
  if (autoScrollTimer_) autoScrollTimer_->invalidate();
  autoScrollTimer_.reset();
}

bool NQCycleScrollView::isTimerRunning() const { return autoScrollTimer_ && autoScrollTimer_->isValid(); }

void NQCycleScrollView::autoScroll() {
  // This only animates to the right-hand page; scrollViewDidScroll advances currentPage_ when the
  // offset arrives there.
  scrollView_->setContentOffset({2 * bounds().width(), 0}, true);
}

void NQCycleScrollView::loadData() {
  pageControl_->setCurrentPage(currentPage_);
  for (const auto& v : std::vector<std::shared_ptr<pf::View>>(scrollView_->subviews())) v->removeFromSuperview();
  curViews_.clear();
  if (numberOfPages_ <= 0) return;
  // With one page all three slots ask for index 0, and with two pages the previous and next slots
  // are the same page.
  curViews_.push_back(setRootView(validPageValue(currentPage_ - 1)));
  curViews_.push_back(setRootView(currentPage_));
  curViews_.push_back(setRootView(validPageValue(currentPage_ + 1)));
  addRootView();
  scrollView_->setContentOffset({scrollView_->bounds().width(), 0});
}

int NQCycleScrollView::validPageValue(int value) const {
  if (numberOfPages_ <= 0) return 0;
  // Wraps any value, so a page index from an older, longer list still lands on a page.
  int v = value % numberOfPages_;
  // C++ keeps the sign of the dividend, so -1 with 3 pages gives -1 % 3 = -1, which becomes 2.
  return v < 0 ? v + numberOfPages_ : v;
}

std::shared_ptr<pf::Button> NQCycleScrollView::setRootView(int index) {
  const double w = bounds().width(), h = bounds().height();
  // With edgeDistance_ on, each page is 10 points smaller, and addRootView insets it by 5, which
  // leaves a 5-point margin where taps miss the page.
  const double g = edgeDistance_ ? 10 : 0;
  auto page = pf::Button::create(pf::ButtonType::Custom, {0, 0, w - g, h - g});
  page->setBackgroundColor(Hex::colorWithHex(0xFFECECEC));
  page->setAdjustsImageWhenHighlighted(false);
  std::weak_ptr<NQCycleScrollView> weak = std::static_pointer_cast<NQCycleScrollView>(shared_from_this());
  page->addTarget(weak, [weak] {
    if (auto b = weak.lock()) b->clickAction();
  }, pf::ControlEvent::TouchUpInside);
  auto square = pf::Button::create(pf::ButtonType::Custom, {0, 0, 77, 77});
  // The square is not interactive, so a tap on it still reaches the page button underneath.
  square->setCenter({210, (h - g) / 2});
  square->setUserInteractionEnabled(false);
  square->layer().borderColor = pf::Color::white();
  square->layer().borderWidth = 2;
  square->setTag(kSquareTag);
  page->addSubview(square);
  if (auto d = delegate_.lock()) d->requestIamge_withIndex(page, index);
  return page;
}

void NQCycleScrollView::addRootView() {
  const double w = bounds().width();
  const double e = edgeDistance_ ? 5 : 0;
  for (std::size_t k = 0; k < curViews_.size(); ++k) {
    auto& page = curViews_[k];
    page->setFrame({e + w * static_cast<double>(k), e, page->frame().width(), page->frame().height()});
    scrollView_->addSubview(page);
  }
}

void NQCycleScrollView::clickAction() {
  if (numberOfPages_ <= 0) return;
  if (auto d = delegate_.lock()) d->cycleView_didSelectAtIndex(*this, validPageValue(currentPage_));
}

void NQCycleScrollView::scrollViewDidScroll(pf::ScrollView& sv) {
  if (numberOfPages_ <= 0) return;
  const double w = bounds().width();
  // A turn counts only once the offset reaches an edge in whole points: at width 320, an offset of
  // 639.6 is not yet a turn.
  const double x = std::trunc(sv.contentOffset().x);
  if (x >= 2 * w) {
    currentPage_ = validPageValue(currentPage_ + 1);
    // loadData recentres the offset to one width, so the same scroll cannot trigger a second turn.
    loadData();
  } else if (x <= 0) {
    currentPage_ = validPageValue(currentPage_ - 1);
    loadData();
  }
  // Any drag stops the timer; it is started again only when the scrolling settles.
  if (sv.isDragging()) stopTimer();
}

void NQCycleScrollView::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) {
  // A drag that comes to rest without deceleration still settles and restarts the timer.
  if (!decelerate) scrollViewDidEndDecelerating(sv);
}

void NQCycleScrollView::scrollViewDidEndDecelerating(pf::ScrollView& sv) {
  // After a turn, loadData has already recentred the view, so this mostly returns a half-finished
  // swipe to the middle page.
  sv.setContentOffset({sv.bounds().width(), 0}, true);
  if (!sv.isDragging() && numberOfPages_ >= 2) startTimer();
}
