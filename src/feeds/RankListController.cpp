/*
 * Runs one paged ranking table on top of a subclass's items. loadList builds the table and asks
 * for the first page. isRequestData sends a request only while more_ is set and clears it, so at
 * most one page is asked for at a time. Each request is stamped by pages_, and requestSucces and
 * requestWrong drop answers that are no longer current, such as those sent before cancelAllRequest
 * or a refresh. A current page goes to the subclass's takePage, refreshMore sets more_ again from
 * the class-wide empty-reply counter, and pageAnswered closes every current answer.
 */
#include "feeds/RankListController.h"

#include "feeds/FeedPaging.h"
#include "feeds/FeedSupport.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"

namespace {

// Stored in the request info and read back in pageReplied, so the answer knows whether it replaces
// the list or extends it.
constexpr char kRefreshKey[] = "kRefresh";

}  // namespace

// The empty-reply counter is held by reference and belongs to the subclass, so it must outlive the
// controller.
RankListController::RankListController(RequestCode code, int countOfPage, int perRow, int& emptyReplies)
    : pages_(std::move(code)), countOfPage_(countOfPage), perRow_(perRow), emptyReplies_(emptyReplies) {}

// The table's data source and delegate are cleared so the table keeps no link to a controller that
// is going away.
RankListController::~RankListController() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

// shared_from_this needs the controller to be owned by a shared_ptr already, so this cannot be
// used during construction.
std::shared_ptr<RankListController> RankListController::selfList() {
  return std::static_pointer_cast<RankListController>(shared_from_this());
}

// The table is the view's height less bottom: a 568-point view with a bottom of 49 gives a
// 519-point table.
void RankListController::loadList(double bottom, std::optional<double> rowHeight) {
  auto v = view();
  auto self = selfList();
  const pf::Rect b = v->bounds();
  listView_ = pf::TableView::create({0, 0, b.width(), b.height() - bottom}, pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  if (rowHeight) listView_->setRowHeight(*rowHeight);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(self)));
  v->addSubview(listView_);
  loadRefreshTableHeaderView(listView_);
  isRequestData();
}

void RankListController::isRequestData() {
  if (!more_) return;
  more_ = false;
  pageInFlight_ = true;
  const bool isRefresh = refresh();
  // A refresh or an empty list starts at "-1"; otherwise the page starts after the last item's id,
  // for example "60" after sixty people.
  startID_ = isRefresh || itemCount() == 0 ? std::string("-1") : lastID();
  RequestInfo info = pages_.stamp(pf::Value::dict(
      {{kRefreshKey, isRefresh},
       {kRequestInfoUrl, pageURL(startID_, countOfPage_)}}));
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfList()), info);
}

std::string RankListController::pageURL(const std::string& start, int countOfPage) const {
  return Command::urlRankHotWithUid_start_size_type(FeedSupport::uidText(), start, countOfPage, rankType_);
}

// refreshMore(true) counts as a reply with items, so paging may go on. invalidate makes any late
// answer to the cancelled request stale.
void RankListController::cancelAllRequest() {
  refreshMore(true);
  pageInFlight_ = false;
  pages_.invalidate();
  httpConnection()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfList()));
}

// Cancelling first matters: while a page is out, more_ is false and isRequestData would return
// without asking.
void RankListController::refreshData() {
  QRVViewController::refreshData();
  cancelAllRequest();
  isRequestData();
}

void RankListController::refreshMore(bool gotItems) {
  more_ = FeedPaging::moreAfterReply(emptyReplies_, gotItems, kEmptyRepliesToStop);
}

void RankListController::displayEmptyData() {
  if (itemCount() == 0) FeedSupport::showHud(FeedSupport::kRankEmptyListMessage, true);
}

// A stale answer is ignored entirely: the list, the paging and the messages all stay as they are.
void RankListController::requestSucces(RequestInfo info) {
  if (pages_.isCurrent(info)) pageReplied(info);
}

void RankListController::requestWrong(RequestInfo info) {
  if (pages_.isCurrent(info)) pageFailed(info);
}

void RankListController::pageReplied(const RequestInfo& info) {
  pageInFlight_ = false;
  // A page's status is not read, whatever the HTTP answer; only -5 and a reply that is no JSON
  // object are no page.
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::IntegerOrZero);
  if (FeedSupport::isNoPage(reply)) {
    // Not a page: the list stays as it is and paging stays possible.
    refreshMore(true);
    doneLoadingTableViewHeaderData();
    reply.showFailure();
    pageAnswered(false);
    return;
  }
  // The refresh flag stamped when the request was sent decides replace or append, not the refresh
  // state at answer time.
  const bool got = takePage(reply.data(), info.get(kRefreshKey).asBool());
  refreshMore(got);
  // listView_ is null until loadList has run.
  if (got && listView_) listView_->reloadData();
  doneLoadingTableViewHeaderData();
  displayEmptyData();
  pageAnswered(true);
}

void RankListController::pageFailed(const RequestInfo& info) {
  pageInFlight_ = false;
  refreshMore(true);
  doneLoadingTableViewHeaderData();
  // With items on screen a failure says nothing; the network message shows only over an empty
  // list.
  if (itemCount() == 0) HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
  pageAnswered(false);
}

// Rounds up: 61 items at 3 a row make (61 + 2) / 3 = 21 rows. perRow_ must be positive.
int RankListController::getNumberOfRow() const {
  return (static_cast<int>(itemCount()) + perRow_ - 1) / perRow_;
}

int RankListController::tableView_numberOfRowsInSection(pf::TableView&, int) { return getNumberOfRow(); }

// With 20 rows and kLoadMoreRows 15, row 6 asks (6 > 5) and row 5 does not. isRequestData still
// refuses while more_ is false.
void RankListController::loadMoreNear(int row) {
  if (row > getNumberOfRow() - kLoadMoreRows) isRequestData();
}

std::optional<std::size_t> RankListController::itemAt(pf::TableViewCell& cell, int tile) const {
  if (!listView_) return std::nullopt;
  auto ip = listView_->indexPathForCell(&cell);
  if (!ip || tile < 0 || tile >= perRow_) return std::nullopt;
  // Row-major index: at 3 a row, row 20 tile 0 is item 60, the 61st item.
  const std::size_t at = static_cast<std::size_t>(tile + perRow_ * ip->row);
  if (at >= itemCount()) return std::nullopt;
  return at;
}

std::optional<std::size_t> RankListController::showTile(pf::Button& button, int row, int tile) const {
  const std::size_t at = static_cast<std::size_t>(tile + perRow_ * row);
  // Row 20 of 61 items at 3 a row: tile 0 (item 60) shows, while tiles 1 and 2 (items 61 and 62)
  // are hidden and disabled.
  const bool shown = row >= 0 && at < itemCount();
  button.setHidden(!shown);
  button.setEnabled(shown);
  return shown ? std::optional<std::size_t>(at) : std::nullopt;
}
