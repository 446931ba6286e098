/*
 * Runs the shared part of every gift list page. It owns a table with a pull-to-refresh header and
 * a load-more footer. Each list request goes out through the shared HTTP connection, tagged with
 * its code, list kind and refresh generation. Answers come back to requestSucces or requestWrong,
 * and any answer for an older kind or generation is dropped. A good reply is parsed into rows on a
 * background queue and merged on the main queue, with repeats removed by gtid, and the next paging
 * cursor is taken from the last real gtid. Subclasses send the request in loadData, fill cells,
 * read count info and show the empty-list tip.
 */
#include "gifts/KLGiftBaseViewController.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLRuleViewController.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/PersonInfoEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// One reuse identifier serves both the dequeue and the creation of cells, so every recycled cell
// is a KLGiftListCell.
constexpr char kCellIdentifier[] = "CellIdentifier";
// Request-info key holding the refresh generation as text; isCurrentListAnswer compares it with
// generation_.
constexpr char kGenerationKey[] = "giftGeneration";
// Keys for the row and target uid carried in a follow request's info, which comes back to
// updateFollowView.
constexpr char kIndexKey[] = "index";
constexpr char kTuidKey[] = "tuid";
// How far a drag must move the content up to ask for the next page.
constexpr double kDragToLoadMore = 30;

}  // namespace

// api_ is created once and used to build URLs, such as the unfollow URL in sendUnfollow.
KLGiftBaseViewController::KLGiftBaseViewController() : api_(KLAPI::create()) {}

// The header and table are left with no delegate or data source pointing at this page once it is
// destroyed.
KLGiftBaseViewController::~KLGiftBaseViewController() {
  if (refreshHeader_) refreshHeader_->setDelegate({});
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

std::shared_ptr<KLGiftBaseViewController> KLGiftBaseViewController::selfPage() {
  // The static cast is sound because this is a member of KLGiftBaseViewController itself.
  return std::static_pointer_cast<KLGiftBaseViewController>(shared_from_this());
}

// "-1" when nobody is signed in; goUserInfo compares a row's uid against this value.
std::string KLGiftBaseViewController::signedInUid() { return LoginManage::instance()->uid().value_or("-1"); }

// ---- Set-up

void KLGiftBaseViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setFrame(v->bounds());
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  auto self = selfPage();
  listView_ = pf::TableView::create({0, 0, 320, v->bounds().height()}, pf::TableViewStyle::Plain);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleTopMargin);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::SingleLine);
  listView_->setBackgroundColor(pf::Color::clear());
  // The page is the table's data source and delegate through its own base classes.
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  v->addSubview(listView_);
  loadingMoreView_ = KLLoadingMoreView::initWithFrame({0, 0, v->bounds().width(), 44});
  loadingMoreView_->setEnabled(false);
  listView_->setTableFooterView(loadingMoreView_);
  const double h = listView_->bounds().height();
  // The header sits just above the content (y = -h, height h), so it is revealed only when the
  // table is pulled down.
  refreshHeader_ = pf::RefreshHeader::create({0, -h, v->bounds().width(), h});
  refreshHeader_->setDelegate(std::static_pointer_cast<pf::RefreshHeaderDelegate>(self));
  listView_->addSubview(refreshHeader_);
  refreshHeader_->refreshLastUpdatedDate();
  // Starts the first refresh as soon as the view exists.
  firstLoadData();
  // The observer holds the page weakly, so a posted follow notice never keeps a closed page alive
  // and does nothing after it is gone.
  std::weak_ptr<KLGiftBaseViewController> weak = self;
  pf::NotificationCenter::shared().addObserver(
      ProfileViewController::kNotificationFollow, weak, [weak](const pf::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        const pf::Value& info = n.userInfo;
        s->followStateChanged(info.get(ProfileViewController::kFollowedUid).asText(),
                              info.get(ProfileViewController::kIsFollowed).asBool());
      });
}

void KLGiftBaseViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto nav = navigationController();
  if (nav) nav->setNavigationBarHidden(false, animated);
  // The back button the navigation controller gave the page goes back through the page.
  if (auto item = navigationItem().leftBarButtonItem(); item && nav)
    if (auto back = std::dynamic_pointer_cast<pf::Button>(item->customView()); back && back != backButton_.lock()) {
      // Removing the navigation controller's own target means a tap no longer pops directly, so
      // leftBarButtonAction is the only path back.
      back->removeTargets(nav);
      std::weak_ptr<KLGiftBaseViewController> weak = std::static_pointer_cast<KLGiftBaseViewController>(shared_from_this());
      back->addTarget(weak, [weak] { if (auto s = weak.lock()) s->leftBarButtonAction(); }, pf::ControlEvent::TouchUpInside);
      backButton_ = back;
    }
}

