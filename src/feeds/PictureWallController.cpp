/*
 * Drives a picture wall: it pages pictures from the server into a two-section table, where section
 * 0 is the local upload queue and section 1 the pictures, and it turns row taps into kisses,
 * profile, pager and live-room screens. Every reply arrives through requestSucces or requestWrong.
 * Wall pages are checked against pages_ so that stale ones are dropped; other replies are routed
 * by their request code to the kiss or upload handlers. The more_ flag lets only one page request
 * run at a time, and it is recomputed from a process-wide count of replies that brought no
 * pictures, which every instance shares with the app location. Only the exact hall type follows
 * the server's city, observes sign-in, sign-out and deletions, and keeps the upload queue, which
 * is persisted with posts split by owner.
 */
#include "feeds/PictureWallController.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "camera/VoicePlayer.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/CommentView.h"
#include "feeds/FeedPaging.h"
#include "feeds/FeedSupport.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallEntity.h"
#include "feeds/TownViewController.h"
#include "feeds/UploadItemStore.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/ImageDetailEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/net/request.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"
#include "stats/RecordManage.h"

namespace {

// Request codes tag each RequestInfo, so replies that are not wall pages can be routed in
// requestSucces and requestWrong.
constexpr char kCodeKiss[] = "KISSIMAGE";
constexpr char kCodeUpload[] = "uploadAction";
constexpr char kRefreshKey[] = "kRefresh";
constexpr char kIndexPathKey[] = "indexPath";
constexpr char kUploadInfoKey[] = "uploadInfo";
// The kissed picture itself travels in the record, so the reply finds it whatever the list did.
constexpr char kEntityKey[] = "entity";
// RecordManage timing keys. The refresh timing starts in refreshData and ends on a refresh page
// with pictures. The display timing starts in switchTabBar and ends on an appended page with
// pictures.
constexpr char kRefreshTiming[] = "dating_Refresh_Time";
constexpr char kDisplayTiming[] = "dating_display_time";
constexpr char kUploadCell[] = "uploadInfoCell";
// Height of every upload-queue row in section 0.
constexpr double kUploadRowHeight = 75;

// A single function-local instance shared by every wall controller in the process, subclasses
// included. It is built on first use.
struct Globals {
  int emptyReplies = 0;
  PictureWallController::AppLocation location;
};
Globals& globals() {
  static Globals g;
  return g;
}

// The section numbers mirror the table: 1 for picture rows (kisses) and 0 for upload-queue rows.
pf::Value indexPathValue(int section, int row) { return pf::Value::dict({{"section", section}, {"row", row}}); }

using FeedSupport::signedIn;
using FeedSupport::uidText;

// Only the first "%@" is replaced, and a pattern without one comes back unchanged:
// formatCount("a%@b", "7") gives "a7b".
std::string formatCount(const char* pattern, const std::string& value) {
  std::string out = pattern;
  auto at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

// ---- Set-up.

std::shared_ptr<PictureWallController> PictureWallController::init() {
  return std::shared_ptr<PictureWallController>(new PictureWallController());
}

PictureWallController::PictureWallController() {
  setSlideTopItem(true);
  // The queue file path is fixed once, when the controller is built.
  uploadFilePath_ = UploadItemStore::defaultPath();
}

// The table's data source and delegate are detached first, so the table cannot call back into a
// controller being destroyed.
PictureWallController::~PictureWallController() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
  if (activtyView_) {
    activtyView_->stopAnimating();
    activtyView_->removeFromSuperview();
  }
}

void PictureWallController::setAppLocation(AppLocation location) { globals().location = location; }
PictureWallController::AppLocation PictureWallController::appLocation() { return globals().location; }
void PictureWallController::setLoginAction(std::function<void()> action) {
  ResponseEnvelope::setSignInAction(std::move(action));
}
void PictureWallController::startLogin() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  ResponseEnvelope::startSignIn();
}
int PictureWallController::emptyReplyCount() { return globals().emptyReplies; }
void PictureWallController::resetEmptyReplyCount() { globals().emptyReplies = 0; }

std::shared_ptr<PictureWallController> PictureWallController::selfWall() {
  return std::static_pointer_cast<PictureWallController>(shared_from_this());
}

std::shared_ptr<RequestCallback> PictureWallController::callback() {
  return std::static_pointer_cast<RequestCallback>(selfWall());
}

std::shared_ptr<PictureWallHomePage> PictureWallController::homePage() const {
  return std::dynamic_pointer_cast<PictureWallHomePage>(homeController());
}

// Compares the exact dynamic type, so every subclass gets false and skips the city tracking, the
// upload queue and the sign-in and deletion observers.
bool PictureWallController::isHall() const { return typeid(*this) == typeid(PictureWallController); }

void PictureWallController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  setRootView();
  addListView();
}

