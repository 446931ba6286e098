// Stand-in for the Tencent Weibo client library's engine: sign-in (on the root controller it was
// given), sign-out, whether it is signed in and whether the token expired, and a picture tweet.
// The engine keeps its sign-in itself, in the keychain, so it outlives a relaunch; sign-out clears
// it. Nothing goes to the network: the sign-in's end and each post's answer are scripted by the
// harness or the demo (TencentWeiboScript) and reach the delegate on a later turn of the main run
// loop, never inside the call.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/value.h"

namespace pf {
class ViewController;
}

namespace pf::social {

class TencentWeiboDelegate {
 public:
  virtual ~TencentWeiboDelegate() = default;
  virtual void onSuccessLogin() {}
  virtual void onFailureLogin(const Error&) {}
  // The parsed JSON reply; its "ret" says whether the post was taken.
  virtual void postSuccess(const Value&) {}
  virtual void postFailure(const Error&) {}
};

struct TencentWeiboPost {
  std::string format, content, clientIP;
  Bytes picture;
  std::string compatibleFlag, longitude, latitude;
  Value extraParams;
};

// What the stand-in answers. Reset between tests.
struct TencentWeiboScript {
  enum class SignIn { Succeed, Cancel, Fail, NoNetwork };
  SignIn signIn = SignIn::Succeed;
  std::string openId = "2C7A1F0E9B8D4C3A5E6F708192A3B4C5";
  std::string accessToken = "tcwb-access-token";
  std::string name = "tcwb_user";
  double expiresIn = 14 * 24 * 3600.0;  // seconds from the sign-in, on the platform clock
  // A post's answer: the reply, or a transport failure.
  bool postReaches = true;
  Value postReply = Value::dict({{"ret", 0}, {"msg", "ok"}, {"errcode", 0}});

  static TencentWeiboScript& shared();
  static void reset();
};

class TencentWeiboEngine : public std::enable_shared_from_this<TencentWeiboEngine> {
 public:
  // Error codes given to onFailureLogin / postFailure.
  enum ErrorCode { kCancelled = -1, kRefused = -2, kNoNetwork = -3, kNoRootController = -4,
                   kNotSignedIn = -5, kTransport = -6 };
  // Where the sign-in is kept: the service, and the app key as the account.
  static constexpr const char* kKeychainService = "TencentWeiboEngine";

  // Loads a sign-in kept for this app key.
  static std::shared_ptr<TencentWeiboEngine> create(std::string appKey, std::string appSecret,
                                                    std::string redirectURI);

  // The controller that shows the sign-in page; without one a sign-in fails.
  void setRootViewController(std::weak_ptr<ViewController> controller) { root_ = std::move(controller); }

  // Starts the sign-in; its end reaches the delegate later. A success is kept in the keychain.
  void logInWithDelegate(std::weak_ptr<TencentWeiboDelegate> delegate);
  // Forgets the sign-in, the kept one too.
  void logOut();
  bool isLoggedIn() const { return !openId_.empty() && !accessToken_.empty(); }
  bool isAuthorizeExpired() const;

  void postPictureTweet(TencentWeiboPost post, std::weak_ptr<TencentWeiboDelegate> delegate);

  const std::string& openId() const { return openId_; }
  const std::string& accessToken() const { return accessToken_; }
  const std::string& name() const { return name_; }
  double expirationDate() const { return expirationDate_; }  // seconds since 1970; 0 when signed out
  const std::string& appKey() const { return appKey_; }
  const std::vector<TencentWeiboPost>& posts() const { return posts_; }

 protected:
  TencentWeiboEngine() = default;

 private:
  void load();
  Result<bool> keep() const;
  std::string appKey_, appSecret_, redirectURI_;
  std::weak_ptr<ViewController> root_;
  std::string openId_, accessToken_, name_;
  double expirationDate_ = 0;
  std::vector<TencentWeiboPost> posts_;
};

}  // namespace pf::social
