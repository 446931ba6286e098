/*
 * Checks QQClient's open-URL answer: with no app id it takes nothing, and with one it takes only
 * its own return scheme. A set answer overrides both, while every URL is still recorded.
 */
#include "platform/social/qq_client.h"

#include <gtest/gtest.h>

namespace {

TEST(QQClientTest, TakesItsOwnReturnSchemeOrWhatTheHarnessSays) {
  auto& qq = pf::social::QQClient::shared();
  qq.reset();
  EXPECT_FALSE(qq.handleOpenURL("tencent100:auth")) << "no application id: nothing is its own";
  qq.setAppId("100");
  EXPECT_TRUE(qq.handleOpenURL("tencent100://qzapp/mqzone?x=1"));
  EXPECT_FALSE(qq.handleOpenURL("tencent1001://qzapp")) << "another app's id";
  EXPECT_FALSE(qq.handleOpenURL("wx123://pay"));
  qq.setAnswer([](const std::string& url) { return url == "anything"; });
  EXPECT_TRUE(qq.handleOpenURL("anything"));
  EXPECT_FALSE(qq.handleOpenURL("tencent100://qzapp"));
  // Six calls above, refused ones included.
  EXPECT_EQ(qq.handledURLs().size(), 6u);
  qq.reset();
  EXPECT_TRUE(qq.handledURLs().empty());
}

}  // namespace