void PictureWallController::setRootView() {
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  const pf::Rect b = v->bounds();
  // The frame is computed from the current bounds, so a second call would move the view down again
  // and shrink it by another 120.
  v->setFrame({0, 76, b.width(), b.height() - 120});
}

void PictureWallController::addListView() {
  // locationed_ chooses coordinate paging in wallURL until a city is picked or a hall reply
  // arrives.
  locationed_ = appLocation().located;
  makeListView(view()->bounds());
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);

  if (!isHall()) return;
  initUploadData();
  std::weak_ptr<PictureWallController> weak = selfWall();
  // The observer holds only a weak pointer, so it never keeps the controller alive. A sign-in
  // empties the list and loads it again.
  pf::NotificationCenter::shared().addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
    if (auto w = weak.lock()) w->refreshListData();
  });
  observeDeletions();
}

void PictureWallController::makeListView(const pf::Rect& frame) {
  // The list is emptied before the new table exists, so the table starts with no picture rows.
  listData_.clear();
  auto self = selfWall();
  listView_ = pf::TableView::create(frame, pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(self)));
  view()->addSubview(listView_);
  loadRefreshTableHeaderView(listView_);
}

void PictureWallController::observeDeletions() {
  std::weak_ptr<PictureWallController> weak = selfWall();
  pf::NotificationCenter::shared().addObserver("kDeleteImageSuccessNotification", weak,
                                               [weak](const pf::Notification& n) {
                                                 if (auto w = weak.lock()) w->deleteImage(n.userInfo);
                                               });
}

// ---- Paging.

void PictureWallController::switchTabBar() {
  // When signed out, the explanation picture covers the wall and no page is asked for.
  if (!signedIn()) {
    addLogoutIcon();
    return;
  }
  auto home = homePage();
  // Without a home page the tap counts as a first click. A first click loads only when nothing is
  // shown yet; later clicks run the header refresh.
  bool first = home ? home->firstClick() : true;
  if (first) {
    if (listData_.empty()) isRequestData();
  } else {
    reloadTableViewHeaderDataSource();
  }
  RecordManage::instance()->startRecord_withType(pf::now(), kDisplayTiming);
}

void PictureWallController::refreshData() {
  QRVViewController::refreshData();
  // Cancelling first recomputes more_ and invalidates pages_, so the new request can start and any
  // reply to the old one is dropped.
  cancelAllRequest();
  isRequestData();
  RecordManage::instance()->startRecord_withType(pf::now(), kRefreshTiming);
}

void PictureWallController::cancelAllRequest() {
  refreshMore(true);
  pages_.invalidate();
  httpConnection()->cancleData(callback());
}

std::string PictureWallController::wallURL(const std::string& start, const std::string& last) {
  // Coordinates from the shared app location are used while located; otherwise the chosen cityID_
  // is used.
  if (locationed_) {
    AppLocation fix = appLocation();
    return Command::getWall_start_last_latitude_longitude_count("-1", start, last, fix.latitude, fix.longitude,
                                                                countOfPage_);
  }
  return Command::getWall_start_last_city_count("-1", start, last, cityID_, countOfPage_);
}

void PictureWallController::isRequestData() {
  // more_ is the paging gate. It is cleared here and recomputed only in refreshMore, when a page
  // ends or fails, so a second call meanwhile does nothing.
  if (!more_) return;
  more_ = false;
  const bool isRefresh = refresh();
  // A refresh asks for pictures newer than the first one shown (startID "-1", lastID the front
  // pictureID). Loading more starts from the last picture shown, for example startID = Z.pictureID
  // for a list A..Z. With an empty list both IDs are "-1".
  if (isRefresh) {
    startID_ = "-1";
    lastID_ = listData_.empty() ? "-1" : listData_.front()->pictureID;
  } else {
    lastID_ = "-1";
    if (!listData_.empty()) {
      // The footer shows its loading text only when pages are appended to an existing list.
      refreshFootView(true);
      startID_ = listData_.back()->pictureID;
    } else {
      startID_ = "-1";
    }
  }
  // stamp marks the info as the current page so its reply passes the pages_ checks. kRefreshKey
  // tells wallReplied whether to replace the list or append to it.
  RequestInfo info = pages_.stamp(pf::Value::dict({{kRefreshKey, isRefresh}, {kRequestInfoUrl, wallURL(startID_, lastID_)}}));
  httpConnection()->requestWallData_withInfo(callback(), info);
}

void PictureWallController::refreshMore(bool gotPictures) {
  // The gate is computed from whether pictures came and the empty-reply counter shared by all
  // walls in the process.
  more_ = FeedPaging::moreAfterReply(globals().emptyReplies, gotPictures, kEmptyRepliesToStop);
}

void PictureWallController::clearTableView() {
  // The request is cancelled before the list is emptied, so no reply to it can fill the emptied
  // list again.
  cancelAllRequest();
  listData_.clear();
  if (listView_) listView_->reloadData();
}

