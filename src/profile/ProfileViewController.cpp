/*
 * Builds and runs one user's profile screen. viewDidLoad lays out a header panel over a photo
 * table, wires the panel's buttons and, for the own page, subscribes to notices. viewWillAppear
 * then asks for person info and, when flagged, the first photo batch. Replies come back through
 * requestSucces and requestWrong, which route on the code stored with each request to handlers
 * that update personInfoEntity_, listData_ and the header. The table shows listData_ three photos
 * a row and asks for the next batch as its last rows come into view. An ImagesBrowser opened from
 * a cell is kept weakly in requestMoreDelegate_ and told how each later batch ends.
 */
#include "profile/ProfileViewController.h"

#include <algorithm>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/PubFun.h"
#include "common/KLConstants.h"
#include "feeds/FeedSupport.h"
#include "common/WebCache.h"
#include "common/urlEncode.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "gifts/KLGiftSentViewController.h"
#include "gifts/KLRuleViewController.h"
#include "messages/KLMessageData.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/ImageDetailEntity.h"
#include "model/PersonInfoEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/run_loop.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "profile/PersonalInfoView.h"
#include "profile/PersonalPhotoEntity.h"
#include "profile/ProfileSupport.h"

namespace {

// Reuse identifier shared by every grid row; cellForRowAtIndexPath dequeues with it and creates a
// MainPageCell only when none is free to reuse.
constexpr char kCellIdentifier[] = "cellMy";
// Parameter key under which sendFollow records the follow state held before the tap; only follow
// requests carry it, never unfollow ones.
constexpr char kFollowStateKey[] = "AttenAction";
// Both bar heights are taken off the screen height in viewDidLoad so the root view fills the space
// below them: on a 480-point-high screen the view is 480 - 44 - 20 = 416 points tall.
constexpr double kStatusBarHeight = 20;
constexpr double kNavBarHeight = 44;

using ProfileSupport::logEvent;

}  // namespace

// Hands back shared ownership from the start; selfScreen calls shared_from_this, so the screen
// must already be owned by a shared_ptr before any method that uses selfScreen runs.
std::shared_ptr<ProfileViewController> ProfileViewController::init() {
  return std::shared_ptr<ProfileViewController>(new ProfileViewController());
}

// Removes each observer registered in observeOwnNotices and clears the table's data source and
// delegate, which both point back at this screen.
ProfileViewController::~ProfileViewController() {
  for (auto token : observers_) pf::NotificationCenter::shared().removeObserver(token);
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

// This screen as its own class; every place that hands the screen out as a delegate or callback
// goes through it, and the weak pointers that closures capture are made from it.
std::shared_ptr<ProfileViewController> ProfileViewController::selfScreen() {
  return std::static_pointer_cast<ProfileViewController>(shared_from_this());
}

std::shared_ptr<pf::NavigationController> ProfileViewController::appNav() { return ProfileSupport::appNav(*this); }

// ---- Loading and appearing

void ProfileViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  const auto screen = pf::Screen::bounds();
  v->setFrame({0, 0, screen.width(), screen.height() - kNavBarHeight - kStatusBarHeight});
  v->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  // The first appearance always loads photos, whatever setIsNeedRefreshData was given before the
  // view loaded; viewWillAppear clears the flag once it has asked.
  needRefresh_ = true;
  isFollowed_ = isOnline_ = isChatRoomEnable_ = isVideoAnchor_ = isAnchor_ = false;
  listData_.clear();

  // The picture button sits inside the panel's back image view. The four badge views are placed on
  // the panel itself at 20x20 and start hidden, for the header refresh to show and place.
  personalInfoView_ = PersonalInfoView::create();
  personalInfoView_->initDetailInfoView();
  headerImageView_ = pf::Button::create(pf::ButtonType::Custom, {1, 1, 308, 309});
  headerImageView_->setAdjustsImageWhenHighlighted(false);
  headerImageView_->setBackgroundImage(AppImages::named("zq_profile_no head_big.png"), pf::ControlState::Normal);
  personalInfoView_->headerBackImageView->setUserInteractionEnabled(true);
  personalInfoView_->headerBackImageView->addSubview(headerImageView_);
  // Each badge is created hidden; a null name leaves it without an image, as the title badge is
  // here.
  auto badge = [&](const char* image) {
    auto iv = pf::ImageView::create(pf::Rect(0, 0, 20, 20));
    if (image) iv->setImage(AppImages::named(image));
    iv->setHidden(true);
    personalInfoView_->addSubview(iv);
    return iv;
  };
  titleImageView_ = badge(nullptr);
  roleImageView_ = badge("zq_icon_star.png");
  isRealNameImageView_ = badge("zq_icon_star_V.png");
  anchorImageView_ = badge("zq_profile_icon_zhubo.png");
  personalInfoView_->signatureLabel->setTextColor(pf::Color::fromWhite(105 / 255.0));

  // The wrapper copies the panel's frame as it is at this moment, so initDetailInfoView must have
  // sized the panel before this line runs.
  headerView_ = pf::View::create(personalInfoView_->frame());
  headerView_->setBackgroundColor(pf::Color::clear());
  headerView_->addSubview(personalInfoView_);
  listView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleWidth);
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setBackgroundColor(pf::Color::clear());
  // With this screen as data source and delegate, the grid methods at the end of the file answer
  // the table.
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfScreen()));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfScreen()));
  listView_->setTableHeaderView(headerView_);
  v->addSubview(listView_);
  // Footer and button wiring reach into listView_ and personalInfoView_, so both must exist before
  // these calls.
  buildFooter();
  wireButtons();
  // Own page: details button shown and follow button hidden; another user's page: the reverse.
  // Notice observers are added only for the own page.
  personalInfoView_->detailBtn->setHidden(!isOwn());
  personalInfoView_->followBtn->setHidden(isOwn());
  if (isOwn()) observeOwnNotices();
}

