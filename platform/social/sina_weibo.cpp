#include "platform/social/sina_weibo.h"

#include <cstdlib>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/social/url_param.h"
#include "platform/social/sina_weibo_answers.h"

namespace pf::social {

SinaWeiboScript& SinaWeiboScript::shared() {
  static SinaWeiboScript script;
  return script;
}

// Replaces the script with a default-built one and clears the per-parameter answers too, so both
// start fresh.
void SinaWeiboScript::reset() {
  shared() = SinaWeiboScript();
  SinaWeiboAnswers::reset();
}

std::shared_ptr<SinaWeiboClient> SinaWeiboClient::create(std::string appKey, std::string appSecret,
                                                         std::string redirectURI,
                                                         std::weak_ptr<SinaWeiboDelegate> delegate) {
  // The constructor is protected, so make_shared cannot reach it; the client must be owned by a
  // shared_ptr for weak_from_this in logIn and requests.
  auto c = std::shared_ptr<SinaWeiboClient>(new SinaWeiboClient());
  c->appKey_ = std::move(appKey);
  c->appSecret_ = std::move(appSecret);
  c->redirectURI_ = std::move(redirectURI);
  c->delegate_ = std::move(delegate);
  return c;
}

bool SinaWeiboClient::isAuthValid() const { return isLoggedIn() && expirationDate_ > pf::now(); }

// Also true when not signed in, since expirationDate_ is then 0.
bool SinaWeiboClient::isAuthorizeExpired() const { return expirationDate_ <= pf::now(); }

void SinaWeiboClient::logIn() {
  // A copy of the script as it is now: changing the script before the pump does not change this
  // sign-in's outcome.
  const SinaWeiboScript script = SinaWeiboScript::shared();
  std::weak_ptr<SinaWeiboClient> weak = weak_from_this();
  pf::onMain([weak, script] {
    auto self = weak.lock();
    if (!self) return;
    auto delegate = self->delegate_.lock();
    switch (script.signIn) {
      case SinaWeiboScript::SignIn::Succeed:
        self->signedIn(script.userID, script.accessToken, pf::now() + script.expiresIn);
        break;
      case SinaWeiboScript::SignIn::Cancel:
        if (delegate) delegate->sinaweiboLogInDidCancel(*self);
        break;
      case SinaWeiboScript::SignIn::Fail:
        if (delegate) delegate->sinaweibo_logInDidFailWithError(*self, Error{21330, "sign-in refused"});
        break;
      case SinaWeiboScript::SignIn::NoNetwork:
        if (delegate)
          delegate->sinaweibo_logInDidFailWithError(*self, Error{kNotConnected, "the network is not connected"});
        break;
    }
  });
}

void SinaWeiboClient::signedIn(std::string userID, std::string token, double expiry) {
  userID_ = std::move(userID);
  accessToken_ = std::move(token);
  expirationDate_ = expiry;
  if (auto delegate = delegate_.lock()) delegate->sinaweiboDidLogIn(*this);
}

void SinaWeiboClient::logOut() {
  userID_.clear();
  accessToken_.clear();
  expirationDate_ = 0;
  if (auto delegate = delegate_.lock()) delegate->sinaweiboDidLogOut(*this);
}

void SinaWeiboClient::requestWithURL_params_httpMethod_delegate(const std::string& path, const Value& params,
                                                                const std::string& httpMethod,
                                                                std::weak_ptr<SinaWeiboRequestDelegate> delegate) {
  SinaWeiboRequest request{kApiBase + path, path, params, httpMethod};
  // Recorded before the token check, so refused calls appear in requests() too.
  requests_.push_back(request);
  if (!isAuthValid()) {
    // The service refuses a call without a live token; the library tells the client's delegate
    // too, so that the app can sign in again.
    const Error refused = accessToken_.empty() ? Error{kInvalidToken, "invalid_access_token"}
                                               : Error{kExpiredToken, "expired_token"};
    std::weak_ptr<SinaWeiboClient> weak = weak_from_this();
    pf::onMain([weak, cancels = requestGeneration_, generation = *requestGeneration_, delegate, request, refused] {
      // A cancel between the call and this turn makes the shared count differ from the captured
      // one.
      if (*cancels != generation) return;
      if (auto self = weak.lock())
        if (auto d = self->delegate_.lock()) d->sinaweibo_accessTokenInvalidOrExpired(*self, refused);
      if (auto d = delegate.lock()) d->request_didFailWithError(request, refused);
    });
    return;
  }
  const auto& script = SinaWeiboScript::shared();
  const auto& answers = SinaWeiboAnswers::shared();
  // Keys run from most to least specific: params {cursor: 50} on friendships/friends.json give
  // "friendships/friends.json?cursor=50", then "friendships/friends.json".
  std::vector<std::string> keys;
  if (params.isDict())
    for (const auto& [name, value] : params.entries()) keys.push_back(path + "?" + name + "=" + value.asText());
  keys.push_back(path);
  bool ok = false;
  Value result;
  Error error{-1, "no answer for " + path};
  // For each key in turn, the lookup tries an answer failure, a script failure, an answer result,
  // then a script result. The first hit ends the search, so a per-parameter key beats any entry
  // for the bare path.
  for (const auto& key : keys) {
    if (auto f = answers.failures.find(key); f != answers.failures.end()) {
      error = f->second;
      break;
    }
    if (auto f = script.failures.find(key); f != script.failures.end()) {
      error = f->second;
      break;
    }
    if (auto r = answers.results.find(key); r != answers.results.end()) {
      ok = true;
      result = r->second;
      break;
    }
    if (auto r = script.results.find(key); r != script.results.end()) {
      ok = true;
      result = r->second;
      break;
    }
  }
  // The answer is fixed at call time; delivery is skipped if the request's delegate is gone or the
  // requests were cancelled.
  pf::onMain([cancels = requestGeneration_, generation = *requestGeneration_, delegate, request, ok, result, error] {
    auto d = delegate.lock();
    if (!d || *cancels != generation) return;
    if (ok) d->request_didFinishLoadingWithResult(request, result);
    else d->request_didFailWithError(request, error);
  });
}

bool SinaWeiboClient::handleOpenURL(const std::string& url) {
  const std::string scheme = "sinaweibosso." + appKey_ + ":";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  auto delegate = delegate_.lock();
  if (!urlParam(url, "sso_error_user_cancelled").empty()) {
    if (delegate) delegate->sinaweiboLogInDidCancel(*this);
    return true;
  }
  std::string token = urlParam(url, "access_token");
  std::string uid = urlParam(url, "uid");
  if (token.empty() || uid.empty()) {
    if (delegate) delegate->sinaweibo_logInDidFailWithError(*this, Error{21330, "the return carried no token"});
    return true;
  }
  // A missing expires_in gives 0, so the expiry is the current time and isAuthValid is already
  // false.
  double expiresIn = std::strtod(urlParam(url, "expires_in").c_str(), nullptr);
  signedIn(uid, token, pf::now() + expiresIn);
  return true;
}

}  // namespace pf::social