void PictureWallController::refreshListData() {
  clearTableView();
  isRequestData();
}

void PictureWallController::didSelectCity_cityName(const std::string& cityID, const std::string& cityName) {
  // An empty city ID is ignored. Picking a city switches to city paging and reloads from scratch.
  if (cityID.empty()) return;
  locationed_ = false;
  cityID_ = cityID;
  cityName_ = cityName;
  if (auto home = homePage()) home->refreshCityName(cityName_);
  clearTableView();
  isRequestData();
}

void PictureWallController::pushTownList() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  auto picker = TownViewController::init();
  picker->setDelegate(std::static_pointer_cast<TownViewDelegate>(selfWall()));
  FeedSupport::pushOnRoot(picker);
}

// ---- Replies.

// A page the wall has let go of (another city, a refresh) is dropped: it would put the old
// city's pictures and name back.
void PictureWallController::requestSucces(RequestInfo info) {
  if (pages_.isFor(info)) {
    if (pages_.isCurrent(info)) wallReplied(info);
    return;
  }
  // Replies with any other code are ignored.
  std::string code = info.get(kRequestInfoCode).asText();
  if (code == kCodeKiss) kissReplied(info);
  else if (code == kCodeUpload) uploadReplied(info);
}

void PictureWallController::requestWrong(RequestInfo info) {
  if (pages_.isFor(info)) {
    if (pages_.isCurrent(info)) wallFailed(info, true);
    return;
  }
  std::string code = info.get(kRequestInfoCode).asText();
  if (code == kCodeKiss) {
    kissFailed(info);
  } else if (code == kCodeUpload) {
    // A transport failure marks the post failed, without a message.
    uploadFailedFor(info.get(kUploadInfoKey));
  }
}

void PictureWallController::wallReplied(const RequestInfo& info) {
  pf::Value data = info.get(kRequestInfoData);
  pf::Value list = data.get("list");
  // A missing "list" is accepted and treated as an empty page, while a "list" that is present but
  // not an array is rejected, as is data that is not a dictionary.
  if (!data.isDict() || (data.has("list") && !list.isArray())) {
    // Not what the wall task hands over: keep what is shown and say the reply was bad.
    wallFailed(info, false);
    HTTPConnection::networkDescription_errorCode(pf::Value(), ResponseEnvelope::kUnreadableCode);
    return;
  }
  // A server refusal travels as a status beside the list.
  if (auto reply = ResponseEnvelope::read(data); !reply.succeeded()) {
    wallFailed(info, false);
    reply.showFailure();
    return;
  }

  // The header may be absent, in which case the city and the update count stay as they are.
  auto header = data.get("location").objectAs<PictureWallEntity>();
  if (isHall()) {
    // After any hall reply, paging goes by the city the server named, even if the list was first
    // loaded by coordinates.
    locationed_ = false;
    if (header) {
      cityID_ = header->cityID;
      cityName_ = header->cityName;
    }
    if (auto home = homePage()) home->refreshCityName(cityName_);
  }

  std::vector<std::shared_ptr<PictureWallEntity>> pictures;
  // Items that do not convert to a picture are skipped without notice.
  for (const auto& item : list.items())
    if (auto e = item.objectAs<PictureWallEntity>()) pictures.push_back(std::move(e));

  const bool isRefresh = info.get(kRefreshKey).asBool();
  std::string updated;
  if (!pictures.empty()) {
    refreshMore(true);
    if (isRefresh) {
      // A refresh replaces the whole list and drops earlier pages. The update count is shown only
      // when it is positive.
      listData_ = std::move(pictures);
      if (header && EntityText::intValue(header->refreshCount) > 0) updated = header->refreshCount;
      RecordManage::instance()->finishRecord_withType(pf::now(), kRefreshTiming);
    } else {
      // Appended pages go after the last picture, matching the startID used for the request.
      listData_.insert(listData_.end(), pictures.begin(), pictures.end());
      RecordManage::instance()->finishRecord_withType(pf::now(), kDisplayTiming);
    }
    if (listView_) listView_->reloadData();
    if (isHall()) logFirstRow();
  } else {
    // An empty page leaves the list as it was and only feeds the empty-reply count.
    refreshMore(false);
  }

  refreshFootView(false);
  doneLoadingTableViewHeaderData();
  // Called with success even for an empty page. It then hides open HUDs when pictures are shown,
  // or shows the empty message when none are.
  displayEmptyData_withData(true, info);
  if (!updated.empty()) showHud(formatCount("大厅更新了%@个美女呦", updated), true);
  // An open image pager, linked in openPager, is handed this page's raw list.
  if (auto pager = cycleDelgate_.lock()) pager->requestSuccesCycleData_withData(*this, list);
}

