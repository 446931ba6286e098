// The Tencent Weibo engine stand-in: scripted sign-ins and posts answer later through the
// delegate, and the sign-in outlives a relaunch in the keychain until sign-out.
#include "platform/social/tencent_weibo.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/keychain.h"
#include "platform/core/run_loop.h"
#include "platform/ui/view_controller.h"
#include "tests/support/platform_test.h"

namespace pf::social {
namespace {

// Keeps each callback's name in order, and failure codes in a separate list, so a test checks
// both.
struct Recorder : TencentWeiboDelegate {
  std::vector<std::string> calls;
  std::vector<int> codes;
  Value reply;
  void onSuccessLogin() override { calls.push_back("in"); }
  void onFailureLogin(const Error& e) override {
    calls.push_back("fail");
    codes.push_back(e.code);
  }
  void postSuccess(const Value& v) override {
    calls.push_back("posted");
    reply = v;
  }
  void postFailure(const Error& e) override {
    calls.push_back("post failed");
    codes.push_back(e.code);
  }
};

class TencentWeiboTest : public kltest::PlatformTest {
 protected:
  // The shared script outlives each test, so it is reset to defaults.
  ~TencentWeiboTest() override { TencentWeiboScript::reset(); }
  // Runs queued main-loop tasks until runOnce reports false, delivering every queued answer.
  static void pump() {
    while (RunLoop::main().runOnce()) {
    }
  }
  std::shared_ptr<TencentWeiboEngine> engine() {
    // A fixed app key ties all engines in a test to the same keychain item, which the relaunch
    // test relies on.
    auto e = TencentWeiboEngine::create("801234567", "0123456789abcdef0123456789abcdef", "https://r.example/");
    e->setRootViewController(root);
    return e;
  }
  std::shared_ptr<ViewController> root = ViewController::create();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(TencentWeiboTest, SignInAnswersLaterAsScripted) {
  auto tcwb = engine();
  struct Case {
    TencentWeiboScript::SignIn outcome;
    const char* call;
    int code;
  } cases[] = {{TencentWeiboScript::SignIn::Cancel, "fail", TencentWeiboEngine::kCancelled},
               {TencentWeiboScript::SignIn::Fail, "fail", TencentWeiboEngine::kRefused},
               {TencentWeiboScript::SignIn::NoNetwork, "fail", TencentWeiboEngine::kNoNetwork},
               {TencentWeiboScript::SignIn::Succeed, "in", 0}};
  // All cases share one engine; Succeed comes last, so the checks after the loop see the
  // successful sign-in.
  for (const auto& c : cases) {
    recorder->calls.clear();
    recorder->codes.clear();
    TencentWeiboScript::shared().signIn = c.outcome;
    tcwb->logInWithDelegate(recorder);
    EXPECT_TRUE(recorder->calls.empty()) << "never inside the call";
    pump();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{c.call});
    // A code of 0 marks success, where no failure code is expected.
    EXPECT_EQ(recorder->codes, c.code ? std::vector<int>{c.code} : std::vector<int>{});
    EXPECT_EQ(tcwb->isLoggedIn(), c.code == 0);
  }
  EXPECT_EQ(tcwb->openId(), TencentWeiboScript::shared().openId);
  // The clock has not moved since the sign-in ran, so the expiry is exactly now plus 14 days.
  EXPECT_DOUBLE_EQ(tcwb->expirationDate(), pf::now() + 14 * 24 * 3600.0);
  EXPECT_FALSE(tcwb->isAuthorizeExpired());
  // Advancing exactly 14 days lands on the expiry; the <= check already calls it expired.
  clock().advance(14 * 24 * 3600.0);
  EXPECT_TRUE(tcwb->isAuthorizeExpired());
  EXPECT_TRUE(tcwb->isLoggedIn()) << "an expired token is still a sign-in";
}

TEST_F(TencentWeiboTest, SignInWithoutRootControllerFailsAndAGoneEngineSaysNothing) {
  // No root controller is set, so the sign-in fails with kNoRootController.
  auto tcwb = TencentWeiboEngine::create("801234567", "s", "https://r.example/");
  tcwb->logInWithDelegate(recorder);
  pump();
  EXPECT_EQ(recorder->codes, std::vector<int>{TencentWeiboEngine::kNoRootController});
  EXPECT_FALSE(tcwb->isLoggedIn());

  auto gone = engine();
  gone->logInWithDelegate(recorder);
  // Released before the pump, so the queued task's lock fails and no second call arrives; the
  // count stays at the first half's one.
  gone.reset();
  pump();
  EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(TencentWeiboTest, KeychainKeepsTheSignInAcrossLaunchesUntilSignOut) {
  auto first = engine();
  first->logInWithDelegate(recorder);
  pump();
  ASSERT_EQ(recorder->calls, std::vector<std::string>{"in"});
  // A relaunch: the keychain is read again from its file.
  Keychain::resetShared();
  // Same app key, so create reloads the item the first engine kept.
  auto relaunched = engine();
  EXPECT_TRUE(relaunched->isLoggedIn());
  EXPECT_EQ(relaunched->accessToken(), "tcwb-access-token");
  EXPECT_EQ(relaunched->name(), "tcwb_user");
  EXPECT_DOUBLE_EQ(relaunched->expirationDate(), pf::now() + 14 * 24 * 3600.0);
  // Another app key is another keychain account, which holds nothing.
  EXPECT_FALSE(TencentWeiboEngine::create("another-key", "s", "r")->isLoggedIn()) << "kept per app key";

  relaunched->logOut();
  EXPECT_FALSE(relaunched->isLoggedIn());
  EXPECT_DOUBLE_EQ(relaunched->expirationDate(), 0);
  EXPECT_FALSE(Keychain::shared().get(TencentWeiboEngine::kKeychainService, "801234567"));
  Keychain::resetShared();
  EXPECT_FALSE(engine()->isLoggedIn());

  // A damaged item is no sign-in.
  ASSERT_TRUE(Keychain::shared().setText(TencentWeiboEngine::kKeychainService, "801234567", "{not json"));
  // The item fails to parse, so load leaves the engine signed out.
  EXPECT_FALSE(engine()->isLoggedIn());
}

TEST_F(TencentWeiboTest, PictureTweetAnswers) {
  auto tcwb = engine();
  TencentWeiboPost post{"json", "文字", "", Bytes{0xFF, 0xD8, 0xFF}, "0", "", "",
                        Value::dict({{"appfrom", "ios-sdk-2.0-publish"}})};
  // Sent before sign-in; it is still recorded and counts among the three posts below.
  tcwb->postPictureTweet(post, recorder);
  pump();
  EXPECT_EQ(recorder->codes, std::vector<int>{TencentWeiboEngine::kNotSignedIn});

  tcwb->logInWithDelegate(recorder);
  pump();
  recorder->calls.clear();
  // Set before the post, whose reply is captured at call time; a reply with a nonzero ret still
  // arrives through postSuccess.
  TencentWeiboScript::shared().postReply = Value::dict({{"ret", 3}, {"msg", "error"}});
  tcwb->postPictureTweet(post, recorder);
  // Changed after the second post was queued with postReaches true, so only the third fails.
  TencentWeiboScript::shared().postReaches = false;
  tcwb->postPictureTweet(post, recorder);
  EXPECT_TRUE(recorder->calls.empty());
  pump();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"posted", "post failed"}));
  EXPECT_EQ(recorder->reply["ret"].asInt(), 3);
  EXPECT_EQ(recorder->codes.back(), TencentWeiboEngine::kTransport);
  // The refused first post plus two after sign-in; index 1 is the first of those two.
  ASSERT_EQ(tcwb->posts().size(), 3u);
  EXPECT_EQ(tcwb->posts()[1].content, "文字");
  EXPECT_EQ(tcwb->posts()[1].picture, (Bytes{0xFF, 0xD8, 0xFF}));
  EXPECT_EQ(tcwb->posts()[1].extraParams["appfrom"].asText(), "ios-sdk-2.0-publish");

  // Fifteen days passes the 14-day token, so the post is refused as not signed in.
  clock().advance(15 * 24 * 3600.0);
  tcwb->postPictureTweet(post, recorder);
  pump();
  EXPECT_EQ(recorder->codes.back(), TencentWeiboEngine::kNotSignedIn) << "an expired token posts nothing";
}

}  // namespace
}  // namespace pf::social
