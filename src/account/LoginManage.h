// LoginManage: the app-wide session (who is signed in, with which token, by which road), kept as
// the one row of the account store's session table; the fields are that row's copy. It runs the
// three sign-in roads (passport, Sina Weibo, QQ) up to the app server's login call, stores or
// refuses the sign-in from its reply, signs out, and keeps the signed-in user's cached profile.
//
// instance() may be called from any thread (the first call makes the session under a lock). The
// session fields are read when requests are built and may be read from any thread: every
// accessor takes the session's lock. Everything else belongs to the main thread.
//
// Tokens are secrets: nothing here writes a token or password to a log or a statistic.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/RequestCallback.h"
#include "platform/core/value_fwd.h"

class LoginController;
class PersonInfoEntity;
class SNViewController;
namespace pf {
class ActivityIndicator;
class AlertView;
class NavigationController;
class ViewController;
namespace social {
class SinaWeiboClient;
}
}  // namespace pf

inline constexpr char kSuccesForLogin[] = "SUCCESFORLOGIN";
inline constexpr char kSuccesForLogout[] = "SUCCESFORLOGOUT";
inline constexpr char kShareLoginSucces[] = "SHARELOGINSUCCES";
// Posted with the road's source as sender: kLoginSourceSina or kLoginSourceQQ (compare pointers).
inline constexpr char kForgoForLogin[] = "FORGOFORLOGIN";

// LoginSource: the road of a sign-in.
inline constexpr char kLoginSourceTolvan[] = "tolvan";
inline constexpr char kLoginSourceSina[] = "sina";
inline constexpr char kLoginSourceQQ[] = "qq";

// The user default of a user's activation flag is this followed by the uid.
inline constexpr char kActiveStatusPrefix[] = "ActiveStatus1708";

class LoginManage : public RequestCallback, public std::enable_shared_from_this<LoginManage> {
 public:
  // The expiry kept for a passport session.
  static constexpr const char* kPassportDate = "2912-12-11 19:00:00 +0000";
  // The request code of the app server's login call.
  static constexpr const char* kLoginCode = "loginAction";
  // The domain of the passport session cookie "ZQUSS": every host of the maker's web.
  static constexpr const char* kPassportCookieDomain = ".kalimora.example";

  static std::shared_ptr<LoginManage> instance();
  // For tests: forgets the session object; the next instance() makes a fresh one.
  static void releaseInstance();

  // ---- The session. isLogin asks the store and, when a row is there, reloads every field
  // from it.
  bool isLogin() const;
  // "-1" when signed out.
  std::optional<std::string> uid() const;
  // The display name; nothing when signed out.
  std::optional<std::string> uname() const;
  // The token the dispatcher posts; nothing when signed out.
  std::optional<std::string> token() const;
  // "tolvan", "sina" or "qq"; nothing when signed out.
  std::optional<std::string> loginType() const;
  std::optional<std::string> zquss() const;
  std::optional<std::string> ptoken() const;
  std::optional<std::string> date() const;
  std::string headSign() const;
  std::optional<std::string> nickName() const;
  std::string gender() const;
  bool isSave() const;
  void setIsSave(bool on);
  void setNickName_gender(std::optional<std::string> nickName, std::string gender);

  // For tests and the launch of a known user: stores a session row as a passport sign-in would
  // (fields reloaded from it), without the app server and without notifications.
  void setSession(const std::string& uid, const std::string& uname, const std::string& token,
                  const std::string& loginType);
  // For tests: empties the session table; the fields read signed out.
  void clearSession();

  // ---- The signed-in user's cached profile ("PersonInfoEntity" in the user defaults).
  // The stored profile over the defaults; the defaults alone when none (with a uid) is stored.
  std::shared_ptr<PersonInfoEntity> getPersonInfo() const;
  // Replaces the stored profile and writes it out at once; null does nothing.
  void savePersonInfo(const std::shared_ptr<PersonInfoEntity>& info);
  // One stored key ("PersonInfo" + field, or "PrivateMsgEnable"); nothing for a null value, an
  // empty key, or when no profile is stored.
  void savePersonInfo_forKey(const pf::Value& value, const std::string& key);
  // Forgets the cached profile and the avatar picture kept for the user's own page.
  void clearPersonInfo();
  // Stores NO as the current user's activation flag.
  void ressetPrivateStatus();