// Builds a 64-point footer. A 28-point spinner is centred at its top, and 28 points down sits the
// centred joining badge, whose two 12-point-high text lines are joinLabel_ above and a fixed
// caption below. joinLabel_ gets no text here.
void ProfileViewController::buildFooter() {
  footer_ = pf::View::create(pf::Rect(0, 0, view()->bounds().width(), 64));
  footer_->setBackgroundColor(pf::Color::clear());
  spinner_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
  spinner_->setFrame({(footer_->bounds().width() - 28) / 2, 0, 28, 28});
  spinner_->setHidesWhenStopped(true);
  footer_->addSubview(spinner_);
  auto joinImage = AppImages::named("bg_join time.png");
  // When the image is missing the badge falls back to 90x26, and that width also sets the width of
  // both text lines.
  const pf::Size size = joinImage ? joinImage->size() : pf::Size{90, 26};
  auto join = pf::ImageView::create(pf::Rect((footer_->bounds().width() - size.width) / 2, 28, size.width, size.height));
  join->setImage(joinImage);
  joinLabel_ = pf::Label::create(pf::Rect(0, 2, size.width, 12));
  joinLabel_->setTextColor(pf::Color::black());
  joinLabel_->setFont(pf::Font::system(10));
  joinLabel_->setTextAlignment(pf::TextAlignment::Center);
  joinLabel_->setBackgroundColor(pf::Color::clear());
  auto since = pf::Label::create(pf::Rect(0, 12, size.width, 12));
  since->setTextColor(pf::Color::fromWhite(0.5));
  since->setFont(pf::Font::system(10));
  since->setTextAlignment(pf::TextAlignment::Center);
  since->setBackgroundColor(pf::Color::clear());
  since->setText("加入Velisha");
  join->addSubview(joinLabel_);
  join->addSubview(since);
  footer_->addSubview(join);
  listView_->setTableFooterView(footer_);
}

// Each button is bound through a closure that holds only a weak pointer, so a tap that arrives
// after the screen is gone does nothing.
void ProfileViewController::wireButtons() {
  std::weak_ptr<ProfileViewController> weak = selfScreen();
  // The helper uses weak by reference only while this function runs; the target closure copies it
  // along with the action.
  auto on = [&](const std::shared_ptr<pf::Button>& b, std::function<void(ProfileViewController&)> act) {
    b->addTarget(weak, [weak, act] {
      if (auto s = weak.lock()) act(*s);
    }, pf::ControlEvent::TouchUpInside);
  };
  auto& p = *personalInfoView_;
  on(p.detailBtn, [](ProfileViewController& s) { s.detailAction(); });
  on(headerImageView_, [](ProfileViewController& s) { s.detailAction(); });
  on(p.followBtn, [](ProfileViewController& s) { s.followAction(); });
  on(p.privateMsgBtn, [](ProfileViewController& s) { s.privateMsgAction(); });
  on(p.giftBtn, [](ProfileViewController& s) { s.giftAction(); });
  on(p.giftRecordBtn, [](ProfileViewController& s) { s.giftRecordAction(); });
  // Rank buttons pass 2, 1 and 0 as the rule screen's type.
  on(p.wealthRankBtn, [](ProfileViewController& s) { s.rankAction(2); });
  on(p.starRankBtn, [](ProfileViewController& s) { s.rankAction(1); });
  on(p.fansRankBtn, [](ProfileViewController& s) { s.rankAction(0); });
  // Relation buttons pass 0 for following, 1 for followers and 2 for visitors, the order in which
  // relationAction's event-name tables are indexed.
  on(p.followingBtn, [](ProfileViewController& s) { s.relationAction(0); });
  on(p.followerBtn, [](ProfileViewController& s) { s.relationAction(1); });
  on(p.visitorBtn, [](ProfileViewController& s) { s.relationAction(2); });
}