// Once per process, the time from launch to the first wall row on screen: what bench_launch
// reads.
void PictureWallController::logFirstRow() {
  static bool logged = false;
  // Row {1, 0} is the first picture row. If it has no cell yet, nothing is logged and a later
  // reply tries again. The static flag makes this happen once per process across all walls.
  if (logged || !listView_ || !listView_->cellForRowAtIndexPath({1, 0})) return;
  logged = true;
  double began = pf::Application::shared().launchBegan();
  // logged is already set, so a missing launch time means the line is never logged.
  if (began <= 0) return;
  char line[96];
  std::snprintf(line, sizeof line, "first wall row laid out %.1f ms after launch began",
                (pf::monotonicNow() - began) * 1000.0);
  pf::log::debug(line);
}

// showError is true for transport failures, which get the network message. It is false for
// unreadable or refused replies: their caller shows its own message, so only the signed-out
// picture is removed here.
void PictureWallController::wallFailed(const RequestInfo& info, bool showError) {
  refreshMore(true);
  refreshFootView(false);
  doneLoadingTableViewHeaderData();
  if (showError) displayEmptyData_withData(false, info);
  else removeLogoutIcon();
  if (auto pager = cycleDelgate_.lock()) pager->requestWrongCycleData(*this);
}

void PictureWallController::displayEmptyData_withData(bool success, const RequestInfo& info) {
  removeLogoutIcon();
  // A reply whose info carries an error key is handled as a failure even when success is passed.
  if (success && !info.has(kRequestInfoError)) {
    auto window = pf::Application::shared().keyWindow();
    if (!listData_.empty()) {
      if (window) pf::Hud::hideAllInView(window, false);
    } else {
      showHud("没有找到美女呦，下拉刷新试试", true);
    }
    return;
  }
  HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

void PictureWallController::showHud(const std::string& text, bool error) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  pf::Hud::flash(window, text, kHudSeconds, error ? pf::HudStyle::Error : pf::HudStyle::Text);
}

// ---- Account.

void PictureWallController::accountIsOccupied() { ResponseEnvelope::showSignedInElsewhere(); }

// ---- Kisses.

std::optional<std::size_t> PictureWallController::indexOfEntity(const PictureWallEntity* entity) const {
  // Pictures are matched by object identity, not by pictureID, so a picture replaced by a refresh
  // is no longer found and actions on old rows do nothing.
  if (!entity) return std::nullopt;
  for (std::size_t i = 0; i < listData_.size(); ++i)
    if (listData_[i].get() == entity) return i;
  return std::nullopt;
}

void PictureWallController::kissAction(PictureWallCell& cell) {
  if (!signedIn()) {
    startLogin();
    return;
  }
  auto entity = cell.entity();
  auto index = indexOfEntity(entity.get());
  // A cell whose picture has left the list sends no kiss.
  if (!index) return;
  std::string uid = uidText();
  // Kissing one's own picture is refused by comparing the owner's userID with the signed-in uid.
  if (entity->userID == uid) {
    showHud("不要太自恋啦...", true);
    return;
  }
  RequestInfo info = pf::Value::dict({{kRequestInfoCode, kCodeKiss},
                                      {kIndexPathKey, indexPathValue(1, static_cast<int>(*index))},
                                      {kEntityKey, pf::Value(entity)},
                                      {kRequestInfoUrl, Command::kissFromUser_picture_userID(entity->userID,
                                                                                            entity->pictureID, uid)}});
  httpConnection()->requestData_withInfo(callback(), info);
}

void PictureWallController::kissReplied(const RequestInfo& info) {
  // A kiss counts only on a status that really reads 0.
  if (ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict).showFailure()) return;
  auto entity = info.get(kEntityKey).objectAs<PictureWallEntity>();
  if (!entity) return;
  // The count is raised on the picture object that travelled in the request. The label changes
  // only when that picture is still listed and the table returns a cell for its row.
  entity->kissCount = EntityText::countPlus(entity->kissCount, 1);
  refreshKissLabel(entity);
}

