/*
 * Keeps the process-wide sign-in session. A lazily made singleton mirrors the stored userLog row
 * into a mutex-guarded Fields cache, starts sign-ins on the passport, Sina Weibo and QQ roads, and
 * takes their results. isSave_ picks the outcome. On a full sign-in (loginAction), the road's
 * tokens go to the app server's login2.php, whose reply either completes the session
 * (sucessAction, then switchUser, which writes userLog) or opens the first-login screen, whose
 * answer returns through lastLogin_gender. On a share-only sign-in (loginAction_withType), the
 * tokens go straight into shareLog and kShareLoginSucces is posted. The class also caches the
 * profile in user defaults, runs the modal signing-in alert and handles sign-out.
 */
#include "account/LoginManage.h"

#include <cstdio>
#include <ctime>

#include "account/DB.h"
#include "account/Log.h"
#include "account/LoginController.h"
#include "account/MyPageFirstLoginController.h"
#include "account/PelkoSettings.h"
#include "account/SNViewController.h"
#include "app/AppConfig.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "camera/VoicePlayer.h"
#include "common/urlEncode.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/files.h"
#include "profile/MyDetail.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "platform/net/http_client.h"
#include "platform/social/sina_weibo.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "stats/LoggerManager.h"

namespace {

std::mutex& classMutex() {
  // Guards only the creation and release of the instance; the cached fields have their own mutex_.
  static std::mutex m;
  return m;
}

std::shared_ptr<LoginManage>& shared() {
  static std::shared_ptr<LoginManage> instance;
  return instance;
}

constexpr char kPersonInfoKey[] = "PersonInfoEntity";
constexpr char kOK[] = "确   定";
constexpr char kLoginFailed[] = "囧，失败啦，请重新登录";
constexpr char kNicknameTaken[] = "昵称重复啦，请修改昵称";

// The text description of a stored object; nothing for an absent one.
std::optional<std::string> textOf(const pf::Value& dict, const char* key) {
  pf::Value v = dict.get(key);
  if (v.isNull()) return std::nullopt;
  // Dates are written in UTC text; 0 seconds, for example, gives "1970-01-01 00:00:00 +0000".
  if (v.isDate()) return LoginManage::dateDescription(v.dateSeconds());
  return v.description();
}

std::string text(const pf::Value& dict, const char* key) { return textOf(dict, key).value_or(""); }

// A boolean read from a value's text, as "true", "yes" or a number other than zero.
bool boolValue(const pf::Value& v) {
  // Examples: "true" and "YES" give true; "0", "no" and "0.5" give false, because after the zeros
  // comes a non-digit; "-007" gives true.
  std::string t = v.isNull() ? std::string() : v.description();
  std::size_t i = t.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return false;
  char c = t[i];
  if (c == 't' || c == 'T' || c == 'y' || c == 'Y') return true;
  // A sign is skipped, then leading zeros, so only a first significant digit from 1 to 9 makes the
  // value true.
  if (c == '+' || c == '-') ++i;
  while (i < t.size() && t[i] == '0') ++i;
  return i < t.size() && t[i] >= '1' && t[i] <= '9';
}

std::shared_ptr<KLNavigationController> rootNavigation() {
  auto app = KalimoraAppDelegate::appDelegate();
  return app ? app->navigationController() : nullptr;
}

}  // namespace

std::shared_ptr<LoginManage> LoginManage::instance() {
  std::shared_ptr<LoginManage> made;
  {
    std::lock_guard lock(classMutex());
    auto& s = shared();
    // Later calls return the same manager; the store is read only for a newly made one.
    if (s) return s;
    s.reset(new LoginManage());
    made = s;
  }
  // The store read runs outside the class lock, so another thread may obtain the new instance
  // before its fields are loaded.
  made->isLogin();
  return made;
}

void LoginManage::releaseInstance() {
  std::shared_ptr<LoginManage> gone;
  std::lock_guard lock(classMutex());
  // gone is declared before the lock and is therefore destroyed after it, so the manager's
  // destructor runs once the class mutex is already released.
  gone.swap(shared());
}

// ---- Fields.

bool LoginManage::isLogin() const {
  // Besides answering, this reloads the cache from the stored row whenever there is one.
  if (!Log::isLogin()) return false;
  refreshUserInfo();
  return true;
}

