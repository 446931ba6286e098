// The app-wide voice player and the play buttons that show its state, driven by taps.
#include "camera/VoicePlayer.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "camera/KLPlayButton.h"
#include "camera/VoiceTestSupport.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/KLVoicePlayerButton.h"
#include "liveroom/FakeLumoraKit.h"
#include "liveroom/LumoraPlayer.h"
#include "model/FansEntity.h"
#include "net/UTCSync.h"
#include "platform/core/files.h"
#include "platform/media/audio_session.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "tests/support/platform_test.h"
#include "tests/support/reply_gate.h"

namespace {

// Every report in order, by name.
class Listener : public VoicePlayerDelegate {
 public:
  void playerBeginDownloading(VoicePlayer&) override { log.push_back("begin"); }
  void playerFailedDownloading(VoicePlayer&) override { log.push_back("failedDownloading"); }
  void playerFinishedDownloading(VoicePlayer&) override { log.push_back("finishedDownloading"); }
  void playerStarted(VoicePlayer&) override { log.push_back("started"); }
  void playerFinished(VoicePlayer&) override { log.push_back("finished"); }
  void playerFailed(VoicePlayer&) override { log.push_back("failed"); }
  std::vector<std::string> log;
};

class VoicePlayerTest : public apptest::AppTest {
 protected:
  VoicePlayerTest() {
    makeWindow();
    nav = pf::NavigationController::create(pf::ViewController::create());
    window->setRootViewController(nav);
    // Clip ids become the query of one route.
    UTCSync::instance()->setImageUrl(url("/clip?"));
    server.route("GET", "/clip", [this](const kltest::RecordedRequest& r) {
      const std::string id = r.queryValue("it//u");
      auto it = bodies.find(id);
      return it == bodies.end() ? apptest::reply(404, "none", "text/plain") : apptest::reply(200, it->second, "audio/mp4");
    });
  }
  // The route reads `bodies`: a request the player gave up on can still reach the server after
  // the test, so the server stops before this fixture's members go.
  std::shared_ptr<KLPlayButton> button(const std::string& clip, const std::string& mid, pf::Rect frame) {
    auto b = KLPlayButton::initWithFrame(frame);
    b->setAudioID(clip);
    b->setMid(mid);
    b->setTitle_forState("2", pf::ControlState::Normal);
    window->addSubview(b);
    return b;
  }
  // A clip's bytes served by the picture host.
  void serve(const std::string& id, double seconds) {
    const std::string path = voicetest::recordClip(homePath() + "/served-" + id, seconds);
    bodies[id] = *pf::files::read(path);
  }
  std::string cachePath(const std::string& id) { return FileOperation::getImagePath_folderType(id, FolderTypeAudio); }

