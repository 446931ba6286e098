// The share screen as a user meets it: the counter, the return key, the limit, sending through the
// Sina Weibo kit, and what success and failure leave behind.
#include "ShareKit/ShareViewController.h"

#include <gtest/gtest.h>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareTestSupport.h"
#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "app/UIPlaceHolderTextView.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_weibo.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "stats/LoggerManager.h"
#include "stats/kit/TolvanMobStatLogManager.h"

#include <algorithm>

namespace {

using apptest::reply;

// The credit path that the fixture's server answers with status 0.
constexpr char kCreditPath[] = "/photos/LOGIC/misc/share_credit.php";

// The usage events the statistics kit stored, as "id/label".
std::vector<std::string> statEvents() {
  // Waits for the statistics kit to go idle so events logged asynchronously are in the log; if
  // "ev" is not an array, the result is empty.
  auto manager = TolvanMobStatLogManager::sharedManager();
  manager->waitUntilIdle();
  std::vector<std::string> out;
  const pf::Value events = manager->log().get("ev");
  for (std::size_t i = 0; events.isArray() && i < events.size(); ++i)
    out.push_back(events.at(i).get("i").asText() + "/" + events.at(i).get("l").asText());
  return out;
}

// An n of zero or less gives an empty string.
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

class ShareScreenTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    // The logger is initialised before any screen logs. The Sina row is stored before any kit is
    // made, so the kit starts with a valid token, and the scripted upload reply makes posts
    // succeed.
    LoggerManager::sharedLoggerManager()->loggerInit();
    LoginManage::instance()->setSession("10001", "demo", "tok", "tolvan");
    server.route("*", kCreditPath, reply(200, R"({"status":0})"));
    sharetest::storeShareSignIn("sina", "sina-token");
    pf::social::SinaWeiboScript::shared().results[SinaShareKit::kUploadPath] = pf::Value::dict({{"id", 1}});
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
  }

  std::shared_ptr<ShareViewController> open(int type = ShareKitTypeSinaWeibo,
                                            std::shared_ptr<const pf::Image> picture = nullptr) {
    // A 300×200 picture is used when none is given. Sharing is switched on for the kit, then the
    // screen is pushed, and the transition is run so its appearance callbacks have fired.
    auto screen = ShareViewController::initWithNibName_bundle_withImage(
        picture ? picture : pf::Image::create(300, 200, 1.0, pf::Color(0xFF3366CCu)));
    screen->setShareType(type);
    ShareManager::sharedShareManager()->getShareKitByType(type)->setShareEnable(true);
    nav->pushViewController(screen, false);
    run(pf::NavigationController::kTransitionDuration);
    window->layoutIfNeeded();
    return screen;
  }
  void send(const std::shared_ptr<ShareViewController>& screen) {
    auto item = screen->navigationItem().rightBarButtonItem();
    // Taps the send button's view as a user would; this fails when the screen has no custom right
    // button, as under a stack other than KLNavigationController.
    ASSERT_TRUE(item && item->customView());
    EXPECT_TRUE(window->tapView(item->customView()));
  }
  // Fetched through the registry each time, so it is the same kit the screen shares through.
  std::shared_ptr<SinaShareKit> sina() {
    return std::static_pointer_cast<SinaShareKit>(ShareManager::sharedShareManager()->getShareKitByType(11));
  }
  std::size_t uploads() { return sina()->sinaweibo()->requests().size(); }

  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(ShareScreenTest, TheCounterFollowsTheTextAndTheLimitHoldsAt120Units) {
  auto screen = open();
  auto text = screen->textView();
  EXPECT_EQ(screen->title(), "分享");
  EXPECT_EQ(text->text(), ShareViewController::kDefaultText);
  EXPECT_EQ(text->placeholder(), "写些描述吧");
  EXPECT_TRUE(text->isFirstResponder());
  // The default text is 45 units, leaving 75.
  EXPECT_EQ(screen->textCountLabel()->text(), "75") << "120 less the default text's 45 units";
  kltest::keepSnapshot("share_screen.png", window->snapshot(2.0)->encodePNG());

  // The first edit moves the counter by one, not from another base.
  text->setSelectedRange({45, 0});
  text->insertText("!");
  EXPECT_EQ(screen->textCountLabel()->text(), "74");

  // The return key closes the keyboard and is never inserted.
  const std::string before = text->text();
  text->pressReturn();
  EXPECT_EQ(text->text(), before);
  EXPECT_FALSE(text->isFirstResponder());

  // Counted in UTF-16 units: an emoji outside the basic plane counts two.
  EXPECT_TRUE(window->tapView(text));
  screen->clearText();
  EXPECT_EQ(screen->textCountLabel()->text(), "120");
  // 118 single-unit characters plus a two-unit emoji make exactly 120, so the counter shows "0" in
  // the normal colour; one more unit gives "-1" in red.
  text->insertText(repeat("字", 118) + "😀");
  EXPECT_EQ(screen->textCountLabel()->text(), "0");
  EXPECT_EQ(screen->textCountLabel()->textColor(), pf::Color(0xFF666666u));
  text->insertText("a");
  EXPECT_EQ(screen->textCountLabel()->text(), "-1");
  EXPECT_EQ(screen->textCountLabel()->textColor(), pf::Color::red());
  // At 121 units, send shows the too-long text, makes no upload and does not lock the screen.
  send(screen);
  EXPECT_EQ(hudText(), "文字太长，请保持在120字以内");
  run(0.01);
  EXPECT_EQ(uploads(), 0u);
  EXPECT_FALSE(screen->isSending());

  // 120 units send.
  text->deleteBackward();
  pf::Hud::hideAllInView(window, false);
  send(screen);
  EXPECT_TRUE(screen->isSending());
  EXPECT_EQ(hudText(), "分享中");
  EXPECT_FALSE(text->isEditable());
  ASSERT_EQ(uploads(), 1u);
  EXPECT_EQ(sina()->sinaweibo()->requests()[0].params.get("status").asText(),
            repeat("字", 118) + "😀" + ShareViewController::promotionLine());
}