bool LoginManage::refreshUserInfo() const {
  auto row = Log::findUserInfo();
  // A statement that cannot run leaves the cache untouched. On an empty table, findUserInfo
  // returns an empty record, and the fields become empty text rather than unset. nickName and
  // gender are never touched here.
  if (!row) return false;
  std::lock_guard lock(mutex_);
  fields_.loginType = row->userFrom;
  fields_.uid = row->userID;
  fields_.token = row->userToken;
  fields_.zquss = row->userZquss;
  fields_.ptoken = row->userPToken;
  fields_.headSign = row->userHead;
  fields_.uname = row->userNick;
  fields_.date = row->userDate;
  return true;
}

std::optional<std::string> LoginManage::uid() const {
  std::lock_guard lock(mutex_);
  return fields_.uid;
}
std::optional<std::string> LoginManage::uname() const {
  std::lock_guard lock(mutex_);
  return fields_.uname;
}
std::optional<std::string> LoginManage::token() const {
  std::lock_guard lock(mutex_);
  return fields_.token;
}
std::optional<std::string> LoginManage::loginType() const {
  std::lock_guard lock(mutex_);
  return fields_.loginType;
}
std::optional<std::string> LoginManage::zquss() const {
  std::lock_guard lock(mutex_);
  return fields_.zquss;
}
std::optional<std::string> LoginManage::ptoken() const {
  std::lock_guard lock(mutex_);
  return fields_.ptoken;
}
std::optional<std::string> LoginManage::date() const {
  std::lock_guard lock(mutex_);
  return fields_.date;
}
std::string LoginManage::headSign() const {
  std::lock_guard lock(mutex_);
  return fields_.headSign;
}
std::optional<std::string> LoginManage::nickName() const {
  std::lock_guard lock(mutex_);
  return fields_.nickName;
}
std::string LoginManage::gender() const {
  std::lock_guard lock(mutex_);
  return fields_.gender;
}
bool LoginManage::isSave() const { return isSave_; }
void LoginManage::setIsSave(bool on) { isSave_ = on; }

void LoginManage::setNickName_gender(std::optional<std::string> nickName, std::string gender) {
  std::lock_guard lock(mutex_);
  fields_.nickName = std::move(nickName);
  fields_.gender = std::move(gender);
}

void LoginManage::setSession(const std::string& uid, const std::string& uname, const std::string& token,
                             const std::string& loginType) {
  // The session row uses the token as both token and zquss, an empty ptoken and the head "0,0";
  // only the passport source gets kPassportDate.
  const std::string date = loginType == kLoginSourceTolvan ? kPassportDate : "";
  // The cache is reloaded only when the write committed.
  if (Log::replaceUserInfoLog(uid, token, token, "", "0,0", uname, loginType, date)) refreshUserInfo();
}

void LoginManage::clearSession() {
  Log::deleteUser();
  // The cache is emptied even when the delete fails.
  clearUserInfo();
}

void LoginManage::clearUserInfo() {
  std::lock_guard lock(mutex_);
  fields_ = Fields();
}

void LoginManage::clearController() {
  loginController_.reset();
  navController_.reset();
}

void LoginManage::clearLoginInfo() {
  clearUserInfo();
  clearController();
}

// ---- Cached profile.

std::shared_ptr<PersonInfoEntity> LoginManage::getPersonInfo() const {
  auto stored = pf::UserDefaults::standard().objectForKey(kPersonInfoKey);
  auto info = PersonInfoEntity::createWithStoredDictionary(stored);
  // An absent or unreadable stored profile yields a fresh entity, never null.
  return info ? info : PersonInfoEntity::create();
}

void LoginManage::savePersonInfo(const std::shared_ptr<PersonInfoEntity>& info) {
  if (!info) return;
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(kPersonInfoKey, info->storedDictionary());
  (void)defaults.synchronize();
}

