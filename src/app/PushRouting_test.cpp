// The app delegate's push routing, URL hand-over and rating prompt, on a launched app.
#include <gtest/gtest.h>

#include "ShareKit/ShareManager.h"
#include "app/AppConfig.h"
#include "app/AppLaunchTestFixture.h"
#include "app/GBCardStackController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/MainControl.h"
#include "feeds/RankViewController.h"
#include "feeds/VotingController.h"
#include "gifts/AlipayController.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "messages/KLMessageViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/social/qq_client.h"
#include "profile/ProfileViewController.h"

namespace {

using apptest::LaunchTest;
using apptest::reply;

// Path of the push-token registration; every test answers it with status 0 so that launches can
// register.
constexpr char kRegisterPath[] = "/photos/LOGIC/messenger/register.php";

// Wraps the ext fields in a notification body with a fixed alert, the shape the routing reads.
pf::Value payload(std::vector<std::pair<std::string, pf::Value>> ext) {
  return pf::Value::dict({{"aps", pf::Value::dict({{"alert", "hi"}})}, {"ext", pf::Value::dict(std::move(ext))}});
}

class PushRoutingTest : public LaunchTest {
 protected:
  PushRoutingTest() {
    server.route("*", kRegisterPath, reply(200, R"({"status":0})"));
    pf::device::connectApplication();
  }
  std::shared_ptr<KalimoraAppDelegate> launchSignedIn() {
    // Signs in as uid 10001, the uid that the letter and own-home cases compare against.
    LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
    return launch();
  }
  std::shared_ptr<pf::ViewController> top() const {
    auto nav = delegate->navigationController();
    // The topmost pushed screen, or null when there is no navigation controller.
    return nav ? nav->viewControllers().back() : nullptr;
  }
};

// Runs checkPushStyle alone, on a fresh delegate per case and without launching, and checks the
// style, uid and nickname it leaves.
TEST_F(PushRoutingTest, PayloadsMapToTheirDestinations) {
  struct Case {
    const char* name;
    pf::Value userInfo;
    bool signedIn;
    int style;
    const char* uid;
    const char* nickname;
  };
  // op and pid are given as numbers or strings, and flags as booleans, to show the routing reads
  // either form. A letter routes only when signed in and addressed to the session's uid. pid 4
  // picks a live room, a video room, the anchors tab (empty uid) or a user home. Anything
  // unmatched gives none.
  const Case cases[] = {
      {"letter to me", payload({{"op", 1}, {"uid", "10001"}}), true, PushStylePrivateLetter, "", ""},
      {"letter to another", payload({{"op", "1"}, {"uid", "10002"}}), true, PushStyleNone, "", ""},
      {"letter signed out", payload({{"op", "1"}, {"uid", "10001"}}), false, PushStyleNone, "", ""},
      {"hall", payload({{"op", "0"}, {"pid", 0}}), false, PushStyleHallTab, "", ""},
      {"rank", payload({{"op", 0}, {"pid", "2"}}), false, PushStyleRankTab, "", ""},
      {"live room", payload({{"op", "0"}, {"pid", "4"}, {"is_anchor", true}, {"uid", 77}}), false, PushStyleLiveRoom,
       "77", ""},
      {"video room", payload({{"op", "0"}, {"pid", "4"}, {"is_anchor", false}, {"is_video_anchor", true}, {"uid", "78"},
                              {"nick_name", "主播"}}),
       false, PushStyleVideoLiveRoom, "78", "主播"},
      {"anchors tab", payload({{"op", "0"}, {"pid", "4"}, {"uid", ""}}), false, PushStyleAnchorsTab, "", ""},
      {"user home", payload({{"op", "0"}, {"pid", "4"}, {"uid", "79"}}), false, PushStyleUserHome, "79", ""},
      {"nearby", payload({{"op", "0"}, {"pid", "5"}}), false, PushStyleNearbyTab, "", ""},
      {"voting", payload({{"op", "0"}, {"pid", "31"}}), false, PushStyleVoting, "", ""},
      {"gifts", payload({{"op", "3"}, {"pid", "20"}}), false, PushStyleGiftList, "", ""},
      {"side menu", payload({{"op", "3"}, {"pid", "21"}}), false, PushStyleLeftCard, "", ""},
      {"comments", payload({{"op", "3"}, {"pid", "22"}}), false, PushStyleCommentList, "", ""},
      {"other pid", payload({{"op", "3"}, {"pid", "9"}}), false, PushStyleNone, "", ""},
      {"other op", payload({{"op", "7"}, {"pid", "0"}}), false, PushStyleNone, "", ""},
      {"not a dictionary", pf::Value("ext"), false, PushStyleNone, "", ""},
  };
  // The session is set per case, since letter routing depends on it.
  for (const auto& c : cases) {
    if (c.signedIn) LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
    else LoginManage::instance()->clearSession();
    auto app = KalimoraAppDelegate::create();
    // Preset so each case shows checkPushStyle writing its own style, none included, rather than
    // keeping an earlier one.
    app->pushStyle = 5;
    app->checkPushStyle(c.userInfo);
    EXPECT_EQ(app->pushStyle, c.style) << c.name;
    EXPECT_EQ(app->pushUid, c.uid) << c.name;
    EXPECT_EQ(app->pushNickname, c.nickname) << c.name;
  }
}

// A tap in the background: the root is rebuilt, the window holds its touches, and on the next
// turn the screen opens and the touches come back.
TEST_F(PushRoutingTest, EachOpenerOpensOnTheNextTurnAndGivesTheTouchesBack) {
  struct Case {
    const char* name;
    pf::Value userInfo;
    std::function<bool(const std::shared_ptr<pf::ViewController>&)> opened;
  };
  // Each check names the screen that must end up on top and the payload fields it must carry.
  const Case cases[] = {
      {"letter", payload({{"op", "1"}, {"uid", "10001"}, {"from_uid", "20002"}, {"nick_name", "小红"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<KLPrivateMsgDetailViewController>(top);
         return s && s->privateMsgListEntity()->toUid == "20002" &&
                s->privateMsgListEntity()->userEntity->nickname == "小红";
       }},
      {"live room", payload({{"op", "0"}, {"pid", "4"}, {"is_anchor", "1"}, {"uid", "77"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<KLLiveRoomViewController>(top);
         return s && s->anchorEntity()->uid == "77" && !s->anchorEntity()->isVideoAnchor;
       }},
      {"video room", payload({{"op", "0"}, {"pid", "4"}, {"is_video_anchor", 1}, {"uid", "78"}, {"nick_name", "主播"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<KLLiveRoomViewController>(top);
         return s && s->anchorEntity()->isVideoAnchor && s->anchorEntity()->nickname == "主播";
       }},
      {"own home", payload({{"op", "0"}, {"pid", "4"}, {"uid", "10001"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<ProfileViewController>(top);
         // Own home when the payload's uid is the session's uid.
         return s && s->uid() == "10001" && s->profileType() == ProfileTypeOwn;
       }},
      {"other home", payload({{"op", "0"}, {"pid", "4"}, {"uid", "79"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<ProfileViewController>(top);
         return s && s->uid() == "79" && s->profileType() == ProfileTypeOther;
       }},
      {"gifts", payload({{"op", "3"}, {"pid", "20"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<KLGiftReceivedViewController>(top);
         // The received-gifts screen opens for the signed-in uid with type 0.
         return s && s->type() == 0 && s->uid() == "10001";
       }},
      {"comments", payload({{"op", "3"}, {"pid", "22"}}),
       [](const auto& top) {
         auto s = std::dynamic_pointer_cast<KLMessageViewController>(top);
         return s && s->flagTabSelected() == KLMessageViewController::kTabReplies;
       }},
  };
  launchSignedIn();
  auto& app = pf::Application::shared();
  for (const auto& c : cases) {
    // Going to the background first makes the delivery count as a tap from outside the app.
    app.enterBackground();
    auto before = delegate->rootController();
    app.deliverRemoteNotification(c.userInfo, true);
    EXPECT_NE(delegate->rootController(), before) << c.name << ": rebuilt";
    EXPECT_FALSE(delegate->window()->isUserInteractionEnabled()) << c.name;
    // Only the rebuilt root is on the stack until drain runs the next turn.
    EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u) << c.name << ": not yet";
    drain();
    EXPECT_TRUE(delegate->window()->isUserInteractionEnabled()) << c.name;
    // The pending style is cleared once the screen has opened.
    EXPECT_EQ(delegate->pushStyle, PushStyleNone) << c.name;
    EXPECT_TRUE(c.opened(top())) << c.name;
    // Settles the app before the next case.
    settleAll();
  }
}

// Three openers that behave unlike the rest: the side menu slides a card, voting keeps the
// touches, and the rank tab rebuilds the frame.
TEST_F(PushRoutingTest, SideMenuVotingAndTabs) {
  launchSignedIn();
  auto& app = pf::Application::shared();
  app.enterBackground();
  app.deliverRemoteNotification(payload({{"op", "3"}, {"pid", "21"}}), true);
  drain();
  run(1);  // the card slides
  EXPECT_EQ(delegate->rootController()->currentCardId(), CardIdLeft);
  EXPECT_TRUE(delegate->window()->isUserInteractionEnabled());

  // Voting never takes the touches away.
  app.enterBackground();
  app.deliverRemoteNotification(payload({{"op", "0"}, {"pid", "31"}}), true);
  EXPECT_TRUE(delegate->window()->isUserInteractionEnabled());
  drain();
  // The voting screen is pushed on the next turn, like the other openers.
  EXPECT_TRUE(std::dynamic_pointer_cast<VotingController>(top()));
  settleAll();

  // A rank-tab notification: the frame is built again with the rank tab first.
  app.enterBackground();
  app.deliverRemoteNotification(payload({{"op", "0"}, {"pid", "2"}}), true);
  // The tab is read when the frame is built; the activation's set-up reply may replace the stored
  // tag at any time after that.
  auto page = delegate->mainController()->homePage();
  EXPECT_EQ(page->currentItem(), page->btnRank());
  settleAll();
  // After the rank tab, nothing stays pushed on the stack.
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u);
}

// Delivered while active (false): the style and payload are kept, the root stays, nothing is
// pushed, and the badge goes to 0.
TEST_F(PushRoutingTest, ANotificationWhileActiveOpensNothing) {
  launchSignedIn();
  auto before = delegate->rootController();
  pf::Application::shared().setApplicationIconBadgeNumber(3);
  pf::Application::shared().deliverRemoteNotification(payload({{"op", "3"}, {"pid", "22"}}), false);
  drain();
  EXPECT_EQ(delegate->pushStyle, PushStyleCommentList);
  EXPECT_EQ(delegate->pushInfo["pid"].asText(), "22");
  EXPECT_EQ(delegate->rootController(), before);
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), 1u);
  EXPECT_EQ(pf::Application::shared().applicationIconBadgeNumber(), 0);
}

// A launch carrying a hall notification stores tag "0" and builds the home page with the picture
// tab current.
TEST_F(PushRoutingTest, ALaunchThroughANotificationBuildsTheHallFirst) {
  auto app = launch(pf::Value::dict({{pf::kLaunchOptionsRemoteNotificationKey, payload({{"op", "0"}, {"pid", "0"}})}}),
                    "2");
  EXPECT_EQ(UTCSync::instance()->tagID(), "0");
  auto page = app->mainController()->homePage();
  EXPECT_EQ(page->currentItem(), page->btnPicture());
}

TEST_F(PushRoutingTest, AnOpenerWithNoScreenToOpenStillGivesTheTouchesBack) {
  launchSignedIn();
  auto& app = pf::Application::shared();
  app.enterBackground();
  app.deliverRemoteNotification(payload({{"op", "3"}, {"pid", "20"}}), true);
  // The delivery has already taken the touches before the root is removed.
  ASSERT_FALSE(delegate->window()->isUserInteractionEnabled());
  delegate->window()->setRootViewController(nullptr);  // nothing left to push on
  drain();
  EXPECT_TRUE(delegate->window()->isUserInteractionEnabled());
}

TEST_F(PushRoutingTest, RegistersAtLaunchAndAgainAfterEachSignIn) {
  launch();
  ASSERT_TRUE(waitForRequests(kRegisterPath, 1));
  auto first = requestsTo(kRegisterPath)[0];
  // The launch registration sends a 64-character lowercase hex token, and uid -1 while signed out.
  const std::string token = first.queryValue("ptoken");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(first.queryValue("uid"), "-1") << "the signed-out session's uid";
  EXPECT_EQ(pf::device::PushCenter::shared().registeredTypes(), 7);

  LoginManage::instance()->setSession("10003", "new", "token-3", "tolvan");
  // Signing in posts kSuccesForLogin; registration follows 0.1 s later with the new uid and the
  // same token.
  pf::NotificationCenter::shared().post(kSuccesForLogin);
  run(0.05);
  EXPECT_EQ(pf::device::PushCenter::shared().registrationCount(), 1) << "0.1 s later, not at once";
  run(0.06);
  ASSERT_TRUE(waitForRequests(kRegisterPath, 2));
  EXPECT_EQ(requestsTo(kRegisterPath)[1].queryValue("uid"), "10003");
  EXPECT_EQ(requestsTo(kRegisterPath)[1].queryValue("ptoken"), token);
}

TEST_F(PushRoutingTest, URLsGoToTheirOwnHandlerAndTheRestAreRefused) {
  launch();
  auto& qq = pf::social::QQClient::shared();
  // The stub QQ client accepts a URL exactly when it contains "ok".
  qq.setAnswer([](const std::string& url) { return url.find("ok") != std::string::npos; });
  const std::string wechat = std::string(kWeChatAppId) + "://oauth?code=1";
  const std::string sina = std::string("sinaweibosso.") + kSinaWeiboAppKey + "://response";
  // The app's own return URLs for each service, built from its ids.
  const std::string qqUrl = std::string("tencent") + kQQAppId + "://qzapp/";
  const std::string pay = AlipayController::returnScheme() + "://safepay/?ResultStatus=9000";
  struct Case {
    const char* name;
    std::string url, source;
    bool signedIn, answer;
    std::size_t qqCalls;
  };
  // WeChat and Sina URLs are taken only when they carry the app's own scheme. QQ URLs reach the QQ
  // client once each, signed in or not, and its answer is returned. A payment return is refused
  // both from the payment app and with no source. Unknown and empty URLs are refused.
  const Case cases[] = {
      {"wechat's own", wechat, "com.tencent.xin", false, true, 0},
      {"wechat, not its own", "http://x", "com.tencent.xin", false, false, 0},
      {"sina's own", sina, "com.sina.weibo", false, true, 0},
      {"sina, not its own", "http://x", "com.sina.weibo", false, false, 0},
      {"qq signed in, taken", qqUrl + "ok", "com.tencent.mqq", true, true, 1},
      {"qq signed in, refused", qqUrl + "no", "com.tencent.mqq", true, false, 1},
      {"qq signed out, taken", qqUrl + "ok", "com.tencent.mqq", false, true, 1},
      {"qq signed out, refused", qqUrl + "no", "com.tencent.mqq", false, false, 1},
      {"forged payment return", pay, "com.alipay.iphoneclient", false, false, 0},
      {"payment return from anyone", pay, "", true, false, 0},
      {"nobody's", "kalimora://anything", "com.example", false, false, 0},
      {"empty", "", "", false, false, 0},
  };
  // The session is set per case, since the QQ cases compare signed-in and signed-out.
  for (const auto& c : cases) {
    if (c.signedIn) LoginManage::instance()->setSession("10001", "demo", "token-1", "tolvan");
    else LoginManage::instance()->clearSession();
    const std::size_t calls = qq.handledURLs().size();
    EXPECT_EQ(pf::device::PushCenter::shared().openURL(c.url, c.source), c.answer) << c.name;
    // Counts how many URLs the QQ client received during this case.
    EXPECT_EQ(qq.handledURLs().size() - calls, c.qqCalls) << c.name;
  }
  // Without an answer set, the QQ client takes the returns of the app's own id.
  qq.setAnswer(nullptr);
  EXPECT_TRUE(pf::device::PushCenter::shared().openURL(qqUrl + "auth", "com.tencent.mqq"));
  // An id with an extra digit is not the app's own.
  EXPECT_FALSE(pf::device::PushCenter::shared().openURL("tencent" + std::string(kQQAppId) + "9://x", "com.tencent.mqq"));
  // The older entry point knows only the QQ return.
  LoginManage::instance()->clearSession();
  EXPECT_TRUE(delegate->application_handleOpenURL(pf::Application::shared(), qqUrl + "ok"));
  EXPECT_FALSE(delegate->application_handleOpenURL(pf::Application::shared(), pay));
  settleAll();
  // No refused payment return may start a trade request or leave the payment controller waiting.
  for (const auto& r : server.requests()) EXPECT_EQ(r.path.find("/trade/"), std::string::npos) << r.path;
  EXPECT_FALSE(AlipayController::instancePay()->isAwaitingReturn());
}

// ---- The rating prompt.

class RatingTest : public apptest::AppTest {
 protected:
  RatingTest() {
    // A window and a fresh delegate, with no launch, so only the rating logic runs.
    makeWindow();
    app = KalimoraAppDelegate::create();
  }
  // Every stored rating value is read back as text.
  std::string stored(const char* key) { return pf::UserDefaults::standard().stringForKey(key); }
  // One start or return; whether the prompt came.
  bool start() {
    // The prompt counts as shown when a new alert appeared during displayScoreAlert.
    const auto before = pf::AlertView::visibleAlerts().size();
    app->displayScoreAlert();
    const auto alerts = pf::AlertView::visibleAlerts();
    if (alerts.size() == before) return false;
    prompt = alerts.back();
    return true;
  }
  void answer(int index) {
    ASSERT_TRUE(prompt);
    // Index 0 is the refusal and 1 the acceptance.
    prompt->tapButtonAtIndex(index);
    prompt.reset();
  }
  // Seconds in a day; the waits use two days plus one second to pass the two-day rule.
  static constexpr double kDay = 86400;
  std::shared_ptr<KalimoraAppDelegate> app;
  std::shared_ptr<pf::AlertView> prompt;
};

TEST_F(RatingTest, FirstCycleThenEveryRefusalAtNineteenAndThirtyNine) {
  // The first start stores count 1, the first-cycle flag 1, no acceptance and the current time.
  EXPECT_FALSE(start());
  EXPECT_EQ(stored("StartCount"), "1");
  EXPECT_EQ(stored("IsFirstDisplayScore"), "1");
  EXPECT_EQ(stored("DisplayScoreYes"), "0");
  // The clock is the test's own, so the stored time equals now exactly.
  EXPECT_EQ(pf::UserDefaults::standard().objectForKey("DisplayScoreTime").dateSeconds(), pf::now());
  for (int n = 2; n <= 5; ++n) {
    EXPECT_FALSE(start()) << n;
    EXPECT_EQ(stored("StartCount"), std::to_string(n));
  }
  // The time stored at the first start counts; until two days after it, the count stays at 5.
  EXPECT_FALSE(start()) << "two days have not passed";
  EXPECT_EQ(stored("StartCount"), "5") << "no count above 5 in the first cycle";
  clock().advance(2 * kDay + 1);
  ASSERT_TRUE(start());
  // The prompt's text, button titles and tag are all checked.
  EXPECT_EQ(prompt->message(), "玩得开心吗，给个好评吧~~\u2764");
  EXPECT_EQ(prompt->buttonTitleAtIndex(0), "残忍地拒绝");
  EXPECT_EQ(prompt->buttonTitleAtIndex(1), "好，支持下！");
  EXPECT_EQ(prompt->tag(), KalimoraAppDelegate::kScoreAlertTag);
  answer(0);
  // A refusal clears the first-cycle flag and leaves acceptance at 0.
  EXPECT_EQ(stored("IsFirstDisplayScore"), "0");
  EXPECT_EQ(stored("DisplayScoreYes"), "0");

  // After the refusal: counts 5..8 rise silently; at 9, 19 and 39 the prompt waits two days.
  std::vector<int> shownAt;
  // Sixty starts, each prompt refused; whenever the count waits, the clock jumps two days.
  for (int turn = 0; turn < 60; ++turn) {
    // The count is read before the start, so shownAt records the count at which the prompt
    // appeared.
    const long long n = pf::Value(stored("StartCount")).asInt();
    if (start()) {
      shownAt.push_back(static_cast<int>(n));
      answer(0);
    } else if (n == 9 || n == 19 || n == 39) {
      EXPECT_EQ(stored("StartCount"), std::to_string(n)) << "the count waits";
      clock().advance(2 * kDay + 1);
    }
  }
  // Exactly three prompts in sixty turns, each after a two-day wait.
  EXPECT_EQ(shownAt, (std::vector<int>{9, 19, 39}));
  EXPECT_GT(pf::Value(stored("StartCount")).asInt(), 40);
}

// The first cycle is run through quickly to reach a prompt and accept it.
TEST_F(RatingTest, AnAcceptanceOpensTheStoreAndStartsOverAfterSevenDays) {
  EXPECT_FALSE(start());
  for (int i = 0; i < 4; ++i) start();
  clock().advance(2 * kDay + 1);
  start();
  ASSERT_TRUE(start()) << "from the fifth count on, every start once two days have passed";
  answer(1);
  EXPECT_EQ(stored("DisplayScoreYes"), "1");
  // An acceptance opens the store URL once.
  EXPECT_EQ(pf::Application::shared().openedURLs(), (std::vector<std::string>{kAppStoreURL}));
  // Still the first cycle: two days after the acceptance it asks again.
  EXPECT_FALSE(start());
  clock().advance(2 * kDay + 1);
  EXPECT_TRUE(start());
  answer(0);
  // A refusal after an acceptance: "yes" stays "0"; an acceptance in the second cycle resets
  // the count seven days later.
  pf::UserDefaults::standard().set("DisplayScoreYes", "1");
  EXPECT_FALSE(start());
  clock().advance(7 * kDay + 1);
  EXPECT_FALSE(start());
  EXPECT_EQ(stored("StartCount"), "0");
  EXPECT_FALSE(start());
  EXPECT_EQ(stored("StartCount"), "1");
  EXPECT_EQ(stored("IsFirstDisplayScore"), "1");
}

// An alert without the score tag changes nothing, even when its second button is tapped.
TEST_F(RatingTest, OnlyItsOwnAlertIsAnswered) {
  EXPECT_FALSE(start());
  auto other = pf::AlertView::create("", "其他", {}, "取消", {"确定"});
  app->alertView_clickedButtonAtIndex(*other, 1);
  EXPECT_EQ(stored("DisplayScoreYes"), "0");
  EXPECT_TRUE(pf::Application::shared().openedURLs().empty());
}

}  // namespace
