// The app delegate's remote notifications, URLs handed over by other apps, and rating prompt.
#include "ShareKit/ShareManager.h"
#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "app/GBCardStackController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "feeds/VotingController.h"
#include "gifts/AlipayController.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "messages/KLMessageViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "net/UTCSync.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "platform/device/push.h"
#include "platform/social/qq_client.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// Request code carried in the RequestInfo of the device-token registration; requestSucces compares
// against it to pick out that answer.
constexpr char kRegisterCode[] = "kRegister";
// User-defaults keys of the rating prompt: StartCount, DisplayScoreYes and IsFirstDisplayScore are
// stored as text, DisplayScoreTime as a date.
constexpr char kStartCount[] = "StartCount";
constexpr char kDisplayScoreTime[] = "DisplayScoreTime";
constexpr char kDisplayScoreYes[] = "DisplayScoreYes";
constexpr char kIsFirstDisplayScore[] = "IsFirstDisplayScore";
// Seconds: 2 × 86400 = 172800 and 7 × 86400 = 604800.
constexpr double kTwoDays = 172800;
constexpr double kSevenDays = 604800;

// Every tapped notification is logged under the same event, with a label telling its destination.
void logPush(const char* label) { LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_ClickPush", label); }

// A payload value by its text form, so a number and a string of the same digits are equal.
std::string textOf(const pf::Value& payload, const char* key) {
  // A missing or null key gives an empty string, which matches none of the values checkPushStyle
  // looks for.
  const auto v = payload.get(key);
  return v.isNull() ? std::string() : v.description();
}

// Booleans and numbers count by their truth value; text counts only as exactly "1" or "true", so
// "yes" or "TRUE" read as false.
bool flagOf(const pf::Value& payload, const char* key) {
  const auto v = payload.get(key);
  if (v.isBool() || v.isNumber()) return v.asBool();
  const std::string t = v.asText();
  return t == "1" || t == "true";
}

// Empty when signed out or when the session has no uid; callers check for empty before comparing,
// so an empty payload uid never matches.
std::string signedInUid() {
  auto session = LoginManage::instance();
  return session->isLogin() ? session->uid().value_or("") : std::string();
}

}  // namespace

// ---- Remote notifications.

void KalimoraAppDelegate::pushOptionsAction(const pf::Value& options) {
  // checkPushStyle resets pushStyle first, so a launch without a notification leaves it None; the
  // root screen already exists at this point of launch, hence no rebuild.
  checkPushStyle(options[pf::kLaunchOptionsRemoteNotificationKey]);
  // Only a non-empty ext dictionary is routed; checkPushStyle stores whatever ext held, even when
  // it is not a dictionary.
  if (pushInfo.isDict() && pushInfo.size() > 0) clickPushAction(false);
  registerPushServers();
  std::weak_ptr<KalimoraAppDelegate> weak = weak_from_this();
  // The observer holds the delegate weakly and does nothing once it is gone; each sign-in asks for
  // registration again.
  pf::NotificationCenter::shared().addObserver(kSuccesForLogin, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->succesForLogin();
  });
}

void KalimoraAppDelegate::registerPushServers() {
  pf::device::PushCenter::shared().registerForRemoteNotificationTypes(pf::device::kNotifyBadge | pf::device::kNotifySound |
                                                                      pf::device::kNotifyAlert);
}

void KalimoraAppDelegate::succesForLogin() {
  // The token goes out again with the new uid.
  std::weak_ptr<KalimoraAppDelegate> weak = weak_from_this();
  // Deferred by 0.1 s on the run loop; the token callback that follows reads the uid current at
  // that time.
  pf::after(0.1, [weak] {
    if (auto s = weak.lock()) s->registerPushServers();
  });
}

void KalimoraAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(pf::Application&,
                                                                                       const pf::Bytes& token) {
  // The token's text form loses every '<', '>' and space, e.g. "<ab12 cd34>" becomes "ab12cd34".
  std::string text;
  for (char c : pf::device::PushCenter::tokenDescription(token))
    if (c != '<' && c != '>' && c != ' ') text += c;
  // Signed out, the token is sent with an empty uid.
  const std::string uid = LoginManage::instance()->uid().value_or("");
  RequestInfo info = pf::Value::dict({{kRequestInfoCode, kRegisterCode},
                                      {kRequestInfoUrl, Command::registerAPNS_withUid(text, uid)}});
  // The delegate is its own RequestCallback, so the answer comes back to requestSucces.
  HTTPConnection::sharedInstance()->requestData_withInfo(shared_from_this(), info);
}

void KalimoraAppDelegate::requestSucces(RequestInfo info) {
  // The registration's answer is read and left alone: it is repeated at every launch and sign-in.
  if (info.get(kRequestInfoCode).asText() == kRegisterCode) (void)ResponseEnvelope::of(info);
}

void KalimoraAppDelegate::application_didReceiveRemoteNotification(pf::Application& app, const pf::Value& userInfo) {
  checkPushStyle(userInfo);
  // The badge is cleared for every notification, whether or not anything opens.
  app.setApplicationIconBadgeNumber(0);
  // While the app is active the user did not open it: nothing is opened.
  if (app.applicationState() != pf::ApplicationState::Active) clickPushAction(true);
}

void KalimoraAppDelegate::checkPushStyle(const pf::Value& userInfo) {
  // Reset first: a payload that is not a dictionary, has no ext dictionary, or carries an unknown
  // op/pid leaves None, which clickPushAction logs as a broadcast. pushUid and pushNickname are
  // written only for the styles that read them.
  pushStyle = PushStyleNone;
  if (!userInfo.isDict()) return;
  pushInfo = userInfo.get("ext");
  const pf::Value& p = pushInfo;
  if (!p.isDict()) return;
  const std::string op = textOf(p, "op"), pid = textOf(p, "pid"), uid = textOf(p, "uid");
  // op 1 counts only when the payload's uid is the signed-in user's; signed out, or for another
  // uid, the style stays None.
  if (op == "1") {
    const std::string me = signedInUid();
    if (!me.empty() && uid == me) pushStyle = PushStylePrivateLetter;
  } else if (op == "0") {
    if (pid == "0") {
      pushStyle = PushStyleHallTab;
    } else if (pid == "2") {
      pushStyle = PushStyleRankTab;
    } else if (pid == "4") {
      // is_anchor wins over is_video_anchor; with neither flag, a uid picks that user's home and a
      // missing one the anchors tab.
      if (flagOf(p, "is_anchor")) {
        pushStyle = PushStyleLiveRoom;
        pushUid = uid;
      } else if (flagOf(p, "is_video_anchor")) {
        pushStyle = PushStyleVideoLiveRoom;
        pushUid = uid;
        pushNickname = textOf(p, "nick_name");
      } else if (uid.empty() || uid == "<null>") {
        pushStyle = PushStyleAnchorsTab;
      } else {
        pushStyle = PushStyleUserHome;
        pushUid = uid;
      }
    } else if (pid == "5") {
      pushStyle = PushStyleNearbyTab;
    } else if (pid == "31") {
      pushStyle = PushStyleVoting;
    }
  } else if (op == "3") {
    // op 3 with any other pid, and any other op, leave None.
    if (pid == "20") pushStyle = PushStyleGiftList;
    else if (pid == "21") pushStyle = PushStyleLeftCard;
    else if (pid == "22") pushStyle = PushStyleCommentList;
  }
}