void LoginManage::savePersonInfo_forKey(const pf::Value& value, const std::string& key) {
  // Nothing happens for a null value, an empty key or a profile that was never stored; only an
  // existing dictionary gets the key added.
  if (value.isNull() || key.empty()) return;
  auto& defaults = pf::UserDefaults::standard();
  auto stored = defaults.objectForKey(kPersonInfoKey);
  if (!stored.isDict()) return;
  auto copy = stored.copy();
  copy.set(key, value);
  defaults.set(kPersonInfoKey, copy);
  (void)defaults.synchronize();
}

void LoginManage::clearPersonInfo() {
  auto& defaults = pf::UserDefaults::standard();
  defaults.remove(kPersonInfoKey);
  (void)defaults.synchronize();
  // The avatar picked last is that user's face: it must not become the next account's placeholder.
  pf::files::remove(MyDetail::selfHeadPath());
}

void LoginManage::ressetPrivateStatus() {
  auto& defaults = pf::UserDefaults::standard();
  // The key is kActiveStatusPrefix followed by the cached uid, for example the prefix plus "42";
  // "-1" stands in when uid is unset. It must run while uid is still cached, which is why
  // logoutAction calls it first.
  defaults.set(kActiveStatusPrefix + uid().value_or("-1"), false);
  (void)defaults.synchronize();
}

// ---- Starting a sign-in.

void LoginManage::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  if (!from) return;
  // A full sign-in: the road results go to the app server and become the session row.
  isSave_ = true;
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  ++loginRequests_;
  loginController_ = LoginController::init();
  // The manager owns the chooser and its navigation controller until clearController. The chooser
  // is presented on the root navigation; from is only checked for null.
  navController_ = pf::NavigationController::create(loginController_);
  if (auto root = rootNavigation()) root->presentViewController(navController_, true);
}

void LoginManage::loginAction_withType(const std::shared_ptr<pf::ViewController>& from, const std::string& type) {
  if (!from) return;
  // A share-only sign-in: the tokens go to shareLog and the session row is left alone.
  isSave_ = false;
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  shareLoginType_ = type;
  if (type == kLoginSourceSina) {
    // Without the Sina client set up, nothing starts.
    if (sinaController_) sinaController_->loginButtonPressed();
  } else if (type == kLoginSourceQQ) {
    // The chooser is never shown here; it serves only as the QQ client's delegate, kept alive by
    // loginController_.
    loginController_ = LoginController::init();
    loginController_->loginActionForQQ();
  } else if (type == kLoginSourceTolvan) {
    loginController_ = LoginController::init();
    navController_ = pf::NavigationController::create(loginController_);
    from->presentViewController(navController_, true);
    // Called after presentation so that the buttons, once loaded, are hidden as well.
    loginController_->offerPassportOnly();
  }
}

// ---- Results of the roads.

void LoginManage::loginSucceed(const pf::Value& info) {
  {
    std::lock_guard lock(mutex_);
    // Both branches stamp the passport date in the cache.
    fields_.date = kPassportDate;
  }
  if (!isSave_) {
    displayAlert(false);
    if (navController_) navController_->dismissViewControllerAnimated(true);
    const std::string zquss = text(info, "zquss");
    // The share row uses stoken as its token; the ZQUSS cookie and the notification follow only
    // when the row committed.
    if (!Log::replaceShareLog(text(info, "uid"), text(info, "stoken"), zquss, text(info, "ptoken"), kLoginSourceTolvan,
                              kPassportDate))
      return shareLoginWrong();
    pf::net::HttpClient::shared()->setCookie({"ZQUSS", zquss, kPassportCookieDomain, "/"});
    // loginInfo prefers a passport session row over the new share row.
    pf::NotificationCenter::shared().post(kShareLoginSucces, nullptr, loginInfo(kLoginSourceTolvan));
    clearController();
    return;
  }
  // A null result on a full sign-in ends here without the alert.
  if (info.isNull()) return;
  displayAlert(true);
  {
    std::lock_guard lock(mutex_);
    fields_.loginType = kLoginSourceTolvan;
    fields_.nickName = textOf(info, "uname");
    fields_.gender = "0";
    fields_.uid = text(info, "uid");
    fields_.zquss = textOf(info, "zquss");
    fields_.ptoken = textOf(info, "ptoken");
    fields_.uname = textOf(info, "uname");
    // The passport road's token is its zquss, so both fields carry the same value.
    fields_.token = fields_.zquss;
  }
  requestLogin(pf::Value::dict({{"user_name", text(info, "uname")},
                                {"token", token().value_or("")},
                                {"zquss", zquss().value_or("")},
                                {"loginfrom", kLoginSourceTolvan}}));
}

