/*
 * Drives the nearby-people list and its rows. NearbyViewController tries for a location, then
 * isRequestData asks for a page stamped by pages_, and pageReplied replaces or extends topData_.
 * Whether paging may go on depends on more_ and on an empty-reply count shared by every instance.
 * Each NearbyCell shows one PersonInfoEntity. A follow or unfollow sent from a cell or from the
 * controller carries the person object in its request record, so the reply updates that shared
 * person whatever row shows it by then; an unfollow first goes through an action sheet whose
 * person is held in sheetPerson_ until a button is chosen.
 */
#include "feeds/NearbyViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/PubFun.h"
#include "camera/VoicePlayer.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/FeedPaging.h"
#include "feeds/FeedSupport.h"
#include "feeds/NearbyInfoView.h"
#include "feeds/PictureWallController.h"
#include "messages/KLMessageData.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/EntityText.h"
#include "model/PersonInfoEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// Reuse key shared by the dequeue in tableView_cellForRowAtIndexPath and the cells it creates, so
// the table recycles only NearbyCell instances.
constexpr char kCellIdentifier[] = "nearbyCellIdentifier";
// Request-record key that tells pageReplied whether the page came from a pull-to-refresh, in which
// case it replaces the rows instead of appending to them.
constexpr char kRefreshKey[] = "kRefresh";
// Request codes for follow and unfollow. Both the cell and the controller filter replies on them,
// and the code that comes back decides the new followed value: "1" for add, "0" for delete.
constexpr char kAddCode[] = "AddAttenInfo";
constexpr char kDelCode[] = "DelAttenInfo";
// Record key under which sendFollow stores the person object and personOf reads it back.
constexpr char kPersonKey[] = "person";
// The header's wording while the list is asked for.
constexpr char kUpdatingText[] = "加载中...";

// A function-local static, so one count serves every NearbyViewController. refreshMore hands it to
// FeedPaging::moreAfterReply, and resetEmptyReplyCount sets it back to zero.
int& emptyReplies() {
  static int count = 0;
  return count;
}

// Used by both the cell and the controller. The sheet has a cancel button and one confirm button,
// and the confirm button reaches both actionSheet_clickedButtonAtIndex handlers as index 0. The
// delegate is held weakly, so a cell or controller destroyed before the tap gets no call.
void showUnfollowQuestion(const std::shared_ptr<pf::View>& in, std::weak_ptr<pf::ActionSheetDelegate> delegate) {
  auto sheet = pf::ActionSheet::create(NearbyCell::kUnfollowQuestion, std::move(delegate), "取消", "", {"确定"});
  sheet->showInView(in);
}

}  // namespace

// ---- A row.

std::shared_ptr<NearbyCell> NearbyCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle,
                                                                     const std::string& identifier) {
  // The constructor is protected, so cells come only from here. build must run after the
  // shared_ptr owns the cell, because it calls shared_from_this, which cannot work inside the
  // constructor.
  auto cell = std::shared_ptr<NearbyCell>(new NearbyCell(identifier));
  cell->build();
  return cell;
}

