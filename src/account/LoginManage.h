// LoginManage: the app-wide session (who is signed in, with which token).
//
// What the request layer, the performance monitor and the app frame read exists so far (session
// fields, the cached profile, sign-out, the launch hooks); the sign-in screens extend it.
// instance() may be called from any thread (the first call makes the session under a lock). The
// session fields are read when requests are built (main thread) and may be read from any thread:
// every accessor takes the session's lock. The profile cache, loginAction and logoutAction
// belong to the main thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/value_fwd.h"

class LoginController;
class PersonInfoEntity;
namespace pf {
class NavigationController;
class ViewController;
}

inline constexpr char kSuccesForLogin[] = "SUCCESFORLOGIN";
inline constexpr char kSuccesForLogout[] = "SUCCESFORLOGOUT";
inline constexpr char kShareLoginSucces[] = "SHARELOGINSUCCES";

class LoginManage : public std::enable_shared_from_this<LoginManage> {
 public:
  static std::shared_ptr<LoginManage> instance();
  // For tests: forgets the session object; the next instance() makes a fresh one.
  static void releaseInstance();

  // YES while a session is held.
  bool isLogin() const;
  // The signed-in user's id; "-1" after a sign-out; nothing before any session was loaded.
  std::optional<std::string> uid() const;
  // The user's name; nothing when signed out.
  std::optional<std::string> uname() const;
  // The session token posted as the form field "token"; nothing when signed out.
  std::optional<std::string> token() const;
  // "tolvan", "sina" or "qq"; nothing when signed out.
  std::optional<std::string> loginType() const;

  // Takes a signed-in session.
  void setSession(const std::string& uid, const std::string& uname, const std::string& token,
                  const std::string& loginType);
  // Drops the session: uid reads "-1", the rest nothing.
  void clearSession();

  // ---- The signed-in user's cached profile ("PersonInfoEntity" in the user defaults).
  // The stored profile over the defaults; the defaults alone when none (with a uid) is stored.
  std::shared_ptr<PersonInfoEntity> getPersonInfo() const;
  // Replaces the stored profile and writes it out at once; null does nothing.
  void savePersonInfo(const std::shared_ptr<PersonInfoEntity>& info);
  // One stored key ("PersonInfo" + field, or "PrivateMsgEnable"); nothing for a null value, an
  // empty key, or when no profile is stored.
  void savePersonInfo_forKey(const pf::Value& value, const std::string& key);
  void clearPersonInfo();

  // ---- Sign-in and sign-out (main thread).
  // The full sign-in: nothing without a screen to start from; otherwise stops the voice clip and
  // has the window's root controller present the chooser (LoginController) in a navigation
  // controller of its own. `from` is only checked, not used as the presenter.
  void loginAction(const std::shared_ptr<pf::ViewController>& from);
  int loginRequests() const { return loginRequests_; }
  // A sign-in that only authorises sharing ("sina", "qq" or "tolvan"): started like the full one;
  // its end posts "SHARELOGINSUCCES". The source asked for last is kept.
  void loginAction_withType(const std::shared_ptr<pf::ViewController>& from, const std::string& type);
  const std::string& shareLoginType() const { return shareLoginType_; }
  // The sign-in was abandoned: the chooser is dropped.
  void forgoAction();
  std::shared_ptr<LoginController> loginController() const { return loginController_; }
  std::shared_ptr<pf::NavigationController> navController() const { return navController_; }
  // Signs out: empties the session and the cached profile, posts "SUCCESFORLOGOUT" (sender: the
  // session) and has the app delegate rebuild its root screen.
  void logoutAction();

  // ---- Launch hooks (main thread). The passport and social clients are not linked yet: these
  // keep what they are given.
  void setPelkoSettings(const std::string& deviceId);
  const std::string& pelkoDeviceId() const { return pelkoDeviceId_; }
  void setSinaWeiboData();
  bool hasSinaWeiboClient() const { return sinaWeiboClient_; }
  void appBecomActive() {}
  // A URL the Sina Weibo app returned by: whether the Sina Weibo client took it (its own
  // single-sign-on scheme, once the client exists).
  bool appHandleOpenURL(const std::string& url) const;

 protected:
  LoginManage() = default;

 private:
  mutable std::mutex mutex_;
  bool login_ = false;
  std::optional<std::string> uid_;
  std::optional<std::string> uname_;
  std::optional<std::string> token_;
  std::optional<std::string> loginType_;
  int loginRequests_ = 0;
  std::string shareLoginType_;
  std::shared_ptr<LoginController> loginController_;
  std::shared_ptr<pf::NavigationController> navController_;
  std::string pelkoDeviceId_;
  bool sinaWeiboClient_ = false;
};