  std::shared_ptr<pf::NavigationController> nav;
  std::map<std::string, std::string> bodies;
};

TEST_F(VoicePlayerTest, AButtonPlaysItsCachedClipShowsTheArcAndStopsOnASecondTap) {
  voicetest::cacheClip("a1", 2);
  auto a = button("a1", "p1", {20, 100, 50, 50});
  auto player = VoicePlayer::instance();
  EXPECT_EQ(player->totalTime(), 999.0);
  EXPECT_EQ(player->playingTime(), 0.0);

  ASSERT_TRUE(window->tapView(a));
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(player->isAudioSessionActive());
  EXPECT_TRUE(a->showsPlaying());
  EXPECT_EQ(a->titleColorForState(pf::ControlState::Normal), pf::Color::clear()) << "the seconds give way to the arc";
  ASSERT_TRUE(a->timer());
  run(1.0);
  EXPECT_NEAR(player->playingTime(), 1.0, 1e-6);
  EXPECT_NEAR(a->arcDegrees(), 360.0 * 1.0 / player->totalTime(), 1e-6);
  window->snapshot();
  EXPECT_TRUE(a->pressed());
  kltest::keepSnapshot("voice_button_playing.png", window->snapshot()->encodePNG());

  // A second tap stops it: the idle look with the seconds again.
  ASSERT_TRUE(window->tapView(a));
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(a->showsPlaying());
  EXPECT_FALSE(a->timer());
  EXPECT_EQ(a->titleColorForState(pf::ControlState::Normal), pf::Color::black());
  EXPECT_EQ(a->currentTitle(), "2\"");
  EXPECT_EQ(a->arcDegrees(), 0) << "nothing plays: an empty arc";

  // Played to its end: the idle look, the listener kept.
  ASSERT_TRUE(window->tapView(a));
  run(2.5);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(a->showsPlaying());
  EXPECT_FALSE(player->isAudioSessionActive());
  EXPECT_EQ(player->delegate(), a);
}

TEST_F(VoicePlayerTest, ASecondButtonTakesOverAndOwnersTellButtonsOfOneClipApart) {
  voicetest::cacheClip("a1", 3);
  voicetest::cacheClip("b1", 3);
  auto a = button("a1", "p1", {20, 100, 50, 50});
  auto b = button("b1", "p2", {200, 100, 50, 50});
  auto listener = std::make_shared<Listener>();
  ASSERT_TRUE(window->tapView(a));
  // The player's listener is a; swap in a recorder of reports to see what a hears.
  VoicePlayer::instance()->setDelegate(listener);
  ASSERT_TRUE(window->tapView(b));
  EXPECT_EQ(listener->log, (std::vector<std::string>{"failedDownloading", "finished"}));
  EXPECT_TRUE(b->showsPlaying());
  VoicePlayer::instance()->stopPlaying();
  b->cleanBtn();

  // Same clip, two owners: only the one whose owner object went to the player shows the arc;
  // a button without owner does for any play of its clip.
  auto first = button("a1", "p1", {20, 200, 50, 50});
  auto second = button("a1", "p9", {100, 200, 50, 50});
  auto anyOwner = button("a1", "", {200, 200, 50, 50});
  ASSERT_TRUE(window->tapView(first));
  run(0.5);
  EXPECT_TRUE(first->isOwnClip());
  EXPECT_FALSE(second->isOwnClip());
  EXPECT_TRUE(anyOwner->isOwnClip());
  EXPECT_GT(first->arcDegrees(), 0);
  EXPECT_EQ(second->arcDegrees(), 0);
  // Equal text is not enough: another object with the owner's text is another owner.
  auto lookalike = button("a1", "p1", {20, 300, 50, 50});
  EXPECT_FALSE(lookalike->isOwnClip());
  // A cell shown again for the same picture keeps its object, and its arc.
  first->setMid("p1");
  first->setTitle_forState("3", pf::ControlState::Normal);
  EXPECT_TRUE(first->showsPlaying());
}

TEST_F(VoicePlayerTest, AClipNotCachedSpinsIgnoresTapsThenPlaysAndComesFromTheCacheNextTime) {
  serve("d1", 2);
  kltest::ReplyGate gate;
  server.route("GET", "/clip", gate.holding(apptest::reply(200, bodies["d1"], "audio/mp4")));
  auto d = button("d1", "p1", {20, 100, 50, 50});
  ASSERT_TRUE(window->tapView(d));
  auto player = VoicePlayer::instance();
  EXPECT_TRUE(player->isDownloading());
  ASSERT_TRUE(d->downloadIndicator());
  EXPECT_EQ(d->downloadIndicator()->frame(), pf::Rect(10, 10, 30, 30));
  ASSERT_EQ(player->listDownload().size(), 1u);
  EXPECT_EQ(player->listDownload()[0].get("play").asText(), "AUDIOUNABLE");
  EXPECT_EQ(player->listDownload()[0].get("url").asText(), url("/clip?it//u=d1&fm=17"));
  EXPECT_EQ(player->listDownload()[0].get("filePath").asText(), cachePath("d1"));
  window->tapView(d);  // ignored while downloading
  EXPECT_EQ(player->listDownload().size(), 1u) << "no second download";
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return player->isPlaying(); }));
  EXPECT_FALSE(player->isDownloading());
  EXPECT_FALSE(d->downloadIndicator());
  EXPECT_TRUE(d->showsPlaying());
  EXPECT_EQ(requestsTo("/clip").at(0).queryValue("it//u"), "d1");

  // The second play starts at once from the cache.
  window->tapView(d);
  window->tapView(d);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(requestsTo("/clip").size(), 1u);
}

