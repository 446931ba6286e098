// The share registry: kits made once and dropped on sign-out, share-only sign-ins enabling only a
// kit that exists, and the two modes of a registry-wide share.
#include <gtest/gtest.h>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareTestSupport.h"
#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "platform/core/notification_center.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/wechat_client.h"
#include "platform/ui/hud.h"

namespace {

// Records each type passed to shareKitLoginFinished, in arrival order, so a test can check which
// sign-ins the registry forwarded to its delegate and in what order.
struct Listener : ShareManagerDelegate {
  std::vector<int> finished;
  void shareKitLoginFinished(int type) override { finished.push_back(type); }
};

class ShareManagerTest : public apptest::AppTest {
 protected:
  // The window is made first because later checks clear and read heads-ups in it, and a signed-in
  // session is set so a sign-out notification has something to end.
  void SetUp() override {
    makeWindow();
    LoginManage::instance()->setSession("10001", "demo", "tok", "tolvan");
  }
  // Returns the shared registry on every call, so each step in a test talks to the same instance
  // and sees the kits earlier steps made.
  static std::shared_ptr<ShareManager> registry() { return ShareManager::sharedShareManager(); }
};

TEST_F(ShareManagerTest, KitsAreKeptUntilSignOutAndAnUnknownTypeIsAPlainKit) {
  // Asking twice for one type must return the same pointer, and the registry makes itself the
  // kit's delegate when it creates the kit.
  auto sina = registry()->getShareKitByType(ShareKitTypeSinaWeibo);
  EXPECT_EQ(registry()->getShareKitByType(ShareKitTypeSinaWeibo), sina);
  EXPECT_EQ(sina->delegate().get(), registry().get());
  EXPECT_FALSE(sina->shareEnable()) << "no stored Sina token";
  // In share mode the key list is expected to be exactly {11, 13, 14}, although only the Sina kit
  // has been made at this point.
  registry()->setManagerType(ShareManagerModeShare);
  EXPECT_EQ(registry()->shareKitKeysArray(), (std::vector<int>{11, 13, 14}));

  // The Sina row is stored before sign-out, so the kit rebuilt afterwards finds a valid token; the
  // sign-out notification empties the dictionary and puts the mode back to sync.
  sharetest::storeShareSignIn("sina", "sina-token");
  pf::NotificationCenter::shared().post(kSuccesForLogout);
  EXPECT_TRUE(registry()->shareKitDict().empty());
  EXPECT_EQ(registry()->managerType(), ShareManagerModeSync);
  auto again = registry()->getShareKitByType(ShareKitTypeSinaWeibo);
  EXPECT_NE(again, sina);
  EXPECT_TRUE(again->shareEnable() && again->synchronizingEnble()) << "made with a valid stored token";

  // Type 99 has no specific kit, yet the registry still returns a kit rather than null: a base kit
  // with auth state 0 and no login.
  auto plain = registry()->getShareKitByType(99);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(std::dynamic_pointer_cast<SinaShareKit>(plain));
  EXPECT_EQ(plain->isAuthValid(), 0);
  EXPECT_FALSE(plain->isLogin());
  // A plain kit shares nowhere: the registry, its delegate, hears no outcome to show.
  registry()->setManagerType(ShareManagerModeShare);
  // The heads-up is cleared first, so an empty text afterwards proves the plain kit's share
  // produced nothing for the registry to show; the mode is set back to sync at the end.
  pf::Hud::hideAllInView(window, false);
  plain->shareWithText_AndPicture("x", pf::Image::create(4, 4, 1.0, pf::Color::blue()));
  run(0.01);
  EXPECT_EQ(hudText(), "");
  registry()->setManagerType(ShareManagerModeSync);

  // Nothing is made for a share through a type never requested; the WeChat kit is made for a URL.
  registry()->shareWithText_AndPicture_forType("x", nullptr, ShareKitTypeQzone);
  // Sharing through a type that was never requested leaves no Qzone entry, while handleOpenURL
  // returns false for an unknown scheme but still leaves a WeChat kit in the dictionary.
  EXPECT_FALSE(registry()->shareKitDict().count(ShareKitTypeQzone));
  EXPECT_FALSE(registry()->handleOpenURL("other://x"));
  EXPECT_TRUE(registry()->shareKitDict().count(ShareKitTypeWeChat));
  registry()->refreshShareKitState();
  // After refreshShareKitState, the Qzone kit made by this request has syncing turned on.
  EXPECT_TRUE(registry()->getShareKitByType(ShareKitTypeQzone)->synchronizingEnble());
}

TEST_F(ShareManagerTest, AShareOnlySignInEnablesOnlyAKitThatExists) {
  auto listener = std::make_shared<Listener>();
  registry()->setDelegate(listener);
  auto& centre = pf::NotificationCenter::shared();
  sharetest::storeShareSignIn("sina", "sina-token");
  // The "sina" notification reaches the delegate as type 11, but it does not create the Sina kit.
  centre.post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "sina"}}));
  EXPECT_TRUE(registry()->shareKitDict().empty()) << "not made by the notification";
  EXPECT_EQ(listener->finished, std::vector<int>{11});

  // Made with no QQ row, the Qzone kit reports auth state 0; once a QQ row with openId "OPENID" is
  // stored and the notification is posted, the same kit reloads the token, turns on both flags and
  // takes its openId from that row.
  auto qzone = registry()->getShareKitByType(ShareKitTypeQzone);
  EXPECT_EQ(qzone->isAuthValid(), 0);
  sharetest::storeShareSignIn("qq", "qq-token", 3600, "OPENID");
  centre.post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "qq"}}));
  EXPECT_EQ(qzone->isAuthValid(), 1) << "the stored token reloaded";
  EXPECT_TRUE(qzone->shareEnable() && qzone->synchronizingEnble());
  EXPECT_EQ(std::static_pointer_cast<QzoneShareKit>(qzone)->tencentOAuth()->openId(), "OPENID");

  // The "tolvan" sign-in is forwarded as type 12, so the list grows to {11, 12}.
  centre.post(kShareLoginSucces, nullptr, pf::Value::dict({{"type", "tolvan"}}));
  EXPECT_EQ(listener->finished, (std::vector<int>{11, 12}));
}

