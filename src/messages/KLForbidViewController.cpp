/*
 * Lists the users the current user has blocked, a page at a time, and unblocks them. A pull on the
 * refresh header, or the first loadData, leads to reloadTableViewDataSource, which bumps
 * generation_ and asks for the page starting at "-1". Scrolling near the end asks for the next
 * page from nextStartId_. Replies come back through requestSucces and requestWrong, which drop
 * list pages tagged with an older generation. Rows are parsed on a background queue and handed to
 * takePage on the main queue. An unblock is sent to the server first, and its row is removed only
 * when the delete reply arrives, matched by toUid.
 */
#include "messages/KLForbidViewController.h"

#include <algorithm>
#include <utility>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLLoadingMoreView.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "messages/KLForbidDetailViewController.h"
#include "messages/KLMessageData.h"
#include "messages/KLMessageListCell.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "profile/ProfileViewController.h"

namespace {

// Reuse identifier shared by every cell of the table.
constexpr char kCellIdentifier[] = "CellIdentifierKiss";
// Each list request carries generation_ as text under this key, and each list reply is compared
// with generation_ when it arrives.
constexpr char kGenerationKey[] = "forbidGeneration";
// Seconds taken by the animation that indents or restores a cell.
constexpr double kCellsDuration = 0.3;

// The current user's uid as text, used in request URLs and to tell the user's own messages apart.
std::string ownUid() { return FeedSupport::uidText(); }

}  // namespace

std::shared_ptr<KLForbidViewController> KLForbidViewController::init() {
  auto c = std::shared_ptr<KLForbidViewController>(new KLForbidViewController());
  c->setTitle("黑名单");
  return c;
}

// Detaches the refresh header and the table from this controller, so neither keeps a delegate or
// data source that points to it.
KLForbidViewController::~KLForbidViewController() {
  if (refreshHeader_) refreshHeader_->setDelegate({});
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

// Relies on shared_from_this, so it works only once the controller is owned by a shared_ptr, as
// init() arranges; it cannot be used inside the constructor.
std::shared_ptr<KLForbidViewController> KLForbidViewController::selfScreen() {
  return std::static_pointer_cast<KLForbidViewController>(shared_from_this());
}

void KLForbidViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setFrame(v->bounds());
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  loadedOnce_ = false;
  // "-1" is the start cursor of the first page. moreRows_ -1 means no reply has been read yet, and
  // 0 means the last reply had no rows.
  nextStartId_ = "-1";
  moreRows_ = -1;
  editing_ = false;
  initTableView();
  loadData();
}

void KLForbidViewController::initTableView() {
  auto v = view();
  tableView_ = pf::TableView::create({0, 0, 320, v->bounds().height()}, pf::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleTopMargin);
  tableView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::SingleLine);
  tableView_->setBackgroundColor(pf::Color::clear());
  tableView_->setScrollsToTop(true);
  tableView_->setRowHeight(kRowHeight);
  tableView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfScreen()));
  tableView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfScreen()));
  v->addSubview(tableView_);
  loadingMoreView_ = KLLoadingMoreView::initWithFrame({0, 0, v->bounds().width(), 44});
  loadingMoreView_->setEnabled(true);
  tableView_->setTableFooterView(loadingMoreView_);
  // The header is made only once, placed one table height above the content, so it shows only when
  // the table is pulled down.
  if (!refreshHeader_) {
    const double h = tableView_->bounds().height();
    refreshHeader_ = pf::RefreshHeader::create({0, -h, v->bounds().width(), h});
    refreshHeader_->setDelegate(std::static_pointer_cast<pf::RefreshHeaderDelegate>(selfScreen()));
    tableView_->addSubview(refreshHeader_);
  }
}

