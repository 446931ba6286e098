// The payment client stand-in: the hand-over's answers, and the payment app's return URL reaching
// the app's URL handler on a later turn of the main loop.
#include "platform/social/alipay_client.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/run_loop.h"
#include "platform/device/push.h"
#include "tests/support/platform_test.h"

namespace pf::social {
namespace {

// The app's side of the hand-over: it records each URL the push center delivers, with the app that
// sent it, and answers that it took it.
struct App : pf::device::PushHandler {
  std::vector<std::string> urls, sources;
  bool openURL(const std::string& url, const std::string& source, const Value&) override {
    urls.push_back(url);
    sources.push_back(source);
    return true;
  }
};

class AlipayClientTest : public kltest::PlatformTest {
 protected:
  // PushCenter is a singleton, so each test installs its own recorder here and the destructor
  // resets it.
  AlipayClientTest() { pf::device::PushCenter::shared().setHandler(app); }
  // All three singletons keep state across tests; resetting them stops one test's script, recorded
  // orders or handler from reaching the next.
  ~AlipayClientTest() override {
    AlipayScript::reset();
    AlipayClient::shared().reset();
    pf::device::PushCenter::shared().reset();
  }
  // Runs queued main-loop work until runOnce reports false, so answers queued by earlier answers
  // are delivered too.
  static void pump() {
    while (RunLoop::main().runOnce()) {
    }
  }
  std::shared_ptr<App> app = std::make_shared<App>();
  AlipayClient& alipay = AlipayClient::shared();
  const std::string scheme = "sinaweibosso.2851907364";
  // Quotes, "&", "=" and non-ASCII text must come back as they went.
  const std::string order = "partner=\"2088\"&out_trade_no=\"T100\"&subject=\"钻石&=%\"&sign=\"c2ln\"&sign_type=\"RSA\"";
};

TEST_F(AlipayClientTest, HandOverAnswers) {
  EXPECT_EQ(alipay.payOrder(order, scheme), AlipayClient::kNotInstalled) << "not installed by default";
  AlipayScript::shared().installed = true;
  // Four orders the test expects refused: no signature, an empty one, a sign_type other than RSA,
  // and an unquoted sign value.
  for (const char* unsigned_ : {"partner=\"2088\"", "partner=\"2088\"&sign=\"\"&sign_type=\"RSA\"",
                                "partner=\"2088\"&sign=\"c2ln\"&sign_type=\"MD5\"", "partner=\"2088\"&sign=c2ln&sign_type=\"RSA\""})
    EXPECT_EQ(alipay.payOrder(unsigned_, scheme), AlipayClient::kSignatureRefused) << unsigned_;
  // Scripted to refuse: a signed order is refused too, and the payment app answers again after.
  AlipayScript::shared().signatureRefused = true;
  EXPECT_EQ(alipay.payOrder(order, scheme), AlipayClient::kSignatureRefused);
  AlipayScript::shared().signatureRefused = false;
  pump();
  EXPECT_TRUE(app->urls.empty()) << "a refused order never returns";
  // Every payOrder call is recorded, whatever its answer: one uninstalled, four unsigned and one
  // scripted refusal make six.
  EXPECT_EQ(alipay.orders().size(), 6u);
  EXPECT_EQ(alipay.orders()[0].appScheme, scheme);
}

TEST_F(AlipayClientTest, ReturnURLReachesTheAppLaterAndReadsBack) {
  AlipayScript::shared().installed = true;
  struct Case {
    int status;
    const char* memo;
  } cases[] = {{9000, ""}, {6001, "用户中途取消"}, {4000, "a & b = c"}};
  for (const auto& c : cases) {
    app->urls.clear();
    AlipayScript::shared().resultStatus = c.status;
    AlipayScript::shared().memo = c.memo;
    EXPECT_EQ(alipay.payOrder(order, scheme), AlipayClient::kHandedOver);
    EXPECT_TRUE(app->urls.empty()) << "the return comes after the switch back";
    pump();
    ASSERT_EQ(app->urls.size(), 1u);
    // rfind with position 0 can only match at the start, so this checks that the URL begins with
    // the app's scheme and the safepay path.
    EXPECT_EQ(app->urls[0].rfind(scheme + "://safepay/?", 0), 0u) << app->urls[0];
    EXPECT_EQ(app->sources[0], "com.alipay.iphoneclient");
    auto result = alipay.handleOpenURL(app->urls[0]);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->statusCode, c.status);
    EXPECT_EQ(result->memo, c.memo);
    // The result field carries the signed order back unchanged, including its quotes and reserved
    // characters.
    EXPECT_EQ(result->result, order);
  }

  app->urls.clear();
  AlipayScript::shared().returns = false;
  EXPECT_EQ(alipay.payOrder(order, scheme), AlipayClient::kHandedOver);
  pump();
  EXPECT_TRUE(app->urls.empty()) << "the user stayed in the payment app";
}

TEST_F(AlipayClientTest, OnlyPaymentReturnsAreRead) {
  // URLs the test expects rejected: a path other than safepay, an empty status, no status, a
  // non-numeric status and an empty scheme.
  for (const char* url : {"sinaweibosso.2851907364://x?ResultStatus=9000", "wx123://safepay/?ResultStatus=",
                          "sinaweibosso.1://safepay/?memo=x", "sinaweibosso.1://safepay/?ResultStatus=90x0",
                          "://safepay/?ResultStatus=9000"})
    EXPECT_FALSE(alipay.handleOpenURL(url)) << url;
  // returnURL builds a return for scheme "app" from a status, memo and result; reading it back
  // must give the same status and memo.
  auto result = alipay.handleOpenURL(AlipayClient::returnURL("app", {6002, "网络", "r"}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->statusCode, 6002);
  EXPECT_EQ(result->memo, "网络");
}

}  // namespace
}  // namespace pf::social