void LoginManage::loginForSina(const pf::Value& info) { socialResult(info, kLoginSourceSina); }
void LoginManage::loginForQQ(const pf::Value& info) { socialResult(info, kLoginSourceQQ); }

void LoginManage::socialResult(const pf::Value& info, const std::string& source) {
  // A date value arrives as UTC text through textOf, or as "" when absent.
  const std::string date = text(info, "expirationDate");
  {
    std::lock_guard lock(mutex_);
    fields_.date = date;
  }
  const std::string token = text(info, "token");
  if (!isSave_) {
    displayAlert(false);
    // The access token is stored as both token and ptoken of the share row.
    if (!Log::replaceShareLog(text(info, "userID"), token, text(info, "zquss"), token, source, date))
      return shareLoginWrong();
    pf::NotificationCenter::shared().post(kShareLoginSucces, nullptr, loginInfo(source));
    clearController();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    fields_.loginType = source;
    fields_.zquss = textOf(info, "zquss");
    fields_.token = textOf(info, "token");
    fields_.ptoken = textOf(info, "token");
    // uid is not set here; it comes from the server's reply in requestSucces.
    fields_.uname = textOf(info, "user_name");
  }
  // The dictionary as received, in the order the roads build it; the date as its text.
  auto body = pf::Value::dict();
  for (const char* key : {"user_name", "token", "zquss", "userID", "expirationDate", "loginfrom"})
    if (auto value = textOf(info, key)) body.set(key, *value);
  requestLogin(body);
}

void LoginManage::lastLogin_gender(const std::string& nickName, const std::string& sex) {
  // Repeats the server login with the first-login screen's nickname and sex, using the credentials
  // still cached from the road.
  displayAlert(true);
  setNickName_gender(nickName, sex);
  requestLogin(pf::Value::dict({{"user_name", uname().value_or("")},
                                {"token", token().value_or("")},
                                {"zquss", zquss().value_or("")},
                                {"loginfrom", loginType().value_or("")},
                                {"nick_name", nickName},
                                {"sex", sex}}));
}

void LoginManage::firstLoginAbandoned() {
  // Drops the half-finished sign-in, then reloads any stored session so its fields come back.
  clearUserInfo();
  isLogin();
}

void LoginManage::forgoAction() {
  // An abandoned full sign-in also drops the cached fields; a share-only one keeps the session's
  // fields.
  if (isSave_) clearLoginInfo();
  else clearController();
}

// ---- The app server's login.

std::string LoginManage::createPostData(const pf::Value& info) {
  std::string body;
  if (!info.isDict()) return body;
  for (const auto& [key, value] : info.entries()) {
    if (!body.empty()) body += '&';
    // Keys and values are URL-encoded and joined with '&' in entries' order, with a null value
    // sent as empty; for example user_name bo and sex 0 give "user_name=bo&sex=0". Anything other
    // than a dictionary gives "".
    body += urlEncode::encodeURL(key) + "=" + urlEncode::encodeURL(value.isNull() ? "" : value.description());
  }
  return body;
}

std::string LoginManage::dateDescription(double secondsSince1970) {
  // Fractions are truncated: 86400.7 gives "1970-01-02 00:00:00 +0000". The 25-character result
  // fits in out.
  std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[40];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return out;
}

void LoginManage::requestLogin(const pf::Value& info) {
  const std::string body = createPostData(info);
  RequestInfo request = pf::Value::dict(
      {{kRequestInfoCode, kLoginCode},
       {kRequestInfoUrl, std::string(Command::AppServerBase) + "photos/LOGIC/user/login2.php?"},
       {"body", pf::Value(pf::Bytes(body.begin(), body.end()))}});
  // The manager is the connection's delegate; requestSucces and requestWrong pick out this request
  // by kLoginCode.
  HTTPConnection::sharedInstance()->postData_withInfo(shared_from_this(), request);
}

