// The navigation controller on a real stack: back buttons and titles, what a pop cleans up
// (pending requests, live-room sound and video), the return-to-live-room bar, and right buttons.
#include "app/KLNavigationController.h"

#include <gtest/gtest.h>

#include "app/AppImages.h"
#include "app/AppTestFixture.h"
#include "camera/VoicePlayer.h"
#include "tests/support/media_maker.h"
#include "liveroom/FakeLumoraKit.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "platform/ui/animation.h"
#include "platform/ui/bar_button_item.h"

namespace {

using apptest::reply;

// A screen that also receives request callbacks and counts answers of either outcome, so a test
// can see whether a cancelled request still reported.
class Screen : public pf::ViewController, public RequestCallback {
 public:
  static std::shared_ptr<Screen> make(std::string title) {
    auto s = std::shared_ptr<Screen>(new Screen());
    s->setTitle(std::move(title));
    return s;
  }
  void requestSucces(RequestInfo) override { ++answers; }
  void requestWrong(RequestInfo) override { ++answers; }
  int answers = 0;
};

// Records each tapped button's tag, which is the button's kind.
class RightTaps : public KLNavigationControllerDelegate {
 public:
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& b) override { tags.push_back(b->tag()); }
  std::vector<int> tags;
};

// The video flag picks which clean-up path a pop of this room takes.
std::shared_ptr<KLLiveRoomViewController> room(const std::string& nick, bool video) {
  auto r = KLLiveRoomViewController::init();
  auto anchor = FansEntity::create();
  anchor->uid = "77";
  anchor->nickname = nick;
  anchor->isVideoAnchor = video;
  r->setAnchorEntity(anchor);
  return r;
}

class KLNavigationControllerTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The rooms opened here load quietly.
    for (const char* path : {"chatroom/get_anchor_chatting_list.php", "chatroom/get_chatting_list.php", "chatroom/sys_send.php",
                             "liveroom/get_chat.php", "liveroom/sys_send.php", "liveroom/get_playback_url.php"})
      server.route("*", std::string("//photos/LOGIC/") + path, reply(200, R"({"status":0,"desc":""})"));
    // The controller becomes the window's root, so pushed screens are on screen and taps reach
    // them.
    root = Screen::make("首页");
    nav = KLNavigationController::initWithRootViewController(root);
    makeWindow()->setRootViewController(nav);
  }
  void push(const std::shared_ptr<pf::ViewController>& vc) {
    ASSERT_TRUE(nav->pushViewController(vc, true));
    // Waiting out the transition lets the next push or pop start from a settled stack.
    run(pf::NavigationController::kTransitionDuration);
  }
  // Null when the screen has no left item or its custom view is not a button.
  std::shared_ptr<pf::Button> backButtonOf(const std::shared_ptr<pf::ViewController>& vc) {
    auto item = vc->navigationItem().leftBarButtonItem();
    return item ? std::dynamic_pointer_cast<pf::Button>(item->customView()) : nullptr;
  }
  std::shared_ptr<Screen> root;
  std::shared_ptr<KLNavigationController> nav;
};

TEST_F(KLNavigationControllerTest, PushedScreensGetBackButtonAndTitleAndTheBackButtonPops) {
  // The root was pushed through the base class, so it has neither a back button nor a title view.
  EXPECT_FALSE(root->navigationItem().leftBarButtonItem());
  EXPECT_FALSE(root->navigationItem().titleView());
  // The same value as kBackgroundHex.
  EXPECT_EQ(nav->view()->backgroundColor(), pf::Color(0xFFFAF9F7u));
  EXPECT_EQ(root->view()->backgroundColor(), pf::Color(0xFFFAF9F7u));
  // The 44-point bar picture, drawn for the 2x screen.
  EXPECT_EQ(nav->navigationBar()->backgroundImage()->size().height, 44);
  EXPECT_EQ(nav->navigationBar()->backgroundImage()->pixelHeight(), 88);

  auto screen = Screen::make("设置");
  push(screen);
  auto back = backButtonOf(screen);
  ASSERT_TRUE(back);
  // buttonBack() holds the newest back button, which here belongs to the one pushed screen.
  EXPECT_EQ(back, nav->buttonBack());
  EXPECT_EQ(back->frame().size, (pf::Size{48, 29}));
  auto title = std::dynamic_pointer_cast<pf::Label>(screen->navigationItem().titleView());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "设置");
  EXPECT_EQ(title->textColor(), pf::Color::white());
  EXPECT_EQ(title, nav->lTitle());

  // The tap runs backPush, which pops back to the root alone.
  EXPECT_TRUE(window->tapView(back));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(KLNavigationControllerTest, PopIsAlwaysAnimated) {
  push(Screen::make("a"));
  pf::Animation::clearLog();
  // Passing false still starts an animated pop, whose last animation lasts one full transition.
  ASSERT_TRUE(nav->popViewControllerAnimated(false));
  EXPECT_TRUE(nav->isTransitioning());
  ASSERT_FALSE(pf::Animation::log().empty());
  EXPECT_DOUBLE_EQ(pf::Animation::log().back().duration, pf::NavigationController::kTransitionDuration);
}

TEST_F(KLNavigationControllerTest, PoppingCancelsTheScreensPendingRequests) {
  server.route("POST", "/slow.php", reply(200, R"({"status":0})"));
  // The 0.3 s delay keeps both requests pending at the moment of the pop.
  server.fault("POST", "/slow.php", kltest::Fault{.delay = 0.3});
  auto popped = Screen::make("a");
  auto staying = Screen::make("b");
  push(staying);
  push(popped);
  auto http = HTTPConnection::sharedInstance();
  http->requestData_withInfo(popped, pf::Value::dict({{"url", url("/slow.php?")}, {"code", "x"}}));
  http->requestData_withInfo(staying, pf::Value::dict({{"url", url("/slow.php?")}, {"code", "x"}}));
  nav->popViewControllerAnimated(true);
  // Only the screen still on the stack gets its answer.
  ASSERT_TRUE(settle());
  EXPECT_EQ(popped->answers, 0);
  EXPECT_EQ(staying->answers, 1);
}