// Three notices reach the screen only while it lives. A deleted photo is removed from the grid, a
// follow change reloads the header from the session cache, and a gift count change lowers the
// roses left. Each token is kept in observers_ for the destructor.
void ProfileViewController::observeOwnNotices() {
  auto& centre = pf::NotificationCenter::shared();
  std::weak_ptr<ProfileViewController> weak = selfScreen();
  observers_.push_back(centre.addObserver(kDeleteImageSuccessNotification, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->imageDeleted(n.userInfo);
  }));
  observers_.push_back(centre.addObserver(kNotificationFollow, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->reloadFromCache();
  }));
  observers_.push_back(centre.addObserver("GiftCountChange", weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->giftCountChanged(n.userInfo);
  }));
}

// Another user's page gets a right bar button whose taps come to rightButtonItemClick. The own
// page takes its person info and uid afresh from the session on every appearance, with uid -1 when
// the session has none.
void ProfileViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (!isOwn()) {
    if (nav) {
      nav->setRightBarButtonItemWithType(0);
      nav->setRightButtinDelegate(std::static_pointer_cast<KLNavigationControllerDelegate>(selfScreen()));
    }
  } else {
    auto session = LoginManage::instance();
    personInfoEntity_ = session->getPersonInfo();
    uid_ = session->uid().value_or("-1");
  }
  if (auto n = navigationController()) n->setNavigationBarHidden(false, true);
  // The title shows the held nickname at once, or stays blank until the person info reply sets it.
  const std::string title = personInfoEntity_ ? personInfoEntity_->nick_name : std::string();
  setTitle(title);
  if (nav) nav->setTitle_viewController(title, selfScreen());
  // Person info is asked on every appearance; photos only while needRefresh_ is set, which
  // viewDidLoad does for the first appearance.
  requestPersonInfo();
  if (needRefresh_) {
    requestPhotos(false);
    needRefresh_ = false;
  }
  setHeaderInfo();
}

void ProfileViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // Clearing the busy flag lets the next appearance or scroll ask for photos again even while a
  // reply is still out; that reply is still handled when it lands.
  requesting_ = false;
}

// ---- Requests

void ProfileViewController::requestPersonInfo() {
  // Sent with both the signed-in uid and the shown uid; requestSucces recognises the reply by
  // kPersonInfoCode.
  std::string url = Command::GetHeadPersonInfo_Vuid(ProfileSupport::signedInUid(), uid_);
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         pf::Value::dict({{kRequestInfoCode, kPersonInfoCode}, {kRequestInfoUrl, url}}));
}

// The first batch (more false) uses the cursor -1; a later one continues after the mid of the last
// photo held, so with 40 loaded it starts after listData_[39]->mid. An empty list also uses -1,
// yet the request is still tagged kPhotoMoreCode.
void ProfileViewController::requestPhotos(bool more) {
  if (requesting_) {
    // Whoever asked gets an answer: a pager waiting for this batch would otherwise wait for good.
    if (more)
      if (auto pager = requestMoreDelegate_.lock()) pager->requestMoreWrong(*this);
    return;
  }
  requesting_ = true;
  const std::string start = !more || listData_.empty() ? std::string("-1") : listData_.back()->mid;
  std::string url = Command::GetPhotoList_picture_Len(uid_, start, kPhotoBatch);
  HTTPConnection::sharedInstance()->requestData_withInfo(
      std::static_pointer_cast<RequestCallback>(selfScreen()),
      pf::Value::dict({{kRequestInfoCode, more ? kPhotoMoreCode : kPhotoCode}, {kRequestInfoUrl, url}}));
  // The footer spinner runs until photosReplied or requestWrong stops it.
  if (spinner_) spinner_->startAnimating();
}

void ProfileViewController::stopSpinner() {
  if (spinner_) spinner_->stopAnimating();
}

// Dispatches on the code put in the request info when it was sent; an unknown code only dismisses
// the progress display.
void ProfileViewController::requestSucces(RequestInfo info) {
  ProfileSupport::dismissProgress();
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kPersonInfoCode) personInfoReplied(info);
  else if (code == kPhotoCode || code == kPhotoMoreCode) photosReplied(info);
  else if (code == kAddFollowCode || code == kDelFollowCode) followReplied(info);
  else if (code == kReportCode) reportReplied(info);
}

// Only photo requests need undoing on failure: the busy flag is reset so paging can retry, and a
// pager waiting on a more request is told it failed. Person info, follow and report failures show
// only the network status.
void ProfileViewController::requestWrong(RequestInfo info) {
  ProfileSupport::dismissProgress();
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kPhotoCode || code == kPhotoMoreCode) {
    stopSpinner();
    requesting_ = false;
    if (code == kPhotoMoreCode)
      if (auto pager = requestMoreDelegate_.lock()) pager->requestMoreWrong(*this);
  }
}