void KalimoraAppDelegate::clickPushAction(bool rebuild) {
  // Captured before anything runs, because open writes pushStyle back through
  // restorePushStyle_enabled after a rebuild.
  const int style = pushStyle;
  // A screen over the frame: rebuild if asked, hold the touches, open on the next turn.
  auto open = [&](const char* label, void (KalimoraAppDelegate::*opener)()) {
    logPush(label);
    if (rebuild) refreshRootController();
    // Sets pushStyle to the captured style and takes the window's touches away; the opener hands
    // them back through openerNavigation.
    restorePushStyle_enabled(style, false);
    scheduleOpener(opener);
  };
  // A home tab: the tabs read tagID when they are built, so the root is rebuilt either way.
  auto tab = [&](const char* label, const char* tag) {
    logPush(label);
    UTCSync::instance()->setTagID(tag);
    refreshRootController();
  };
  switch (style) {
    case PushStylePrivateLetter: open("PushType_PrivateMsg", &KalimoraAppDelegate::pushPrivateLetter); break;
    case PushStyleRankTab: tab("PushType_TabRank", "2"); break;
    case PushStyleHallTab: tab("PushType_TabHome", "0"); break;
    case PushStyleAnchorsTab: tab("PushType_TabShow", "1"); break;
    case PushStyleLiveRoom: open("PushType_TabShow", &KalimoraAppDelegate::pushLiveRoom); break;
    case PushStyleUserHome: open("PushType_TabShow", &KalimoraAppDelegate::pushUserHome); break;
    case PushStyleNearbyTab: tab("PushType_TabNearby", "3"); break;
    case PushStyleGiftList: open("PushType_GiftList", &KalimoraAppDelegate::pushGiftList); break;
    case PushStyleLeftCard: open("PushType_LeftCard", &KalimoraAppDelegate::showLeftCard); break;
    case PushStyleCommentList: open("PushType_PrivateMsg", &KalimoraAppDelegate::pushCommentList); break;
    case PushStyleVideoLiveRoom: open("PushType_TabShow", &KalimoraAppDelegate::pushLiveRoomVideo); break;
    // Voting neither logs nor takes the touches, and its opener does not go through
    // openerNavigation.
    case PushStyleVoting:
      if (rebuild) refreshRootController();
      scheduleOpener(&KalimoraAppDelegate::pushVoting);
      break;
    // None and any unknown style are only logged; nothing opens.
    default: logPush("PushType_Broadcast"); break;
  }
}

void KalimoraAppDelegate::restorePushStyle_enabled(int style, bool enabled) {
  pushStyle = style;
  if (window_) window_->setUserInteractionEnabled(enabled);
}

void KalimoraAppDelegate::scheduleOpener(void (KalimoraAppDelegate::*opener)()) {
  // Both are captured weakly, so the deferred block keeps neither alive; with the delegate gone
  // but the window left, the window's touches still come back.
  std::weak_ptr<KalimoraAppDelegate> weak = weak_from_this();
  std::weak_ptr<pf::Window> window = window_;
  pf::after(0, [weak, window, opener] {
    if (auto s = weak.lock()) {
      (s.get()->*opener)();
    } else if (auto w = window.lock()) {
      w->setUserInteractionEnabled(true);  // no delegate left to open anything
    }
  });
}

std::shared_ptr<KLNavigationController> KalimoraAppDelegate::openerNavigation() {
  // Touches come back and pushStyle goes to None before the lookup, so a missing navigation
  // controller still leaves the window usable.
  restorePushStyle_enabled(PushStyleNone, true);
  return navigationController();
}

void KalimoraAppDelegate::pushPrivateLetter() {
  auto nav = openerNavigation();
  if (!nav) return;
  auto entity = PrivateMsgListEntity::create();
  // The conversation partner is from_uid; the payload's uid was matched to the signed-in user in
  // checkPushStyle and is not used here.
  entity->userEntity->nickname = textOf(pushInfo, "nick_name");
  entity->userEntity->uid = textOf(pushInfo, "from_uid");
  entity->toUid = entity->userEntity->uid;
  auto screen = KLPrivateMsgDetailViewController::init();
  screen->setPrivateMsgListEntity(entity);
  nav->pushViewController(screen, true);
}

void KalimoraAppDelegate::pushLiveRoom() {
  auto nav = openerNavigation();
  if (!nav) return;
  auto anchor = FansEntity::create();
  // Only the uid is known for this style; the nickname stays empty.
  anchor->nickname = "";
  anchor->uid = pushUid;
  auto room = KLLiveRoomViewController::init();
  room->setAnchorEntity(anchor);
  nav->pushViewController(room, true);
}