void KLGiftBaseViewController::leftBarButtonAction() {
  // Holds a reference so the page stays alive for the rest of this method, even if the pop
  // releases the stack's hold on it.
  auto keep = shared_from_this();
  auto nav = navigationController();
  if (nav) {
    nav->navigationBar()->setUserInteractionEnabled(true);
    nav->popViewControllerAnimated(true);
  }
  auto app = KalimoraAppDelegate::appDelegate();
  // The bar is hidden on the app's root navigation controller; the page's own controller is the
  // fallback when the app gives none.
  std::shared_ptr<pf::NavigationController> root = app ? app->navigationController() : nullptr;
  if (!root) root = nav;
  if (root) root->setNavigationBarHidden(true, false);
}

void KLGiftBaseViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // The follow count is written to the cached profile while the page leaves, and any HUD it left
  // open is closed.
  followCountChanged();
  dismissProgress();
}

// ---- Refreshing and paging

void KLGiftBaseViewController::firstLoadData() {
  // As if pulled: the header starts the refresh.
  listView_->setContentOffset({0, -90});
  refreshHeader_->refreshScrollViewDidEndDragging(*listView_);
  // The footer stays disabled until the first page has merged; refreshTableGift enables it.
  loadingMoreView_->setEnabled(false);
  listView_->reloadData();
}

void KLGiftBaseViewController::firstLoadDataWithNoPull() {
  // Same start as firstLoadData, but with a HUD instead of the header animation, calling the
  // refresh directly.
  showProgress(kLoadingText);
  reloadTableViewDataSource();
  loadingMoreView_->setEnabled(false);
  listView_->reloadData();
}

void KLGiftBaseViewController::reloadTableViewDataSource() {
  // The flags must be set before loadData, because a fast answer reads them: reloading_ makes
  // mergePage replace the list, and firstGetMore_ makes the first completion fetch page two.
  shouldUpdateGiftView_ = true;
  firstGetMore_ = true;
  reloading_ = true;
  loadingMoreView_->setEnabled(false);
  // A load-more still out belongs to the list before this refresh: its answer will be dropped, so
  // its spinner must not hold off the pages of this one.
  stopFooter();
  // Makes every earlier list answer stale. For example, after 3 → 4 an answer tagged "3" fails
  // isCurrentListAnswer and is dropped.
  ++generation_;
  // -1 marks "no cursor yet", so loadData asks for the first page.
  flagOffset_ = -1;
  loadData(type_);
}

void KLGiftBaseViewController::doneLoadingTableViewData() {
  reloading_ = false;
  if (refreshHeader_) refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*listView_);
  lastUpdated_ = pf::now();
  // Only the first completion of a refresh chains straight into page two; getMore clears
  // firstGetMore_ so this happens once.
  if (firstGetMore_) getMore();
}

void KLGiftBaseViewController::getMore() {
  // giftCount_ 0 means the last reply brought no records, so no further page is requested.
  if (giftCount_ == 0) {
    stopFooter();
  } else if (!loadingMoreView_->showActivityIndicator()) {
    loadingMoreView_->setShowActivityIndicator(true);
    loadData(type_);
  }
  firstGetMore_ = false;
}

void KLGiftBaseViewController::stopFooter() {
  if (loadingMoreView_) loadingMoreView_->setShowActivityIndicator(false);
}

void KLGiftBaseViewController::refreshTableGift() {
  listView_->reloadData();
  if (!listData_.empty()) removeNoGiftTips();
  else initNoGiftTips();
  // If a refresh produced this data, ending it may chain into page two. Otherwise a load-more just
  // finished, so its spinner stops and the footer is enabled again.
  if (reloading_) {
    doneLoadingTableViewData();
  } else {
    stopFooter();
    loadingMoreView_->setEnabled(true);
  }
}