void ProfileViewController::personInfoReplied(const RequestInfo& info) {
  // A refusal page is never a profile, whatever it holds.
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::TextValue, ResponseEnvelope::HTTPRule::Only2xx);
  if (!reply.object().isDict()) return;
  // A refusal carries no profile: keep what is shown rather than blank it.
  if (!reply.succeeded()) return;
  // The reply replaces the held entity outright; the header is then redrawn from it, and the
  // prompt1 text goes to the tip bubble.
  personInfoEntity_ = KLMessageData::shared()->personInfoEntityWithDictionary(reply.object());
  setHeaderInfo();
  showAllureTips(EntityText::readOr(reply.object(), "prompt1"));
  if (personInfoEntity_) {
    setTitle(personInfoEntity_->nick_name);
    // The navigation title changes only while this screen is on top, so a reply that lands after
    // another screen was pushed leaves that screen's title alone.
    if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
      if (nav->topViewController().get() == this) nav->setTitle(personInfoEntity_->nick_name);
  }
}

void ProfileViewController::photosReplied(const RequestInfo& info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::TextValue, ResponseEnvelope::HTTPRule::Only2xx);
  // Busy flag and spinner are reset before anything else, so every outcome, whether success,
  // refusal or an empty batch, lets the next page request go out.
  requesting_ = false;
  stopSpinner();
  // A refusal or a broken reply is no answer about the photos: the grid and its paging stay as
  // they were.
  if (!reply.succeeded()) {
    if (code == kPhotoMoreCode)
      if (auto pager = requestMoreDelegate_.lock()) pager->requestMoreWrong(*this);
    return;
  }
  std::vector<std::shared_ptr<PersonalPhotoEntity>> batch;
  const pf::Value data = reply.object().get("data");
  if (data.isArray())
    for (const auto& item : data.items())
      if (item.isDict()) batch.push_back(PersonalPhotoEntity::generateEntityWith(item));
  // An empty batch ends paging but keeps the photos already shown; even a first request that comes
  // back empty leaves listData_ as it was.
  if (batch.empty()) {
    hasMorePhotos_ = false;
    return;
  }
  hasMorePhotos_ = true;
  // A first batch replaces the list and a later one is appended: 40 held plus 40 more gives 80
  // photos, which is (80 + 2) / 3 = 27 rows.
  if (code == kPhotoCode || listData_.empty()) listData_ = std::move(batch);
  else listData_.insert(listData_.end(), batch.begin(), batch.end());
  if (code == kPhotoMoreCode)
    if (auto pager = requestMoreDelegate_.lock()) pager->requestMoreSucces(*this);
  std::weak_ptr<ProfileViewController> weak = selfScreen();
  // The reload is posted to the main run loop rather than done here, and it is skipped if the
  // screen is gone by the time it runs.
  pf::RunLoop::main().post([weak] {
    if (auto s = weak.lock())
      if (s->listView_) s->listView_->reloadData();
  });
}

// ---- Follow, report

void ProfileViewController::followAction() {
  if (!personInfoEntity_) return;
  // The state before the tap is stored here so that sendFollow can send it along with a follow
  // request.
  isFollowed_ = EntityText::boolValue(personInfoEntity_->followed);
  // The server answers a signed-out follow with a refusal at best: sign in first.
  if (!ProfileSupport::isSignedIn()) {
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  // Unfollowing asks first; the sheet's confirm button reaches sendFollow(false) through
  // actionSheet_clickedButtonAtIndex by kUnfollowSheetTag. Following is sent at once.
  if (personInfoEntity_->followed == "1") {
    auto sheet = pf::ActionSheet::create("真的要取消关注TA吗?", std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen()),
                                         "取消", "", {"确定"});
    sheet->setTag(kUnfollowSheetTag);
    sheet->setActionSheetStyle(pf::ActionSheetStyle::BlackTranslucent);
    sheet->showInView(view());
    return;
  }
  sendFollow(true);
}

void ProfileViewController::sendFollow(bool follow) {
  const std::string me = ProfileSupport::signedInUid();
  // Both directions go from the signed-in uid to uid_; the request code names the direction, and
  // followReplied reads it back.
  pf::Value params = pf::Value::dict({{kRequestInfoUrl, follow ? Command::GetAddAtten_TUid(me, uid_) : Command::GetDelAtten_TUid(me, uid_)}});
  if (follow) params.set(kFollowStateKey, pf::Value(isFollowed_));
  PubFun::RequestMethodDic_Method_Ade(params, follow ? kAddFollowCode : kDelFollowCode,
                                      std::static_pointer_cast<RequestCallback>(selfScreen()));
}