void KalimoraAppDelegate::pushLiveRoomVideo() {
  auto nav = openerNavigation();
  if (!nav) return;
  auto anchor = FansEntity::create();
  anchor->nickname = pushNickname;
  anchor->uid = pushUid;
  // Marked as a video anchor, with the nickname checkPushStyle read from nick_name.
  anchor->isVideoAnchor = true;
  auto room = KLLiveRoomViewController::init();
  room->setAnchorEntity(anchor);
  nav->pushViewController(room, true);
}

void KalimoraAppDelegate::pushUserHome() {
  auto nav = openerNavigation();
  if (!nav) return;
  auto profile = ProfileViewController::init();
  const std::string me = signedInUid();
  // Own profile only when signed in and the pushed uid equals the signed-in uid; signed out it is
  // always Other.
  profile->setProfileType(!me.empty() && pushUid == me ? ProfileTypeOwn : ProfileTypeOther);
  profile->setUid(pushUid);
  nav->pushViewController(profile, true);
}

void KalimoraAppDelegate::pushGiftList() {
  auto nav = openerNavigation();
  if (!nav) return;
  auto gifts = KLGiftReceivedViewController::init();
  gifts->setType(0);
  // The list belongs to the signed-in user; the uid is empty when signed out.
  gifts->setUid(LoginManage::instance()->uid().value_or(""));
  nav->pushViewController(gifts, true);
}

void KalimoraAppDelegate::showLeftCard() {
  // Called only for its reset of touches and pushStyle; the card slides even without a navigation
  // controller.
  openerNavigation();
  if (rootController_) rootController_->slideCard_animated(CardIdLeft, true);
}

void KalimoraAppDelegate::pushCommentList() {
  auto nav = openerNavigation();
  if (!nav) return;
  auto messages = KLMessageViewController::init();
  // Opens on the replies tab.
  messages->setFlagTabSelected(KLMessageViewController::kTabReplies);
  nav->pushViewController(messages, true);
  pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
}

void KalimoraAppDelegate::pushVoting() {
  // The voting style never took the touches.
  if (auto nav = navigationController()) nav->pushViewController(VotingController::init(), true);
}

// ---- URLs handed over by other apps.

std::optional<bool> KalimoraAppDelegate::application_openURL_sourceApplication_annotation(
    pf::Application& app, const std::string& url, const std::string& sourceApplication, const pf::Value&) {
  // These two source bundle ids go to the share manager's and the sign-in manager's URL handlers
  // respectively.
  if (sourceApplication == "com.tencent.xin") return ShareManager::sharedShareManager()->handleOpenURL(url);
  if (sourceApplication == "com.sina.weibo") return LoginManage::instance()->appHandleOpenURL(url);
  const std::string qq = pf::social::QQClient::returnScheme(kQQAppId);
  // A URL starting with the QQ return scheme for kQQAppId goes to application_handleOpenURL.
  if (url.compare(0, qq.size(), qq) == 0) return application_handleOpenURL(app, url);
  // Only the payment app's return goes to the payment; anything else is nobody's.
  if (AlipayController::isPaymentReturnURL(url)) return AlipayController::instancePay()->finishPay(url);
  return false;
}

bool KalimoraAppDelegate::application_handleOpenURL(pf::Application&, const std::string& url) {
  const std::string qq = pf::social::QQClient::returnScheme(kQQAppId);
  // A prefix check; any other URL is reported as not handled.
  if (url.compare(0, qq.size(), qq) != 0) return false;
  // Signed in or not, a QQ sign-in (a share-only one too) finishes with its return.
  // The QQ client knows the app by its id, as when the QQ sign-in set it up.
  auto& client = pf::social::QQClient::shared();
  client.setAppId(kQQAppId);
  return client.handleOpenURL(url);
}

// ---- The rating prompt.