TEST_F(KLNavigationControllerTest, PoppingLiveRoomsStopsTheirVideoOrVoice) {
  auto video = room("视频主播", true);
  auto topBar = pf::View::create();
  video->view()->addSubview(topBar);
  video->setVideoAnchorTopBar(topBar);
  auto kit = FakeLumoraKit::install();
  auto player = LumoraPlayer::playInstance();
  push(video);
  PlayerDetails details;
  details.playUrl = "rtmp://live.example/1";
  player->playAction_withInfo(video, details);
  kit->state = 1;  // playing
  player->setPlayerMode();
  ASSERT_TRUE(kit->view->superview());
  // Cleared so that only the calls made by the pop are counted.
  kit->calls.clear();
  // The video branch of the clean-up stops the player once and takes its view, its button and the
  // room's top bar off screen.
  nav->popViewControllerAnimated(true);
  EXPECT_EQ(kit->calls, std::vector<std::string>{"stop"});
  EXPECT_FALSE(kit->view->superview());
  EXPECT_FALSE(player->btnCurrent()->superview());
  EXPECT_FALSE(topBar->superview());

  // The first pop's transition finishes before the voice room is pushed.
  run(pf::NavigationController::kTransitionDuration);
  auto chat = room("聊天主播", false);
  push(chat);
  kltest::ClipRecipe tone;
  tone.container = "ipod";
  tone.video = false;
  tone.seconds = 5;
  // A five-second clip is still playing when the pop comes.
  ASSERT_TRUE(VoicePlayer::instance()->playClipAtPath(kltest::makeMedia(tone, homePath(), "clip.m4a")));
  nav->popViewControllerAnimated(true);
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());
}

TEST_F(KLNavigationControllerTest, ReturnBarLeadsBackToTheLiveRoomBelow) {
  auto a = room("小美", false);
  push(a);
  // Pushing a live room records it as the current room but shows no bar, so none has been made
  // yet.
  EXPECT_EQ(nav->curLiveRoomCtrl(), a);
  EXPECT_FALSE(nav->back2LiveRoomBtn());
  auto b = Screen::make("b");
  // With room a below, the bar is made with a's nickname, the empty prompt and the 74-point image.
  push(b);
  auto bar = nav->back2LiveRoomBtn();
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->titleForState(0).value_or(""), "点击回到小美的秀场");
  EXPECT_EQ(b->navigationItem().prompt(), std::optional<std::string>(""));
  EXPECT_EQ(nav->navigationBar()->backgroundImage()->size().height, 74);  // the tall bar
  EXPECT_TRUE(nav->animImgView()->isAnimating());
  EXPECT_EQ(nav->animImgView()->animationImages().size(), 6u);

  // Tapping the bar pops to a. The visible live room then hides the bar, and the 44-point image
  // and a visible bar return.
  EXPECT_TRUE(window->tapView(bar));
  run(pf::NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), a);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(a->navigationItem().prompt());
  // The 44-point bar picture, drawn for the 2x screen.
  EXPECT_EQ(nav->navigationBar()->backgroundImage()->size().height, 44);
  EXPECT_EQ(nav->navigationBar()->backgroundImage()->pixelHeight(), 88);
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(KLNavigationControllerTest, RightButtonKindsAndTaps) {
  auto screen = Screen::make("a");
  push(screen);
  auto taps = std::make_shared<RightTaps>();
  nav->setRightButtinDelegate(taps);
  // The pictures must differ, or the per-kind picture check would prove nothing.
  ASSERT_FALSE(apptest::samePicture(AppImages::named("zq_icon_more"), AppImages::named("zq_icon_ok_white")));
  struct Kind {
    int type;
    const char* picture;
  };
  // Each kind replaces the previous right item, and each tap reaches the delegate with that kind
  // as tag.
  for (const Kind& kind : {Kind{RightButtonTypeMore, "zq_icon_more"}, Kind{RightButtonTypeOk, "zq_icon_ok_white"},
                           Kind{RightButtonTypeSend, "zq_icon_ok_white"}}) {
    nav->setRightBarButtonItemWithType(kind.type);
    auto item = screen->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item) << kind.type;
    auto button = std::dynamic_pointer_cast<pf::Button>(item->customView());
    ASSERT_TRUE(button) << kind.type;
    EXPECT_TRUE(apptest::samePicture(button->imageForState(pf::ControlState::Normal), AppImages::named(kind.picture)))
        << kind.type << " shows " << kind.picture;
    EXPECT_EQ(button->frame().size, (pf::Size{44, 44}));
    button->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  }
  EXPECT_EQ(taps->tags, (std::vector<int>{RightButtonTypeMore, RightButtonTypeOk, RightButtonTypeSend}));
  // Kind 3 empties the right item.
  nav->setRightBarButtonItemWithType(3);
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());

  // Without a delegate a tap goes nowhere.
  nav->setRightBarButtonItemWithType(0);
  taps.reset();
  auto button = std::dynamic_pointer_cast<pf::Button>(screen->navigationItem().rightBarButtonItem()->customView());
  // Nothing is asserted; the test passes if sending the action with an expired delegate returns
  // normally.
  button->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
}

}  // namespace
