/*
 * Attaches a pull-to-refresh header above a list's table and answers the header's delegate calls.
 * refresh_ is set from the moment the header triggers until doneLoadingTableViewHeaderData clears
 * it, so the header can refuse a second trigger. The table's scroll callbacks are passed on to the
 * header. While slideTopItem_ is on, the same callbacks also stretch the table up over the home
 * page's top bar and slide that bar out or back when the finger lifts. loadRefreshTableHeaderView
 * must run first, since it records the table, its bounds and the header that the other methods
 * use.
 */
#include "app/QRVViewController.h"

#include <cmath>

#include "camera/VoicePlayer.h"
#include "net/HTTPConnection.h"

std::shared_ptr<QRVViewController> QRVViewController::init() {
  // The constructor is protected, so creation goes through here; the result must be owned by a
  // shared_ptr because loadRefreshTableHeaderView calls shared_from_this.
  return std::shared_ptr<QRVViewController>(new QRVViewController());
}

// The dispatcher is held weakly; httpConnection() falls back to the shared instance once this
// reference has expired.
QRVViewController::QRVViewController() : httpConnection_(HTTPConnection::sharedInstance()) {}

QRVViewController::~QRVViewController() {
  // Detaches this controller from the header, which may still be held elsewhere, so the header
  // stops reporting to it.
  if (refreshView_) refreshView_->setDelegate({});
}

std::shared_ptr<HTTPConnection> QRVViewController::httpConnection() const {
  if (auto c = httpConnection_.lock()) return c;
  return HTTPConnection::sharedInstance();
}

void QRVViewController::loadRefreshTableHeaderView(const std::shared_ptr<pf::TableView>& table) {
  if (!table) return;
  // A newly attached table starts with no refresh running.
  refresh_ = false;
  // scrollViewDidScroll restores the table to this rect at offset zero or above, and grows the
  // table's height from this rect's height.
  originalRect_ = table->bounds();
  double h = table->bounds().height();
  // Calling again replaces the earlier header: the old one is detached and removed, so only one
  // header sits in the table.
  if (refreshView_) {
    refreshView_->setDelegate({});
    refreshView_->removeFromSuperview();
  }
  // The header is one table-height tall and sits just above the content at y = -h; for example, a
  // 460-point table gets a header spanning -460 to 0, seen only when the content is pulled down.
  auto header = pf::RefreshHeader::create({0, -h, view()->bounds().width(), h});
  header->setDelegate(std::static_pointer_cast<pf::RefreshHeaderDelegate>(
      std::static_pointer_cast<QRVViewController>(shared_from_this())));
  refreshView_ = header;
  table_ = table;
  table->addSubview(header);
}

// The base hook only stops the voice clip; lists override it to fetch their data and call this
// first.
void QRVViewController::refreshData() { VoicePlayer::instance()->stopPlayingAndCleanBtn(); }

void QRVViewController::reloadTableViewHeaderDataSource() {
  // A refresh that is already running blocks a programmatic one, and the content offset is left
  // untouched.
  if (refresh_) return;
  auto table = table_.lock();
  if (!table || !refreshView_) return;
  // Jumps the content to -68 without animation and then reports a drag end, as if the user had let
  // go there, so the header itself decides to trigger.
  table->setContentOffset({0, kPullOffset}, false);
  refreshView_->refreshScrollViewDidEndDragging(*table);
}

void QRVViewController::doneLoadingTableViewHeaderData() {
  // Cleared before the header is told, even if the table has gone, so a later pull can trigger
  // again.
  refresh_ = false;
  auto table = table_.lock();
  if (table && refreshView_) refreshView_->refreshScrollViewDataSourceDidFinishedLoading(*table);
}

void QRVViewController::refreshHeaderDidTriggerRefresh(pf::RefreshHeader&) {
  // Set before refreshData runs, so the header's loading query is already true while the list
  // sends its request.
  refresh_ = true;
  refreshData();
}

bool QRVViewController::refreshHeaderDataSourceIsLoading(pf::RefreshHeader&) { return refresh_; }

std::shared_ptr<pf::View> QRVViewController::topBar() const {
  auto home = homeController_.lock();
  // Null when no home page is set or it has gone; every bar rule then does nothing.
  return home ? home->topBar() : nullptr;
}

void QRVViewController::moveTopBar(double y, double duration) {
  auto bar = topBar();
  if (!bar) return;
  auto f = bar->frame();
  pf::Rect to{f.x(), y, f.width(), f.height()};
  // A duration of zero or less moves the bar at once, as viewWillAppear does.
  if (duration <= 0) bar->setFrame(to);
  else pf::View::animate(duration, [bar, to] { bar->setFrame(to); });
}

void QRVViewController::scrollViewDidScroll(pf::ScrollView& sv) {
  if (slideTopItem_) {
    auto bar = topBar();
    double barHeight = bar ? bar->frame().height() : 0;
    // ceil rounds a fractional offset up: 10.2 becomes 11, so the table moves to y -11 and grows
    // by 11 points.
    double n = std::ceil(sv.contentOffset().y);
    const pf::Rect& o = originalRect_;
    auto f = sv.frame();
    // The table takes the bar's place as far as the list has scrolled, its bottom edge fixed.
    if (n <= 0) sv.setFrame(o);
    else if (n <= barHeight) sv.setFrame({f.x(), -n, f.width(), o.height() + n});
    else sv.setFrame({f.x(), -barHeight, f.width(), o.height() + barHeight});
  }
  // Passed on whether or not the bar slides, so the header can follow the pull.
  if (refreshView_) refreshView_->refreshScrollViewDidScroll(sv);
}

void QRVViewController::scrollViewWillEndDragging_withVelocity_targetContentOffset(pf::ScrollView& sv,
                                                                                   pf::Point velocity, pf::Point*) {
  if (!slideTopItem_) return;
  auto bar = topBar();
  if (!bar) return;
  // Only an upward fling (positive y velocity) from below the top hides the bar, moving it to
  // -barHeight over 0.5 s. Anything else shows it at y 0 over 0.1 s; for example, offset 0 with
  // velocity 1.5 shows it.
  if (velocity.y > 0 && sv.contentOffset().y > 0) moveTopBar(-bar->frame().height(), kHideBarDuration);
  else moveTopBar(0, kShowBarDuration);
}

void QRVViewController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool) {
  // The header decides here, from how far the table is pulled, whether to trigger a refresh.
  if (refreshView_) refreshView_->refreshScrollViewDidEndDragging(sv);
}

bool QRVViewController::scrollViewShouldScrollToTop(pf::ScrollView&) {
  // Returns true so the scroll to the top goes ahead, with the bar shown first.
  if (slideTopItem_) moveTopBar(0, kShowBarDuration);
  return true;
}

void QRVViewController::viewWillAppear(bool animated) {
  GBCardViewController::viewWillAppear(animated);
  // Puts the bar back at y 0 at once on every appearance, even when slideTopItem_ is off.
  moveTopBar(0, 0);
}