void KalimoraAppDelegate::displayScoreAlert() {
  auto& d = pf::UserDefaults::standard();
  // now comes from UTCSync, the same clock that stamps DisplayScoreTime.
  const double now = UTCSync::getCurrentDate();
  // Whether the stored time lies more than `seconds` before now.
  auto olderThan = [&](double seconds) {
    const auto t = d.objectForKey(kDisplayScoreTime);
    // True when now - stored > seconds; e.g. stored 1000 and now 173801 give 1000 - 173801 =
    // -172801 < -172800, so older than two days. A missing or non-date value is never older.
    return t.isDate() && t.dateSeconds() - now < -seconds;
  };
  const std::string count = d.stringForKey(kStartCount);
  // First run, or the first call after the seven-day reset below: the counters are set up and the
  // time stamped; no prompt on this launch.
  if (count.empty() || count == "0") {
    d.set(kStartCount, "1");
    d.set(kDisplayScoreTime, pf::Value::date(now));
    d.set(kDisplayScoreYes, "0");
    d.set(kIsFirstDisplayScore, "1");
    (void)d.synchronize();
    return;
  }
  const std::string first = d.stringForKey(kIsFirstDisplayScore);
  // Without IsFirstDisplayScore nothing happens.
  if (first.empty()) return;
  const long long n = pf::Value(count).asInt();
  // Before any refusal the count climbs 1→5 over launches; e.g. a stored 4 becomes 5 and falls
  // through to the time check. From 5 on, the count stays and every call prompts once two days
  // have passed since the stamp.
  if (first == "1") {
    if (n <= 4) {
      d.set(kStartCount, std::to_string(n + 1));
      (void)d.synchronize();
      if (n + 1 != 5) return;
    }
    if (!d.has(kDisplayScoreTime)) return;
    if (olderThan(kTwoDays)) displayAlert();
    return;
  }
  // Reached after a refusal (index 0 sets "0"); any other value stops here.
  if (first != "0") return;
  // Accepted: once seven days have passed since acceptance, StartCount becomes "0", so the next
  // call sets everything up again.
  if (d.stringForKey(kDisplayScoreYes) == "1") {
    if (d.has(kDisplayScoreTime) && olderThan(kSevenDays)) {
      d.set(kStartCount, "0");
      (void)d.synchronize();
    }
    return;
  }
  // Declined: prompts at counts 9, 19 and 39 once two days have passed; until then it returns
  // without counting, so the count waits at the milestone. Other counts just advance.
  if (n == 9 || n == 19 || n == 39) {
    if (!d.has(kDisplayScoreTime) || !olderThan(kTwoDays)) return;
    displayAlert();
  }
  d.set(kStartCount, std::to_string(n + 1));
  (void)d.synchronize();
}

void KalimoraAppDelegate::displayAlert() {
  auto alert = pf::AlertView::create("", "玩得开心吗，给个好评吧~~\u2764",
                                     std::static_pointer_cast<pf::AlertViewDelegate>(shared_from_this()), "残忍地拒绝",
                                     {"好，支持下！"});
  // The tag lets alertView_clickedButtonAtIndex handle only this alert.
  alert->setTag(kScoreAlertTag);
  alert->show();
}

void KalimoraAppDelegate::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  // Any other alert is ignored.
  if (alert.tag() != kScoreAlertTag) return;
  auto& d = pf::UserDefaults::standard();
  const double now = UTCSync::getCurrentDate();
  // Index 1 records acceptance with a fresh stamp and opens kAppStoreURL; IsFirstDisplayScore
  // keeps its value.
  if (index == 1) {
    d.set(kDisplayScoreYes, "1");
    d.set(kDisplayScoreTime, pf::Value::date(now));
    (void)d.synchronize();
    pf::Application::shared().openURL(kAppStoreURL);
  } else if (index == 0) {
    d.set(kDisplayScoreYes, "0");
    d.set(kDisplayScoreTime, pf::Value::date(now));
    d.set(kIsFirstDisplayScore, "0");
    (void)d.synchronize();
  }
}