// Observers are added on each appearance and removed again in viewWillDisappear, so they are
// registered only while the screen is shown.
void KLForbidViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
  setTitle("黑名单");
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    nav->setTitle_viewController("黑名单", selfScreen());
  initNavigationRightButton();
  std::weak_ptr<KLForbidViewController> weak = selfScreen();
  auto& center = pf::NotificationCenter::shared();
  auto reload = [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->reloadData();
  };
  // Both notifications only redraw the rows already held; neither sends a request.
  observers_.push_back(center.addObserver("kDeleteImageSuccessNotification", weak, reload));
  observers_.push_back(center.addObserver(pf::kApplicationDidBecomeActiveNotification, weak, reload));
}

void KLForbidViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // Leaving the screen always ends edit mode first.
  doneAction();
  for (auto token : observers_) pf::NotificationCenter::shared().removeObserver(token);
  observers_.clear();
}

// Both buttons are rebuilt on every appearance. Only btnEdit_ goes into the bar here; editAction
// swaps btnDone_ in while editing.
void KLForbidViewController::initNavigationRightButton() {
  auto make = [](const char* title) {
    auto b = pf::Button::create(pf::ButtonType::Custom, {8, 8, 50, 30});
    b->setTitle(title, pf::ControlState::Normal);
    b->setFont(pf::Font::boldSystem(15));
    b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    b->setBackgroundImage(AppImages::named("button_cancel"), pf::ControlState::Normal);
    b->setBackgroundImage(AppImages::named("button_cancel_h"), pf::ControlState::Highlighted);
    return b;
  };
  std::weak_ptr<KLForbidViewController> weak = selfScreen();
  btnEdit_ = make("解除");
  btnEdit_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->editAction();
  }, pf::ControlEvent::TouchUpInside);
  btnDone_ = make("完成");
  btnDone_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->doneAction();
  }, pf::ControlEvent::TouchUpInside);
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    nav->setRightButton_viewController(btnEdit_, selfScreen());
  else navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(btnEdit_));
  setBtnEditStatus();
}

// ---- Loading

void KLForbidViewController::loadData() {
  flagTabSelected_ = kKind;
  // This runs only before the first load and while no refresh is running. The footer stays off
  // until refreshTableForbid turns it back on.
  if (!loadedOnce_ && !reloading_) {
    // As if pulled: the header starts the first refresh.
    tableView_->setContentOffset({0, -90});
    refreshHeader_->refreshScrollViewDidEndDragging(*tableView_);
    loadingMoreView_->setEnabled(false);
  }
  // loadedOnce_ is still false on the first call, so the empty placeholder never shows before any
  // reply has arrived.
  if (rows_.empty() && loadedOnce_) initNoKissTips();
  else removeNoKissTips();
  loadedOnce_ = true;
}

// Bumping generation_ makes any page reply still in flight from before this refresh be dropped.
// The cursor starts again from the first page.
void KLForbidViewController::reloadTableViewDataSource() {
  reloading_ = true;
  loadingMoreView_->setEnabled(false);
  nextStartId_ = "-1";
  ++generation_;
  requestPage("-1");
}

void KLForbidViewController::requestPage(const std::string& startId) {
  // requestSucces and requestWrong read the code, the URL and the generation back from this info.
  pf::Value info = pf::Value::dict({{kRequestInfoCode, kForbidListNotification},
                                    {kRequestInfoUrl, KLAPI::urlStringForbidListWithUid_start_size(ownUid(), startId, kPageSize)},
                                    {kGenerationKey, std::to_string(generation_)}});
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         std::move(info));
}

void KLForbidViewController::getMore() {
  // When the last reply had no rows, only the spinner is stopped. While the spinner shows, a
  // request is already out, so a second call sends nothing.
  if (moreRows_ == 0) {
    loadingMoreView_->setShowActivityIndicator(false);
    return;
  }
  if (loadingMoreView_->showActivityIndicator()) return;
  loadingMoreView_->setShowActivityIndicator(true);
  requestPage(nextStartId_);
}

void KLForbidViewController::stopFooter() { loadingMoreView_->setShowActivityIndicator(false); }

