/*
 * Scripted Tencent Weibo engine. create loads any sign-in kept in the keychain under
 * kKeychainService with the app key as account. logInWithDelegate applies the shared script on a
 * later main-loop turn and keeps a success through keep, while logOut clears both the fields and
 * the keychain item. postPictureTweet records each post and answers from the sign-in state and
 * script read at call time; no answer arrives inside a call.
 */
#include "platform/social/tencent_weibo.h"

#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/core/keychain.h"
#include "platform/core/log.h"
#include "platform/core/run_loop.h"

namespace pf::social {

TencentWeiboScript& TencentWeiboScript::shared() {
  static TencentWeiboScript script;
  return script;
}

void TencentWeiboScript::reset() { shared() = TencentWeiboScript(); }

std::shared_ptr<TencentWeiboEngine> TencentWeiboEngine::create(std::string appKey, std::string appSecret,
                                                               std::string redirectURI) {
  // Plain new because the constructor is protected.
  auto e = std::shared_ptr<TencentWeiboEngine>(new TencentWeiboEngine());
  e->appKey_ = std::move(appKey);
  e->appSecret_ = std::move(appSecret);
  e->redirectURI_ = std::move(redirectURI);
  // Loading at create means an engine made after a relaunch is signed in from the start.
  e->load();
  return e;
}

void TencentWeiboEngine::load() {
  // No kept item leaves every field empty, so isLoggedIn is false.
  auto text = Keychain::shared().getText(kKeychainService, appKey_);
  if (!text) return;
  auto kept = json::parse(*text);
  // A damaged item is no sign-in; the next one replaces it.
  if (!kept || !kept->isDict()) return;
  openId_ = (*kept)["openid"].asText();
  accessToken_ = (*kept)["access_token"].asText();
  name_ = (*kept)["name"].asText();
  expirationDate_ = (*kept)["expires"].asReal();
}

Result<bool> TencentWeiboEngine::keep() const {
  // The keys match the ones load reads back.
  Value item = Value::dict({{"openid", openId_},
                            {"access_token", accessToken_},
                            {"name", name_},
                            {"expires", expirationDate_}});
  return Keychain::shared().setText(kKeychainService, appKey_, json::serialize(item));
}

// Expired at the exact expiry instant too; a signed-out engine (0) always counts as expired.
bool TencentWeiboEngine::isAuthorizeExpired() const { return expirationDate_ <= pf::now(); }

void TencentWeiboEngine::logInWithDelegate(std::weak_ptr<TencentWeiboDelegate> delegate) {
  // The script and root state are copied now, so changes made before the queued task runs do not
  // affect this sign-in.
  const TencentWeiboScript script = TencentWeiboScript::shared();
  const bool hasRoot = !root_.expired();
  std::weak_ptr<TencentWeiboEngine> weak = weak_from_this();
  pf::onMain([weak, delegate, script, hasRoot] {
    auto self = weak.lock();
    if (!self) return;
    auto d = delegate.lock();
    // The sign-in page needs a controller to be shown on.
    if (!hasRoot) {
      // Fails before the script is consulted, whatever outcome it holds.
      if (d) d->onFailureLogin(Error{kNoRootController, "no root controller for the sign-in page"});
      return;
    }
    switch (script.signIn) {
      case TencentWeiboScript::SignIn::Succeed: {
        self->openId_ = script.openId;
        self->accessToken_ = script.accessToken;
        self->name_ = script.name;
        // now() is read when the task runs, so the expiry counts from delivery, not from the call.
        self->expirationDate_ = pf::now() + script.expiresIn;
        // Still signed in for this run; only the next launch loses it.
        if (auto kept = self->keep(); !kept) log::warn("Tencent Weibo sign-in not kept: " + kept.error().message);
        if (d) d->onSuccessLogin();
        break;
      }
      case TencentWeiboScript::SignIn::Cancel:
        if (d) d->onFailureLogin(Error{kCancelled, "sign-in cancelled"});
        break;
      case TencentWeiboScript::SignIn::Fail:
        if (d) d->onFailureLogin(Error{kRefused, "sign-in refused"});
        break;
      case TencentWeiboScript::SignIn::NoNetwork:
        if (d) d->onFailureLogin(Error{kNoNetwork, "no network"});
        break;
    }
  });
}

void TencentWeiboEngine::logOut() {
  openId_.clear();
  accessToken_.clear();
  name_.clear();
  expirationDate_ = 0;
  // A failed removal is only logged; the fields are already cleared, so this run is signed out
  // either way.
  if (auto removed = Keychain::shared().remove(kKeychainService, appKey_); !removed)
    log::warn("Tencent Weibo sign-in not cleared: " + removed.error().message);
}

void TencentWeiboEngine::postPictureTweet(TencentWeiboPost post, std::weak_ptr<TencentWeiboDelegate> delegate) {
  // Recorded even when the post will fail, unsigned or unreached.
  posts_.push_back(std::move(post));
  // Read at call time; an expired token counts as not signed in.
  const bool signedIn = isLoggedIn() && !isAuthorizeExpired();
  const bool reaches = TencentWeiboScript::shared().postReaches;
  Value reply = TencentWeiboScript::shared().postReply;
  // The engine is not captured, so an answer still arrives after the engine is released; only a
  // gone delegate drops it.
  pf::onMain([delegate, signedIn, reaches, reply] {
    auto d = delegate.lock();
    if (!d) return;
    if (!signedIn) d->postFailure(Error{kNotSignedIn, "not signed in"});
    else if (!reaches) d->postFailure(Error{kTransport, "the post did not reach the service"});
    else d->postSuccess(reply);
  });
}

}  // namespace pf::social