// Lays out a 95-point row on a 320-point width. The avatar sits at the left with a frame image
// over it, and name, signature and the counter strip start at x 70. The distance tag sits at the
// bottom right, and the message and follow buttons at the top right.
void NearbyCell::build() {
  setUp();
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::Color::clear());
  auto content = contentView();
  headImageView = HeadView::initWithFrameNoShadow({5, 20, 55, 55});
  headImageView->setUserInteractionEnabled(false);
  content->addSubview(headImageView);
  // Same rectangle as the avatar but added after it, so the frame image draws over the avatar.
  headFrameView = pf::ImageView::create(pf::Rect{5, 20, 55, 55});
  headFrameView->setImage(AppImages::named("zq_vicinity_bg_pic_"));
  content->addSubview(headFrameView);

  nameLabel = pf::Label::create({70, 15, 140, 25});
  nameLabel->setFont(pf::Font::boldSystem(16));
  nameLabel->setTextColor(pf::Color::black());
  nameLabel->setBackgroundColor(pf::Color::clear());
  content->addSubview(nameLabel);
  signatureLabel = pf::Label::create({70, 36, 140, 25});
  signatureLabel->setFont(pf::Font::system(12));
  signatureLabel->setTextColor(pf::Color::fromRGBA(63 / 255.0, 63 / 255.0, 63 / 255.0, 1));
  signatureLabel->setBackgroundColor(pf::Color::clear());
  content->addSubview(signatureLabel);
  nearbyInfoView = NearbyInfoView::initWithFrame({70, 58, 140, 25});
  content->addSubview(nearbyInfoView);

  // The tag's icon and label are subviews of this background, so their frames are relative to it.
  distanceBgImageView = pf::ImageView::create(pf::Rect{264, 63, 43, 16});
  distanceBgImageView->setImage(AppImages::named("zq_vicinity_bg_juli.png"));
  distanceImageView = pf::ImageView::create(pf::Rect{2, 3, 7, 10});
  distanceImageView->setImage(AppImages::named("zq_icon_diliweizhi.png"));
  distanceBgImageView->addSubview(distanceImageView);
  distanceLabel = pf::Label::create({8, 0, 35, 16});
  distanceLabel->setFont(pf::Font::boldSystem(11));
  distanceLabel->setTextColor(pf::Color::white());
  distanceLabel->setTextAlignment(pf::TextAlignment::Center);
  distanceLabel->setBackgroundColor(pf::Color::clear());
  distanceLabel->setAdjustsFontSizeToFitWidth(true);
  distanceBgImageView->addSubview(distanceLabel);
  // The whole tag starts hidden; updateTableCell shows it only for a person with a usable
  // distance.
  for (auto* v : {static_cast<pf::View*>(distanceBgImageView.get()), static_cast<pf::View*>(distanceImageView.get()),
                  static_cast<pf::View*>(distanceLabel.get())})
    v->setHidden(true);
  content->addSubview(distanceBgImageView);

  // The button handlers capture this weak pointer, because the buttons belong to the cell and a
  // strong capture would keep the cell alive from its own buttons.
  std::weak_ptr<NearbyCell> weak = std::static_pointer_cast<NearbyCell>(shared_from_this());
  privateMsgButton = pf::Button::create(pf::ButtonType::Custom, {212, 20, 40, 30});
  privateMsgButton->setBackgroundImage(AppImages::named("zq_vicinity_button_mail_nomarl"), pf::ControlState::Normal);
  privateMsgButton->setBackgroundImage(AppImages::named("zq_vicinity_button_mail_click"), pf::ControlState::Highlighted);
  privateMsgButton->addTarget(weak, [weak] {
    if (auto c = weak.lock()) c->privateMsgButtonAction();
  }, pf::ControlEvent::TouchUpInside);
  content->addSubview(privateMsgButton);
  attentionButton = pf::Button::create(pf::ButtonType::Custom, {267, 20, 40, 30});
  // Puts the not-followed images on the button before any person is shown.
  showFollowed(false);
  attentionButton->addTarget(weak, [weak] {
    if (auto c = weak.lock()) c->attentionButtonAction();
  }, pf::ControlEvent::TouchUpInside);
  content->addSubview(attentionButton);

  // A one-pixel line at y 94, the last point of the 95-point kRowHeight.
  auto separator = pf::ImageView::create(pf::Rect{0, 94, 320, 1});
  separator->setImage(AppImages::named("zq_line_1px.png"));
  content->addSubview(separator);
}

// Changes only the pictures; the button's action decides by reading the person's followed field,
// not this state.
void NearbyCell::showFollowed(bool followed) {
  attentionButton->setBackgroundImage(
      AppImages::named(followed ? "zq_vicinity_button_-_nomarl" : "zq_vicinity_button_+_nomarl"), pf::ControlState::Normal);
  attentionButton->setBackgroundImage(
      AppImages::named(followed ? "zq_vicinity_button_-_click" : "zq_vicinity_button_+_click"),
      pf::ControlState::Highlighted);
}