void PictureWallController::kissFailed(const RequestInfo& info) {
  HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

void PictureWallController::refreshKissLabel(const std::shared_ptr<PictureWallEntity>& entity) {
  auto index = indexOfEntity(entity.get());
  if (!index || !listView_) return;
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(listView_->cellForRowAtIndexPath({1, static_cast<int>(*index)}));
  if (cell && cell->headView()) cell->headView()->favorite()->setText(HeadForCell::kissCounterText(entity->kissCount));
}

void PictureWallController::countKissEntity_num(const std::shared_ptr<PictureWallEntity>& entity, int num) {
  // A null picture is ignored.
  if (!entity) return;
  entity->kissCount = EntityText::countPlus(entity->kissCount, num);
  refreshKissLabel(entity);
}

// ---- Opening other screens.

void PictureWallController::pushProfile(PictureWallCell& cell) {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  if (!signedIn()) {
    startLogin();
    return;
  }
  auto entity = cell.entity();
  if (!entity) return;
  auto profile = ProfileViewController::init();
  profile->setUid(entity->userID);
  // Ownership is decided by uid. The profile event is logged only for other users.
  bool own = entity->userID == uidText();
  profile->setProfileType(own ? ProfileTypeOwn : ProfileTypeOther);
  if (!own) LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_OtherProfile", usageLabel());
  FeedSupport::pushOnRoot(profile);
}

void PictureWallController::openPager(PictureWallCell& cell) {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  // The pager gets a page for every listed picture, in list order, and starts at the tapped
  // picture's index. A picture no longer listed opens nothing.
  auto index = indexOfEntity(cell.entity().get());
  if (!index) return;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  for (const auto& e : listData_) {
    pages.push_back(ImageDetailEntity::imageDetailEntityWithPictureWallEntity(*e));
    items.push_back(e);
  }
  auto pager = ImagesBrowser::init();
  auto self = selfWall();
  // The pager link is weak. Page replies and deletions are forwarded to the pager while it lives,
  // until refreshTableCellIndex clears the link.
  cycleDelgate_ = pager;
  pager->setDelegate(std::static_pointer_cast<ImagesBrowserDelegate>(self));
  pager->setPreController(std::static_pointer_cast<pf::ViewController>(self));
  pager->setCurrentPageIndex(static_cast<int>(*index));
  pager->setImageDetailEntity(pages[*index]);
  pager->setDatasource(std::move(pages));
  pager->setInitialDatasource(std::move(items));
  pager->setFlagFrom(2);
  FeedSupport::pushOnRoot(pager);
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_ImageDetail", usageLabel());
}

void PictureWallController::pushInfo(PictureWallCell& cell) { openPager(cell); }
void PictureWallController::doComment(PictureWallCell& cell) { openPager(cell); }

void PictureWallController::showAction(PictureWallCell& cell) {
  if (!signedIn()) {
    startLogin();
    return;
  }
  auto entity = cell.entity();
  // A picture that has left the list opens no room.
  if (!indexOfEntity(entity.get())) return;
  auto anchor = FansEntity::create();
  anchor->nickname = entity->selfUser;
  anchor->uid = entity->userID;
  auto room = KLLiveRoomViewController::init();
  room->setAnchorEntity(anchor);
  FeedSupport::pushOnRoot(room);
}

void PictureWallController::requestMoreImages() { isRequestData(); }

void PictureWallController::refreshTableCellIndex(int index) {
  // The pager link is cleared before the range check, so an out-of-range index still ends
  // forwarding but scrolls nowhere.
  cycleDelgate_.reset();
  if (index < 0 || index >= static_cast<int>(listData_.size()) || !listView_) return;
  listView_->scrollToRowAtIndexPath({1, index}, pf::TableViewScrollPosition::Middle, true);
}

void PictureWallController::deleteImage(const pf::Value& userInfo) {
  // The deleted picture is matched by identity. Its index is sent to an open pager, whose pages
  // were built in list order.
  auto entity = userInfo.get("callBackEntity").objectAs<PictureWallEntity>();
  auto index = indexOfEntity(entity.get());
  if (!index) return;
  listData_.erase(listData_.begin() + static_cast<long>(*index));
  if (listView_) listView_->reloadData();
  if (auto pager = cycleDelgate_.lock()) pager->deleteAction(static_cast<int>(*index));
}

// ---- The upload queue.

std::optional<std::size_t> PictureWallController::uploadIndexOf(const pf::Value& item) const {
  // Posts are matched with sameRef rather than by content.
  for (std::size_t i = 0; i < uploadList_.size(); ++i)
    if (uploadList_.at(i).sameRef(item)) return i;
  return std::nullopt;
}

void PictureWallController::initUploadData() {
  uploadList_ = pf::Value::array();
  otherUsersUploads_ = pf::Value::array();
  uploading_.clear();
  // Queued posts belong to their user and go only with that user's sign-out: a launch that has
  // no session (yet) leaves the file alone, and the sign-in brings them back.
  if (signedIn()) loadUploadQueue();
  std::weak_ptr<PictureWallController> weak = selfWall();
  auto& center = pf::NotificationCenter::shared();
  center.addObserver("SUCCESFORLOGOUT", weak, [weak](const pf::Notification&) {
    if (auto w = weak.lock()) w->clearUploadItem();
  });
  center.addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
    // A sign-in loads the queue only while it is empty, so posts already shown in this session are
    // not added twice. Sign-out empties it through clearUploadItem.
    if (auto w = weak.lock(); w && w->uploadList_.empty()) w->loadUploadQueue();
  });
}