void ProfileViewController::followReplied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info);
  if (!reply.object().isDict()) return;
  // The signed-in-elsewhere status gets its own alert offering to sign in again; any other
  // non-zero status shows the server's description.
  if (reply.status() == ResponseEnvelope::kSignedInElsewhere) {
    showElsewhereAlert();
    return;
  }
  if (reply.status() != 0) {
    HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    return;
  }
  if (!personInfoEntity_) return;
  // The state this request asked for, not a flip: a second tap sent before the first answer asks
  // for the same state, and its answer changes nothing more.
  const bool wanted = info.get(kRequestInfoCode).asText() == kAddFollowCode;
  if (EntityText::boolValue(personInfoEntity_->followed) == wanted) {
    isFollowed_ = wanted;
    return;
  }
  // Follower count moves by one and never below zero: 10 becomes 11 on a follow and 9 on an
  // unfollow, and 0 stays 0 on an unfollow.
  const int followers = EntityText::intValue(personInfoEntity_->followedcount);
  isFollowed_ = wanted;
  personInfoEntity_->followed = isFollowed_ ? "1" : "0";
  const int count = isFollowed_ ? followers + 1 : std::max(0, followers - 1);
  personInfoEntity_->followedcount = std::to_string(count);
  // The follower count text and both states of the follow button are redrawn here directly,
  // without a full header refresh.
  personalInfoView_->followerBtn->setTitle(ProfileSupport::countText(personInfoEntity_->followedcount), pf::ControlState::Normal);
  auto& follow = personalInfoView_->followBtn;
  follow->setBackgroundImage(AppImages::named(isFollowed_ ? "zq_vicinity_button_-_nomarl.png" : "zq_vicinity_button_+_nomarl.png"),
                             pf::ControlState::Normal);
  follow->setBackgroundImage(AppImages::named(isFollowed_ ? "zq_vicinity_button_-_click.png" : "zq_vicinity_button_+_click.png"),
                             pf::ControlState::Highlighted);
  // The signed-in user's cached following count moves the same way and is saved under
  // PersonInfoFollowingcount.
  auto session = LoginManage::instance();
  if (auto cached = session->getPersonInfo()) {
    // A cache older than follows made elsewhere must not count below nobody.
    const int following = std::max(0, EntityText::intValue(cached->followingCount) + (isFollowed_ ? 1 : -1));
    session->savePersonInfo_forKey(pf::Value(std::to_string(following)), "PersonInfoFollowingcount");
  }
  // Screens observing kNotificationFollow, the own profile among them, receive the new state and
  // the followed uid.
  pf::NotificationCenter::shared().post(kNotificationFollow, nullptr,
                                        pf::Value::dict({{kIsFollowed, pf::Value(isFollowed_)},
                                                         {kFollowedUid, personInfoEntity_->uid}}));
}

// Only another user's page gets this bar button in viewWillAppear. It opens a one-item sheet whose
// choice leads to reportAction, and from there to a second, confirming sheet.
void ProfileViewController::rightButtonItemClick(const std::shared_ptr<pf::Button>&) {
  auto sheet = pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen()), "取消", "",
                                       {"举报该用户"});
  sheet->setTag(kReportSheetTag);
  sheet->showInView(view());
}

void ProfileViewController::reportAction() {
  auto sheet = pf::ActionSheet::create("是否举报该用户", std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen()), "取消",
                                       "确定");
  sheet->setTag(kReportConfirmSheetTag);
  sheet->showInView(view());
}

// Signed-out users are sent to sign in; an empty uid_ shows the no-network message and sends
// nothing.
void ProfileViewController::sendReport() {
  if (!ProfileSupport::isSignedIn()) {
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  if (uid_.empty()) {
    FeedSupport::showHud("当前网络不可用", true);
    return;
  }
  // Escaped as query values, as the endpoint catalogues do: an id cannot add or cut a parameter.
  std::string url = std::string(Command::AppServerBase) + "photos/LOGIC/misc/report.php?type=user&uid=" +
                    urlEncode::encodeURL(ProfileSupport::signedInUid()) + "&tid=" + urlEncode::encodeURL(uid_);
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         pf::Value::dict({{kRequestInfoCode, kReportCode}, {kRequestInfoUrl, url}}));
}

// Status 0 shows the confirmation message; other statuses are handled as in followReplied.
void ProfileViewController::reportReplied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info);
  if (!reply.object().isDict()) return;
  if (reply.status() == 0) FeedSupport::showHud("举报成功，我们会尽快处理", true);
  else if (reply.status() == ResponseEnvelope::kSignedInElsewhere) showElsewhereAlert();
  else HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
}

// The tag marks the alert; its button at index 1, the confirm button, starts sign-in.
void ProfileViewController::showElsewhereAlert() {
  auto alert = pf::AlertView::create("", ResponseEnvelope::kSignedInElsewhereMessage,
                                     std::static_pointer_cast<pf::AlertViewDelegate>(selfScreen()), "取消", {"确定"});
  alert->setTag(kElsewhereAlertTag);
  alert->show();
}