// Does nothing without a person, so a cell stays blank until setPersonInfoEntity has been called.
void NearbyCell::updateTableCell() {
  const auto& p = personInfoEntity_;
  if (!p) return;
  WebCache::setBackgroundImageWithURL_placeholderImage_isCustomCacheKey(
      headImageView, Command::getImageUrlWithID_imageSize_isEdit_isHead(p->head, "b160_160", true, true),
      AppImages::named("zq_vicinity_bg_nopic_"), true);
  headImageView->refreshImageWithRole_title_isRealName(EntityText::intValue(p->role), EntityText::intValue(p->title),
                                                     EntityText::boolValue(p->isRealName));
  // The badge sits 2 points inside the avatar's bottom-right corner: with the 55 by 55 frame it
  // lands at 37, 37 with size 16.
  const pf::Rect h = headImageView->frame();
  headImageView->setBadgeFrame({h.width() - 18, h.height() - 18, 16, 16});
  nameLabel->setText(p->nick_name);
  signatureLabel->setText(p->signature);
  // The arguments go in the order photos, likes, followers, views; in the tests, a kiss_count of
  // 15000 appears in the likes label.
  nearbyInfoView->refreshView_likeNum_fansNum_visitorNum(p->photocount, p->kisscount, p->followedcount, p->viewcount);
  // An empty distance or "-1" hides the background, icon and label together and clears the text,
  // so a reused cell shows no distance left over from an earlier person.
  const bool noDistance = p->distance.empty() || p->distance == "-1";
  distanceBgImageView->setHidden(noDistance);
  distanceImageView->setHidden(noDistance);
  distanceLabel->setHidden(noDistance);
  distanceLabel->setText(noDistance ? std::string() : p->distance);
  showFollowed(EntityText::boolValue(p->followed));
  // The button shows only when privateEnable is exactly "1"; any other value, empty included,
  // hides it.
  privateMsgButton->setHidden(p->privateEnable != "1");
}

// Forwards the tap only while the delegate is still alive and a person is set.
void NearbyCell::privateMsgButtonAction() {
  if (auto d = delegate_.lock(); d && personInfoEntity_) d->privateMsgAction(personInfoEntity_);
}

void NearbyCell::attentionButtonAction() {
  if (!personInfoEntity_) return;
  // When signed out, this starts the sign-in and sends nothing.
  if (!LoginManage::instance()->isLogin()) return PictureWallController::startLogin();
  auto self = std::static_pointer_cast<NearbyCell>(shared_from_this());
  // A followed person gets the question first, and sheetPerson_ keeps that person so the answer
  // applies to them even if the cell is reused meanwhile. A person not yet followed is followed at
  // once, with this cell handling the reply.
  if (EntityText::boolValue(personInfoEntity_->followed)) {
    sheetPerson_ = personInfoEntity_;
    showUnfollowQuestion(self, std::static_pointer_cast<pf::ActionSheetDelegate>(self));
  } else {
    sendFollow(personInfoEntity_, true, self);
  }
}

void NearbyCell::actionSheet_clickedButtonAtIndex(pf::ActionSheet&, int index) {
  // The person is taken out before anything else, so a repeated callback finds nobody. Index 0 is
  // the confirm button; any other index cancels.
  auto person = std::move(sheetPerson_);
  sheetPerson_.reset();
  if (index == 0 && person) sendFollow(person, false, std::static_pointer_cast<NearbyCell>(shared_from_this()));
}

void NearbyCell::sendFollow(const std::shared_ptr<PersonInfoEntity>& person, bool follow,
                            const std::shared_ptr<RequestCallback>& callback) {
  // The signed-in uid is the follower and person->uid the target. The record also carries the
  // person object, so the reply can update it.
  const std::string me = FeedSupport::uidText();
  const std::string url = follow ? Command::GetAddAtten_TUid(me, person->uid) : Command::GetDelAtten_TUid(me, person->uid);
  PubFun::RequestMethodDic_Method_Ade(pf::Value::dict({{"url", url}, {"AttenAction", false}, {kPersonKey, person}}),
                                      follow ? kAddCode : kDelCode, callback);
}

// Returns the PersonInfoEntity that sendFollow placed in the record.
std::shared_ptr<PersonInfoEntity> NearbyCell::personOf(const RequestInfo& info) {
  return info.get(kPersonKey).objectAs<PersonInfoEntity>();
}

// Only follow and unfollow replies are handled here. When showFailure returns true the reply was
// refused or unreadable (a -5 offers the sign-in), and nothing changes.
void NearbyCell::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code != kAddCode && code != kDelCode) return;
  auto reply = ResponseEnvelope::of(info);
  if (reply.showFailure()) return;
  auto person = personOf(info);
  if (!person) return;
  // Writes to the shared person object, which is also the list's row model, so the list shows the
  // new state on its next reload.
  person->followed = code == kAddCode ? "1" : "0";
  // The row may show someone else by now; its pictures change only for the person followed.
  if (person == personInfoEntity_) showFollowed(code == kAddCode);
}