void PictureWallController::loadUploadQueue() {
  auto loaded = UploadItemStore::load(uploadFilePath_);
  // keptAside names where a damaged file was set aside. The queue is then saved so a readable file
  // replaces it.
  if (!loaded.keptAside.empty()) pf::log::warn("upload queue file was damaged; kept as " + loaded.keptAside);
  uploadList_ = pf::Value::array();
  otherUsersUploads_ = pf::Value::array();
  std::string uid = uidText();
  for (const auto& item : loaded.items.items()) {
    // Posts stored before owners were recorded count as the signed-in user's.
    pf::Value ownerValue = item.get(PhotoUploadKeys::kOwner);
    std::string owner = ownerValue.isNull() ? std::string() : ownerValue.asText();
    // Other users' posts are kept apart and written back on every save, so signing in as someone
    // else does not lose them.
    if (owner.empty() || owner == uid) uploadList_.push(item);
    else otherUsersUploads_.push(item);
  }
  if (!loaded.keptAside.empty()) saveUploadInfo();
  std::vector<pf::Value> queued;
  for (std::size_t i = 0; i < uploadList_.size(); ++i) queued.push_back(uploadList_.at(i));
  // Every loaded post of this user is sent again at once. uploadEntity skips posts already in
  // flight.
  for (const auto& item : queued) uploadEntity(item);
}

void PictureWallController::beginUpload(PhotoUploadInfo item) {
  // Anything that is not a dictionary, or that is already queued, is ignored.
  if (!item.isDict() || uploadIndexOf(item)) return;
  // The owner is stamped only when signed in. Posts without an owner are later counted as whoever
  // is signed in when the queue loads.
  if (signedIn() && !item.has(PhotoUploadKeys::kOwner)) item.set(PhotoUploadKeys::kOwner, uidText());
  uploadList_.push(item);
  // Stored before it is sent: a post must survive the app being killed mid-upload.
  saveUploadInfo();
  uploadEntity(item);
}

void PictureWallController::uploadEntity(PhotoUploadInfo item) {
  // While signed out, the post stays queued and is not sent.
  if (!signedIn()) return;
  auto index = uploadIndexOf(item);
  if (!index) return;
  // One upload of a post at a time: a second one could post it twice.
  for (const auto& busy : uploading_)
    if (busy.sameRef(item)) return;
  item.remove(PhotoUploadKeys::kUploadError);
  uploading_.push_back(item);
  RequestInfo info = pf::Value::dict({{kRequestInfoCode, kCodeUpload},
                                      {kUploadInfoKey, item},
                                      {kIndexPathKey, indexPathValue(0, static_cast<int>(*index))},
                                      {kRequestInfoUrl, Command::uploadItem(uidText())}});
  httpConnection()->uploadItem_withInfo(callback(), info);
  reloadUploadSection();
  // The table scrolls to the top of the queue so the new upload's row is visible.
  if (listView_ && listView_->numberOfRowsInSection(0) > 0)
    listView_->scrollToRowAtIndexPath({0, 0}, pf::TableViewScrollPosition::Top, false);
}

void PictureWallController::reloadUploadSection() {
  if (listView_) listView_->reloadSections({0}, pf::TableViewRowAnimation::None);
}

void PictureWallController::uploadReplied(const RequestInfo& info) {
  pf::Value item = info.get(kUploadInfoKey);
  // The post leaves the in-flight list first, so it can be sent again whatever the reply says.
  std::erase_if(uploading_, [&](const pf::Value& v) { return v.sameRef(item); });
  // A reply that cannot be read leaves the post: accepted or not, nobody can tell, and it can be
  // sent again.
  auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict);
  if (!reply.succeeded()) {
    uploadFailedFor(item);
    reply.showFailure();
    return;
  }
  auto index = uploadIndexOf(item);
  if (!index) return;  // cancelled or signed out meanwhile
  if (listView_) {
    if (auto cell = std::dynamic_pointer_cast<UploadingCell>(listView_->cellForRowAtIndexPath({0, static_cast<int>(*index)}))) {
      // The row shows completion just before the reload below removes it.
      cell->progressView()->setProgress(1);
      cell->percentLabel()->setText("100%");
    }
  }
  uploadList_.removeAt(*index);
  reloadUploadSection();
  showHud("上传的图片已经进入审核", false);
  // Saved after removal, so the post is not sent again on the next launch.
  saveUploadInfo();
}

void PictureWallController::uploadFailedFor(const pf::Value& item) {
  std::erase_if(uploading_, [&](const pf::Value& v) { return v.sameRef(item); });
  auto index = uploadIndexOf(item);
  // A post already cancelled or cleared is not marked.
  if (!index) return;
  pf::Value stored = uploadList_.at(*index);
  stored.set(PhotoUploadKeys::kUploadError, "error");
  if (listView_) {
    if (auto cell = std::dynamic_pointer_cast<UploadingCell>(listView_->cellForRowAtIndexPath({0, static_cast<int>(*index)})))
      cell->uploadFailed(true);
  }
  saveUploadInfo();
}

