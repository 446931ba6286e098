// The live video wrapper: its overlay and state table on a stand-in kit whose reports the test
// posts from another thread, then the real kit playing a generated HLS stream in a video room.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "liveroom/FakeLumoraKit.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/LumoraPlayer.h"
#include "model/FansEntity.h"
#include "platform/core/notification_center.h"
#include "platform/gfx/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/window.h"
#include "player/OstravidController.h"
#include "tests/support/media_maker.h"
#include "tests/support/platform_test.h"

namespace {

using apptest::reply;

// Stands in as the player's delegate and as the view it draws into, counting the tap-area clicks
// and the reload taps (playSuspend) that the tests check.
class Owner : public pf::ViewController, public PlayerDelegate {
 public:
  static std::shared_ptr<Owner> make() { return std::shared_ptr<Owner>(new Owner()); }
  void singleClickAction(LumoraPlayer&) override { ++clicks; }
  void playSuspend(LumoraPlayer&) override { ++suspends; }
  int clicks = 0, suspends = 0;
};

// A kit report as the kit sends it: from a thread of its own.
void postFromKitThread(const char* name) {
  std::thread([name] { pf::NotificationCenter::shared().post(name); }).join();
}

// Each test gets a freshly installed FakeLumoraKit, the shared player, a window and a new Owner as
// its root, so the click and suspend counts start at zero; run(0) turns the main loop once before
// the test body.
class LumoraPlayerTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    kit = FakeLumoraKit::install();
    player = LumoraPlayer::playInstance();
    makeWindow();
    owner = Owner::make();
    window->setRootViewController(owner);
    run(0);
  }
  PlayerDetails details(const std::string& url = "http://live.example/a.m3u8") {
    PlayerDetails d;
    d.playUrl = url;
    d.currentOnline = "17";
    d.allOnline = "50";
    return d;
  }
  // Whether the kit's video lies in the owner's view right under the tap area.
  bool videoUnderTapArea() {
    // The video counts as under the tap area only if it is the owner's subview directly before
    // btnClick; the begin check keeps at - 1 inside the vector.
    auto& subs = owner->view()->subviews();
    auto at = std::find(subs.begin(), subs.end(), player->btnClick());
    return at != subs.begin() && at != subs.end() && *(at - 1) == kit->view;
  }
  bool reloadShown() { return player->btnRefresh() && player->btnRefresh()->superview() == player->btnClick(); }

  std::shared_ptr<FakeLumoraKitLog> kit;
  std::shared_ptr<LumoraPlayer> player;
  std::shared_ptr<Owner> owner;
};

TEST_F(LumoraPlayerTest, BeginPlayPreparesStartsOrLeavesTheStreamByTheKitsState) {
  // Each row pairs a kit state with the kit calls a new play must make in that state: Stopped and
  // Error prepare, Paused starts, and the rest call nothing.
  struct Case {
    int state;
    std::vector<std::string> calls;
  } cases[] = {{OstravidPlaybackStateStopped, {"prepareToPlay"}}, {OstravidPlaybackStateError, {"prepareToPlay"}},
               {OstravidPlaybackStatePaused, {"start"}},         {OstravidPlaybackStatePlaying, {}},
               {OstravidPlaybackStatePrepared, {}},              {OstravidPlaybackStatePreparing, {}}};
  auto& app = pf::Application::shared();
  app.becomeActive();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    kit->state = c.state;
    kit->calls.clear();
    // Autoplay is reset so the next check sees only this play's setting, which must be true
    // exactly when the play prepared the stream.
    kit->autoplay = false;
    player->playAction_withInfo(owner, details("http://live.example/" + std::to_string(c.state) + ".m3u8"));
    EXPECT_EQ(kit->calls, c.calls) << "a new play";
    EXPECT_EQ(kit->autoplay, !c.calls.empty() && c.calls[0] == "prepareToPlay");
    EXPECT_EQ(kit->url, "http://live.example/" + std::to_string(c.state) + ".m3u8") << "the address is set";
    // The application going away pauses; coming back acts by the same table.
    kit->calls.clear();
    app.resignActive();
    app.becomeActive();
    // The expected calls on becoming active are a pause followed by the row's calls, judged by
    // kit->state as set for the row; for example Paused gives {"pause","start"} and Playing gives
    // {"pause"}.
    std::vector<std::string> expected = {"pause"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(kit->calls, expected) << "resign and become active";
  }
  // Not observing (paused): the application's changes leave the stream alone; againPlay resumes.
  kit->state = OstravidPlaybackStatePaused;
  // After pauseAction the player no longer reacts to the application's changes, so the resign and
  // become-active pair records nothing until againPlay starts the Paused stream.
  player->pauseAction();
  kit->calls.clear();
  app.resignActive();
  app.becomeActive();
  EXPECT_TRUE(kit->calls.empty());
  player->againPlay();
  EXPECT_EQ(kit->calls, std::vector<std::string>{"start"});
}

