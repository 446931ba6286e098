/*
 * Loads and shows a two-column grid of anchors in two requests sent through httpConnection with
 * callback() as the receiver. requestListUserID asks for uids, and userIDReplied keeps them in
 * listUserID_ and calls isRequestData, which ShowViewController turns into one batch request.
 * listReplied turns the batch into FlowEntity tiles, and requestSucces and requestWrong route each
 * reply by the code stored in its RequestInfo. A process-wide counter of empty batch replies,
 * moved by refreshMore, sets more_, which gates the batch request. Taps map a cell and a tile
 * index back to listData_ and push a live room or a profile on the root navigation.
 */
#include "feeds/ShowViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "common/urlEncode.h"
#include "feeds/FeedSupport.h"
#include "feeds/FlowEntity.h"
#include "feeds/PictureWallController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "model/FansEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "stats/RecordManage.h"

namespace {

// Reuse identifier for FlowCell; dequeuing and creating with the same string is what lets
// scrolled-off cells come back.
constexpr char kCellIdentifier[] = "starCellIdentifier";
// Key under which the batch request's info records whether a pull-to-refresh was running when it
// was sent.
constexpr char kRefreshKey[] = "kRefresh";

// One counter for the whole process, shared by every BaseFlowController and created on first call,
// so empty batch replies on two controllers add up.
int& emptyReplies() {
  static int count = 0;
  return count;
}

// The "data" of a reply's JSON object, whatever its status says.
pf::Value replyData(const RequestInfo& info) { return ResponseEnvelope::of(info).object().get("data"); }

}  // namespace

int BaseFlowController::emptyReplyCount() { return emptyReplies(); }
void BaseFlowController::resetEmptyReplyCount() { emptyReplies() = 0; }

// Clears the table's data source and delegate so a table view that outlives this controller keeps
// no role pointing at it.
BaseFlowController::~BaseFlowController() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

// shared_from_this gives the base's pointer type, which is cast down to BaseFlowController and
// then up to RequestCallback. The same object is both the receiver of replies and the key that
// cancleDataRequest matches, so sending and cancelling must both go through here.
std::shared_ptr<RequestCallback> BaseFlowController::callback() {
  return std::static_pointer_cast<RequestCallback>(std::static_pointer_cast<BaseFlowController>(shared_from_this()));
}

void BaseFlowController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  // Bounds are read before the frame moves, so the new height is the old one less 88 (568 gives
  // 480), and the header is as wide as the old view.
  const pf::Rect b = v->bounds();
  // Below the home page's top bar.
  v->setFrame({0, 44, b.width(), b.height() - 88});
  listData_.clear();
  auto self = std::static_pointer_cast<BaseFlowController>(shared_from_this());
  // The table is created after the move, so it fills the shortened view, and it follows only the
  // view's height.
  listView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setRowHeight(kRowHeight);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  // The delegate role is reached through QRVViewController, the base that converts to
  // pf::TableViewDelegate.
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(self)));
  // An empty 8-point clear header leaves a gap above the first row.
  auto header = pf::View::create({0, 0, b.width(), 8});
  header->setBackgroundColor(pf::Color::clear());
  listView_->setTableHeaderView(header);
  v->addSubview(listView_);
  loadRefreshTableHeaderView(listView_);
  std::weak_ptr<BaseFlowController> weak = self;
  // The observer and its closure hold only a weak pointer, so the notification center does not
  // keep the controller alive; after a sign-in the list reloads from the uid step.
  pf::NotificationCenter::shared().addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->refreshData();
  });
}

// ---- Loading.

void BaseFlowController::switchTabBar() {
  // Signed out: only the prompt, and no request.
  if (!FeedSupport::signedIn()) {
    displayLoginStatus(false);
    return;
  }
  // A home controller that is not a PictureWallHomePage counts as a first click.
  auto home = std::dynamic_pointer_cast<PictureWallHomePage>(homeController());
  const bool first = home ? home->firstClick() : true;
  if (first) {
    // A uid list still held, such as one whose batch was stopped by more_ being false, is not
    // asked for again; a tap on the tab already shown goes to the pull-to-refresh instead.
    if (listUserID_.size() == 0) requestListUserID();
  } else {
    reloadTableViewHeaderDataSource();
  }
}

void BaseFlowController::refreshData() {
  QRVViewController::refreshData();
  // cancelAllRequest also calls refreshMore(true), which zeroes the empty-reply counter and sets
  // more_, so refreshData lifts a hold from two empty batches before the uids are asked again.
  cancelAllRequest();
  requestListUserID();
}

void BaseFlowController::cancelAllRequest() {
  refreshMore(true);
  httpConnection()->cancleDataRequest(callback());
}

void BaseFlowController::requestListUserID() {
  // Only an earlier uid request is cancelled, so two uid replies cannot both start a batch; a
  // running batch is left alone.
  httpConnection()->cancleDataRequest_withCode(callback(), kCodeUserID);
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, kCodeUserID}, {kRequestInfoUrl, Command::urlShowStart(FeedSupport::uidText())}});
  httpConnection()->requestData_withInfo(callback(), info);
}

