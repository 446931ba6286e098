/*
 * Tests the WeChat client through the push centre. Returns is both the push handler that receives
 * opened URLs and the response delegate, so a queued return flows from sendPage through openURL
 * into handleOpenURL and onResp.
 */
#include "platform/social/wechat_client.h"

#include <gtest/gtest.h>

#include "platform/core/run_loop.h"
#include "platform/device/push.h"
#include "tests/support/platform_test.h"

namespace {

using pf::social::WeChatClient;

// Records every URL opened, but passes only WeChat-sourced ones to the client.
struct Returns : pf::device::PushHandler, pf::social::WeChatResponseDelegate {
  std::vector<std::string> urls;
  std::vector<int> codes;
  bool openURL(const std::string& url, const std::string& source, const pf::Value&) override {
    urls.push_back(url);
    return source == WeChatClient::kSourceApplication && WeChatClient::shared().handleOpenURL(url, this);
  }
  void onResp(const pf::social::WeChatResponse& r) override { codes.push_back(r.errCode); }
};

pf::social::WeChatShare page(const std::string& text, pf::social::WeChatScene scene) {
  pf::social::WeChatShare share;
  share.title = "t";
  share.text = text;
  share.pageURL = "http://p";
  share.thumbnailJPEG = "T";
  share.scene = scene;
  return share;
}

class WeChatClientTest : public kltest::PlatformTest {
 protected:
  // Both shared instances outlive each test, so both are reset.
  ~WeChatClientTest() override {
    WeChatClient::shared().reset();
    pf::device::PushCenter::shared().reset();
  }
  static void pump() {
    while (pf::RunLoop::main().runOnce()) {
    }
  }
};

TEST_F(WeChatClientTest, RecordsSharesOnlyWhenInstalledAndReturnsByTheAppIdsScheme) {
  auto& client = WeChatClient::shared();
  auto returns = std::make_shared<Returns>();
  pf::device::PushCenter::shared().setHandler(returns);
  client.registerApp("wx1");
  EXPECT_FALSE(client.isInstalled());
  // Not installed by default: false, and nothing is recorded.
  EXPECT_FALSE(client.sendPage(page("a", pf::social::WeChatScene::Session)));
  EXPECT_TRUE(client.shares().empty());
  client.setInstalled(true);
  EXPECT_TRUE(client.sendPage(page("b", pf::social::WeChatScene::Timeline)));
  ASSERT_EQ(client.shares().size(), 1u);
  EXPECT_EQ(client.shares()[0].text, "b");
  EXPECT_EQ(client.shares()[0].scene, pf::social::WeChatScene::Timeline);
  // The return is queued, so no URL arrives inside sendPage.
  EXPECT_TRUE(returns->urls.empty());  // not inside the call
  pump();
  ASSERT_EQ(returns->urls.size(), 1u);
  EXPECT_EQ(returns->urls[0], "wx1://platformId=wechat?errCode=0");
  EXPECT_EQ(returns->codes, std::vector<int>{0});

  // Applies to the messages sent from here on.
  client.setResponse(-2);
  EXPECT_TRUE(client.sendPage(page("c", pf::social::WeChatScene::Session)));
  pump();
  EXPECT_EQ(returns->codes, (std::vector<int>{0, -2}));
  // Another app's URL, and a code that is not a number.
  EXPECT_FALSE(client.handleOpenURL("wx2://platformId=wechat?errCode=0", returns.get()));
  EXPECT_TRUE(client.handleOpenURL("wx1://platformId=wechat?errCode=x", returns.get()));
  EXPECT_EQ(returns->codes.back(), -1);
  // No return: the message is recorded, but no URL is opened, so urls stays at two.
  client.setResponse(0, false);
  EXPECT_TRUE(client.sendPage(page("d", pf::social::WeChatScene::Session)));
  pump();
  EXPECT_EQ(returns->urls.size(), 2u);
  client.reset();
  EXPECT_TRUE(client.shares().empty());
}

}  // namespace