// An empty address and a null owner each leave no trace: no kit call, no subview and no tap area;
// and since nothing was registered, a later error report creates no refresh button.
TEST_F(LumoraPlayerTest, NoAddressOrNoOwnerPlaysNothing) {
  const auto before = owner->view()->subviews().size();
  player->playAction_withInfo(owner, details(""));
  player->playAction_withInfo(nullptr, details());
  EXPECT_TRUE(kit->calls.empty());
  EXPECT_EQ(owner->view()->subviews().size(), before);
  EXPECT_FALSE(player->btnClick());
  postFromKitThread(kOVDOnError);
  run(0);
  EXPECT_FALSE(player->btnRefresh()) << "nobody listens";
}

TEST_F(LumoraPlayerTest, TheOverlayLoadsPlaysFailsAndReloads) {
  auto d = details();
  // A missing all-online count shows as "(null)" in the counter title.
  d.allOnline.reset();
  player->playAction_withInfo(owner, d);
  auto area = player->btnClick();
  ASSERT_TRUE(area);
  EXPECT_EQ(area->superview(), owner->view());
  // The tap area and the kit's video share the 320 by 210 frame, but the video is added only once
  // the kit reports Prepared.
  EXPECT_EQ(area->frame(), pf::Rect(0, 0, 320, 210));
  EXPECT_EQ(kit->view->frame(), pf::Rect(0, 0, 320, 210));
  EXPECT_FALSE(kit->view->superview()) << "no video before it is prepared";
  EXPECT_TRUE(area->currentBackgroundImage());
  ASSERT_TRUE(player->activityView());
  EXPECT_TRUE(player->activityView()->isAnimating());
  // The spinner sits at the middle of the 320 by 210 area: (160, 105).
  EXPECT_EQ(player->activityView()->center(), (pf::Point{160, 105}));
  auto counter = player->btnCurrent();
  EXPECT_EQ(counter->superview(), area);
  // The counter ends at x 300 and y 205; it ignores touches, so a tap there reaches the area
  // beneath it.
  EXPECT_EQ(counter->frame(), pf::Rect(210, 183, 90, 22));
  EXPECT_FALSE(counter->isUserInteractionEnabled());
  EXPECT_EQ(counter->currentTitle(), "17/(null)");
  player->refreshOnline_allOnline("18", "60");
  EXPECT_EQ(counter->currentTitle(), "18/60");
  ASSERT_TRUE(window->tapView(area));
  EXPECT_EQ(owner->clicks, 1);

  // Prepared: the video slides under the clear tap area.
  postFromKitThread(kOVDOnPrepared);
  EXPECT_FALSE(kit->view->superview()) << "view work waits for the main thread";
  run(0);
  EXPECT_TRUE(videoUnderTapArea());
  // Once prepared, the video is aspect-filled, the placeholder background is cleared and the
  // spinner is removed.
  EXPECT_EQ(kit->scalingMode, LumoraPlayer::kScalingModeAspectFill);
  EXPECT_FALSE(area->currentBackgroundImage());
  EXPECT_FALSE(player->activityView());

  // The stream ends: the placeholder and the reload panel.
  postFromKitThread(kOVDOnCompletion);
  run(0);
  ASSERT_TRUE(reloadShown());
  auto reload = player->btnRefresh();
  // The reload button is centred in the area: x = (320 - 220) / 2 = 50 and y = (210 - 45) / 2 =
  // 82.5.
  EXPECT_EQ(reload->frame(), pf::Rect(50, 82.5, 220, 45));
  EXPECT_EQ(reload->currentTitle(), " 点击刷新，看看主播回来了吗");
  EXPECT_TRUE(reload->currentImage());
  EXPECT_TRUE(area->currentBackgroundImage());
  EXPECT_EQ(counter->superview(), area) << "the counter stays";
  kltest::keepSnapshot("livevideo-reload-panel-stand-in.png", window->snapshot()->encodePNG());
  // Tapping reload tells the owner through playSuspend, takes the panel down and puts a spinner
  // back inside the tap area.
  ASSERT_TRUE(window->tapView(reload));
  EXPECT_EQ(owner->suspends, 1);
  EXPECT_FALSE(reload->superview());
  ASSERT_TRUE(player->activityView());
  EXPECT_EQ(player->activityView()->superview(), area);

  // An error shows the same panel; stopAction clears all but the tap area.
  postFromKitThread(kOVDOnError);
  run(0);
  EXPECT_TRUE(reloadShown());
  kit->calls.clear();
  // stopAction makes one stop call and detaches the refresh button, the counter, the spinner and
  // the video, leaving only the tap area in the owner's view.
  player->stopAction();
  EXPECT_EQ(kit->calls, std::vector<std::string>{"stop"});
  EXPECT_FALSE(player->btnRefresh()->superview());
  EXPECT_FALSE(counter->superview());
  EXPECT_FALSE(player->activityView());
  EXPECT_FALSE(kit->view->superview());
  EXPECT_EQ(area->superview(), owner->view());
  // After the stop, a further error report is ignored, so no panel comes back.
  postFromKitThread(kOVDOnError);
  run(0);
  EXPECT_FALSE(player->btnRefresh()->superview()) << "stopped: not observing";
}

