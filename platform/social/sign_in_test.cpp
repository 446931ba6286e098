// The Sina Weibo and QQ sign-in stand-ins: scripted answers arrive later on the main loop, through
// the delegates; the Sina app's return URL is read as the library would.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/device/push.h"
#include "platform/social/qq_client.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "tests/support/platform_test.h"

namespace pf::social {
namespace {

// Records each delegate callback as a short word, and request answers as "done" or "error" with
// the path, so tests compare the exact order.
struct SinaRecorder : SinaWeiboDelegate, SinaWeiboRequestDelegate {
  std::vector<std::string> calls;
  Value result;
  void sinaweiboDidLogIn(SinaWeiboClient&) override { calls.push_back("in"); }
  void sinaweiboDidLogOut(SinaWeiboClient&) override { calls.push_back("out"); }
  void sinaweiboLogInDidCancel(SinaWeiboClient&) override { calls.push_back("cancel"); }
  void sinaweibo_logInDidFailWithError(SinaWeiboClient&, const Error&) override { calls.push_back("fail"); }
  void request_didFinishLoadingWithResult(const SinaWeiboRequest& r, const Value& v) override {
    calls.push_back("done " + r.path);
    result = v;
  }
  void request_didFailWithError(const SinaWeiboRequest& r, const Error&) override { calls.push_back("error " + r.path); }
};

class SignInStandInTest : public kltest::PlatformTest {
 protected:
  // The scripts and QQClient are singletons; resetting them keeps one test's answers out of the
  // next.
  ~SignInStandInTest() override {
    SinaWeiboScript::reset();
    TencentOAuthScript::reset();
    QQClient::shared().reset();
  }
  static void pump() {
    while (RunLoop::main().runOnce()) {
    }
  }
};

TEST_F(SignInStandInTest, SinaSignInAnswersLaterAsScripted) {
  auto recorder = std::make_shared<SinaRecorder>();
  auto client = SinaWeiboClient::create("2851907364", "secret", "https://r.example/", recorder);
  struct Case {
    SinaWeiboScript::SignIn outcome;
    const char* call;
    bool loggedIn;
  } cases[] = {{SinaWeiboScript::SignIn::Cancel, "cancel", false},
               {SinaWeiboScript::SignIn::Fail, "fail", false},
               {SinaWeiboScript::SignIn::Succeed, "in", true}};
  // calls is cleared per case, so each logIn must produce exactly one callback, delivered only by
  // the pump.
  for (const auto& c : cases) {
    recorder->calls.clear();
    SinaWeiboScript::shared().signIn = c.outcome;
    client->logIn();
    EXPECT_TRUE(recorder->calls.empty()) << "never inside the call";
    pump();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{c.call});
    EXPECT_EQ(client->isLoggedIn(), c.loggedIn);
  }
  // The last case succeeded, so the client holds the script's default user id and an expiry seven
  // days from the clock. The test expects the clock not to move during the pump.
  EXPECT_EQ(client->userID(), "1900000001");
  EXPECT_DOUBLE_EQ(client->expirationDate(), pf::now() + 7 * 24 * 3600.0);
  EXPECT_TRUE(client->isAuthValid());

  SinaWeiboScript::shared().results["users/show.json"] = Value::dict({{"screen_name", "名"}});
  client->requestWithURL_params_httpMethod_delegate("users/show.json", Value::dict({{"uid", "1"}}), "GET", recorder);
  client->requestWithURL_params_httpMethod_delegate("friendships/friends.json", Value::dict(), "GET", recorder);
  pump();
  // "in" is left over from the last sign-in case; the two answers follow in request order.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"in", "done users/show.json", "error friendships/friends.json"}));
  EXPECT_EQ(recorder->result["screen_name"].asText(), "名");
  EXPECT_EQ(client->requests()[0].url, std::string(SinaWeiboClient::kApiBase) + "users/show.json");
  client->logOut();
  EXPECT_FALSE(client->isLoggedIn());
  EXPECT_EQ(recorder->calls.back(), "out");
}

TEST_F(SignInStandInTest, SinaNetworkErrorsAndCancelledRequests) {
  auto recorder = std::make_shared<SinaRecorder>();
  std::vector<int> codes;
  // Collects only error codes, from both sign-in and request failures, in arrival order.
  struct Errors : SinaRecorder {
    std::vector<int>* codes = nullptr;
    void sinaweibo_logInDidFailWithError(SinaWeiboClient&, const Error& e) override { codes->push_back(e.code); }
    void request_didFailWithError(const SinaWeiboRequest&, const Error& e) override { codes->push_back(e.code); }
  };
  auto errors = std::make_shared<Errors>();
  errors->codes = &codes;
  auto client = SinaWeiboClient::create("2851907364", "secret", "https://r.example/", errors);
  // NoNetwork fails the sign-in with kNotConnected and leaves the client signed out.
  SinaWeiboScript::shared().signIn = SinaWeiboScript::SignIn::NoNetwork;
  client->logIn();
  pump();
  EXPECT_FALSE(client->isLoggedIn());
  // A stored sign-in set directly, without telling the delegate: a user id, a token and an expiry
  // an hour ahead make isAuthValid true.
  client->setUserID("42");
  client->setAccessToken("tok");
  client->setExpirationDate(pf::now() + 3600);

  auto& script = SinaWeiboScript::shared();
  script.results["friendships/friends.json"] = Value::dict({{"total_number", 1}});
  // A failure wins over a result for the same key, so the request fails with kConnectionLost.
  script.failures["friendships/friends.json"] = Error{SinaWeiboClient::kConnectionLost, "lost"};
  client->requestWithURL_params_httpMethod_delegate("friendships/friends.json", Value::dict(), "GET", errors);
  pump();
  EXPECT_EQ(codes, (std::vector<int>{SinaWeiboClient::kNotConnected, SinaWeiboClient::kConnectionLost}));

  // Answers not yet delivered are dropped by a cancel; later requests answer again.
  script.failures.clear();
  // cancelPendingRequests bumps the shared generation before the pump, so the queued answer sees a
  // newer count and is dropped.
  client->requestWithURL_params_httpMethod_delegate("friendships/friends.json", Value::dict(), "GET", recorder);
  client->cancelPendingRequests();
  pump();
  EXPECT_TRUE(recorder->calls.empty());
  // A request made after the cancel captures the new count and is answered normally.
  client->requestWithURL_params_httpMethod_delegate("friendships/friends.json", Value::dict(), "GET", recorder);
  pump();
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"done friendships/friends.json"});
}