void ProfileViewController::alertView_clickedButtonAtIndex(pf::AlertView&, int index) {
  // Index 0 is the cancel button and 1 the confirm button; the elsewhere alert is the only alert
  // in this file that has this screen as its delegate.
  if (index == 1) LoginManage::instance()->loginAction(selfScreen());
}

void ProfileViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  // Cancel does nothing on any sheet; otherwise the tag picks the next step, so the report sheet
  // chains into its confirmation sheet.
  if (index == sheet.cancelButtonIndex()) return;
  switch (sheet.tag()) {
    case kReportSheetTag: reportAction(); break;
    case kReportConfirmSheetTag: sendReport(); break;
    case kUnfollowSheetTag: sendFollow(false); break;
    default: break;
  }
}

// ---- Screens opened

void ProfileViewController::detailAction() {
  auto detail = MyDetail::init();
  detail->setPersonInfoEntity(personInfoEntity_);
  // The own page opens the detail screen editable, with this screen as its profile delegate;
  // another user's page opens it read-only.
  if (isOwn()) {
    detail->setIsModify(true);
    detail->setProfileDelegate(std::static_pointer_cast<ProfileViewControllerDelegate>(selfScreen()));
  } else {
    detail->setIsModify(false);
  }
  ProfileSupport::push(*this, detail);
  logEvent("Action_Detail", "");
}

void ProfileViewController::privateMsgAction() {
  // The conversation is keyed on uid_; the nickname stays blank if person info has not arrived
  // yet.
  auto conversation = PrivateMsgListEntity::create();
  conversation->userEntity->nickname = personInfoEntity_ ? personInfoEntity_->nick_name : std::string();
  conversation->userEntity->uid = uid_;
  conversation->toUid = uid_;
  auto screen = KLPrivateMsgDetailViewController::init();
  screen->setPrivateMsgListEntity(conversation);
  ProfileSupport::push(*this, screen);
}

void ProfileViewController::giftAction() {
  // Compares against the signed-in uid rather than the profile type. Your own page opens the own
  // received-gift list (type 0); anyone else's opens the others list (type 5), which also gets the
  // entity and whether diamonds are enabled.
  if (ProfileSupport::signedInUid() == uid_) {
    auto gifts = KLGiftReceivedViewController::init();
    gifts->setType(0);
    gifts->setUid(uid_);
    ProfileSupport::push(*this, gifts);
  } else {
    auto gifts = KLGiftReceivedOthersViewController::init();
    gifts->setDiamondEnable(personInfoEntity_ && EntityText::boolValue(personInfoEntity_->gfdiamond_enabled));
    gifts->setType(5);
    gifts->setUid(uid_);
    gifts->setPersonInfoEntity(personInfoEntity_);
    ProfileSupport::push(*this, gifts);
  }
  logEvent("Action_ClickPush", "Label_GiftListReceived");
}

void ProfileViewController::giftRecordAction() {
  // Always the signed-in user's sent gifts (type 3), whichever profile is shown.
  auto sent = KLGiftSentViewController::init();
  sent->setType(3);
  sent->setUid(ProfileSupport::signedInUid());
  ProfileSupport::push(*this, sent);
  logEvent("Action_ClickPush", "Label_GiftListSent");
}

void ProfileViewController::rankAction(int type) {
  auto rule = KLRuleViewController::init();
  rule->setType(type);
  ProfileSupport::push(*this, rule);
}

void ProfileViewController::relationAction(int relationType) {
  // The relation list is pushed for any type; only the event logging checks the range, so a type
  // outside 0 to 2 opens the list but logs nothing.
  auto list = SingleRelationViewController::initWithNibName_bundle_RelationType("SingleRelationViewController", "", relationType);
  list->setUid(uid_);
  if (isOwn()) list->setDelegate(std::static_pointer_cast<SingleRelationViewControllerDelegate>(selfScreen()));
  ProfileSupport::push(*this, list);
  static const char* own[] = {"Action_Following", "Action_Followed", "Action_Visitor"};
  static const char* other[] = {"FromFollowing", "FromFollowed", "FromVisitor"};
  if (relationType < 0 || relationType > 2) return;
  if (isOwn()) logEvent(own[relationType], "");
  else logEvent("Enter_OtherProfile", other[relationType]);
}

void ProfileViewController::liveRoomAction() {
  if (!personInfoEntity_) return;
  // If a live room for this uid is already in the app's navigation stack, the screen returns to it
  // instead of stacking a second one. Otherwise it builds an anchor from the person info's text
  // flags and pushes a new room with this screen as delegate.
  if (auto nav = appNav()) {
    for (const auto& screen : nav->viewControllers()) {
      auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(screen);
      if (room && room->anchorEntity() && room->anchorEntity()->uid == uid_) {
        nav->popToViewController(room, true);
        return;
      }
    }
  }
  auto anchor = FansEntity::create();
  anchor->nickname = personInfoEntity_->nick_name;
  anchor->uid = personInfoEntity_->uid;
  anchor->isOnline = EntityText::boolValue(personInfoEntity_->isOnline);
  anchor->isVideoAnchor = EntityText::boolValue(personInfoEntity_->isVideoAnchor);
  anchor->isVideoOnline = EntityText::boolValue(personInfoEntity_->isVideoOnline);
  anchor->isAnchor = EntityText::boolValue(personInfoEntity_->isAnchor);
  auto room = KLLiveRoomViewController::init();
  room->setAnchorEntity(anchor);
  room->setDelegate(std::static_pointer_cast<KLLiveRoomViewControllerDelegate>(selfScreen()));
  ProfileSupport::push(*this, room);
}