void KLForbidViewController::doneLoadingTableViewData() {
  if (!reloading_) return;
  reloading_ = false;
  refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*tableView_);
}

void KLForbidViewController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  const bool listPage = code == kForbidListNotification;
  // A page asked before the last refresh is no part of the list any more.
  if (listPage && info.get(kGenerationKey).asText() != std::to_string(generation_)) return;
  const auto reply = ResponseEnvelope::of(info);
  // An unreadable reply, or one that is not a dictionary, stops both the footer and the header
  // spinners and shows a message.
  if (!reply.readable() || !reply.object().isDict()) {
    stopFooter();
    doneLoadingTableViewData();
    FeedSupport::showHud(kBadReplyMessage, true);
    return;
  }
  if (reply.status() != 0) {
    stopFooter();
    doneLoadingTableViewData();
    reply.showFailure();
    return;
  }
  if (listPage) {
    // return_num is read as the number of rows in this page. When it is not zero, the rows arrive
    // later, through parseForbidData and takePage.
    moreRows_ = EntityText::intValue(EntityText::readOr(reply.object(), "return_num"));
    if (moreRows_ != 0) {
      if (btnEdit_) btnEdit_->setEnabled(true);
      parseForbidData(reply.object());
      return;
    }
    // An empty page turns the footer off. During a refresh it also empties the list; after a
    // load-more request the rows already held stay.
    stopFooter();
    loadingMoreView_->setEnabled(false);
    if (reloading_) {
      // Nobody blocked any more: the list empties.
      rows_.clear();
      tableView_->reloadData();
      doneLoadingTableViewData();
    }
    if (rows_.empty()) initNoKissTips();
    else removeNoKissTips();
    setBtnEditStatus();
  } else if (code == kForbidDeleteNotification) {
    // The row is found by the toUid echoed from the request, not by its index, because rows can
    // move between the request and the reply. Only the first matching row is removed.
    const std::string toUid = info.get("toUid").asText();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i]->toUid == toUid) {
        deletePrivateSuccessAtRow(static_cast<int>(i));
        break;
      }
    }
  }
}

void KLForbidViewController::parseForbidData(const pf::Value& reply) {
  std::weak_ptr<KLForbidViewController> weak = selfScreen();
  // The generation is captured here so that, back on the main queue, a page is dropped if a
  // refresh started while it was being parsed.
  const std::uint64_t generation = generation_;
  pf::OperationQueue::global().add([weak, generation, reply] {
    auto page = KLMessageData::shared()->arrayPrivateMsgListEntitysWithDictionary(reply);
    // The last row's uid as it came: a uid can be wider than any int. None for an empty page.
    auto next = KLMessageData::toUidOfLastPrivateMsgListWithArray(page);
    // State is touched only in this main-queue step, and only if the controller still exists.
    pf::OperationQueue::mainQueue().add([weak, generation, page = std::move(page), next = std::move(next)]() mutable {
      auto s = weak.lock();
      if (!s || s->generation_ != generation) return;
      s->takePage(std::move(page), std::move(next));
    });
  });
}

void KLForbidViewController::takePage(Rows page, std::optional<std::string> nextStartId) {
  // A page without rows keeps the cursor: starting again from 0 would list the first rows again.
  if (nextStartId) nextStartId_ = std::move(*nextStartId);
  // After an empty page, cellForRow stops asking for more until the user starts dragging, which
  // clears waitsForUser_ in scrollViewWillBeginDragging.
  waitsForUser_ = page.empty();
  // During a refresh the page replaces the list; otherwise it is appended to the end.
  if (reloading_) rows_ = std::move(page);
  else rows_.insert(rows_.end(), page.begin(), page.end());
  refreshTableForbid();
}