// Reports a network failure for follow replies only; the person's followed state stays as it was.
void NearbyCell::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code != kAddCode && code != kDelCode) return;
  HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

// ---- The list.

int NearbyViewController::emptyReplyCount() { return emptyReplies(); }
// Zeroes the shared count kept by emptyReplies, so paging decisions start over.
void NearbyViewController::resetEmptyReplyCount() { emptyReplies() = 0; }

// The constructor is protected. Shared ownership is needed because the controller passes itself
// through shared_from_this as data source, delegate, location delegate and request callback.
std::shared_ptr<NearbyViewController> NearbyViewController::init() {
  return std::shared_ptr<NearbyViewController>(new NearbyViewController());
}

// Stops location updates, removes the notification observers and detaches the table's data source
// and delegate, so nothing calls back into a controller being destroyed.
NearbyViewController::~NearbyViewController() {
  stopLocation();
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

// shared_from_this returns a base type; this casts it back so the controller can be handed out as
// each of its interfaces.
std::shared_ptr<NearbyViewController> NearbyViewController::selfNearby() {
  return std::static_pointer_cast<NearbyViewController>(shared_from_this());
}

void NearbyViewController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  const pf::Rect b = v->bounds();
  // Moves the view down 44 points and makes it 88 points shorter than its bounds.
  v->setFrame({0, 44, b.width(), b.height() - 88});
  // Paging starts open, with no rows and coordinates of 0, 0 until a location arrives.
  latitude_ = longitude_ = 0;
  more_ = true;
  topData_.clear();
  auto self = selfNearby();
  std::weak_ptr<NearbyViewController> weak = self;
  auto& centre = pf::NotificationCenter::shared();
  // A sign-in drops the old list and locates again, and a profile page's follow notice updates the
  // matching row. Both handlers capture a weak pointer, so a destroyed controller is never called.
  centre.addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->refreshListData();
  });
  centre.addObserver(ProfileViewController::kNotificationFollow, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->followStateChanged(n.userInfo);
  });
  listView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  // NearbyViewController does not list TableViewDelegate among its own bases, so the cast goes
  // through QRVViewController to reach that base.
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(self)));
  v->addSubview(listView_);
  // Adds the pull-to-refresh header whose status label is later set by located and refreshData.
  loadRefreshTableHeaderView(listView_);
  // The signed-out picture covers the whole view. It is built here, but only switchTabBar adds it,
  // and displayEmptyData removes it once there are rows.
  btnPicture_ = pf::Button::create(pf::ButtonType::Custom, v->bounds());
  btnPicture_->setAdjustsImageWhenHighlighted(false);
  btnPicture_->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  btnPicture_->setImage(AppImages::named("zq_vicinity_not_login_pic.png"), pf::ControlState::Normal);
}

// Runs each time the tab is chosen. When signed out, the picture goes on top and nothing loads. If
// rows already exist, a later choice of the tab starts a pull-to-refresh and the first choice does
// nothing; with no rows, the list locates and then loads.
void NearbyViewController::switchTabBar() {
  if (!LoginManage::instance()->isLogin()) {
    btnPicture_->setImage(AppImages::named("zq_vicinity_not_login_pic.png"), pf::ControlState::Normal);
    view()->addSubview(btnPicture_);
    return;
  }
  auto home = std::dynamic_pointer_cast<PictureWallHomePage>(homeController());
  // If there is no home page of the PictureWallHomePage kind, the choice counts as the first one.
  const bool first = home ? home->firstClick() : true;
  if (!topData_.empty()) {
    if (!first) reloadTableViewHeaderDataSource();
    return;
  }
  startLocation();
}

// ---- Locating.