void KLGiftBaseViewController::cancelRequest() {
  // Cancels the page's outstanding requests at the connection.
  HTTPConnection::sharedInstance()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfPage()));
  // Whatever of the old list is still under way is no longer this page's.
  ++generation_;
  dismissProgress();
  stopFooter();
  // A cancelled refresh is closed without the automatic page two, because firstGetMore_ is cleared
  // first.
  if (reloading_) {
    reloading_ = false;
    firstGetMore_ = false;
    refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*listView_);
  }
}

void KLGiftBaseViewController::removeNoGiftTips() {
  if (!btnNoGiftTips_) return;
  btnNoGiftTips_->removeFromSuperview();
  btnNoGiftTips_.reset();
}

// Linear search per page entry, skipping null entries. For example, target {A,B} with page {B,C,C}
// gives {A,B,C}.
KLGiftBaseViewController::Rows& KLGiftBaseViewController::addGiftListToArray_fromArray(Rows& target, const Rows& page) {
  for (const auto& gift : page) {
    if (!gift) continue;
    const bool known = std::any_of(target.begin(), target.end(), [&](const auto& g) { return g->gtid == gift->gtid; });
    if (!known) target.push_back(gift);
  }
  return target;
}

std::optional<std::string> KLGiftBaseViewController::lastGiftIdWithArray(const Rows& rows) {
  // Assumes the last row is non-null.
  if (rows.empty()) return std::nullopt;
  return rows.back()->gtid;
}

std::int64_t KLGiftBaseViewController::cursorOfGtid(const std::string& gtid) {
  std::size_t at = 0;
  while (at < gtid.size() && gtid[at] == ' ') ++at;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(gtid.data() + at, gtid.data() + gtid.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

// ---- Requests and answers

void KLGiftBaseViewController::sendListRequest(int type, const std::string& url) {
  // Kind and generation are stored as text, matching the text comparison in isCurrentListAnswer.
  pf::Value info = pf::Value::dict({{kRequestInfoCode, kGiftListNotification},
                                    {kRequestInfoUrl, url},
                                    {kGiftTypeKey, std::to_string(type)},
                                    {kGenerationKey, std::to_string(generation_)}});
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfPage()),
                                                         std::move(info));
}

void KLGiftBaseViewController::sendFollowRequest(const std::string& url, int row, const std::string& tuid) {
  // Follow requests carry no generation, so their answers are never dropped as stale.
  pf::Value info = pf::Value::dict(
      {{kRequestInfoCode, kDoFollowNotification}, {kRequestInfoUrl, url}, {kIndexKey, row}, {kTuidKey, tuid}});
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfPage()),
                                                         std::move(info));
}

bool KLGiftBaseViewController::isCurrentListAnswer(const RequestInfo& info) const {
  // Both must match: an answer from another tab's kind, or from before a refresh or cancel, is
  // rejected.
  return info.get(kGiftTypeKey).asText() == std::to_string(type_) &&
         info.get(kGenerationKey).asText() == std::to_string(generation_);
}

bool KLGiftBaseViewController::containUselessData(const RequestInfo& info, pf::Value& reply) {
  const auto envelope = ResponseEnvelope::of(info);
  // reply is filled only for a readable dictionary with status 0. Any other answer ends the footer
  // and any running refresh, then reports the problem.
  if (envelope.readable() && envelope.object().isDict() && envelope.status() == 0) {
    reply = envelope.object();
    return false;
  }
  stopFooter();
  if (reloading_) doneLoadingTableViewData();
  // An unreadable or non-dictionary body shows the bad-reply HUD; a readable body with a non-zero
  // status goes to the network error description.
  if (!envelope.readable() || !envelope.object().isDict())
    FeedSupport::showHud(kBadReplyMessage, true);
  else
    HTTPConnection::networkDescription_errorCode(envelope.desc(), envelope.status());
  return true;
}

void KLGiftBaseViewController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // A stale list answer returns before dismissProgress, so it cannot close the HUD of the request
  // that replaced it.
  if (code == kGiftListNotification && !isCurrentListAnswer(info)) return;
  dismissProgress();
  pf::Value reply;
  if (containUselessData(info, reply)) return;
  if (code == kGiftListNotification) updateGiftListView(reply);
  else if (code == kDoFollowNotification) updateFollowView(info);
}

void KLGiftBaseViewController::requestWrong(RequestInfo info) {
  // Same stale filter as requestSucces, so an old failure neither ends the current refresh nor
  // shows a message.
  if (info.get(kRequestInfoCode).asText() == kGiftListNotification && !isCurrentListAnswer(info)) return;
  dismissProgress();
  stopFooter();
  if (reloading_) doneLoadingTableViewData();
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
}

