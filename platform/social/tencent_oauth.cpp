/*
 * Scripted QQ sign-in and Qzone calls, all answered from TencentOAuthScript::shared(), which each
 * call reads when it is made. authorize_inSafari records its session as the one waiting, in a
 * file-local weak pointer. Unless the script says no network or that the QQ app stays away, it
 * then queues the script's return URL through the push centre. The app hands that URL to
 * HandleOpenURL, which passes it to the waiting session's handleOpenURL to set the token, openId
 * and expiry. getUserInfo and the album calls queue their answers on the main run loop, and a
 * reply is dropped if the session or its delegate is gone by then.
 */
#include "platform/social/tencent_oauth.h"

#include <cstdlib>

#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/core/run_loop.h"
#include "platform/device/push.h"
#include "platform/social/url_param.h"

namespace pf::social {

// A function-local static, so every session shares one script, built on first use.
TencentOAuthScript& TencentOAuthScript::shared() {
  static TencentOAuthScript script;
  return script;
}

// Assigns defaults over the shared object, so references already taken from shared() stay valid
// and see the defaults, albums emptied.
void TencentOAuthScript::reset() { shared() = TencentOAuthScript(); }

std::shared_ptr<TencentOAuth> TencentOAuth::create(std::string appId, std::string redirectURI,
                                                   std::weak_ptr<TencentSessionDelegate> delegate) {
  // Plain new because the constructor is protected, which make_shared could not reach.
  auto o = std::shared_ptr<TencentOAuth>(new TencentOAuth());
  o->appId_ = std::move(appId);
  o->redirectURI_ = std::move(redirectURI);
  o->delegate_ = std::move(delegate);
  return o;
}

namespace {

// The session whose sign-in waits for the QQ app's return.
std::weak_ptr<TencentOAuth>& authorising() {
  // Weak, so the record never keeps a session alive; only one session waits at a time, and a later
  // authorize replaces it.
  static std::weak_ptr<TencentOAuth> session;
  return session;
}

}  // namespace

std::string TencentOAuth::returnURL(const std::string& appId, const TencentOAuthScript& script) {
  const std::string base = "tencent" + appId + "://qzapp/mqzone/0";
  switch (script.signIn) {
    case TencentOAuthScript::SignIn::Succeed: {
      // Truncated toward zero, so the default 7776000.0 becomes "7776000".
      const long long seconds = static_cast<long long>(script.expiresIn);
      // urlParam splits on '?', '#' and '&', so the fragment's pairs are read like the query's:
      // "generalpastboard=1" ends at '#', then "access_token=..." follows.
      return base + "?generalpastboard=1#access_token=" + script.accessToken + "&openid=" + script.openId +
             "&expires_in=" + std::to_string(seconds);
    }
    case TencentOAuthScript::SignIn::Cancel: return base + "?user_cancelled=YES";
    // Fail and NoNetwork both give the error URL; authorize_inSafari never builds one for
    // NoNetwork, but a direct call does.
    case TencentOAuthScript::SignIn::Fail:
    case TencentOAuthScript::SignIn::NoNetwork: break;
  }
  return base + "?error=100044&error_description=refused";
}

bool TencentOAuth::authorize_inSafari(const std::vector<std::string>& permissions, bool inSafari) {
  // With no permissions nothing is stored and no session is recorded as waiting.
  if (permissions.empty()) return false;
  permissions_ = permissions;
  inSafari_ = inSafari;
  // Recorded before any early return, so even with no network or a QQ app that never returns, this
  // session stays the waiting one.
  authorising() = weak_from_this();
  const TencentOAuthScript script = TencentOAuthScript::shared();
  std::weak_ptr<TencentOAuth> weak = weak_from_this();
  if (script.signIn == TencentOAuthScript::SignIn::NoNetwork) {
    // The library finds no network before it hands over.
    pf::onMain([weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto delegate = self->delegate_.lock()) delegate->tencentDidNotNetWork();
    });
    return true;
  }
  // The user stayed in the QQ app: the call succeeds, but no answer ever comes.
  if (!script.appReturns) return true;
  // The QQ app comes back to the app with its answer, as a URL the app is handed.
  const std::string url = returnURL(appId_, script);
  // Only the URL is captured, so it is opened even if the session is gone; HandleOpenURL then
  // finds no session and returns false.
  pf::onMain([url] { pf::device::PushCenter::shared().openURL(url, kQQAppSource); });
  return true;
}

bool TencentOAuth::HandleOpenURL(const std::string& url) {
  auto session = authorising().lock();
  return session && session->handleOpenURL(url);
}