void NearbyViewController::startLocation() {
  // Any earlier manager is stopped first, so only one location attempt can call back at a time.
  stopLocation();
  location_ = pf::device::LocationManager::create();
  // With location services off, located(false) runs at once and the list is requested with the
  // coordinates already held.
  if (pf::device::LocationManager::locationServicesEnabled()) {
    location_->setDelegate(std::static_pointer_cast<pf::device::LocationManagerDelegate>(selfNearby()));
    location_->setDesiredAccuracy(pf::device::kAccuracyBest);
    location_->setDistanceFilter(10);
    location_->startUpdatingLocation();
  } else {
    located(false);
  }
}

// The delegate is cleared before stopping, so a pending update cannot reach the controller
// afterwards.
void NearbyViewController::stopLocation() {
  if (!location_) return;
  location_->setDelegate({});
  location_->stopUpdatingLocation();
  location_.reset();
}

// Runs once per location attempt, whether or not a position was found. It sets the header text,
// records the outcome (setListHeader shows the location-off picture when there is none) and asks
// for the page. Without a position the coordinates keep their last values, which are 0, 0 until
// the first position arrives.
void NearbyViewController::located(bool withFix) {
  if (auto header = refreshView()) header->statusLabel()->setText(kUpdatingText);
  openLocation_ = withFix;
  isRequestData();
}

void NearbyViewController::locationManager_didUpdateToLocation_fromLocation(
    pf::device::LocationManager&, const pf::device::Location& now, const std::optional<pf::device::Location>&) {
  // Updates stop after the first position, so each load uses one reading and later movement does
  // not reload the list.
  stopLocation();
  latitude_ = now.coordinate.latitude;
  longitude_ = now.coordinate.longitude;
  located(true);
}

void NearbyViewController::locationManager_didFailWithError(pf::device::LocationManager&, const pf::Error&) {
  stopLocation();
  located(false);
}

// Only a denial ends the attempt early; any other status waits for a position or a failure.
void NearbyViewController::locationManager_didChangeAuthorizationStatus(pf::device::LocationManager&,
                                                                        pf::device::AuthorizationStatus status) {
  if (status == pf::device::AuthorizationStatus::Denied) located(false);
}

// ---- Paging.

void NearbyViewController::isRequestData() {
  // more_ drops to false as soon as a page is requested, so the table's repeated calls near the
  // end send only one request. refreshMore, pageFailed and cancelAllRequest open it again.
  if (!more_) return;
  more_ = false;
  const bool isRefresh = refresh();
  // A pull-to-refresh or an empty list starts from "-1"; otherwise paging continues after the last
  // person. With 20 rows ending at uid 20, the next request says startid 20.
  startID_ = isRefresh || topData_.empty() ? std::string("-1") : topData_.back()->uid;
  // pages_ stamps the record so that requestSucces and requestWrong can tell a page reply from a
  // follow reply, and the current page from one that was let go.
  RequestInfo info = pages_.stamp(pf::Value::dict(
      {{kRefreshKey, isRefresh},
       {kRequestInfoUrl,
        Command::nearbyWithUid_lat_lgt_reqno_startid(FeedSupport::uidText(), latitude_, longitude_, kCountOfPage, startID_)}}));
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfNearby()), info);
}

// Lets the pending page go and takes a new location reading before asking again from "-1".
void NearbyViewController::refreshData() {
  QRVViewController::refreshData();
  if (auto header = refreshView()) header->statusLabel()->setText(kLocatingText);
  cancelAllRequest();
  startLocation();
}

// Lets go of the pending page: its answer is dropped and paging may start again.
void NearbyViewController::cancelAllRequest() {
  // Opens paging as a reply with people would, so the page let go does not leave more_ stuck at
  // false. Invalidating pages_ makes its late answer fail isCurrent.
  refreshMore(true);
  pages_.invalidate();
  httpConnection()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfNearby()));
}

// Sets more_ from the shared empty-reply count and from whether this reply brought people, with
// kEmptyRepliesToStop as the limit. In the tests, the first empty page leaves paging open and the
// second ends it.
void NearbyViewController::refreshMore(bool gotPeople) {
  more_ = FeedPaging::moreAfterReply(emptyReplies(), gotPeople, kEmptyRepliesToStop);
}

void NearbyViewController::clearTableView() {
  topData_.clear();
  if (listView_) listView_->reloadData();
}

void NearbyViewController::refreshListData() {
  // The previous user's page may still be on its way: it must not land in the new list.
  cancelAllRequest();
  // Rows are cleared at once, so the previous user's list never shows while the new one loads.
  if (!topData_.empty()) clearTableView();
  startLocation();
}