TEST_F(ShareScreenTest, SuccessReportsTheCreditAndCloses) {
  auto screen = open();
  // The weak pointer shows that the screen is freed once it is popped and the test drops its
  // reference.
  std::weak_ptr<ShareViewController> weak = screen;
  screen->clearText();
  send(screen);  // an empty text sends the default one
  EXPECT_EQ(screen->textView()->text(), ShareViewController::kDefaultText);
  EXPECT_EQ(screen->textCountLabel()->text(), "75");
  // While the share runs, the kit's delegate is the screen.
  EXPECT_EQ(sina()->delegate().get(), static_cast<ShareKitDelegate*>(screen.get()));
  run(0.01);
  EXPECT_EQ(hudText(), "分享成功");
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_NE(nav->topViewController(), screen);
  EXPECT_EQ(sina()->delegate(), nullptr);
  // The credit request is awaited after the screen is released, so it must not depend on the
  // screen staying alive.
  screen.reset();
  ASSERT_TRUE(waitForRequests(kCreditPath, 1));
  settle();
  auto credit = requestsTo(kCreditPath);
  ASSERT_EQ(credit.size(), 1u);
  EXPECT_EQ(credit[0].queryValue("channel[]"), "Sina");
  EXPECT_EQ(credit[0].queryValue("uid"), "10001");
  EXPECT_EQ(sina()->sinaweibo()->requests()[0].params.get("status").asText(),
            std::string(ShareViewController::kDefaultText) + ShareViewController::promotionLine());
  const auto events = statEvents();
  // Exactly one share event is counted, labelled with the kit used.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Action_Share/Sina"), 1) << "the share counted with its kit";
  EXPECT_TRUE(weak.expired());
}

TEST_F(ShareScreenTest, FailureKeepsTheTextAndTheNextSendWorks) {
  // With no scripted reply, the upload fails.
  pf::social::SinaWeiboScript::shared().results.clear();
  auto screen = open();
  screen->clearText();
  screen->textView()->insertText("我的图");
  send(screen);
  run(0.01);
  EXPECT_EQ(hudText(), "分享失败");
  EXPECT_FALSE(screen->isSending());
  EXPECT_TRUE(screen->textView()->isEditable());
  EXPECT_EQ(screen->textView()->text(), "我的图");
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled());

  // Restoring the reply lets a retry on the same screen succeed.
  pf::social::SinaWeiboScript::shared().results[SinaShareKit::kUploadPath] = pf::Value::dict({{"id", 1}});
  pf::Hud::hideAllInView(window, false);
  send(screen);
  run(0.01);
  EXPECT_EQ(hudText(), "分享成功");
  ASSERT_TRUE(waitForRequests(kCreditPath, 1));
  settle();
}