// Stops the footer, turns it back on, redraws the rows, updates the placeholder and the edit
// button, and then closes the refresh header.
void KLForbidViewController::refreshTableForbid() {
  stopFooter();
  loadingMoreView_->setEnabled(true);
  tableView_->reloadData();
  if (rows_.empty()) initNoKissTips();
  else removeNoKissTips();
  setBtnEditStatus();
  doneLoadingTableViewData();
}

void KLForbidViewController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Failures of stale list pages are ignored in the same way as their successes.
  if (code == kForbidListNotification && info.get(kGenerationKey).asText() != std::to_string(generation_)) return;
  stopFooter();
  setBtnEditStatus();
  const int error = requestErrorCode(info);
  HTTPConnection::displayNetworkStatus(error);
  // For these error codes the footer shows the weak-network tips in place of its spinner.
  if (error == 1 || error == 2 || error == -1005 || error == -1009) loadingMoreView_->setStoppingTips(kWeakNetworkTips);
  doneLoadingTableViewData();
}

// ---- Placeholder and edit mode

void KLForbidViewController::initNoKissTips() {
  // At most one placeholder is added; later calls return at once while it exists.
  if (btnNoKissTips_) return;
  btnNoKissTips_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, 320, 200});
  // The button only carries the text and takes no touches.
  btnNoKissTips_->setUserInteractionEnabled(false);
  btnNoKissTips_->setTitle("黑名单里还没有人", pf::ControlState::Normal);
  btnNoKissTips_->setTitleColor(Hex::colorWithHex(0xFF969696), pf::ControlState::Normal);
  btnNoKissTips_->setFont(pf::Font::system(15));
  tableView_->addSubview(btnNoKissTips_);
}

void KLForbidViewController::removeNoKissTips() {
  if (!btnNoKissTips_) return;
  btnNoKissTips_->removeFromSuperview();
  btnNoKissTips_.reset();
}

void KLForbidViewController::setBtnEditStatus() {
  if (!btnEdit_) return;
  // The edit button is enabled and fully opaque only while at least one row exists; otherwise it
  // is dimmed to 0.5.
  const bool any = !rows_.empty();
  btnEdit_->setEnabled(any);
  btnEdit_->setAlpha(any ? 1.0 : 0.5);
}

void KLForbidViewController::layoutCell(int row, bool indent) {
  // Only a visible cell is returned here, so rows that are off screen are left alone.
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(tableView_->cellForRowAtIndexPath({0, row}));
  if (!cell) return;
  // The rows are copied, so the animation works on the list as it stood at this call.
  const Rows rows = rows_;
  const std::string uid = ownUid();
  pf::View::animate(kCellsDuration, [cell, rows, row, uid, indent] {
    if (indent) cell->reframeCellIndentWithArrayEntity_indexPath_myUid(rows, {0, row}, uid);
    else cell->reframeCellNormalWithArrayEntity_indexPath_myUid(rows, {0, row}, uid);
  });
}

// Edit mode swaps the right button to Done, hides the back button and indents every visible cell.
// The button swap happens only under a KLNavigationController.
void KLForbidViewController::editAction() {
  editing_ = true;
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (nav) {
    nav->setRightButton_viewController(btnDone_, selfScreen());
    nav->hideBackButton_viewController(true, selfScreen());
  }
  tableView_->setEditing(true, true);
  for (const auto& ip : tableView_->indexPathsForVisibleRows()) layoutCell(ip.row, true);
}

void KLForbidViewController::doneAction() {
  // Returns when the table does not exist yet, since viewWillDisappear calls this method.
  if (!tableView_) return;
  const bool was = editing_;
  editing_ = false;
  // The navigation buttons are restored only if edit mode was on. The table's editing is turned
  // off in every case, which also closes a single-row swipe.
  if (was) {
    if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
      nav->setRightButton_viewController(btnEdit_, selfScreen());
      nav->hideBackButton_viewController(false, selfScreen());
    }
  }
  tableView_->setEditing(false, true);
  for (const auto& ip : tableView_->indexPathsForVisibleRows()) layoutCell(ip.row, false);
}