// Only the first row with that uid changes; the table reloads even when no row matches.
void NearbyViewController::followStateChanged(const pf::Value& userInfo) {
  const std::string uid = userInfo.get(ProfileViewController::kFollowedUid).asText();
  for (auto& p : topData_)
    if (p->uid == uid) {
      p->followed = userInfo.get(ProfileViewController::kIsFollowed).asBool() ? "1" : "0";
      break;
    }
  if (listView_) listView_->reloadData();
}

// Removes the signed-out picture once there are rows; an empty list leaves it wherever it was.
void NearbyViewController::displayEmptyData() {
  if (!topData_.empty()) btnPicture_->removeFromSuperview();
}

// With a position the list has no header. Without one, the location-off picture becomes the
// header, 320 wide and as tall as the image, or 0 tall when the image is missing.
void NearbyViewController::setListHeader() {
  if (!listView_) return;
  if (openLocation_) {
    listView_->setTableHeaderView(nullptr);
    return;
  }
  auto picture = AppImages::named("zq_vicinity_pic");
  auto header = pf::ImageView::create(pf::Rect{0, 0, 320, picture ? picture->size().height : 0});
  header->setImage(picture);
  listView_->setTableHeaderView(header);
}

// ---- Replies.

void NearbyViewController::requestSucces(RequestInfo info) {
  // A page reply is handled only when it answers the newest request; an answer to a page that was
  // let go is dropped silently. Any other reply is considered only as a follow or unfollow answer.
  if (pages_.isFor(info)) {
    if (pages_.isCurrent(info)) pageReplied(info);
    return;
  }
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kAddCode || code == kDelCode) followReplied(info);
}

void NearbyViewController::requestWrong(RequestInfo info) {
  // A failed page that is no longer current is ignored; the current one reopens paging and reports
  // the network error.
  if (pages_.isFor(info)) {
    if (!pages_.isCurrent(info)) return;
    pageFailed();
    HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
    return;
  }
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kAddCode || code == kDelCode) HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

// Reopens paging and ends the header's loading state; the rows stay as they were.
void NearbyViewController::pageFailed() {
  refreshMore(true);
  doneLoadingTableViewHeaderData();
}

void NearbyViewController::pageReplied(const RequestInfo& info) {
  auto reply = ResponseEnvelope::of(info);
  // A reply that is no JSON object is no page: the rows stay, paging stays possible.
  if (!reply.readable()) {
    pageFailed();
    reply.showFailure();
    return;
  }
  std::vector<std::shared_ptr<PersonInfoEntity>> people;
  pf::Value data = reply.data();
  // People are read only from an array inside a succeeded reply; any other data is ignored.
  if (data.isArray() && reply.succeeded())
    for (const auto& user : data.items()) people.push_back(KLMessageData::shared()->personInfoEntityWithDictionary(user));
  if (!reply.succeeded()) {
    // A refusal leaves paging stopped until a pull-to-refresh; only -5 is told.
    if (reply.status() == ResponseEnvelope::kSignedInElsewhere) reply.showFailure();
  } else if (people.empty()) {
    // A succeeded but empty page keeps the existing rows, even on a refresh, and counts toward
    // stopping paging.
    refreshMore(false);
  } else {
    refreshMore(true);
    // A refresh replaces the rows and a later page appends to them. The header is set whenever the
    // rows are replaced or the first people arrive, so it reflects the newest location outcome.
    if (info.get(kRefreshKey).asBool()) {
      topData_ = std::move(people);
      setListHeader();
    } else {
      if (topData_.empty()) setListHeader();
      topData_.insert(topData_.end(), people.begin(), people.end());
    }
  }
  // These steps run for every readable reply, refusals included, so the spinner always ends and an
  // empty list shows the empty-list message on the key window for 2 seconds.
  if (listView_) listView_->reloadData();
  doneLoadingTableViewHeaderData();
  displayEmptyData();
  if (topData_.empty())
    if (auto window = pf::Application::shared().keyWindow())
      pf::Hud::flash(window, kEmptyListMessage, 2.0, pf::HudStyle::Error);
}