void KLGiftBaseViewController::updateGiftListView(const pf::Value& reply) {
  giftCount_ = EntityText::intValue(EntityText::readOr(reply, "return_num"));
  // A count without records moves no cursor: asking again would only repeat this page.
  if (reply.get("data").items().empty()) giftCount_ = 0;
  // Count info is read only while shouldUpdateGiftView_ is set; refreshes set it and pages clear
  // it through clearShouldUpdateGiftView.
  if (shouldUpdateGiftView_) updateCountInfo(reply);
  // With records, the rest of the handling happens asynchronously in mergePage.
  if (giftCount_ != 0) {
    parseGiftData(reply);
    return;
  }
  if (!listData_.empty()) removeNoGiftTips();
  else initNoGiftTips();
  stopFooter();
  loadingMoreView_->setEnabled(false);
  // An empty refresh still redraws the table and ends the header animation.
  if (reloading_) {
    listView_->reloadData();
    doneLoadingTableViewData();
  }
}

void KLGiftBaseViewController::parseGiftData(const pf::Value& reply) {
  std::weak_ptr<KLGiftBaseViewController> weak = selfPage();
  // Generation and kind are captured now, so a refresh or tab change during parsing is caught on
  // the main queue.
  const std::uint64_t generation = generation_;
  const int type = type_;
  // The reply is copied into both closures. Only row building runs on the global queue; listData_
  // is touched solely on the main queue.
  pf::OperationQueue::global().add([weak, generation, type, reply] {
    Rows page;
    for (const pf::Value& element : reply.get("data").items()) page.push_back(GiftListEntity::giftWithDictionary(element));
    pf::OperationQueue::mainQueue().add([weak, generation, type, reply, page = std::move(page)]() mutable {
      auto s = weak.lock();
      // A refresh or a tab change since the answer came: the page is not for this list.
      if (!s || s->generation_ != generation || s->type_ != type) return;
      s->mergePage(std::move(page), reply);
    });
  });
}

void KLGiftBaseViewController::mergePage(Rows page, const pf::Value& reply) {
  // A refresh's own page replaces the list, while a load-more page is appended. Because
  // reloadTableViewDataSource stops the footer, the indicator is off for a refresh's first page.
  if (reloading_ && !loadingMoreView_->showActivityIndicator()) listData_.clear();
  // The hook sees the page before duplicates are removed.
  willMergePage(page, reply);
  addGiftListToArray_fromArray(listData_, page);
  // The last gift record's gtid; the viewer's row is none.
  auto last = std::find_if(listData_.rbegin(), listData_.rend(), [](const auto& g) { return g->gtid != kViewerGtid; });
  // The cursor comes from the last row whose gtid is not the viewer's "-1". For example, rows
  // ["-1","987","950"] give 950, and a list holding only "-1" gives 0.
  flagOffset_ = last != listData_.rend() ? cursorOfGtid((*last)->gtid) : 0;
  refreshTableGift();
}

// ---- Following and going on

void KLGiftBaseViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet&, int index) {
  // Only the first button (index 0) unfollows; any other index does nothing.
  if (index == 0) sendUnfollow();
}

void KLGiftBaseViewController::sendUnfollow() {
  if (!selectedIndexPath_) return;
  const int row = selectedIndexPath_->row;
  // The row is checked again because the list may have been refreshed since the row was selected.
  if (row < 0 || static_cast<std::size_t>(row) >= listData_.size()) return;
  const std::string tuid = listData_[static_cast<std::size_t>(row)]->userEntity->uid;
  showProgress("");
  sendFollowRequest(api_->urlStringDeleteFollowWithUid_tuid(signedInUid(), tuid), row, tuid);
}

void KLGiftBaseViewController::followStateChanged(const std::string& uid, bool followed) {
  if (uid.empty()) return;
  bool any = false;
  // Every row of that user is updated, since one giver can appear in several rows; the table
  // reloads only when something changed.
  for (const auto& gift : listData_) {
    if (gift->userEntity->uid != uid) continue;
    gift->userEntity->isFollowed = followed ? 1 : 0;
    any = true;
  }
  if (any && listView_) listView_->reloadData();
}