void PictureWallController::uploadRepeatOnCell(UploadingCell& cell) {
  if (!listView_) return;
  auto ip = listView_->indexPathForCell(&cell);
  // Only a section-0 row inside the queue counts, so taps from a stale cell are ignored.
  if (!ip || ip->section != 0 || ip->row < 0 || ip->row >= static_cast<int>(uploadList_.size())) return;
  uploadEntity(uploadList_.at(static_cast<std::size_t>(ip->row)));
}

void PictureWallController::uploadCancelOnCell(UploadingCell& cell) {
  if (!listView_) return;
  auto ip = listView_->indexPathForCell(&cell);
  if (!ip || ip->section != 0 || ip->row < 0 || ip->row >= static_cast<int>(uploadList_.size())) return;
  pf::Value item = uploadList_.at(static_cast<std::size_t>(ip->row));
  std::erase_if(uploading_, [&](const pf::Value& v) { return v.sameRef(item); });
  // The request itself is not cancelled; its later reply finds no queue entry and stops there.
  uploadList_.removeAt(static_cast<std::size_t>(ip->row));
  reloadUploadSection();
  saveUploadInfo();
}

void PictureWallController::clearUploadItem() {
  // Sign-out cancels every upload and empties this user's queue. Other users' posts stay stored
  // through saveUploadInfo.
  httpConnection()->cancelAllUpload();
  uploadList_ = pf::Value::array();
  uploading_.clear();
  // Only the user's own posts go; with nobody else's stored, the file goes too.
  saveUploadInfo();
  reloadUploadSection();
}

void PictureWallController::saveUploadInfo() {
  // The queue is copied so that appending other users' posts leaves uploadList_ unchanged. A
  // failed save keeps the previous file.
  pf::Value stored = uploadList_.copy();
  for (const auto& item : otherUsersUploads_.items()) stored.push(item);
  if (!UploadItemStore::save(uploadFilePath_, stored))
    pf::log::warn("upload queue could not be stored; the previous file is kept");
}

// ---- Footer and the signed-out picture.

void PictureWallController::refreshFootView(bool loading) {
  if (!listView_) return;
  // The footer label and its activity indicator are made once and reused for every page.
  if (!lbFootView_) {
    lbFootView_ = pf::Label::create({0, 0, view()->bounds().width(), 30});
    lbFootView_->setBackgroundColor(pf::Color::clear());
    lbFootView_->setTextAlignment(pf::TextAlignment::Center);
    lbFootView_->setFont(pf::Font::system(15));
    lbFootView_->setTextColor(pf::Color::fromWhite(0.5));
    activtyView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
    activtyView_->setCenter({70, 15});
    lbFootView_->addSubview(activtyView_);
    listView_->setTableFooterView(lbFootView_);
  }
  if (loading) {
    lbFootView_->setText("正在寻找更多美女...");
    activtyView_->startAnimating();
  } else {
    lbFootView_->setText("");
    activtyView_->stopAnimating();
  }
}

void PictureWallController::addLogoutIcon() {
  // Any earlier picture is removed first, so repeated calls never stack them. The button starts 30
  // above the view and is 30 taller, covering all of it.
  removeLogoutIcon();
  if (auto home = homePage()) home->refreshTopBarItem(false);
  const pf::Rect b = view()->bounds();
  btnPicture_ = pf::Button::create(pf::ButtonType::Custom, {0, -30, b.width(), b.height() + 30});
  btnPicture_->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  btnPicture_->setAdjustsImageWhenHighlighted(false);
  btnPicture_->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  btnPicture_->setImage(AppImages::named("zq_explain_star.png"), pf::ControlState::Normal);
  view()->addSubview(btnPicture_);
}

void PictureWallController::removeLogoutIcon() {
  if (!btnPicture_) return;
  // The home top-bar item is restored only when the view is on a window.
  if (view()->window())
    if (auto home = homePage()) home->refreshTopBarItem(true);
  btnPicture_->removeFromSuperview();
  btnPicture_.reset();
}

// ---- Table.

std::string PictureWallController::identifierForReplyCount(const std::string& replyCount) {
  // Rows are reused per reply count, so a reused cell already has the comment views it needs.
  // Every count above 3 shares one identifier: "7" gives pictureInfoMoreCell, whose cells have
  // three lines and the show-all line.
  switch (EntityText::intValue(replyCount)) {
    case 0: return "pictureNoIdentifier";
    case 1: return "pictureInfoOneCell";
    case 2: return "pictureInfoTwoCell";
    case 3: return "pictureInfoThreeCell";
    default: return "pictureInfoMoreCell";
  }
}

int PictureWallController::numberOfSectionsInTableView(pf::TableView&) { return 2; }

