#include "platform/social/tencent_oauth.h"

#include "platform/core/clock.h"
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

}  // namespace pf::social