void LoginManage::requestSucces(RequestInfo info) {
  // Answers to other requests are ignored, and the alert stays up for them.
  if (info.get(kRequestInfoCode).asText() != kLoginCode) return;
  displayAlert(false);
  pf::Value data = info.get(kRequestInfoData);
  std::string replyText = data.isBytes() ? std::string(data.bytes().begin(), data.bytes().end())
                                         : (data.isText() ? data.text() : std::string());
  // An empty reply counts as a parse failure, so it is handled like an invalid one.
  auto parsed = replyText.empty() ? pf::Result<pf::Value>(pf::Error{1, "empty"}) : pf::json::parse(replyText);
  if (!parsed.ok() || !parsed.value().isDict()) return loginWrong();
  const pf::Value reply = parsed.value();
  // A status that is missing or holds no number is no answer, not a success (read as 0 it was).
  const std::string statusText = text(reply, "status");
  char* end = nullptr;
  const long statusValue = std::strtol(statusText.c_str(), &end, 10);
  // "abc" or "" reads no digits and is refused; "-23" gives -23.
  if (end == statusText.c_str()) return loginWrong();
  const int status = static_cast<int>(statusValue);
  // Status 0 with is_exist means a known user is complete; status 0 alone means a first sign-in,
  // which needs a nickname.
  if (status == 0 && boolValue(reply.get("is_exist"))) {
    {
      std::lock_guard lock(mutex_);
      fields_.uid = text(reply, "uid");
      fields_.uname = textOf(reply, "nick_name");
      fields_.headSign = text(reply, "head");
    }
    sucessAction();
  } else if (status == 0) {
    showFirstLogin();
  } else if (status == -23) {
    // Nickname taken: the first-login screen comes up again together with the alert.
    showFirstLogin();
    showAlert(kNicknameTaken);
  } else if (status == -29) {
    // The server's own description is shown, and the cache is left as it is.
    showAlert(text(reply, "desc"));
  } else {
    loginWrong();
  }
}

void LoginManage::requestWrong(RequestInfo info) {
  if (info.get(kRequestInfoCode).asText() != kLoginCode) return;
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_Login_Failure", "登录失败");
  loginWrong();
}

void LoginManage::showFirstLogin() {
  auto screen = MyPageFirstLoginController::init();
  auto nav = pf::NavigationController::create(screen);
  std::shared_ptr<pf::ViewController> presenter = navController_;
  if (!presenter) presenter = rootNavigation();
  // The chooser may itself present something (the passport screens); the new screen goes on top.
  while (presenter && presenter->presentedViewController()) presenter = presenter->presentedViewController();
  if (presenter) presenter->presentViewController(nav, true);
  // Prefills the screen with the cached nickname and gender.
  screen->setUserName_gender(nickName(), gender());
}

void LoginManage::showAlert(const std::string& title) {
  pf::AlertView::create(title, "", {}, kOK)->show();
}

void LoginManage::loginWrong() {
  displayAlert(false);
  // Only the cache is cleared; the stored session row is not changed.
  clearUserInfo();
  showAlert(kLoginFailed);
}

void LoginManage::shareLoginWrong() {
  // Nothing was stored: no share kit may be switched on without its token. The session, if any,
  // is not this sign-in's and stays.
  clearController();
  showAlert(kLoginFailed);
}

void LoginManage::sucessAction() {
  Fields f;
  {
    std::lock_guard lock(mutex_);
    f = fields_;
  }
  // Refuses to store a session missing its uid, token, zquss or source.
  if (f.uid.empty() || f.token.value_or("").empty() || f.zquss.value_or("").empty() ||
      f.loginType.value_or("").empty())
    return loginWrong();
  // With no stored session, the new one is simply written.
  if (!Log::isLogin()) return switchUser();
  // A different user is stored: the signals of a sign-out are sent before the switch, and the root
  // controller is rebuilt after it.
  if (!Log::isUserID(f.uid)) {
    ressetPrivateStatus();
    // The stored account's cached profile goes with it, as at a sign-out.
    clearPersonInfo();
    pf::NotificationCenter::shared().post(kSuccesForLogout, this);
    switchUser();
    if (auto app = KalimoraAppDelegate::appDelegate()) app->refreshRootController();
    return;
  }
  switchUser();
}