  // ---- Sign-in and sign-out (main thread).
  // The full sign-in: nothing without a screen to start from; otherwise stops the voice clip and
  // has the window's root controller present the chooser in a navigation controller of its own.
  // `from` is only checked, not used as the presenter.
  void loginAction(const std::shared_ptr<pf::ViewController>& from);
  int loginRequests() const { return loginRequests_; }
  // A sign-in that only gets one road's tokens for sharing ("sina", "qq" or "tolvan"); its end
  // posts "SHARELOGINSUCCES" and leaves the session as it is.
  void loginAction_withType(const std::shared_ptr<pf::ViewController>& from, const std::string& type);
  const std::string& shareLoginType() const { return shareLoginType_; }
  // The passport login's result: uid, uname, zquss, ptoken, stoken.
  void loginSucceed(const pf::Value& info);
  // The Sina Weibo and QQ results: user_name, token, zquss, userID, expirationDate (a date),
  // loginfrom.
  void loginForSina(const pf::Value& info);
  void loginForQQ(const pf::Value& info);
  // The first-login screen's choice: the app server's login again with nick_name and sex.
  void lastLogin_gender(const std::string& nickName, const std::string& sex);
  // The first-login screen was left: the road's values are dropped (the fields go back to the
  // stored session, or to signed out).
  void firstLoginAbandoned();
  // The sign-in was abandoned.
  void forgoAction();
  // Shows or removes the modal "登录中..." alert.
  void displayAlert(bool show);
  const std::shared_ptr<pf::AlertView>& alertView() const { return alertView_; }
  // Signs out: both tables emptied, the Sina client signed out, every cookie deleted, the fields
  // and the cached profile cleared; then "SUCCESFORLOGOUT", push registration and a new root.
  void logoutAction();
  // The credentials dictionary of one road: its session row, else its share row; null when
  // neither exists.
  pf::Value loginInfo(const std::string& source) const;
  void clearShareInfo(const std::string& source);

  std::shared_ptr<LoginController> loginController() const { return loginController_; }
  std::shared_ptr<pf::NavigationController> navController() const { return navController_; }

  // The login call's answers.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // The login body: each key and value percent-escaped as UTF-8, "key=value" joined by "&", in
  // the dictionary's order.
  static std::string createPostData(const pf::Value& info);
  // A date as the platform's default description: "yyyy-MM-dd HH:mm:ss +0000".
  static std::string dateDescription(double secondsSince1970);

  // ---- Launch hooks (main thread).
  void setPelkoSettings(const std::string& deviceId);
  std::string pelkoDeviceId() const;
  void setSinaWeiboData();
  bool hasSinaWeiboClient() const { return sinaweibo_ != nullptr; }
  std::shared_ptr<pf::social::SinaWeiboClient> getSinaWeibo() const { return sinaweibo_; }
  std::shared_ptr<SNViewController> getSinaController() const { return sinaController_; }
  void appBecomActive();
  // A URL the Sina Weibo app returned by: whether the Sina Weibo client took it.
  bool appHandleOpenURL(const std::string& url) const;

 protected:
  LoginManage() = default;

 private:
  struct Fields {
    std::string uid = "-1";
    std::optional<std::string> token, zquss, ptoken, date, loginType, uname, nickName;
    std::string headSign = "0,0";
    std::string gender = "0";
  };

  void clearUserInfo();
  void clearController();
  void clearLoginInfo();
  bool refreshUserInfo() const;
  void requestLogin(const pf::Value& info);
  void socialResult(const pf::Value& info, const std::string& source);
  void sucessAction();
  void switchUser();
  void loginWrong();
  // A share-only sign-in whose credentials could not be stored.
  void shareLoginWrong();
  void clearDataSource();
  void showFirstLogin();
  static void showAlert(const std::string& title);

  mutable std::mutex mutex_;
  mutable Fields fields_;
  bool isSave_ = true;
  int loginRequests_ = 0;
  std::string shareLoginType_;
  std::shared_ptr<LoginController> loginController_;
  std::shared_ptr<pf::NavigationController> navController_;
  std::shared_ptr<pf::AlertView> alertView_;
  std::shared_ptr<pf::ActivityIndicator> activityView_;
  std::shared_ptr<pf::social::SinaWeiboClient> sinaweibo_;
  std::shared_ptr<SNViewController> sinaController_;
};