// Every clip played over a run left a download record: only the latest are kept.
TEST_F(VoicePlayerTest, OnlyTheLatestDownloadRecordsAreKept) {
  auto player = VoicePlayer::instance();
  auto listener = std::make_shared<Listener>();
  const std::size_t clips = VoicePlayer::kMaxDownloadRecords + 5;
  for (std::size_t n = 0; n < clips; ++n) player->beginPlay_withPlayerDelegate("x" + std::to_string(n), listener);
  settle();
  ASSERT_EQ(player->listDownload().size(), VoicePlayer::kMaxDownloadRecords);
  EXPECT_EQ(player->listDownload().front().get("audioID").asText(), "x5");
  EXPECT_EQ(player->listDownload().back().get("audioID").asText(), "x" + std::to_string(clips - 1));
}

// Two buttons of one clip: the one re-synced while the other downloads gets its tap back, once.
TEST_F(VoicePlayerTest, AButtonReSyncedWhileAnotherOfItsClipDownloadsTakesTapsAgainOnce) {
  serve("t1", 3);
  kltest::ReplyGate gate;
  server.route("GET", "/clip", gate.holding(apptest::reply(200, bodies["t1"], "audio/mp4")));
  auto a = button("t1", "", {20, 100, 50, 50});
  auto b = button("t1", "", {100, 100, 50, 50});
  ASSERT_TRUE(window->tapView(a));
  auto player = VoicePlayer::instance();
  ASSERT_TRUE(player->isDownloading());
  // b is shown again (a cell reused) while a's download runs: it spins too.
  b->setTitle_forState("3", pf::ControlState::Normal);
  EXPECT_TRUE(b->downloadIndicator());
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return player->isPlaying(); }));
  // Shown again while the clip plays: a tap on b stops it, the next one plays it again.
  b->setTitle_forState("3", pf::ControlState::Normal);
  EXPECT_FALSE(b->downloadIndicator());
  ASSERT_TRUE(window->tapView(b));
  EXPECT_FALSE(player->isPlaying());
  ASSERT_TRUE(window->tapView(b));
  EXPECT_TRUE(player->isPlaying()) << "one tap action, not two";
  // Cleaned by the end of the clip, it still plays on a tap.
  run(4);
  ASSERT_FALSE(player->isPlaying());
  b->cleanBtn();
  ASSERT_TRUE(window->tapView(b));
  EXPECT_TRUE(player->isPlaying());
}

TEST_F(VoicePlayerTest, AReplacedDownloadsLateFailureNeitherReachesTheNewListenerNorEndsItsDownload) {
  kltest::ReplyGate gate;
  serve("b2", 2);
  server.route("GET", "/clip", gate.holding(apptest::reply(200, bodies["b2"], "audio/mp4")));
  auto a = button("a2", "p1", {20, 100, 50, 50});
  auto b = button("b2", "p2", {200, 100, 50, 50});
  ASSERT_TRUE(window->tapView(a));
  auto aListener = std::make_shared<Listener>();
  VoicePlayer::instance()->setDelegate(aListener);
  ASSERT_TRUE(window->tapView(b));
  EXPECT_EQ(aListener->log, std::vector<std::string>{"failedDownloading"});
  // The cancelled download of a2 reports its failure on a later turn.
  run(0.1);
  apptest::AppTest::drain();
  EXPECT_TRUE(VoicePlayer::instance()->isDownloading());
  EXPECT_TRUE(b->downloadIndicator()) << "b's spinner keeps turning";
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return VoicePlayer::instance()->isPlaying(); }));
  EXPECT_EQ(VoicePlayer::instance()->audioID(), "b2");
  EXPECT_TRUE(b->showsPlaying());
}

