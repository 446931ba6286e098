/*
 * Connects the Sina Weibo client to the session manager. loginButtonPressed starts the client's
 * sign-in, and sinaweiboDidLogIn asks for the users/show.json record. A finished look-up becomes a
 * session login built from the client's user id and token. Every failure goes through failed,
 * which drops the stored record, logs the client out, hides the session manager's alert and shows
 * its own alert. The client is fetched from the session manager on each call, so any step may find
 * it absent.
 */
#include "account/SNViewController.h"

#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "platform/core/notification_center.h"
#include "platform/ui/alert_view.h"

namespace {
constexpr char kUsersShow[] = "users/show.json";

// Compares only the last tail.size() characters. "a/users/show.json" matches "users/show.json",
// and a string shorter than the tail never matches.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

std::shared_ptr<SNViewController> SNViewController::init() {
  return std::shared_ptr<SNViewController>(new SNViewController());
}

std::shared_ptr<pf::social::SinaWeiboClient> SNViewController::sinaweibo() const {
  return LoginManage::instance()->getSinaWeibo();
}

void SNViewController::loginButtonPressed() {
  // The previous record is dropped before a new sign-in starts, so userInfo never shows a stale
  // user.
  userInfo_ = pf::Value();
  if (auto client = sinaweibo()) client->logIn();
}

void SNViewController::userInfoButtonPressed() {
  auto client = sinaweibo();
  // Without a client nothing answers: the sign-in has failed, and its alert must go.
  if (!client) {
    failed("囧，失败啦，请重新登录", "");
    return;
  }
  client->requestWithURL_params_httpMethod_delegate(kUsersShow, pf::Value::dict({{"uid", client->userID()}}), "GET",
                                                    std::dynamic_pointer_cast<SNViewController>(shared_from_this()));
}

void SNViewController::sinaweiboDidLogIn(pf::social::SinaWeiboClient&) {
  // The session manager's alert is raised before the look-up. Every failure path then lowers it in
  // failed.
  LoginManage::instance()->displayAlert(true);
  userInfoButtonPressed();
}

void SNViewController::sinaweiboLogInDidCancel(pf::social::SinaWeiboClient&) {
  pf::NotificationCenter::shared().post(kForgoForLogin, kLoginSourceSina);
  LoginManage::instance()->forgoAction();
}

void SNViewController::sinaweibo_logInDidFailWithError(pf::social::SinaWeiboClient&, const pf::Error&) {
  failed("囧，失败啦，请重新登录", "");
}

void SNViewController::request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest& request,
                                                          const pf::Value& result) {
  // Only the users/show.json look-up is handled here; results of other requests are ignored.
  if (!endsWith(request.url, kUsersShow)) return;
  auto client = sinaweibo();
  if (!client) {
    failed("囧，失败啦，请重新登录", "");
    return;
  }
  userInfo_ = result;
  auto session = LoginManage::instance();
  pf::Value name = result.get("screen_name");
  // A missing screen_name becomes nullopt. Gender "m" maps to "1", and any other value, including
  // none, maps to "0".
  session->setNickName_gender(name.isNull() ? std::nullopt : std::optional<std::string>(name.asText()),
                              result.get("gender").asText() == "m" ? "1" : "0");
  const std::string uid = client->userID();
  // The user name is the Sina user id joined to kSinaMailDomain with "@". The same id fills zquss
  // and userID.
  session->loginForSina(pf::Value::dict({{"user_name", uid + "@" + kSinaMailDomain},
                                         {"token", client->accessToken()},
                                         {"zquss", uid},
                                         {"userID", uid},
                                         {"expirationDate", pf::Value::date(client->expirationDate())},
                                         {"loginfrom", kLoginSourceSina}}));
}

void SNViewController::request_didFailWithError(const pf::social::SinaWeiboRequest& request, const pf::Error&) {
  if (!endsWith(request.url, kUsersShow)) return;
  failed("囧，失败啦...", "请移步新浪微博解决相关问题");
}

void SNViewController::failed(const std::string& title, const std::string& message) {
  userInfo_ = pf::Value();
  if (auto client = sinaweibo()) client->logOut();
  LoginManage::instance()->displayAlert(false);
  pf::AlertView::create(title, message, {}, "确定")->show();
}