TEST_F(ShareManagerTest, EachModeSharesThroughTheKitsEnabledForItAndOnlyTheShareModeSpeaks) {
  sharetest::storeShareSignIn("sina", "sina-token");
  // The scripted reply makes every Sina upload succeed until the results are cleared.
  pf::social::SinaWeiboScript::shared().results[SinaShareKit::kUploadPath] = pf::Value::dict({{"id", 1}});
  auto sina = std::static_pointer_cast<SinaShareKit>(registry()->getShareKitByType(ShareKitTypeSinaWeibo));
  auto picture = pf::Image::create(40, 30, 1.0, pf::Color::blue());
  struct Case {
    int mode;
    bool share, sync;
    bool sends;
    std::string hud;
  } cases[] = {{ShareManagerModeSync, true, false, false, ""},
               {ShareManagerModeSync, false, true, true, ""},
               {ShareManagerModeShare, false, true, false, ""},
               {ShareManagerModeShare, true, false, true, "分享成功"}};
  for (const auto& c : cases) {
    pf::Hud::hideAllInView(window, false);
    // Counting from this case's starting total isolates the upload, if any, that this case causes.
    const auto before = sina->sinaweibo()->requests().size();
    registry()->setManagerType(c.mode);
    sina->setShareEnable(c.share);
    sina->setSynchronizingEnble(c.sync);
    registry()->shareWithText_AndPicture("hello", picture);
    run(0.01);
    EXPECT_EQ(sina->sinaweibo()->requests().size(), before + (c.sends ? 1 : 0)) << c.mode << c.share << c.sync;
    EXPECT_EQ(hudText(), c.hud) << c.mode << c.share << c.sync;
  }
  // A failure in the share mode says so.
  pf::social::SinaWeiboScript::shared().results.clear();
  pf::Hud::hideAllInView(window, false);
  registry()->shareWithText_AndPicture("hello", picture);
  run(0.01);
  EXPECT_EQ(hudText(), "分享失败");
}

}  // namespace