void LoginManage::switchUser() {
  Fields f;
  {
    std::lock_guard lock(mutex_);
    f = fields_;
  }
  // Written before anything changes on screen: a session that cannot be stored is refused.
  if (!Log::replaceUserInfoLog(f.uid, f.token.value_or(""), f.zquss.value_or(""), f.ptoken.value_or(""), f.headSign,
                               f.uname.value_or(""), f.loginType.value_or(""), f.date.value_or("")))
    return loginWrong();
  if (auto root = rootNavigation()) root->dismissViewControllerAnimated(true);
  // Reloads the cache from the committed row so it matches the store exactly.
  refreshUserInfo();
  clearController();
  pf::NotificationCenter::shared().post(kSuccesForLogin, this);
}

// ---- The signing-in alert.

void LoginManage::displayAlert(bool show) {
  // Any earlier alert and spinner are always torn down first, so repeated shows replace each other
  // instead of stacking; false only hides.
  if (activityView_) {
    activityView_->stopAnimating();
    activityView_->removeFromSuperview();
    activityView_.reset();
  }
  if (alertView_) {
    alertView_->dismissWithClickedButtonIndex(0, false);
    alertView_.reset();
  }
  if (!show) return;
  alertView_ = pf::AlertView::create("登录中...", "", {});
  alertView_->show();
  activityView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::WhiteLarge);
  // The spinner is centred at (140, 72) inside the alert.
  activityView_->setCenter({140, 72});
  alertView_->addSubview(activityView_);
  activityView_->startAnimating();
}

// ---- Sign-out and the share rows.

void LoginManage::clearDataSource() {
  // Removes the session row and every share row, logs the Sina client out and deletes all cookies,
  // including the ZQUSS cookie set after a passport share.
  Log::deleteUser();
  Log::deleteShareInfo();
  if (sinaweibo_) sinaweibo_->logOut();
  pf::net::HttpClient::shared()->deleteAllCookies();
}

void LoginManage::logoutAction() {
  // The order matters: the private status needs the uid before clearLoginInfo empties it, and the
  // sign-out notice goes out only after the data is gone.
  ressetPrivateStatus();
  clearDataSource();
  clearLoginInfo();
  clearPersonInfo();
  pf::NotificationCenter::shared().post(kSuccesForLogout, this);
  if (auto app = KalimoraAppDelegate::appDelegate()) {
    app->registerPushServers();
    app->refreshRootController();
  }
}

pf::Value LoginManage::loginInfo(const std::string& source) const {
  // The session row of that source comes first, then its share row; when neither exists, or a
  // statement fails, a null Value is returned.
  pf::Value session = Log::findUserInfoType(source);
  if (session.isDict() && !session.empty()) return session;
  pf::Value share = Log::findShareInfo(source);
  if (share.isDict() && !share.empty()) return share;
  return pf::Value();
}

void LoginManage::clearShareInfo(const std::string& source) {
  // Removing the Sina share also logs the Sina client out.
  if (source == kLoginSourceSina && sinaweibo_) sinaweibo_->logOut();
  Log::deleteShare(source);
}

// ---- Launch hooks.

void LoginManage::setPelkoSettings(const std::string& deviceId) {
  auto settings = PelkoSettings::sharedSettings();
  // The device id is the only value that varies; the rest are fixed.
  settings->imei = deviceId;
  settings->environmentType = 0;
  settings->appid = "1";
  settings->tpl = "lo";
  settings->appkey = PelkoSettings::kAppKey;
}

std::string LoginManage::pelkoDeviceId() const { return PelkoSettings::sharedSettings()->imei; }

void LoginManage::setSinaWeiboData() {
  // Must run before any Sina sign-in; until then the Sina paths do nothing.
  sinaController_ = SNViewController::init();
  sinaweibo_ = pf::social::SinaWeiboClient::create(kSinaWeiboAppKey, kSinaWeiboAppSecret, kSinaWeiboRedirectURI,
                                                   sinaController_);
}

void LoginManage::appBecomActive() {
  if (sinaweibo_) sinaweibo_->applicationDidBecomeActive();
}

bool LoginManage::appHandleOpenURL(const std::string& url) const {
  // false when the Sina client was never set up.
  return sinaweibo_ && sinaweibo_->handleOpenURL(url);
}