// Makes the same update as NearbyCell::requestSucces, for follows the controller sent itself; the
// reload makes the row show the change.
void NearbyViewController::followReplied(const RequestInfo& info) {
  auto reply = ResponseEnvelope::of(info);
  if (reply.showFailure()) return;
  if (auto person = NearbyCell::personOf(info)) {
    person->followed = info.get(kRequestInfoCode).asText() == kAddCode ? "1" : "0";
    if (listView_) listView_->reloadData();
  }
}

// ---- Table.

int NearbyViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(topData_.size());
}

std::shared_ptr<pf::TableViewCell> NearbyViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                        pf::IndexPath ip) {
  // Dequeued cells already carry the delegate, so only newly made ones get it; the cell holds it
  // weakly.
  auto cell = std::dynamic_pointer_cast<NearbyCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = NearbyCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setDelegate(std::static_pointer_cast<NearbyViewDelegate>(selfNearby()));
  }
  const int rows = static_cast<int>(topData_.size());
  // A row outside topData_ keeps whatever the dequeued cell last showed.
  if (ip.row >= 0 && ip.row < rows) {
    cell->setPersonInfoEntity(topData_[static_cast<std::size_t>(ip.row)]);
    cell->updateTableCell();
  }
  // Only a list of at least a page's worth of rows asks for more as its last rows show.
  if (rows >= kLoadMoreRows && ip.row > rows - kLoadMoreRows) isRequestData();
  return cell;
}

void NearbyViewController::tableView_didSelectRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  // Rows outside the list are ignored.
  if (ip.row < 0 || ip.row >= static_cast<int>(topData_.size())) return;
  pushProfile(topData_[static_cast<std::size_t>(ip.row)]->uid);
}

void NearbyViewController::pushProfile(const std::string& uid) {
  // When signed out, this starts the sign-in instead of opening the profile.
  if (!LoginManage::instance()->isLogin()) return PictureWallController::startLogin();
  auto profile = ProfileViewController::init();
  profile->setUid(uid);
  // The signed-in user's own row opens the own-profile type and logs nothing; anyone else's row
  // logs the profile-entry event.
  if (uid == FeedSupport::uidText()) {
    profile->setProfileType(ProfileTypeOwn);
  } else {
    profile->setProfileType(ProfileTypeOther);
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_OtherProfile", "FromIndexHall");
  }
  FeedSupport::pushOnRoot(profile);
}

// Builds a conversation entity from the person's uid and nickname and pushes the chat screen,
// which the tests see titled with that nickname. When signed out, it starts the sign-in instead.
void NearbyViewController::privateMsgAction(const std::shared_ptr<PersonInfoEntity>& person) {
  if (!person) return;
  if (!LoginManage::instance()->isLogin()) return PictureWallController::startLogin();
  auto chat = PrivateMsgListEntity::create();
  chat->userEntity->nickname = person->nick_name;
  chat->userEntity->uid = person->uid;
  chat->toUid = person->uid;
  auto screen = KLPrivateMsgDetailViewController::init();
  screen->setPrivateMsgListEntity(chat);
  FeedSupport::pushOnRoot(screen);
}

void NearbyViewController::attentionAction(const std::shared_ptr<PersonInfoEntity>& person) {
  if (!person) return;
  // currentIndex_ ends at the last row holding this person and is left as it was when the person
  // is not listed.
  for (std::size_t i = 0; i < topData_.size(); ++i)
    if (topData_[i] == person) currentIndex_ = i;
  if (EntityText::boolValue(person->followed)) {
    // The question is about this person, whatever row a refresh puts under the sheet.
    sheetPerson_ = person;
    showUnfollowQuestion(view(), std::static_pointer_cast<pf::ActionSheetDelegate>(selfNearby()));
  } else {
    // A person not yet followed is followed at once; followReplied then updates the person and
    // reloads.
    NearbyCell::sendFollow(person, true, std::static_pointer_cast<RequestCallback>(selfNearby()));
  }
}

void NearbyViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet&, int index) {
  // As in the cell, the remembered person is taken out, and only index 0, the confirm button,
  // sends the unfollow.
  auto person = std::move(sheetPerson_);
  sheetPerson_.reset();
  if (index == 0 && person)
    NearbyCell::sendFollow(person, false, std::static_pointer_cast<RequestCallback>(selfNearby()));
}