void KLGiftBaseViewController::followCountChanged() {
  if (followCount_ != 0) {
    auto session = LoginManage::instance();
    auto person = session->getPersonInfo();
    // followCount_ is a net change. For example, a cached "10" with followCount_ -1 is saved as
    // "9".
    const int following = EntityText::intValue(person ? person->followingCount : "0") + followCount_;
    session->savePersonInfo_forKey(pf::Value(std::to_string(following)), "PersonInfoFollowingcount");
    if (auto d = delegate_.lock()) d->followCountChaged();
  }
  // Reset on every call, so a second disappearance adds nothing again.
  followCount_ = 0;
}

void KLGiftBaseViewController::goUserInfo(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= listData_.size()) return;
  auto session = LoginManage::instance();
  // A signed-out tap starts the login flow instead of opening the profile.
  if (!session->isLogin()) {
    session->loginAction(selfPage());
    return;
  }
  const std::string uid = listData_[static_cast<std::size_t>(row)]->userEntity->uid;
  auto profile = ProfileViewController::init();
  profile->setUid(uid);
  // Profile type 0 for the signed-in user's own uid, 1 for anyone else.
  profile->setProfileType(uid == signedInUid() ? 0 : 1);
  auto app = KalimoraAppDelegate::appDelegate();
  std::shared_ptr<pf::NavigationController> nav = app ? app->navigationController() : nullptr;
  if (!nav) nav = navigationController();
  if (nav) nav->pushViewController(profile, true);
}

void KLGiftBaseViewController::goPrivateDetail(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= listData_.size()) return;
  const auto& user = listData_[static_cast<std::size_t>(row)]->userEntity;
  auto partner = PrivateMsgListEntity::create();
  partner->userEntity->nickname = user->nickname;
  partner->userEntity->uid = user->uid;
  partner->toUid = user->uid;
  auto detail = KLPrivateMsgDetailViewController::init();
  detail->setPrivateMsgListEntity(partner);
  // The detail page gets this row as its parent index path, in section 0.
  detail->setIndexPathParent(pf::IndexPath{0, row});
  detail->setDelegate(std::static_pointer_cast<KLPrivateMsgDetailViewControllerDelegate>(selfPage()));
  if (auto nav = navigationController()) nav->pushViewController(detail, true);
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_GoPrivate", "Label_GoPrivateFromGift");
}

void KLGiftBaseViewController::showTips() {
  auto rules = KLRuleViewController::init();
  rules->setType(1);
  if (auto nav = navigationController()) nav->pushViewController(rules, true);
}

void KLGiftBaseViewController::showProgress(const std::string& text) {
  // The old HUD is closed first, so progress_ tracks at most one HUD; without a key window none is
  // shown.
  dismissProgress();
  auto window = pf::Application::shared().keyWindow();
  if (window) progress_ = pf::Hud::showInView(window, pf::HudStyle::Spinner, text);
}

void KLGiftBaseViewController::dismissProgress() {
  if (!progress_) return;
  progress_->hide(false);
  progress_.reset();
}

// ---- Table

int KLGiftBaseViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(listData_.size());
}

// Runs once per newly created cell. Each action reads the button's tag at tap time, so a reused
// cell acts on the row it shows now. Weak captures keep the cell and the page from owning each
// other.
void KLGiftBaseViewController::wireCell(const std::shared_ptr<KLGiftListCell>& cell) {
  std::weak_ptr<KLGiftBaseViewController> weak = selfPage();
  std::weak_ptr<KLGiftListCell> weakCell = cell;
  cell->btnHeadView->addTarget(weak, [weak, weakCell] {
    auto s = weak.lock();
    auto c = weakCell.lock();
    if (s && c) s->goUserInfo(c->btnHeadView->tag());
  }, pf::ControlEvent::TouchUpInside);
  cell->btnAddFollow->addTarget(weak, [weak, weakCell] {
    auto s = weak.lock();
    auto c = weakCell.lock();
    if (s && c) s->followClick(c->btnAddFollow->tag());
  }, pf::ControlEvent::TouchUpInside);
  cell->btnPrivate->addTarget(weak, [weak, weakCell] {
    auto s = weak.lock();
    auto c = weakCell.lock();
    if (s && c) s->goPrivateDetail(c->btnPrivate->tag());
  }, pf::ControlEvent::TouchUpInside);
}