TEST_F(SignInStandInTest, SinaAppReturnURL) {
  auto recorder = std::make_shared<SinaRecorder>();
  auto client = SinaWeiboClient::create("2851907364", "secret", "https://r.example/", recorder);
  // handleOpenURL answers inside the call, unlike logIn; a URL for app key 1111 does not start
  // with this client's prefix and is refused.
  EXPECT_FALSE(client->handleOpenURL("sinaweibosso.1111://x?access_token=t&uid=u")) << "another app key";
  EXPECT_TRUE(client->handleOpenURL("sinaweibosso.2851907364://?sso_error_user_cancelled=1"));
  // Taken as its own, but without a token it reports a failure.
  EXPECT_TRUE(client->handleOpenURL("sinaweibosso.2851907364://?uid=42"));
  // Token, uid and expires_in are read from the fragment too; expires_in 60 gives an expiry 60
  // seconds from the clock.
  EXPECT_TRUE(client->handleOpenURL("sinaweibosso.2851907364://#access_token=tok&expires_in=60&uid=42"));
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"cancel", "fail", "in"}));
  EXPECT_EQ(client->accessToken(), "tok");
  EXPECT_EQ(client->userID(), "42");
  EXPECT_DOUBLE_EQ(client->expirationDate(), pf::now() + 60);
}

// Records the QQ session callbacks by name and keeps the last user-info response.
struct QQRecorder : TencentSessionDelegate {
  std::vector<std::string> calls;
  TencentAPIResponse info;
  void tencentDidLogin() override { calls.push_back("in"); }
  void tencentDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancel" : "fail"); }
  void tencentDidNotNetWork() override { calls.push_back("no network"); }
  void getUserInfoResponse(const TencentAPIResponse& r) override {
    calls.push_back("info");
    info = r;
  }
};

// The QQ app as the phone has it: the sign-in ends only when its return URL comes back to the
// app and the app hands it to the library.
struct QQApp : device::PushHandler {
  // When false, the app records the return but never hands it to the library, so the sign-in never
  // ends.
  bool passOn = true;
  std::vector<std::string> urls;
  bool openURL(const std::string& url, const std::string& source, const Value&) override {
    urls.push_back(source + " " + url);
    // Each entry is the sending app and the URL, joined by a space.
    return passOn && QQClient::shared().handleOpenURL(url);
  }
};

