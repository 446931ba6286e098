// Stand-in for the Tencent Open API client library's sign-in (QQ): authorise with a list of
// permissions, then report logged-in, not-logged-in (with a cancelled flag) or no network; give
// the openId, access token and expiry; fetch the user's simple information; and the Qzone album
// calls (list, add, upload), answered from the albums the script holds. Nothing goes to the
// network: the answers are scripted (TencentOAuthScript) and reach the session delegate on a
// later turn of the main run loop.
//
// As with the library, authorising hands over to the QQ app, and the sign-in ends only when the
// QQ app's return URL ("tencent<app id>://..." with access_token, openid and expires_in, or a
// cancel or an error) comes back to the app and reaches HandleOpenURL (the QQ client library's
// open-URL handler passes it on). The stand-in QQ app returns the scripted URL through the push
// centre's openURL from "com.tencent.mqq", so the app must take it as the phone's would; an app
// that does not pass it on never hears of the sign-in.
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
  // The reply as JSON text (the Qzone calls' answers are read from it).
  std::string message;
};

// The return code of an answered Qzone call.
inline constexpr int kTencentQzoneOK = 100014;

class TencentSessionDelegate {
 public:
  virtual ~TencentSessionDelegate() = default;
  virtual void tencentDidLogin() {}
  virtual void tencentDidNotLogin(bool cancelled) { (void)cancelled; }
  virtual void tencentDidNotNetWork() {}
  virtual void getUserInfoResponse(const TencentAPIResponse&) {}
  // The Qzone calls' answers.
  virtual void getListAlbumResponse(const TencentAPIResponse&) {}
  virtual void addAlbumResponse(const TencentAPIResponse&) {}
  virtual void uploadPicResponse(const TencentAPIResponse&) {}
};

// A picture handed to uploadPicWithParams, as Qzone would receive it.
struct TencentQzoneUpload {
  std::string albumid, title, photodesc;
  std::string pictureJPEG;
};

struct TencentOAuthScript {
  enum class SignIn { Succeed, Cancel, Fail, NoNetwork };
  SignIn signIn = SignIn::Succeed;
  // Whether the QQ app comes back at all (false: the user stayed there).
  bool appReturns = true;
  std::string openId = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
  std::string accessToken = "qq-access-token";
  double expiresIn = 90 * 24 * 3600.0;
  // Whether getUserInfo can start (false: it answers NO and nothing comes).
  bool userInfoStarts = true;
  // What getUserInfo answers.
  TencentAPIResponse userInfo{0, Value::dict({{"ret", 0}, {"nickname", "QQ用户"}}), {}};
  // The user's Qzone albums ({"albumid", "name"} each): the list answers them, an added album
  // joins them. A return code other than kTencentQzoneOK makes that call fail.
  std::vector<Value> albums;
  int listAlbumRetCode = kTencentQzoneOK;
  int addAlbumRetCode = kTencentQzoneOK;
  int uploadRetCode = kTencentQzoneOK;

  static TencentOAuthScript& shared();
  static void reset();
};

class TencentOAuth : public std::enable_shared_from_this<TencentOAuth> {
 public:
  static std::shared_ptr<TencentOAuth> create(std::string appId, std::string redirectURI,
                                              std::weak_ptr<TencentSessionDelegate> delegate);

  // The QQ app's source name, as the push centre reports its return.
  static constexpr const char* kQQAppSource = "com.tencent.mqq";

  // Starts the sign-in (hands over to the QQ app); false when it could not start (no
  // permissions). Its end comes with the QQ app's return URL.
  bool authorize_inSafari(const std::vector<std::string>& permissions, bool inSafari);
  // The QQ app's return URL for the session that is authorising: whether it was the library's.
  static bool HandleOpenURL(const std::string& url);
  bool handleOpenURL(const std::string& url);
  // The return URL the stand-in QQ app sends for a script.
  static std::string returnURL(const std::string& appId, const TencentOAuthScript& script);
  // Asks for the user's simple information; false when not signed in.
  bool getUserInfo();
  // A session set by the caller from a stored sign-in.
  void setAccessToken(std::string token) { accessToken_ = std::move(token); }
  void setOpenId(std::string openId) { openId_ = std::move(openId); }
  void setExpirationDate(double secondsSince1970) { expirationDate_ = secondsSince1970; }
  // A token that has not expired.
  bool isSessionValid() const;
  // Qzone: the user's albums; an album added ("albumname", "albumdesc"); a picture uploaded
  // ("albumid", "title", "photodesc" and the picture's JPEG bytes). Each is answered to the
  // session delegate on a later turn; false (no answer) when not signed in.
  bool getListAlbum();
  bool addAlbumWithParams(const Value& params);
  bool uploadPicWithParams(const Value& params, std::string pictureJPEG);
  const std::vector<TencentQzoneUpload>& uploads() const { return uploads_; }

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
  std::vector<TencentQzoneUpload> uploads_;
  void answer(void (TencentSessionDelegate::*callback)(const TencentAPIResponse&), TencentAPIResponse response);
};

}  // namespace pf::social
