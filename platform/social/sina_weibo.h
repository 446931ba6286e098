// Stand-in for the Sina Weibo client library: OAuth sign-in, the signed-in user's id, token and
// expiry, API requests, sign-out, and the return URL of the Sina Weibo app. Nothing goes to the
// network: what the sign-in and each API path answer is scripted by the harness or the demo
// (SinaWeiboScript); answers reach the delegates on a later turn of the main run loop, never
// inside the call, as the library's did.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/value.h"

namespace pf::social {

class SinaWeiboClient;

struct SinaWeiboRequest {
  std::string url;  // the API's base followed by the path ("https://api.weibo.example/2/users/show.json")
  std::string path;
  Value params;
  std::string httpMethod;
};

class SinaWeiboDelegate {
 public:
  virtual ~SinaWeiboDelegate() = default;
  virtual void sinaweiboDidLogIn(SinaWeiboClient&) {}
  virtual void sinaweiboDidLogOut(SinaWeiboClient&) {}
  virtual void sinaweiboLogInDidCancel(SinaWeiboClient&) {}
  virtual void sinaweibo_logInDidFailWithError(SinaWeiboClient&, const Error&) {}
  virtual void sinaweibo_accessTokenInvalidOrExpired(SinaWeiboClient&, const Error&) {}
};

class SinaWeiboRequestDelegate {
 public:
  virtual ~SinaWeiboRequestDelegate() = default;
  virtual void request_didFinishLoadingWithResult(const SinaWeiboRequest&, const Value&) {}
  virtual void request_didFailWithError(const SinaWeiboRequest&, const Error&) {}
};

// What the stand-in answers. Reset between tests.
struct SinaWeiboScript {
  // NoNetwork fails the sign-in with the platform's not-connected error (kNotConnected).
  enum class SignIn { Succeed, Cancel, Fail, NoNetwork };
  SignIn signIn = SignIn::Succeed;
  std::string userID = "1900000001";
  std::string accessToken = "2.00sina-token";
  double expiresIn = 7 * 24 * 3600.0;  // seconds from the sign-in, on the platform clock
  // The JSON result of an API path ("users/show.json"); a path without one fails. A result
  // holding "error_code" is the API's refusal, delivered as a result like any other.
  std::map<std::string, Value> results;
  // A path that fails with this error instead (kConnectionLost, kNotConnected or any other); it
  // wins over a result.
  std::map<std::string, Error> failures;

  static SinaWeiboScript& shared();
  static void reset();
};

class SinaWeiboClient : public std::enable_shared_from_this<SinaWeiboClient> {
 public:
  static constexpr const char* kApiBase = "https://api.weibo.example/2/";
  // The platform's network errors, as the library passes them on.
  static constexpr int kConnectionLost = -1005;
  static constexpr int kNotConnected = -1009;
  // The service's refusals of a call without a live token.
  static constexpr int kExpiredToken = 21327;
  static constexpr int kInvalidToken = 21332;

  static std::shared_ptr<SinaWeiboClient> create(std::string appKey, std::string appSecret, std::string redirectURI,
                                                 std::weak_ptr<SinaWeiboDelegate> delegate);

  // Starts the sign-in; its end reaches the delegate later.
  void logIn();
  // Forgets the sign-in and tells the delegate.
  void logOut();
  bool isLoggedIn() const { return !userID_.empty() && !accessToken_.empty(); }
  bool isAuthValid() const;
  const std::string& userID() const { return userID_; }
  const std::string& accessToken() const { return accessToken_; }
  // Seconds since 1970; 0 when not signed in.
  double expirationDate() const { return expirationDate_; }
  // A sign-in set by the caller (a stored token), without telling the delegate.
  void setUserID(std::string userID) { userID_ = std::move(userID); }
  void setAccessToken(std::string token) { accessToken_ = std::move(token); }
  void setExpirationDate(double secondsSince1970) { expirationDate_ = secondsSince1970; }
  bool isAuthorizeExpired() const;

  // A call without a live token (none, or expired on the platform clock) is refused as the
  // service does: the request fails with kInvalidToken or kExpiredToken, and the client's delegate
  // hears sinaweibo_accessTokenInvalidOrExpired first.
  void requestWithURL_params_httpMethod_delegate(const std::string& path, const Value& params,
                                                 const std::string& httpMethod,
                                                 std::weak_ptr<SinaWeiboRequestDelegate> delegate);
  // Drops the answers of this client's requests that have not reached their delegates yet.
  void cancelPendingRequests() { ++*requestGeneration_; }

  // The Sina Weibo app's return ("sinaweibosso.<app key>://..." with access_token, uid and
  // expires_in, or sso_error_user_cancelled / error): whether it was the library's own.
  bool handleOpenURL(const std::string& url);
  void applicationDidBecomeActive() { ++activations_; }

  const std::string& appKey() const { return appKey_; }
  const std::string& redirectURI() const { return redirectURI_; }
  int activations() const { return activations_; }
  const std::vector<SinaWeiboRequest>& requests() const { return requests_; }

 protected:
  SinaWeiboClient() = default;

 private:
  void signedIn(std::string userID, std::string token, double expiry);
  std::string appKey_, appSecret_, redirectURI_;
  std::weak_ptr<SinaWeiboDelegate> delegate_;
  std::string userID_, accessToken_;
  double expirationDate_ = 0;
  int activations_ = 0;
  std::vector<SinaWeiboRequest> requests_;
  // Counts cancels; an answer queued under an older count is dropped. Shared with the answers, which
  // may outlive the client.
  std::shared_ptr<int> requestGeneration_ = std::make_shared<int>(0);
};

}  // namespace pf::social
