// LoginManage: the app-wide session (who is signed in, with which token).
//
// Only the part the request layer and the performance monitor read exists so far; the sign-in
// and sign-out flows extend it. instance() may be called from any thread (the first call makes
// the session under a lock). The session fields are read when requests are built (main thread)
// and may be read from any thread: every accessor takes the session's lock.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class LoginManage {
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

 protected:
  LoginManage() = default;

 private:
  mutable std::mutex mutex_;
  bool login_ = false;
  std::optional<std::string> uid_;
  std::optional<std::string> uname_;
  std::optional<std::string> token_;
  std::optional<std::string> loginType_;
};
