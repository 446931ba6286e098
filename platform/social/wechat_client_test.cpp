#include "platform/social/wechat_client.h"

#include <gtest/gtest.h>

namespace {

TEST(WeChatClient, RecordsSharesOnlyWhenInstalled) {
  auto& client = pf::social::WeChatClient::shared();
  client.reset();
  EXPECT_FALSE(client.isInstalled());
  EXPECT_FALSE(client.sendPage({"a", "P", "T", pf::social::WeChatScene::Session}));
  EXPECT_TRUE(client.shares().empty());
  client.setInstalled(true);
  EXPECT_TRUE(client.sendPage({"b", "P", "T", pf::social::WeChatScene::Timeline}));
  ASSERT_EQ(client.shares().size(), 1u);
  EXPECT_EQ(client.shares()[0].text, "b");
  EXPECT_EQ(client.shares()[0].scene, pf::social::WeChatScene::Timeline);
  client.reset();
  EXPECT_TRUE(client.shares().empty());
}

}  // namespace