// ---- Notices and callbacks

void ProfileViewController::reloadFromCache() {
  // Replaces the entity with the session's cached copy; on the own page this follows a follow
  // notice.
  personInfoEntity_ = LoginManage::instance()->getPersonInfo();
  setHeaderInfo();
}

void ProfileViewController::followCountChaged() {
  // Only the own page reloads, since the session cache holds the signed-in user's info.
  if (isOwn()) reloadFromCache();
}

void ProfileViewController::refreshProfileView() { setHeaderInfo(); }

// Asks the server again rather than just redrawing the header.
void ProfileViewController::refreshProfile() { requestPersonInfo(); }

void ProfileViewController::giftCountChanged(const pf::Value& userInfo) {
  if (!personInfoEntity_) return;
  const int given = EntityText::intValue(userInfo.get("GiftCount").asText());
  const int left = EntityText::intValue(personInfoEntity_->rose_can_be_sent);
  // Roses left drop by GiftCount and never go below zero: 5 left with 3 given leaves 2, and 3 left
  // with 5 given leaves 0. The result is saved to the session cache and then drawn.
  personInfoEntity_->rose_can_be_sent = given >= left ? "0" : std::to_string(left - given);
  LoginManage::instance()->savePersonInfo_forKey(pf::Value(personInfoEntity_->rose_can_be_sent), "PersonInfoRose_can_be_sent");
  setHeaderInfo();
}

void ProfileViewController::imageDeleted(const pf::Value& userInfo) {
  const std::string mid = userInfo.get("mid").asText();
  // Looks the photo up by mid, and an unknown mid changes nothing. The pager is told which index
  // went, so its pages stay in step with listData_, and the header's photo count drops by one.
  auto at = std::find_if(listData_.begin(), listData_.end(), [&](const auto& p) { return p->mid == mid; });
  if (at == listData_.end()) return;
  const int index = static_cast<int>(at - listData_.begin());
  listData_.erase(at);
  if (auto pager = requestMoreDelegate_.lock()) pager->deleteAction(index);
  if (personInfoEntity_) {
    personInfoEntity_->photocount = std::to_string(EntityText::intValue(personInfoEntity_->photocount) - 1);
    personalInfoView_->refreshDetailInfoView_commentNum_likeNum(personInfoEntity_->photocount, personInfoEntity_->replycount,
                                                                 personInfoEntity_->kisscount);
  }
  listView_->reloadData();
}

void ProfileViewController::updateOnlineStatus(const std::shared_ptr<FansEntity>& anchor) {
  if (!anchor || !personInfoEntity_) return;
  // A video anchor's update sets only the video-online flag; any other anchor's sets only the
  // online flag.
  if (anchor->isVideoAnchor) personInfoEntity_->isVideoOnline = anchor->isVideoOnline ? "1" : "0";
  else personInfoEntity_->isOnline = anchor->isOnline ? "1" : "0";
  relayoutHeaderView();
}

// ---- The grid

int ProfileViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  // Three photos a row, rounded up: 0 photos give 0 rows, 1 to 3 give 1, and 40 give 14.
  return static_cast<int>((listData_.size() + 2) / 3);
}

std::optional<double> ProfileViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return MainPageCell::kRowHeight;
}

std::shared_ptr<pf::TableViewCell> ProfileViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<MainPageCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = MainPageCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Subtitle, kCellIdentifier);
  // Each cell reports taps to clickAction_withIndex, along with the row it was given by
  // refreshCellData.
  cell->setDelegate(std::static_pointer_cast<MainPageDelegate>(selfScreen()));
  refreshCellData(*cell, ip.row);
  return cell;
}

void ProfileViewController::tableView_willDisplayCell_forRowAtIndexPath(pf::TableView& tv, pf::TableViewCell&, pf::IndexPath ip) {
  const int rows = tableView_numberOfRowsInSection(tv, 0);
  // Asks for more once a row among the last four is displayed: with 14 rows, rows 10 to 13 qualify
  // (10 > 9). While a batch is out requestPhotos drops the call, so steady scrolling sends one
  // request.
  if (ip.row > rows - 5 && hasMorePhotos_) requestPhotos(true);
}