int PictureWallController::tableView_numberOfRowsInSection(pf::TableView&, int section) {
  // Section 0 is the upload queue and section 1 the pictures.
  if (section == 0) return static_cast<int>(uploadList_.size());
  return static_cast<int>(listData_.size());
}

std::optional<double> PictureWallController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  if (ip.section == 0) return kUploadRowHeight;
  // An out-of-range picture row gets height 0. Picture heights are precomputed on each entity.
  if (ip.row < 0 || ip.row >= static_cast<int>(listData_.size())) return 0.0;
  return listData_[static_cast<std::size_t>(ip.row)]->hightForCell;
}

std::shared_ptr<pf::TableViewCell> PictureWallController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                         pf::IndexPath ip) {
  auto self = selfWall();
  if (ip.section == 0) {
    auto cell = std::dynamic_pointer_cast<UploadingCell>(tv.dequeueReusableCellWithIdentifier(kUploadCell));
    if (!cell) cell = UploadingCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kUploadCell);
    // The delegate is set on every dequeue, because reused cells may come from before.
    cell->setDelegate(std::static_pointer_cast<UploadingCellDelegate>(self));
    if (ip.row >= 0 && ip.row < static_cast<int>(uploadList_.size())) {
      pf::Value item = uploadList_.at(static_cast<std::size_t>(ip.row));
      std::string photo = item.get(PhotoUploadKeys::kPhotoPath).asText();
      cell->thumImageView()->setImage(photo.empty() ? nullptr : pf::Image::load(photo));
      cell->uploadFailed(item.has(PhotoUploadKeys::kUploadError));
    }
    return cell;
  }
  // An out-of-range picture row gets no cell.
  if (ip.row < 0 || ip.row >= static_cast<int>(listData_.size())) return nullptr;
  const auto& entity = listData_[static_cast<std::size_t>(ip.row)];
  std::string identifier = identifierForReplyCount(entity->replyCount);
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(tv.dequeueReusableCellWithIdentifier(identifier));
  if (!cell)
    cell = PictureWallCell::initWithStyle_identifier_data_delegate(pf::TableViewCellStyle::Default, identifier, entity,
                                                                   std::static_pointer_cast<PictureWallCellDelegate>(self));
  refreshData_indexPath_withData(*cell, ip, entity);

  // Near the end of what is shown the next page is asked for; after this layout pass, since it
  // may change the table's footer.
  if (ip.row > static_cast<int>(listData_.size()) - countOfPage_ + 5 && more_ && !pageCheckPending_) {
    pageCheckPending_ = true;
    std::weak_ptr<PictureWallController> weak = self;
    pf::RunLoop::main().post([weak] {
      if (auto w = weak.lock()) {
        w->pageCheckPending_ = false;
        w->isRequestData();
      }
    });
  }
  return cell;
}

void PictureWallController::refreshData_indexPath_withData(PictureWallCell& cell, pf::IndexPath ip,
                                                           const std::shared_ptr<PictureWallEntity>& entity) {
  cell.refreshSubViews_withIndexPath(entity, ip);
  // Images are set after the subviews, since the comment lines must already exist to be found by
  // their tags.
  refreshImage_index_withData(cell, entity);
}

void PictureWallController::refreshImage_index_withData(PictureWallCell& cell,
                                                        const std::shared_ptr<PictureWallEntity>& e) {
  auto head = cell.headView();
  if (!head || !e) return;
  // The head card's thumbnail and enlarged image load asynchronously from the server, with bundled
  // placeholders and the entity's local file paths.
  WebCache::setBackgroundImage_acesce_filePath_thread(
      head->btnThumbnail(), Command::getImageUrlWithID_imageSize_isEdit_isHead(e->thumbnailID, e->thumbnailSize, true, true),
      AppImages::named("bnohead70.png"), e->thumbnailPath, true);
  WebCache::setImage_acesce_filePath_thread(
      head->btnEnlarge(), Command::getImageUrlWithID_imageSize_isEdit_isHead(e->enlargeID, e->enlargeSize, true, false),
      AppImages::named("enlargebg.png"), e->enlargePath, true);
  if (!e->replyArray) return;
  for (std::size_t i = 0; i < e->replyArray->size() && i < PictureWallEntity::kMaxComments; ++i) {
    const auto& comment = (*e->replyArray)[i];
    // Lines are found by the tags 1 to 3 that makeLine gave them. A missing line, or one without a
    // head view, is skipped.
    auto line = std::dynamic_pointer_cast<CommentView>(cell.contentView()->viewWithTag(static_cast<int>(i) + 1));
    if (!line || !line->headView()) continue;
    WebCache::setImage_acesce_filePath_thread(
        line->headView(), Command::getImageUrlWithID_imageSize_isEdit_isHead(comment->head, comment->imageSize, true, true),
        AppImages::named("bnohead50.png"), comment->imagePath, true);
  }
}