// Trace: with the counter at 0, an empty reply makes it 1 with more_ still true; a second empty
// reply in a row finds 1, zeroes it and sets more_ false. A reply with items, a failed batch or a
// cancel resets it to 0 with more_ true.
void BaseFlowController::refreshMore(bool gotItems) {
  int& count = emptyReplies();
  if (gotItems) {
    count = 0;
    more_ = true;
  } else if (count == 1) {
    count = 0;
    more_ = false;
  } else {
    ++count;
    more_ = true;
  }
}

// ---- Replies.

void BaseFlowController::requestSucces(RequestInfo info) {
  // Replies are routed by the code the request was sent with; any other code is ignored.
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kCodeUserID) userIDReplied(info);
  else if (code == kCodeList) listReplied(info);
}

void BaseFlowController::userIDReplied(const RequestInfo& info) {
  // The uid list is taken from data whatever the status; anything but a non-empty array closes the
  // pull-to-refresh and asks for no batch.
  listUserID_ = replyData(info);
  if (listUserID_.isArray() && listUserID_.size() > 0) isRequestData();
  else doneLoadingTableViewHeaderData();
  // The prompt is removed on every uid reply.
  displayLoginStatus(true);
}

void BaseFlowController::listReplied(const RequestInfo& info) {
  // The uid list is spent here, so the next first tap on the tab asks for uids again.
  listUserID_ = pf::Value();
  std::vector<std::shared_ptr<FlowEntity>> anchors;
  pf::Value data = replyData(info);
  // Data that is not an array counts as an empty batch.
  if (data.isArray())
    for (const auto& user : data.items()) {
      auto anchor = FlowEntity::init();
      anchor->materialization_withSize(user, kPictureSize);
      anchors.push_back(std::move(anchor));
    }
  if (!anchors.empty()) {
    refreshMore(true);
    // The uids name the whole list, so a batch is the list, refresh or not.
    listData_ = std::move(anchors);
    if (listView_) listView_->reloadData();
  } else {
    // An empty batch keeps the tiles already shown and only counts toward the hold.
    refreshMore(false);
  }
  doneLoadingTableViewHeaderData();
  displayEmptyData_withData(true, info);
}

// A failed uid request closes the pull and shows the network message. A failed batch also resets
// the empty-reply counter, so a failure never counts as an empty reply. The tiles are kept in both
// cases.
void BaseFlowController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kCodeUserID) {
    doneLoadingTableViewHeaderData();
    displayEmptyData_withData(false, info);
    displayLoginStatus(true);
  } else if (code == kCodeList) {
    refreshMore(true);
    doneLoadingTableViewHeaderData();
    displayEmptyData_withData(false, info);
  }
}

void BaseFlowController::displayEmptyData_withData(bool success, const RequestInfo& info) {
  // Success without an error key only decides the HUD: with tiles, the HUDs in the key window are
  // hidden; without, the empty-list message shows.
  if (success && !info.has(kRequestInfoError)) {
    auto window = pf::Application::shared().keyWindow();
    if (!listData_.empty()) {
      if (window) pf::Hud::hideAllInView(window, false);
    } else {
      FeedSupport::showHud(kEmptyListMessage, true);
    }
    return;
  }
  // Otherwise the connection's message for the reply's error code is shown.
  HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

void BaseFlowController::displayLoginStatus(bool signedIn) {
  // The old prompt is removed first, so this method leaves at most one in the view.
  if (backView_) {
    backView_->removeFromSuperview();
    backView_.reset();
  }
  if (signedIn) return;
  backView_ = pf::View::create(view()->bounds());
  backView_->setBackgroundColor(pf::Color::clear());
  auto picture = pf::ImageView::create(pf::Rect{0, 161, 320, 91});
  picture->setImage(AppImages::named("zq_explain_mi.png"));
  backView_->addSubview(picture);
  auto label = pf::Label::create({0, 263, 320, 25});
  label->setBackgroundColor(pf::Color::clear());
  label->setFont(pf::Font::boldSystem(15));
  label->setTextColor(Hex::colorWithHex(0xFFB89E95));
  label->setTextAlignment(pf::TextAlignment::Center);
  label->setText(kSignInPrompt);
  backView_->addSubview(label);
  view()->addSubview(backView_);
}

// ---- The grid.

int BaseFlowController::getNumberOfRow() const { return (static_cast<int>(listData_.size()) + 1) / 2; }

// Two tiles to a row, rounding up: 7 tiles make 4 rows, and 0 make 0.
int BaseFlowController::tableView_numberOfRowsInSection(pf::TableView&, int) { return getNumberOfRow(); }

std::shared_ptr<pf::TableViewCell> BaseFlowController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                      pf::IndexPath ip) {
  // A new cell gets this controller as its tile delegate only when it is created; a reused cell
  // keeps it.
  auto cell = std::dynamic_pointer_cast<FlowCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = FlowCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setDelegate(std::static_pointer_cast<FlowCellDelegate>(
        std::static_pointer_cast<BaseFlowController>(shared_from_this())));
  }
  refreshCellData_indexPath(*cell, ip);
  return cell;
}