bool TencentOAuth::handleOpenURL(const std::string& url) {
  const std::string scheme = "tencent" + appId_ + ":";
  // A URL of another scheme, or one shorter than the prefix, is not claimed, and the session keeps
  // waiting.
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  // Clears the record only when this session is the waiting one; a direct call on another session
  // with the same app id is still handled.
  if (authorising().lock().get() == this) authorising().reset();
  auto delegate = delegate_.lock();
  // A cancel is checked first and wins even if a token is also present.
  if (!urlParam(url, "user_cancelled").empty()) {
    if (delegate) delegate->tencentDidNotLogin(true);
    return true;
  }
  const std::string token = urlParam(url, "access_token");
  const std::string openId = urlParam(url, "openid");
  const std::string expires = urlParam(url, "expires_in");
  // Any error, or any of the three values missing, means not logged in; an earlier token is left
  // untouched.
  if (!urlParam(url, "error").empty() || token.empty() || openId.empty() || expires.empty()) {
    if (delegate) delegate->tencentDidNotLogin(false);
    return true;
  }
  accessToken_ = token;
  openId_ = openId;
  // "7776000" gives now plus 90 days; text that is not a number gives 0, so the expiry is now and
  // isSessionValid is already false.
  expirationDate_ = pf::now() + std::strtod(expires.c_str(), nullptr);
  if (delegate) delegate->tencentDidLogin();
  return true;
}

bool TencentOAuth::getUserInfo() {
  // Needs only a token, not an unexpired session as the album calls do.
  if (accessToken_.empty() || !TencentOAuthScript::shared().userInfoStarts) return false;
  TencentAPIResponse answer = TencentOAuthScript::shared().userInfo;
  std::weak_ptr<TencentOAuth> weak = weak_from_this();
  pf::onMain([weak, answer] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->getUserInfoResponse(answer);
  });
  return true;
}

// Strict comparison: invalid at the expiry instant, and a token set without an expiration date (0)
// is invalid.
bool TencentOAuth::isSessionValid() const { return !accessToken_.empty() && expirationDate_ > pf::now(); }

void TencentOAuth::answer(void (TencentSessionDelegate::*callback)(const TencentAPIResponse&),
                          TencentAPIResponse response) {
  // refused and the OK answers pass an empty message, so each gets the JSON text.
  if (response.message.empty()) response.message = json::serialize(response.jsonResponse);
  std::weak_ptr<TencentOAuth> weak = weak_from_this();
  pf::onMain([weak, callback, response] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) ((*delegate).*callback)(response);
  });
}

namespace {

TencentAPIResponse refused(int code) {
  return {code, Value::dict({{"ret", -1}, {"msg", "refused"}}), {}};
}

}  // namespace

bool TencentOAuth::getListAlbum() {
  if (!isSessionValid()) return false;
  const auto& script = TencentOAuthScript::shared();
  if (script.listAlbumRetCode != kTencentQzoneOK) {
    answer(&TencentSessionDelegate::getListAlbumResponse, refused(script.listAlbumRetCode));
    return true;
  }
  Value list = Value::array();
  for (const auto& album : script.albums) list.push(album);
  answer(&TencentSessionDelegate::getListAlbumResponse,
         {kTencentQzoneOK, Value::dict({{"ret", 0}, {"album", list}}), {}});
  return true;
}

bool TencentOAuth::addAlbumWithParams(const Value& params) {
  if (!isSessionValid()) return false;
  auto& script = TencentOAuthScript::shared();
  if (script.addAlbumRetCode != kTencentQzoneOK) {
    answer(&TencentSessionDelegate::addAlbumResponse, refused(script.addAlbumRetCode));
    return true;
  }
  // With two albums already held, the new id is "album-3".
  std::string id = "album-" + std::to_string(script.albums.size() + 1);
  std::string name = params["albumname"].asText();
  // The album joins the shared script, so a later getListAlbum on any session lists it; a refused
  // add leaves the albums untouched.
  script.albums.push_back(Value::dict({{"albumid", id}, {"name", name}}));
  answer(&TencentSessionDelegate::addAlbumResponse,
         {kTencentQzoneOK, Value::dict({{"ret", 0}, {"albumid", id}, {"name", name}}), {}});
  return true;
}

bool TencentOAuth::uploadPicWithParams(const Value& params, std::string pictureJPEG) {
  if (!isSessionValid()) return false;
  // Recorded before the return code is checked, so a refused upload still appears in uploads().
  uploads_.push_back({params["albumid"].asText(), params["title"].asText(), params["photodesc"].asText(),
                      std::move(pictureJPEG)});
  const int code = TencentOAuthScript::shared().uploadRetCode;
  if (code != kTencentQzoneOK) answer(&TencentSessionDelegate::uploadPicResponse, refused(code));
  else answer(&TencentSessionDelegate::uploadPicResponse, {kTencentQzoneOK, Value::dict({{"ret", 0}}), {}});
  return true;
}

}  // namespace pf::social