// ---- Unblocking

void KLForbidViewController::deletePrivateActionWithIndex(pf::IndexPath ip) {
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= rows_.size()) return;
  const auto& row = rows_[static_cast<std::size_t>(ip.row)];
  // The uid goes into the info so that the reply can find its row by uid.
  pf::Value info = pf::Value::dict({{kRequestInfoCode, kForbidDeleteNotification},
                                    {kRequestInfoUrl, KLAPI::urlStringForbidDeleteWithUid_toUid(ownUid(), row->toUid)},
                                    {"toUid", row->toUid}});
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         std::move(info));
}

void KLForbidViewController::deletePrivateSuccessAtRow(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  // The row leaves rows_ before deleteRows runs, so the row count the table reads during the
  // update already matches.
  rows_.erase(rows_.begin() + row);
  tableView_->beginUpdates();
  tableView_->deleteRowsAtIndexPaths({{0, row}}, pf::TableViewRowAnimation::Automatic);
  tableView_->endUpdates();
  // When the last row goes, edit mode ends and the placeholder shows.
  if (rows_.empty()) {
    doneAction();
    initNoKissTips();
  }
  setBtnEditStatus();
}

void KLForbidViewController::deletePrivateSuccessWithIndex(const std::shared_ptr<PrivateMsgListEntity>& conversation) {
  if (!conversation) return;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // A row matches when it is the same object, or when it has the same non-empty toUid. An empty
    // toUid matches only the same object.
    if (rows_[i] == conversation || (!conversation->toUid.empty() && rows_[i]->toUid == conversation->toUid)) {
      deletePrivateSuccessAtRow(static_cast<int>(i));
      return;
    }
  }
}

void KLForbidViewController::reloadData() { tableView_->reloadData(); }

// ---- Table

int KLForbidViewController::tableView_numberOfRowsInSection(pf::TableView&, int) { return static_cast<int>(rows_.size()); }

std::shared_ptr<pf::TableViewCell> KLForbidViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                          pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = KLPrivateListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setAccessoryType(pf::TableViewCellAccessoryType::None);
    // A tap finds the row the cell shows now; a uid read back from a tag would not fit an int.
    std::weak_ptr<KLForbidViewController> weak = selfScreen();
    std::weak_ptr<KLPrivateListCell> weakCell = cell;
    cell->btnHeadView()->addTarget(weak, [weak, weakCell] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (!s || !c) return;
      auto at = s->tableView_->indexPathForCell(c.get());
      if (at && at->row >= 0 && static_cast<std::size_t>(at->row) < s->rows_.size())
        s->goUserInfo(s->rows_[static_cast<std::size_t>(at->row)]->userEntity->uid);
    }, pf::ControlEvent::TouchUpInside);
  }
  const int count = static_cast<int>(rows_.size());
  // Asks for more when the row is among the last four. With 20 rows, row 17 asks (17 + 4 = 21 >
  // 20) and row 16 does not (20 is not > 20). No request is made when no more rows exist, during a
  // refresh, or while waiting for the user.
  if (ip.row + 4 > count && moreRows_ != 0 && !reloading_ && !waitsForUser_) getMore();
  if (ip.row >= 0 && ip.row < count) refreshCell_rowAtIndexPath_type(*cell, ip, kKind);
  return cell;
}