void ProfileViewController::refreshCellData(MainPageCell& cell, int row) {
  // Slot k (1 to 3) of row r shows photo r*3 + k - 1, and slots past the end are hidden and
  // disabled: with 40 photos, row 13 shows only photo 39 in its first slot.
  cell.setRow(row);
  for (int k = 1; k <= 3; ++k) {
    auto button = cell.button(k);
    const std::size_t index = static_cast<std::size_t>(row * 3 + (k - 1));
    if (index >= listData_.size()) {
      button->setHidden(true);
      button->setEnabled(false);
      continue;
    }
    const auto& photo = *listData_[index];
    button->setHidden(false);
    button->setEnabled(true);
    // Sub-views are found by tag: 100 is the voice length button, 101 the place view holding label
    // 102, and 500 the contest marker. Each one is skipped if the cell lacks it.
    auto voice = std::dynamic_pointer_cast<pf::Button>(button->viewWithTag(100));
    if (voice) {
      // A voice length of at least 1 is shown as the number followed by a double quote sign.
      const bool show = EntityText::intValue(photo.voiceDur) >= 1;
      voice->setHidden(!show);
      if (show) voice->setTitle(photo.voiceDur + "\"", pf::ControlState::Normal);
    }
    // A square crop of the original size is asked for at 200x200 through the size string; the
    // placeholder image shows until the picture loads.
    const pf::Rect crop = Command::imageSquareSizeWithOriginWidth_height(EntityText::doubleValue(photo.width),
                                                                         EntityText::doubleValue(photo.height));
    char size[160];
    std::snprintf(size, sizeof size, "b200_200&cut_x=%f&cut_y=%f&cut_w=%f&cut_h=%f", crop.x(), crop.y(), crop.width(),
                  crop.height());
    WebCache::setBackgroundImageWithURL_placeholderImage_isCustomCacheKey(
        button, Command::getImageUrlWithID_imageSize_isEdit_isHead(photo.imageContsign, size, true, false),
        AppImages::named("zq_profile_bg_no pic.png"), true);
    if (auto place = button->viewWithTag(101)) {
      place->setHidden(photo.district.empty());
      if (auto label = std::dynamic_pointer_cast<pf::Label>(place->viewWithTag(102))) label->setText(photo.district);
    }
    if (auto marker = std::dynamic_pointer_cast<pf::ImageView>(button->viewWithTag(500)))
      marker->setImage(photo.voting == "1" || photo.voting == "2" ? AppImages::named("zq_profile_icon_contest") : nullptr);
  }
}

void ProfileViewController::clickAction_withIndex(MainPageCell& cell, int index) {
  // The index is the slot within the row counted from 0, and photo numbers outside the list are
  // ignored. The pager opens at that photo with a page for every photo held, and is kept weakly so
  // later batches and deletions can be reported to it.
  const int photo = cell.row() * 3 + index;
  if (photo < 0 || photo >= static_cast<int>(listData_.size())) return;
  auto pages = pagerPages();
  auto first = KLMessageData::imageDetailEntityWithPersonalPhotoEntity(*listData_[static_cast<std::size_t>(photo)]);
  if (personInfoEntity_) {
    first->nickname = personInfoEntity_->nick_name;
    first->portraitId = personInfoEntity_->head;
  }
  auto pager = ImagesBrowser::init();
  requestMoreDelegate_ = pager;
  pager->setDelegate(std::static_pointer_cast<ImagesBrowserDelegate>(selfScreen()));
  pager->setCurrentPageIndex(photo);
  pager->setDatasource(std::move(pages));
  pager->setImageDetailEntity(first);
  pager->setFlagFrom(4);
  ProfileSupport::push(*this, pager);
  logEvent("Enter_ImageDetail", "FromOtherProfile");
}

std::vector<std::shared_ptr<ImageDetailEntity>> ProfileViewController::pagerPages() const {
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  // Pages follow listData_ order, so page i is photo i, which is why setCurrentPageIndex gets the
  // photo number directly.
  for (const auto& photo : listData_) {
    auto page = KLMessageData::imageDetailEntityWithPersonalPhotoEntity(*photo);
    if (personInfoEntity_) {
      page->nickname = personInfoEntity_->nick_name;
      page->portraitId = personInfoEntity_->head;
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// The pager asks for the next batch through the same path as scrolling; it hears the outcome
// through requestMoreSucces or requestMoreWrong.
void ProfileViewController::requestMoreImages() { requestPhotos(true); }

void ProfileViewController::refreshTableCellIndex(int index) {
  // Drops the pager link, then scrolls the grid to the row of the given photo, so index 7 gives
  // row 2. Index 0, or any index past the list, leaves the scroll where it is.
  requestMoreDelegate_.reset();
  if (index >= 1 && index < static_cast<int>(listData_.size()) && listView_)
    listView_->scrollToRowAtIndexPath({0, index / 3}, pf::TableViewScrollPosition::Top, false);
}