void BaseFlowController::refreshCellData_indexPath(FlowCell& cell, pf::IndexPath ip) {
  for (int tag = 1; tag <= 2; ++tag) {
    auto tile = cell.tileWithTag(tag);
    if (!tile) continue;
    // Tag 1 is the left tile and tag 2 the right. Row 3, tag 2 gives index 7, which with 7 tiles
    // is past the end, so that tile is hidden and disabled.
    const long index = (tag - 1) + 2L * ip.row;
    if (ip.row < 0 || index >= static_cast<long>(listData_.size())) {
      tile->setHidden(true);
      tile->setEnabled(false);
      continue;
    }
    tile->setHidden(false);
    tile->setEnabled(true);
    const FlowEntity& anchor = *listData_[static_cast<std::size_t>(index)];
    tile->refreshData(anchor);
    // The head image is fetched at kPictureSize with the no-head picture shown meanwhile, and
    // anchor.filePath is given as its cache path.
    WebCache::setBackgroundImage_acesce_filePath_thread(
        tile->btnEnlarge, Command::getImageUrlWithID_imageSize_isEdit_isHead(anchor.head, kPictureSize, true, false),
        AppImages::named("zqstarnohead190x190.png"), anchor.filePath, false);
  }
}

void BaseFlowController::cellClickAction_withIdx(FlowCell& cell, int index) {
  // Signed out, a tap only starts the sign-in.
  if (!FeedSupport::signedIn()) {
    FeedSupport::startLogin();
    return;
  }
  // index is the tile's 0-based place in the cell; at = index + 2 × row, so the right tile of row
  // 2 is tile 5.
  if (!listView_ || index < 0 || index > 1) return;
  auto ip = listView_->indexPathForCell(&cell);
  if (!ip) return;
  const std::size_t at = static_cast<std::size_t>(index + 2 * ip->row);
  if (at >= listData_.size()) return;
  const FlowEntity& anchor = *listData_[at];
  // The audio flag is checked first, so a user flagged both audio and video follows the audio
  // rule; a user who is neither opens nothing.
  if (anchor.isAudio) {
    if (anchor.isEnale) openRoom(anchor);
    else openProfile(anchor);
  } else if (anchor.isVideo) {
    if (anchor.videoOnline) {
      openRoom(anchor);
      // Only a video room's opening starts the Live_Interval timing, stamped now.
      RecordManage::instance()->startRecord_withType(pf::now(), "Live_Interval");
    } else {
      openProfile(anchor);
    }
  }
}

void BaseFlowController::openRoom(const FlowEntity& anchor) {
  auto fans = FansEntity::create();
  fans->nickname = anchor.nickname;
  fans->uid = anchor.uid;
  fans->isVideoAnchor = anchor.isVideo;
  fans->isVideoOnline = anchor.videoOnline;
  fans->isAnchor = anchor.isAudio;
  fans->isOnline = anchor.online;
  auto room = KLLiveRoomViewController::init();
  room->setAnchorEntity(std::move(fans));
  FeedSupport::pushOnRoot(room);
}

void BaseFlowController::openProfile(const FlowEntity& anchor) {
  auto profile = ProfileViewController::init();
  profile->setUid(anchor.uid);
  // The user's own uid opens the own-profile type.
  profile->setProfileType(anchor.uid == FeedSupport::uidText() ? ProfileTypeOwn : ProfileTypeOther);
  FeedSupport::pushOnRoot(profile);
}

// ---- The anchors tab.

std::shared_ptr<ShowViewController> ShowViewController::init() {
  // The constructor is protected, so std::make_shared cannot reach it.
  return std::shared_ptr<ShowViewController>(new ShowViewController());
}

// For example ["1003", "a b"] gives "&data[]=1003&data[]=a%20b"; a number is taken as its text,
// and an empty list gives an empty string.
std::string ShowViewController::userSuffix(const pf::Value& uids) {
  std::string suffix;
  for (const auto& uid : uids.items()) suffix += "&data[]=" + urlEncode::encodeURL(uid.asText());
  return suffix;
}

void ShowViewController::isRequestData() {
  // Nothing is sent while more_ is false or without a non-empty uid list; the list then stays
  // held, so switchTabBar does not ask for uids again until it is spent.
  if (!more() || !listUserID_.isArray() || listUserID_.size() == 0) return;
  // more_ is cleared before sending, so a second call before the reply sends nothing; listReplied
  // or requestWrong decide it again through refreshMore.
  setMore(false);
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, kCodeList},
       {kRefreshKey, refresh()},
       {kRequestInfoUrl, Command::showAllUserID_users(FeedSupport::uidText(), userSuffix(listUserID_))}});
  httpConnection()->requestData_withInfo(callback(), info);
}