TEST_F(VoicePlayerTest, GarbageDownloadsFailToPlayAndLeaveTheCacheOwnFilesStay) {
  bodies["g1"] = "<html>gone</html>";
  auto g = button("g1", "p1", {20, 100, 50, 50});
  auto listener = std::make_shared<Listener>();
  VoicePlayer::instance()->setMid("p1");
  VoicePlayer::instance()->beginPlay_withPlayerDelegate("g1", listener);
  ASSERT_TRUE(kltest::runUntil([&] { return listener->log.size() >= 3; }));
  EXPECT_EQ(listener->log, (std::vector<std::string>{"begin", "failed", "finishedDownloading"}));
  EXPECT_EQ(hudText(), "播放失败");
  EXPECT_FALSE(pf::files::exists(cachePath("g1"))) << "fetched again next time";
  EXPECT_FALSE(VoicePlayer::instance()->isAudioSessionActive());

  // A cached file that does not play stays (it may be the user's own recording).
  ASSERT_TRUE(pf::files::writeAtomic(cachePath("own.m4a"), "not yet finished").ok());
  auto own = std::make_shared<Listener>();
  VoicePlayer::instance()->beginPlay_withPlayerDelegate("own.m4a", own);
  EXPECT_EQ(own->log, std::vector<std::string>{"failed"});
  EXPECT_TRUE(pf::files::exists(cachePath("own.m4a")));

  // A failed transfer: the listener's spinner stops, nothing is shown.
  pf::Hud::hideAllInView(window, false);
  auto lost = std::make_shared<Listener>();
  VoicePlayer::instance()->beginPlay_withPlayerDelegate("missing", lost);
  ASSERT_TRUE(kltest::runUntil([&] { return lost->log.size() >= 2; }));
  EXPECT_EQ(lost->log, (std::vector<std::string>{"begin", "failedDownloading"}));
  EXPECT_EQ(hudText(), "");
}

TEST_F(VoicePlayerTest, RouteChangesInterruptionsAndTheLiveVideo) {
  voicetest::cacheClip("r1", 5);
  auto r = button("r1", "", {20, 100, 50, 50});
  auto& session = pf::AudioSession::shared();
  auto player = VoicePlayer::instance();
  EXPECT_EQ(session.category(), pf::AudioSession::Category::PlayAndRecord);
  EXPECT_TRUE(session.outputOverriddenToSpeaker());

  // A video room in the stack pauses its live video when a clip starts.
  auto room = KLLiveRoomViewController::init();
  auto anchor = FansEntity::create();
  anchor->isVideoAnchor = true;
  room->setAnchorEntity(anchor);
  auto kit = FakeLumoraKit::install();
  nav->pushViewController(room, false);
  kit->calls.clear();
  ASSERT_TRUE(window->tapView(r));
  EXPECT_EQ(kit->calls, std::vector<std::string>{"pause"});

  // Headphones out while playing: back on the speaker, still playing.
  session.setHeadphonesPlugged(true);
  session.overrideOutputToSpeaker(false);
  session.setHeadphonesPlugged(false);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(session.outputOverriddenToSpeaker());
  EXPECT_TRUE(session.isActive());

  // The bare end of an interruption changes nothing; its beginning stops everything.
  session.raiseInterruption(pf::AudioSession::Interruption::Ended);
  EXPECT_TRUE(player->isPlaying());
  session.raiseInterruption(pf::AudioSession::Interruption::Began);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(r->showsPlaying());
  EXPECT_FALSE(player->delegate());

  // While nothing plays a route change is ignored.
  session.overrideOutputToSpeaker(false);
  session.setHeadphonesPlugged(true);
  session.setHeadphonesPlugged(false);
  EXPECT_FALSE(session.outputOverriddenToSpeaker());
}

TEST_F(VoicePlayerTest, StopCancelsStopsReleasesAndTellsTheListenerOnce) {
  kltest::ReplyGate gate;
  server.route("GET", "/clip", gate.holding(apptest::reply(200, "abc", "audio/mp4")));
  auto player = VoicePlayer::instance();
  auto listener = std::make_shared<Listener>();
  player->beginPlay_withPlayerDelegate("s1", listener);
  ASSERT_TRUE(player->isDownloading());
  player->stopPlayingAndCleanBtn();
  EXPECT_FALSE(player->isDownloading());
  EXPECT_EQ(listener->log, (std::vector<std::string>{"begin", "finished"}));
  EXPECT_FALSE(player->delegate());
  EXPECT_TRUE(kltest::runUntil([] { return HTTPConnection::sharedInstance()->DownloadQueue()->operationCount() == 0; }, 30));
  apptest::AppTest::drain();
  EXPECT_EQ(listener->log.size(), 2u) << "the cancelled download's report goes nowhere";
  player->stopPlayingAndCleanBtn();
  EXPECT_EQ(listener->log.size(), 2u);
}

