#include "platform/social/tencent_oauth.h"

#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/core/run_loop.h"

namespace pf::social {

TencentOAuthScript& TencentOAuthScript::shared() {
  static TencentOAuthScript script;
  return script;
}

void TencentOAuthScript::reset() { shared() = TencentOAuthScript(); }

std::shared_ptr<TencentOAuth> TencentOAuth::create(std::string appId, std::string redirectURI,
                                                   std::weak_ptr<TencentSessionDelegate> delegate) {
  auto o = std::shared_ptr<TencentOAuth>(new TencentOAuth());
  o->appId_ = std::move(appId);
  o->redirectURI_ = std::move(redirectURI);
  o->delegate_ = std::move(delegate);
  return o;
}

bool TencentOAuth::authorize_inSafari(const std::vector<std::string>& permissions, bool inSafari) {
  if (permissions.empty()) return false;
  permissions_ = permissions;
  inSafari_ = inSafari;
  const TencentOAuthScript script = TencentOAuthScript::shared();
  std::weak_ptr<TencentOAuth> weak = weak_from_this();
  pf::onMain([weak, script] {
    auto self = weak.lock();
    if (!self) return;
    auto delegate = self->delegate_.lock();
    if (!delegate) return;
    switch (script.signIn) {
      case TencentOAuthScript::SignIn::Succeed:
        self->openId_ = script.openId;
        self->accessToken_ = script.accessToken;
        self->expirationDate_ = pf::now() + script.expiresIn;
        delegate->tencentDidLogin();
        break;
      case TencentOAuthScript::SignIn::Cancel: delegate->tencentDidNotLogin(true); break;
      case TencentOAuthScript::SignIn::Fail: delegate->tencentDidNotLogin(false); break;
      case TencentOAuthScript::SignIn::NoNetwork: delegate->tencentDidNotNetWork(); break;
    }
  });
  return true;
}

bool TencentOAuth::getUserInfo() {
  if (accessToken_.empty()) return false;
  TencentAPIResponse answer = TencentOAuthScript::shared().userInfo;
  std::weak_ptr<TencentOAuth> weak = weak_from_this();
  pf::onMain([weak, answer] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->getUserInfoResponse(answer);
  });
  return true;
}

bool TencentOAuth::isSessionValid() const { return !accessToken_.empty() && expirationDate_ > pf::now(); }

void TencentOAuth::answer(void (TencentSessionDelegate::*callback)(const TencentAPIResponse&),
                          TencentAPIResponse response) {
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
  std::string id = "album-" + std::to_string(script.albums.size() + 1);
  std::string name = params["albumname"].asText();
  script.albums.push_back(Value::dict({{"albumid", id}, {"name", name}}));
  answer(&TencentSessionDelegate::addAlbumResponse,
         {kTencentQzoneOK, Value::dict({{"ret", 0}, {"albumid", id}, {"name", name}}), {}});
  return true;
}

bool TencentOAuth::uploadPicWithParams(const Value& params, std::string pictureJPEG) {
  if (!isSessionValid()) return false;
  uploads_.push_back({params["albumid"].asText(), params["title"].asText(), params["photodesc"].asText(),
                      std::move(pictureJPEG)});
  const int code = TencentOAuthScript::shared().uploadRetCode;
  if (code != kTencentQzoneOK) answer(&TencentSessionDelegate::uploadPicResponse, refused(code));
  else answer(&TencentSessionDelegate::uploadPicResponse, {kTencentQzoneOK, Value::dict({{"ret", 0}}), {}});
  return true;
}

}  // namespace pf::social