std::shared_ptr<pf::TableViewCell> KLGiftBaseViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                            pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KLGiftListCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = KLGiftListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionEnable(false);
    wireCell(cell);
  }
  const int count = static_cast<int>(listData_.size());
  if (ip.row >= 0 && ip.row < count) {
    reframeCell_giftEntity_indexPath(*cell, *listData_[static_cast<std::size_t>(ip.row)], ip);
    // One of the last three rows: the next page.
    if (ip.row + 4 > count && giftCount_ != 0 && !reloading_) getMore();
  }
  return cell;
}

std::optional<double> KLGiftBaseViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return kRowHeight;
}

std::optional<double> KLGiftBaseViewController::tableView_heightForHeaderInSection(pf::TableView&, int) {
  // With no section view set, the section has no header space.
  return sectionViewHead_ ? sectionViewHead_->frame().height() : 0.0;
}

std::shared_ptr<pf::View> KLGiftBaseViewController::tableView_viewForHeaderInSection(pf::TableView&, int) {
  return sectionViewHead_;
}

void KLGiftBaseViewController::scrollViewDidScroll(pf::ScrollView& sv) {
  if (refreshHeader_) refreshHeader_->refreshScrollViewDidScroll(sv);
}

// The drag start offset is kept for the distance check in scrollViewDidEndDragging_willDecelerate.
void KLGiftBaseViewController::scrollViewWillBeginDragging(pf::ScrollView& sv) { scrollviewOffsetY_ = sv.contentOffset().y; }

void KLGiftBaseViewController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool) {
  if (refreshHeader_) refreshHeader_->refreshScrollViewDidEndDragging(sv);
  const double y = sv.contentOffset().y;
  // Both conditions are needed. For example, a drag from 500 to 540 with a bounds height of 600
  // and a content height of 1100 gives 40 ≥ 30 and 1140 ≥ 1100, so getMore runs.
  if (y - scrollviewOffsetY_ >= kDragToLoadMore && y + sv.bounds().height() >= sv.contentSize().height) getMore();
}

void KLGiftBaseViewController::refreshHeaderDidTriggerRefresh(pf::RefreshHeader&) { reloadTableViewDataSource(); }

bool KLGiftBaseViewController::refreshHeaderDataSourceIsLoading(pf::RefreshHeader&) { return reloading_; }

std::optional<double> KLGiftBaseViewController::refreshHeaderDataSourceLastUpdated(pf::RefreshHeader&) {
  // 0 means the list has never loaded, so the header is given the current time.
  return lastUpdated_ > 0 ? lastUpdated_ : pf::now();
}

void KLGiftBaseViewController::fillGiverRow(KLGiftListCell& cell, const GiftListEntity& gift, pf::IndexPath ip) {
  const FansEntity& user = *gift.userEntity;
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView, Command::getImageUrlWithID_imageSize_isEdit_isHead(user.portraitId, "b160_160", true, true),
      AppImages::named("Head_big"), true);
  // The tag is the row that goUserInfo reads at tap time.
  cell.btnHeadView->setTag(ip.row);
  cell.btnHeadView->refreshImageWithEntity(gift.userEntity);
  cell.ivBackground->setBackgroundColor(pf::Color::clear());
  cell.lNickName->setText(user.nickname);
  const pf::Rect sign = cell.lSign->frame();
  cell.lSign->setFrame({sign.x(), sign.y(), 150, sign.height()});
  cell.lSign->setText(gift.content);
}

void KLGiftBaseViewController::addNoGiftTips(const pf::Rect& tipFrame, const pf::Rect& labelFrame, const char* text,
                                             bool centred) {
  // The tip is made once; later calls do nothing until removeNoGiftTips clears btnNoGiftTips_.
  if (btnNoGiftTips_) return;
  auto tip = pf::Button::create(pf::ButtonType::Custom, tipFrame);
  // The tip takes no touches, and it is added to the table itself so it scrolls with the content.
  tip->setUserInteractionEnabled(false);
  tip->setImage(AppImages::named("zq_present_jiazai2"), pf::ControlState::Normal);
  auto label = pf::Label::create(labelFrame);
  label->setText(text);
  label->setFont(pf::Font::boldSystem(15));
  label->setTextColor(Hex::colorWithHex(0xFFB89E95));
  if (centred) label->setTextAlignment(pf::TextAlignment::Center);
  label->setBackgroundColor(pf::Color::clear());
  tip->addSubview(label);
  listView()->addSubview(tip);
  btnNoGiftTips_ = tip;
}