TEST_F(VoicePlayerTest, ButtonsTakeTouchesAroundThemUnlessHiddenOrDisabled) {
  auto a = button("a1", "", {100, 100, 50, 50});
  auto v = KLVoicePlayerButton::initWithFrame({100, 300, 50, 20});
  window->addSubview(v);
  struct Case {
    pf::Point offset;  // from the button's top left
    bool hits;
  };
  for (const Case& c : {Case{{-35, 10}, true}, Case{{10, -25}, true}, Case{{-40, -30}, true}, Case{{69, 59}, true},
                        Case{{-41, 10}, false}, Case{{70, 10}, false}, Case{{10, 60}, false}}) {
    EXPECT_EQ(window->hitTest({100 + c.offset.x, 100 + c.offset.y}) == a, c.hits) << c.offset.x << "," << c.offset.y;
  }
  EXPECT_EQ(window->hitTest({65, 305}), v) << "35 points to the left";
  EXPECT_EQ(window->hitTest({110, 275}), v) << "25 points above";
  a->setEnabled(false);
  EXPECT_NE(window->hitTest({90, 110}), a);
  v->setHidden(true);
  EXPECT_NE(window->hitTest({65, 305}), v);
}

class VoiceButtonListener : public KLVoicePlayerButtonDelegate {
 public:
  void klVoicPlayerBtn_voiceStartPlay(KLVoicePlayerButton&, const std::string& id) override { log.push_back("start " + id); }
  void klVoicPlayerBtn_voiceStopPlay(KLVoicePlayerButton&, const std::string& id) override { log.push_back("stop " + id); }
  void klVoicPlayerBtn_voiceFinishedPlay(KLVoicePlayerButton&, const std::string& id) override {
    log.push_back("finished " + id);
  }
  std::vector<std::string> log;
};

TEST_F(VoicePlayerTest, TheVoiceMessageButtonAnimatesWhilePlayingAndTellsItsDelegate) {
  voicetest::cacheClip("v1", 2);
  serve("v2", 1);
  kltest::ReplyGate gate;
  server.route("GET", "/clip", gate.holding(apptest::reply(200, bodies["v2"], "audio/mp4")));
  auto v = KLVoicePlayerButton::initWithFrame({100, 300, 50, 20});
  v->setVoiceId("v1");
  auto delegate = std::make_shared<VoiceButtonListener>();
  v->setDelegate(delegate);
  window->addSubview(v);
  ASSERT_TRUE(window->tapView(v));
  ASSERT_TRUE(v->playAnimationView());
  EXPECT_EQ(v->playAnimationView()->tag(), 1010);
  ASSERT_TRUE(window->tapView(v));
  EXPECT_FALSE(v->playAnimationView());
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());
  ASSERT_TRUE(window->tapView(v));
  run(2.1);
  EXPECT_FALSE(v->playAnimationView());
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"start v1", "stop v1", "start v1", "finished v1"}));

  // A clip still downloading: taps are ignored until it is in.
  v->setVoiceId("v2");
  ASSERT_TRUE(window->tapView(v));
  EXPECT_FALSE(v->acceptsTaps());
  window->tapView(v);
  EXPECT_EQ(delegate->log.size(), 5u);
  gate.open();
  ASSERT_TRUE(kltest::runUntil([&] { return VoicePlayer::instance()->isPlaying(); }));
  EXPECT_TRUE(v->acceptsTaps());
  EXPECT_TRUE(v->playAnimationView());
  v->updatePlayStatus();
  EXPECT_TRUE(v->playAnimationView());
  v->setVoiceId("other");
  v->updatePlayStatus();
  EXPECT_FALSE(v->playAnimationView());
}

}  // namespace
