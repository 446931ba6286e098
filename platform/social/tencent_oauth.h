// Stand-in for the Tencent Open API client library's sign-in (QQ): authorise with a list of
// permissions, then report logged-in, not-logged-in (with a cancelled flag) or no network; give
// the openId, access token and expiry; fetch the user's simple information. Nothing goes to the
// network: the answers are scripted (TencentOAuthScript) and reach the session delegate on a
// later turn of the main run loop.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/value.h"

namespace pf::social {

class TencentOAuth;

// The library's answer to an API call: its result code and the JSON it returned.
struct TencentAPIResponse {
  int retCode = 0;
  Value jsonResponse;
};

class TencentSessionDelegate {
 public:
  virtual ~TencentSessionDelegate() = default;
  virtual void tencentDidLogin() {}
  virtual void tencentDidNotLogin(bool cancelled) { (void)cancelled; }
  virtual void tencentDidNotNetWork() {}
  virtual void getUserInfoResponse(const TencentAPIResponse&) {}
};

struct TencentOAuthScript {
  enum class SignIn { Succeed, Cancel, Fail, NoNetwork };
  SignIn signIn = SignIn::Succeed;
  std::string openId = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
  std::string accessToken = "qq-access-token";
  double expiresIn = 90 * 24 * 3600.0;
  // What getUserInfo answers.
  TencentAPIResponse userInfo{0, Value::dict({{"ret", 0}, {"nickname", "QQ用户"}})};

  static TencentOAuthScript& shared();
  static void reset();
};

class TencentOAuth : public std::enable_shared_from_this<TencentOAuth> {
 public:
  static std::shared_ptr<TencentOAuth> create(std::string appId, std::string redirectURI,
                                              std::weak_ptr<TencentSessionDelegate> delegate);

  // Starts the sign-in; false when it could not start (no permissions).
  bool authorize_inSafari(const std::vector<std::string>& permissions, bool inSafari);
  // Asks for the user's simple information; false when not signed in.
  bool getUserInfo();

  const std::string& openId() const { return openId_; }
  const std::string& accessToken() const { return accessToken_; }
  double expirationDate() const { return expirationDate_; }
  const std::string& appId() const { return appId_; }
  const std::vector<std::string>& permissions() const { return permissions_; }
  bool inSafari() const { return inSafari_; }

 protected:
  TencentOAuth() = default;

 private:
  std::string appId_, redirectURI_;
  std::weak_ptr<TencentSessionDelegate> delegate_;
  std::string openId_, accessToken_;
  double expirationDate_ = 0;
  std::vector<std::string> permissions_;
  bool inSafari_ = false;
};

}  // namespace pf::social