void KLForbidViewController::refreshCell_rowAtIndexPath_type(KLPrivateListCell& cell, pf::IndexPath ip, int) {
  const auto& row = rows_[static_cast<std::size_t>(ip.row)];
  // The message counts as mine when its uid equals the current user's uid.
  cell.refreshCellWithEntity_isMine(*row->msgEntity, row->msgEntity->uid == ownUid());
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView(),
      Command::getImageUrlWithID_imageSize_isEdit_isHead(row->userEntity->portraitId, "b160_160", true, true),
      AppImages::named("bnohead70"), true);
  cell.btnHeadView()->refreshImageWithEntity(row);
  cell.lNickName()->setText(row->userEntity->nickname);
  cell.lTime()->setText(KLCommon::dateTransform_afterCheckingUTC(row->msgEntity->addtime, true));
  // A cell handed out during edit mode gets the indented layout, so reused cells match the cells
  // around them.
  if (tableView_->isEditing()) cell.reframeCellIndentWithArrayEntity_indexPath_myUid(rows_, ip, ownUid());
  cell.setNeedsDisplay();
}

void KLForbidViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  tv.deselectRowAtIndexPath(ip, false);
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= rows_.size()) return;
  auto detail = KLForbidDetailViewController::init();
  detail->setPrivateMsgListEntity(rows_[static_cast<std::size_t>(ip.row)]);
  detail->setIndexPathParent(ip);
  detail->setDelegate(std::static_pointer_cast<KLPrivateMsgDetailViewControllerDelegate>(selfScreen()));
  if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

std::optional<std::string> KLForbidViewController::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(
    pf::TableView&, pf::IndexPath) {
  return std::string("解除");
}

// While one row's swipe is open the edit button is dimmed and disabled; didEndEditing restores it
// from the row count.
void KLForbidViewController::tableView_willBeginEditingRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  if (btnEdit_) {
    btnEdit_->setEnabled(false);
    btnEdit_->setAlpha(0.5);
  }
  layoutCell(ip.row, true);
}

void KLForbidViewController::tableView_didEndEditingRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  setBtnEditStatus();
  layoutCell(ip.row, false);
}

void KLForbidViewController::tableView_commitEditingStyle_forRowAtIndexPath(pf::TableView&, pf::TableViewCellEditingStyle,
                                                                           pf::IndexPath ip) {
  // Outside edit mode, the swiped cell goes back to its normal layout. The request goes out either
  // way.
  if (!editing_) layoutCell(ip.row, false);
  // The row stays until the server confirms.
  deletePrivateActionWithIndex(ip);
}

void KLForbidViewController::scrollViewDidScroll(pf::ScrollView& sv) {
  if (refreshHeader_) refreshHeader_->refreshScrollViewDidScroll(sv);
}

void KLForbidViewController::scrollViewWillBeginDragging(pf::ScrollView& sv) {
  // The start of each drag is recorded for the load-more check, and the wait set by an empty page
  // ends.
  dragStartY_ = sv.contentOffset().y;
  waitsForUser_ = false;
}

void KLForbidViewController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool) {
  if (refreshHeader_) refreshHeader_->refreshScrollViewDidEndDragging(sv);
  const double y = sv.contentOffset().y;
  // More rows are asked for when the drag moved up at least 30 points and the visible bottom
  // reaches the end of the content. For example, a drag from 400 to 440 with a height of 500 and a
  // content height of 940 gives 440 + 500 = 940, so it asks.
  if (y - dragStartY_ >= 30 && y + sv.bounds().height() >= sv.contentSize().height) getMore();
}

void KLForbidViewController::refreshHeaderDidTriggerRefresh(pf::RefreshHeader&) { reloadTableViewDataSource(); }

// Tells the header whether a refresh is running, so it does not start a second one.
bool KLForbidViewController::refreshHeaderDataSourceIsLoading(pf::RefreshHeader&) { return reloading_; }

void KLForbidViewController::goUserInfo(const std::string& uid) {
  auto session = LoginManage::instance();
  // Without a login, the login flow starts and no profile is opened.
  if (!session->isLogin()) {
    session->loginAction(selfScreen());
    return;
  }
  auto profile = ProfileViewController::init();
  profile->setUid(uid);
  // Profile type 0 for the user's own uid, 1 for anyone else.
  profile->setProfileType(uid == ownUid() ? 0 : 1);
  FeedSupport::pushOnRoot(profile);
}