// The Sina token runs out while the screen is open: the service refuses the post, the screen
// says so and keeps the text; nothing is credited.
TEST_F(ShareScreenTest, ASinaTokenThatExpiresWhileTheScreenIsOpenFailsThePost) {
  auto screen = open();
  screen->clearText();
  screen->textView()->insertText("过期前写的");
  // Running 3601 seconds passes the 3600 seconds the stored row is valid for.
  run(3601);
  ASSERT_FALSE(sina()->sinaweibo()->isAuthValid());
  pf::Hud::hideAllInView(window, false);
  send(screen);
  // One upload is still sent; the refusal comes back as a failure, and no credit follows.
  ASSERT_EQ(uploads(), 1u);
  run(0.01);
  EXPECT_EQ(hudText(), "分享失败");
  EXPECT_FALSE(screen->isSending());
  EXPECT_EQ(screen->textView()->text(), "过期前写的");
  EXPECT_EQ(nav->topViewController(), screen);
  settle();
  EXPECT_TRUE(requestsTo(kCreditPath).empty());
}

TEST_F(ShareScreenTest, TencentWeiboIsCreditedAsTCWBAndAKitThatNeverReportsIsRefusedAtOnce) {
  window->setRootViewController(nav);
  auto tcwb = std::static_pointer_cast<TCWBShareKit>(ShareManager::sharedShareManager()->getShareKitByType(14));
  // Signing in with no screen completes within the test run, leaving the Tencent kit with auth
  // state 1.
  tcwb->loginAction(nullptr);
  run(0.01);
  ASSERT_EQ(tcwb->isAuthValid(), 1);
  pf::Hud::hideAllInView(window, false);
  auto screen = open(ShareKitTypeTencentWeibo);
  send(screen);
  run(0.01);
  // Success pops the screen once the transition has run.
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_NE(nav->topViewController(), screen);
  ASSERT_TRUE(waitForRequests(kCreditPath, 1));
  settle();
  EXPECT_EQ(requestsTo(kCreditPath)[0].queryValue("channel[]"), "TCWB");
  // Exactly one post reached the Tencent engine, and the statistics count it as Tencent, not Sina.
  EXPECT_EQ(tcwb->weiboEngine()->posts().size(), 1u);
  const auto events = statEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), "Action_Share/Tencent"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "Action_Share/Sina"), 0);

  // WeChat reports nothing to a screen: it is not left locked.
  pf::Hud::hideAllInView(window, false);
  // WeChat is refused synchronously, so the failure text and the unlocked input are checked
  // without running the loop.
  auto other = open(ShareKitTypeWeChat);
  send(other);
  EXPECT_EQ(hudText(), "分享失败");
  EXPECT_FALSE(other->isSending());
  EXPECT_TRUE(other->textView()->isEditable());
}

TEST_F(ShareScreenTest, ATallPictureIsCappedAtThePreviewsHeight) {
  auto screen = open(ShareKitTypeSinaWeibo, pf::Image::create(100, 2000, 1.0, pf::Color::green()));
  auto preview = screen->imageView();
  ASSERT_TRUE(preview->image());
  // The tall picture's height stays within the preview's height (allowing 0.5 for rounding), so
  // its width ends up narrower than the preview.
  EXPECT_LE(preview->image()->size().height, preview->bounds().height() + 0.5);
  EXPECT_LT(preview->image()->size().width, preview->bounds().width());
  auto wide = open(ShareKitTypeSinaWeibo, pf::Image::create(600, 300, 1.0, pf::Color::green()));
  // A wide picture fills the preview's width to within one point.
  EXPECT_NEAR(wide->imageView()->image()->size().width, wide->imageView()->bounds().width(), 1);
}

}  // namespace