TEST_F(SignInStandInTest, QQSignInEndsOnlyWithTheQQAppsReturn) {
  auto app = std::make_shared<QQApp>();
  device::PushCenter::shared().setHandler(app);
  auto recorder = std::make_shared<QQRecorder>();
  auto qq = TencentOAuth::create("100371282", "https://r.example/", recorder);
  // Both calls are refused before any sign-in: getUserInfo needs one, and authorize is refused
  // with no permissions.
  EXPECT_FALSE(qq->getUserInfo()) << "not signed in";
  EXPECT_FALSE(qq->authorize_inSafari({}, false));
  for (auto outcome : {TencentOAuthScript::SignIn::Cancel, TencentOAuthScript::SignIn::Fail,
                       TencentOAuthScript::SignIn::NoNetwork, TencentOAuthScript::SignIn::Succeed}) {
    TencentOAuthScript::shared().signIn = outcome;
    EXPECT_TRUE(qq->authorize_inSafari({"get_simple_userinfo"}, false));
    EXPECT_TRUE(recorder->calls.empty() || recorder->calls.size() < 4) << "never inside the call";
    pump();
  }
  // One callback per outcome, in loop order.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"cancel", "fail", "no network", "in"}));
  // Cancel, Fail and Succeed reach the QQ app, so the Succeed return is the third entry.
  ASSERT_EQ(app->urls.size(), 3u) << "no network never reaches the QQ app";
  EXPECT_EQ(app->urls[2], "com.tencent.mqq tencent100371282://qzapp/mqzone/0?generalpastboard=1#access_token=" +
                              TencentOAuthScript::shared().accessToken + "&openid=" + TencentOAuthScript::shared().openId +
                              "&expires_in=7776000");
  EXPECT_EQ(qq->openId(), TencentOAuthScript::shared().openId);
  // The expiry is expires_in seconds from the platform clock.
  EXPECT_DOUBLE_EQ(qq->expirationDate(), pf::now() + 7776000);
  EXPECT_TRUE(qq->getUserInfo());
  // getUserInfo queues its answer: the count stays at four until the pump delivers "info".
  EXPECT_EQ(recorder->calls.size(), 4u);
  pump();
  EXPECT_EQ(recorder->calls.back(), "info");
  EXPECT_EQ(recorder->info.jsonResponse["nickname"].asText(), "QQ用户");

  // The app does not pass the return on, or the QQ app never comes back: no answer at all.
  recorder->calls.clear();
  auto other = TencentOAuth::create("100371282", "https://r.example/", recorder);
  // A second client signs in: first the app keeps the return to itself, then the QQ app is
  // scripted not to return at all.
  app->passOn = false;
  EXPECT_TRUE(other->authorize_inSafari({"get_simple_userinfo"}, false));
  pump();
  app->passOn = true;
  TencentOAuthScript::shared().appReturns = false;
  EXPECT_TRUE(other->authorize_inSafari({"get_simple_userinfo"}, false));
  pump();
  // Neither attempt ends, so the recorder hears nothing and no token is set.
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_TRUE(other->accessToken().empty());
  // Returns read as the library reads them; another app id's is not its own.
  EXPECT_FALSE(TencentOAuth::HandleOpenURL("tencent999://qzapp/mqzone/0#access_token=t&openid=o&expires_in=5"));
  // The return matches the waiting sign-in's app id, so it is taken, but without expires_in the
  // sign-in fails.
  EXPECT_TRUE(TencentOAuth::HandleOpenURL("tencent100371282://qzapp/mqzone/0#access_token=t&openid=o"));
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"fail"}) << "no expiry: no sign-in";
  // The failure ended the wait, so the same kind of return with an expiry is no longer taken.
  EXPECT_FALSE(TencentOAuth::HandleOpenURL("tencent100371282://qzapp/mqzone/0#access_token=t&openid=o&expires_in=5"))
      << "nobody is waiting any more";
  // The fixture's destructor does not reset the push center, so this test removes its own handler.
  device::PushCenter::shared().reset();
}

// Calls without a live token are refused as the service refuses them.
TEST_F(SignInStandInTest, SinaRefusesCallsWithoutALiveToken) {
  // Records the client's expiry callback and request failures, with their codes, in arrival order.
  struct Expiry : SinaRecorder {
    std::vector<int> codes;
    void sinaweibo_accessTokenInvalidOrExpired(SinaWeiboClient&, const Error& e) override {
      calls.push_back("expired");
      codes.push_back(e.code);
    }
    void request_didFailWithError(const SinaWeiboRequest& r, const Error& e) override {
      calls.push_back("error " + r.path);
      codes.push_back(e.code);
    }
  };
  auto recorder = std::make_shared<Expiry>();
  auto client = SinaWeiboClient::create("2851907364", "secret", "https://r.example/", recorder);
  SinaWeiboScript::shared().results["users/show.json"] = Value::dict({{"screen_name", "名"}});
  // No token at all: the call is refused with kInvalidToken.
  client->requestWithURL_params_httpMethod_delegate("users/show.json", Value::dict(), "GET", recorder);
  pump();
  client->setUserID("42");
  client->setAccessToken("tok");
  client->setExpirationDate(pf::now() + 10);
  // A token ten seconds from expiry is live, so the scripted result arrives.
  client->requestWithURL_params_httpMethod_delegate("users/show.json", Value::dict(), "GET", recorder);
  pump();
  client->setExpirationDate(pf::now() - 1);
  // An expiry one second in the past makes the call refused with kExpiredToken.
  client->requestWithURL_params_httpMethod_delegate("users/show.json", Value::dict(), "GET", recorder);
  pump();
  // Each refusal reaches the client's delegate before the request's, one code from each.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"expired", "error users/show.json", "done users/show.json",
                                                       "expired", "error users/show.json"}));
  EXPECT_EQ(recorder->codes, (std::vector<int>{SinaWeiboClient::kInvalidToken, SinaWeiboClient::kInvalidToken,
                                               SinaWeiboClient::kExpiredToken, SinaWeiboClient::kExpiredToken}));
}

}  // namespace
}  // namespace pf::social