// A report heard while a play was observed, reaching the main thread after the play was paused,
// stopped or replaced, belongs to a play no longer shown.
TEST_F(LumoraPlayerTest, AReportStillOnItsWayWhenThePlayEndsIsDropped) {
  // Each row names an action that ends or replaces the play between posting a report and the main
  // thread handling it.
  struct Case {
    const char* name;
    std::function<void(LumoraPlayer&)> then;
  } cases[] = {{"pauseAction", [](LumoraPlayer& p) { p.pauseAction(); }},
               {"stopAction", [](LumoraPlayer& p) { p.stopAction(); }},
               {"a newer play", [this](LumoraPlayer& p) { p.playAction_withInfo(owner, details("http://live.example/b.m3u8")); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player->playAction_withInfo(owner, details());
    // Each report is posted while the play is observed, the row's action runs, and only then does
    // run(0) deliver the report, which must change nothing.
    for (const char* report : {kOVDOnCompletion, kOVDOnPrepared}) {
      postFromKitThread(report);  // heard now, handled on the main thread's next turn
      c.then(*player);
      run(0);
      EXPECT_FALSE(reloadShown());
      EXPECT_FALSE(kit->view->superview());
      // Wherever the tap area is still shown, it must still carry the placeholder, so a late
      // Prepared cleared nothing.
      if (player->btnClick()->superview()) {
        EXPECT_TRUE(player->btnClick()->currentBackgroundImage());
      }
      // A fresh play is started so that the next report is again posted while a play is observed.
      player->playAction_withInfo(owner, details());
    }
  }
  // The same reports handled while the play is on.
  postFromKitThread(kOVDOnPrepared);
  run(0);
  EXPECT_TRUE(videoUnderTapArea());
  postFromKitThread(kOVDOnCompletion);
  run(0);
  EXPECT_TRUE(reloadShown());
}

// ---- The real kit in a video room.

class LiveVideoRoomTest : public apptest::AppTest {
 protected:
  // Once per suite, a two-second HLS clip in one-second segments is generated into a temporary
  // folder named with the process id; if generation fails, the suite stops with the maker's error
  // text.
  static void SetUpTestSuite() {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    dir_ = (std::filesystem::temp_directory_path() / ("kl-livevideo-" + std::to_string(getpid()))).string();
    kltest::ClipRecipe recipe;
    recipe.container = "hls";
    recipe.seconds = 2;
    recipe.hlsSegment = 1;
    recipe.color = "0x2060E0";  // a blue the test looks for in the picture
    std::string error;
    playlist_ = kltest::makeMedia(recipe, dir_, "hls/index.m3u8", &error);
    ASSERT_FALSE(playlist_.empty()) << error;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // Each test signs in, serves every generated file under /hls/ with a content type chosen by its
  // extension, and answers the room's chat poll, system send and playback-address requests.
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/hls")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string body((std::istreambuf_iterator<char>(in)), {});
      const bool list = entry.path().extension() == ".m3u8";
      server.route("GET", "/hls/" + entry.path().filename().string(),
                   reply(200, body, list ? "application/vnd.apple.mpegurl" : "video/mp2t"));
    }
    // The poll's cur_online "17" and limit "50" are the counts that later appear in the counter as
    // "17/50".
    server.route("*", kLogic + "liveroom/get_chat.php",
                 reply(200, R"({"status":0,"limit":"50","cur_online":"17","data":{"message_return_num":0,"message_list":[]}})"));
    server.route("*", kLogic + "liveroom/sys_send.php", reply(200, R"({"status":0})"));
    // The handler reads the address under the same mutex that setAddress takes, so a test can
    // change the address the handler returns.
    server.route("*", kLogic + "liveroom/get_playback_url.php", [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> hold(lock);
      return reply(200, R"({"status":0,"data":{"uri":")" + address + R"("}})");
    });
    setAddress("http%3A%2F%2Fmedia.kalimora.example%2Fhls%2Findex.m3u8");
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(0);
  }
  void TearDown() override {
    auto p = LumoraPlayer::playInstance();
    p->stopAction();
    // The play thread is done before the next test's platform comes up.
    if (auto kit = p->ostravidController()) {
      EXPECT_TRUE(kltest::runUntil([&] { return kit->core()->waitForStopped(0); }, 60));
    }
    AppTest::TearDown();
  }
  void setAddress(const std::string& a) {
    std::lock_guard<std::mutex> hold(lock);
    address = a;
  }
  // Opens a room for a video anchor by pushing it without animation onto the navigation stack,
  // then lets the loop settle so the first play has been requested.
  std::shared_ptr<KLLiveRoomViewController> open() {
    auto r = KLLiveRoomViewController::init();
    auto anchor = FansEntity::create();
    anchor->uid = "70002";
    anchor->nickname = "Lulu";
    anchor->isVideoAnchor = true;
    r->setAnchorEntity(anchor);
    nav->pushViewController(r, false);
    run(0);
    settle();
    return r;
  }
  // Counts the playback-address requests; each play and each reload adds one.
  std::size_t addressAsked() { return requestsTo(kLogic + "liveroom/get_playback_url.php").size(); }
  bool videoShown(KLLiveRoomViewController& r) {
    auto p = LumoraPlayer::playInstance();
    auto video = p->player().view();
    auto& subs = r.view()->subviews();
    auto at = std::find(subs.begin(), subs.end(), p->btnClick());
    // Shown means the video is directly below the tap area in the room's view and the placeholder
    // background is gone.
    return at != subs.begin() && at != subs.end() && *(at - 1) == video && !p->btnClick()->currentBackgroundImage();
  }
  bool reloadShown() {
    auto p = LumoraPlayer::playInstance();
    return p->btnRefresh() && p->btnRefresh()->superview() == p->btnClick();
  }
  // Whether the middle of the video shows the clip's blue in a snapshot of the window.
  bool showsTheClip() {
    auto shot = window->snapshot();
    const double s = shot->scale();
    const auto area = LumoraPlayer::playInstance()->btnClick()->frame();
    // The tap area's centre is scaled into snapshot pixels; for a 320 by 210 area at scale 2, that
    // is pixel (320, 210).
    const std::uint32_t c = shot->pixel(static_cast<int>(area.width() / 2 * s), static_cast<int>(area.height() / 2 * s)).argb;
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // Each channel must lie within 23 of the clip's colour, 0x20, 0x60 and 0xE0.
    return std::abs(r - 0x20) < 24 && std::abs(g - 0x60) < 24 && std::abs(b - 0xE0) < 24;
  }

  const std::string kLogic = "//photos/LOGIC/";
  std::mutex lock;
  std::string address;
  std::shared_ptr<KLNavigationController> nav;
  static inline std::string dir_, playlist_;
};

// The room's side, on the stand-in kit: the details it hands over, the counter, the tap, reload,
// and what a reappearance does by the kit's state.
TEST_F(LiveVideoRoomTest, TheRoomPlaysItsAddressTogglesItsBarReloadsAndResumes) {
  // This test installs FakeLumoraKit itself, so the room plays through it rather than the real
  // kit.
  auto kit = FakeLumoraKit::install();
  auto r = open();
  auto p = LumoraPlayer::playInstance();
  EXPECT_EQ(kit->url, "http://media.kalimora.example/hls/index.m3u8");
  EXPECT_EQ(kit->calls, std::vector<std::string>{"prepareToPlay"});
  EXPECT_EQ(kit->view->frame(), pf::Rect(0, 0, 320, r->tableViewHeight()));
  ASSERT_TRUE(p->btnClick());
  EXPECT_EQ(p->btnClick()->superview(), r->view());
  // Adding the video does not bury the input bar: it remains the room's last, topmost subview.
  EXPECT_EQ(r->view()->subviews().back(), r->inputToolBar()) << "the input bar stays on top";
  EXPECT_EQ(p->btnCurrent()->currentTitle(), "17/50");

  auto bar = r->videoAnchorTopBar();
  ASSERT_TRUE(bar);
  // Successive taps on the tap area hide and then show the anchor's top bar.
  ASSERT_TRUE(window->tapView(p->btnClick()));
  EXPECT_TRUE(bar->isHidden());
  ASSERT_TRUE(window->tapView(p->btnClick()));
  EXPECT_FALSE(bar->isHidden());

  postFromKitThread(kOVDOnError);
  settle();
  ASSERT_TRUE(reloadShown());
  // Reloading after an error fetches the address again, making a second request.
  ASSERT_TRUE(window->tapView(p->btnRefresh()));
  settle();
  EXPECT_EQ(addressAsked(), 2u);

  // Back from a screen pushed over the room: a paused stream resumes, a stopped one is asked for.
  auto leaveAndReturn = [&] {
    nav->pushViewController(pf::ViewController::create(), false);
    run(0);
    nav->popViewControllerAnimated(false);
    run(0);
    settle();
  };
  // On the room's return, a Paused stream is started without a new request, a Playing one is left
  // alone, and a Stopped one fetches the address for a third time.
  kit->state = OstravidPlaybackStatePaused;
  kit->calls.clear();
  leaveAndReturn();
  EXPECT_EQ(kit->calls, std::vector<std::string>{"start"});
  EXPECT_EQ(addressAsked(), 2u);
  kit->state = OstravidPlaybackStatePlaying;
  leaveAndReturn();
  EXPECT_EQ(addressAsked(), 2u);
  kit->state = OstravidPlaybackStateStopped;
  leaveAndReturn();
  EXPECT_EQ(addressAsked(), 3u);
}

TEST_F(LiveVideoRoomTest, TheStreamPlaysUnderTheTapAreaEndsInTheReloadPanelAndReloadsFromTheAddress) {
  auto r = open();
  EXPECT_EQ(addressAsked(), 1u);
  ASSERT_TRUE(kltest::runUntil([&] { return videoShown(*r); }, 60)) << "prepared";
  ASSERT_TRUE(kltest::runUntil([&] { return showsTheClip(); }, 60)) << "a decoded frame on screen";
  EXPECT_EQ(LumoraPlayer::playInstance()->btnCurrent()->currentTitle(), "17/50") << "the audience poll's counts";
  kltest::keepSnapshot("livevideo-playing.png", window->snapshot()->encodePNG());

  // The two-second clip ends like an anchor going off the air.
  ASSERT_TRUE(kltest::runUntil([&] { return reloadShown(); }, 60));
  EXPECT_FALSE(showsTheClip());
  kltest::keepSnapshot("livevideo-reload-panel.png", window->snapshot()->encodePNG());
  auto kit = LumoraPlayer::playInstance()->ostravidController();
  // Reload is tapped only after the play thread has stopped.
  ASSERT_TRUE(kltest::runUntil([&] { return kit->core()->waitForStopped(0); }, 60));
  ASSERT_TRUE(window->tapView(LumoraPlayer::playInstance()->btnRefresh()));
  settle();
  EXPECT_EQ(addressAsked(), 2u) << "reload asks for the address again";
  EXPECT_FALSE(reloadShown());
  ASSERT_TRUE(kltest::runUntil([&] { return videoShown(*r) && showsTheClip(); }, 60)) << "and plays it";

  // Paused by a voice clip, then stopped: its completion shows no panel.
  LumoraPlayer::playInstance()->pauseAction();
  LumoraPlayer::playInstance()->stopPlay();
  ASSERT_TRUE(kltest::runUntil([&] { return kit->core()->waitForStopped(0); }, 60));
  settle();
  EXPECT_FALSE(reloadShown());
  EXPECT_TRUE(videoShown(*r));
}

TEST_F(LiveVideoRoomTest, AStreamThatIsNotThereShowsTheReloadPanel) {
  // No route serves gone.m3u8, so the kit's single request gets a 404 and the room shows the
  // reload panel.
  setAddress("http%3A%2F%2Fmedia.kalimora.example%2Fhls%2Fgone.m3u8");
  auto r = open();
  ASSERT_TRUE(kltest::runUntil([&] { return reloadShown(); }, 60));
  EXPECT_FALSE(videoShown(*r));
  EXPECT_EQ(requestsTo("/hls/gone.m3u8").size(), 1u) << "the kit asked and got a 404";
}

}  // namespace
