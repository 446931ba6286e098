// The controller as a host drives it: generated clips served by the fixture server, the kit's
// notifications observed, the main loop pumped while the play thread waits on it.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/core/notification_object.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/net/host_map.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "player/OstravidController.h"
#include "player/OstravidEGLView.h"
#include "player/OstravidFileManager.h"
#include "player/OstravidNetwork.h"
#include "player/OstravidUserStatisticsManager.h"
#include "tests/support/fixture_server.h"
#include "tests/support/media_maker.h"
#include "tests/support/platform_test.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every kit notification, in order, with its object.
struct Heard {
  // The notification's name as posted.
  std::string name;
  // The value under the notification object key in userInfo: a number, or an [old, new] array for
  // state changes posted by the core.
  pf::Value object;
};

// Holds threads at a kind of test point as a test arranges: `at` runs on the thread reaching
// the point with the point and how many times it has been reached, and may wait there for what
// the test does.
template <typename Point, void (*SetHook)(void (*)(Point))>
struct PointGate {
  using Stage = Point;
  // Guards reached and at; hook holds it while at runs, so a wait inside at releases it for the
  // test and for other threads.
  std::mutex mu;
  std::condition_variable cv;
  // Arrival counts per point, cleared by install; the count passed to at is taken after the
  // increment, so the first arrival sees 1.
  std::map<Point, int> reached;
  // Runs on the arriving thread with the gate lock held; while empty, threads pass straight
  // through.
  std::function<void(Point, int, std::unique_lock<std::mutex>&)> at;
  // There is one gate per instantiation, so the context-free static hook can find it.
  static PointGate& shared() {
    static PointGate gate;
    return gate;
  }
  // The arrival is counted and waiters are woken before at runs, so a test waiting on reached sees
  // this arrival even if at then blocks the thread.
  static void hook(Point point) {
    PointGate& g = shared();
    std::unique_lock lock(g.mu);
    int n = ++g.reached[point];
    g.cv.notify_all();
    if (g.at) g.at(point, n, lock);
  }
  // Waits (at most 30 s) on the gate's lock for `pred`.
  template <typename Pred>
  bool wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    // Returns false on timeout with pred still false, so a held thread is released after 30 s
    // instead of hanging the suite.
    return cv.wait_for(lock, std::chrono::seconds(30), pred);
  }
  // Changes what the held threads wait for.
  template <typename Change>
  void update(Change change) {
    {
      std::lock_guard lock(mu);
      // The change runs under the lock and the notify comes after it, so a predicate reading the
      // changed value cannot miss the wake-up.
      change();
    }
    cv.notify_all();
  }
  void install(std::function<void(Point, int, std::unique_lock<std::mutex>&)> f) {
    {
      std::lock_guard lock(mu);
      // Counts restart for each install, so the n values seen by at refer only to the current
      // test.
      reached.clear();
      at = std::move(f);
    }
    // The hook is set after at, so no thread reaches hook while the previous callback is still in
    // place.
    SetHook(&PointGate::hook);
  }
  void remove() {
    // Unhooks first, so no new arrival calls at while it is being cleared.
    SetHook(nullptr);
    std::lock_guard lock(mu);
    at = nullptr;
  }
};
// A play thread's stages.
using StageGate = PointGate<OstravidCore::PlayThreadStage, &OstravidCore::setStageHookForTesting>;
// A prepare's look at the playback and a completion waiting for it.
using PrepareGate = PointGate<OstravidController::PreparePoint, &OstravidController::setPointHookForTesting>;

// Each test gets fresh shared managers, an observer recording kit notifications, and a fixture
// server mapped as the log server host.
class OstravidControllerTest : public kltest::PlatformTest {
 protected:
  static void SetUpTestSuite() {
    // The dummy audio driver lets playback run without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // One media directory per process, named after the pid, so parallel test processes do not
    // share generated clips; inside it, clips are reused across tests.
    dir_ = (std::filesystem::temp_directory_path() / ("kl-ovd-" + std::to_string(getpid()))).string();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  OstravidControllerTest() {
    // Scale 1 keeps view points and snapshot pixels equal, which the pixel offsets in the tests
    // rely on.
    pf::Screen::setScale(1);
    // Shared managers are reset so that records and network state from an earlier test do not leak
    // in.
    OstravidFileManager::resetSharedInstance();
    OstravidUserStatisticsManager::resetSharedInstance();
    OstravidNetwork::resetSharedInstance();
    for (const char* name : {kOVDOnPrepared, kOVDOnCompletion, kOVDOnError, kOVDOnPlayStateChange,
                             kOVDOnMediaTypeAudioOnly, kOVDOnSeek}) {
      // Observers may run on any thread, since the play and completion threads post, so the list
      // is guarded by mu_.
      pf::NotificationCenter::shared().addObserver(name, [this](const pf::Notification& n) {
        {
          std::lock_guard lock(mu_);
          heard_.push_back({n.name, n.userInfo.get(pf::kNotificationObjectKey)});
        }
        pf::wakeMain();  // the test waits on the main loop
      });
    }
    // Accepts posts to this path with an empty 200 reply; the log server host is mapped onto this
    // server below.
    server_.route("POST", "/mediasdk/video", kltest::Reply{200, "", "text/plain", {}});
    EXPECT_TRUE(server_.start());
    auto& hosts = pf::net::HostMap::shared();
    // Mappings left by an earlier test are cleared before the log server host is mapped onto the
    // fixture server.
    hosts.clear();
    hosts.setLocalOnly(true);
    hosts.map(OstravidFileManager::kLogServerHost, 0, server_.address());
  }
  ~OstravidControllerTest() override {
    // Gates are unhooked first, so a controller's ending threads are not held by at callbacks that
    // capture a finished test's locals.
    StageGate::shared().remove();
    PrepareGate::shared().remove();
    if (controller_) {
      controller_->stop();
      // runUntil pumps the main loop while polling; the play thread needs the main loop to end, so
      // waiting without pumping could stall it.
      EXPECT_TRUE(kltest::runUntil([&] { return controller_->core()->waitForStopped(0); }, 60));
      controller_.reset();
    }
    pf::net::HostMap::shared().clear();
    OstravidUserStatisticsManager::resetSharedInstance();
    OstravidFileManager::resetSharedInstance();
    OstravidNetwork::resetSharedInstance();
    pf::Screen::reset();
  }

  // Generates a clip once per name per process: an existing file in dir_ is reused, so a changed
  // recipe under an old name is not picked up.
  static std::string media(const kltest::ClipRecipe& recipe, const std::string& name) {
    std::string path = dir_ + "/" + name;
    if (std::filesystem::exists(path)) return path;
    std::string error;
    // makeMedia fills error on failure, and the empty path then fails the test with that message.
    path = kltest::makeMedia(recipe, dir_, name, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
  // Serves a file at `urlPath` and gives its URL.
  std::string serve(const std::string& file, const std::string& urlPath) {
    // The whole file is read into the reply when the route is set; later changes to the file are
    // not served.
    server_.route("GET", urlPath, kltest::Reply{200, readAll(file), "video/mp4", {}});
    return server_.url(urlPath);
  }
  // A 20-second clip of one colour, served; its URL.
  std::string serveClip20(const std::string& color) {
    kltest::ClipRecipe recipe;
    recipe.seconds = 20;
    recipe.color = color;
    // Files and URL paths are keyed by colour: "red" gives red20.mp4, served at /red20.mp4, so red
    // and blue clips can be served side by side.
    return serve(media(recipe, color + "20.mp4"), "/" + color + "20.mp4");
  }

  std::shared_ptr<OstravidController> makeController(const std::string& content) {
    // Kept in controller_ so the fixture's destructor stops it and waits for its thread.
    controller_ = OstravidController::createWithContentString(content);
    return controller_;
  }

  // A copy taken under the lock, so callers can scan it while observers keep appending.
  std::vector<Heard> heard() {
    std::lock_guard lock(mu_);
    return heard_;
  }
  int count(const std::string& name) {
    int n = 0;
    for (auto& h : heard()) n += h.name == name;
    return n;
  }
  // Pumps the main loop (the play thread waits on it) until `name` was heard `times` times.
  bool waitFor(const std::string& name, int times = 1, double seconds = 60) {
    // Pumping matters here because a plain sleep would block the play thread that waits on main.
    return kltest::runUntil([&] { return count(name) >= times; }, seconds);
  }
  bool waitState(int state, double seconds = 30) {
    return kltest::runUntil([&] { return controller_->playbackState() == state; }, seconds);
  }
  std::vector<pf::Value> objects(const std::string& name) {
    std::vector<pf::Value> out;
    for (auto& h : heard())
      if (h.name == name) out.push_back(h.object);
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& h : heard()) out.push_back(h.name);
    return out;
  }
  // The records kept in record file 1.
  static pf::Value records() {
    auto files = OstravidFileManager::sharedInstance();
    // Reads the file fresh on each call; tests poll it because the core adds the record after
    // posting the completion.
    return files->readFileAndGenerateObject(files->getUserActionStatisticsFirstFilePath());
  }

  std::mutex mu_;
  std::vector<Heard> heard_;
  kltest::FixtureServer server_;
  std::shared_ptr<OstravidController> controller_;
  // Inline static, so one directory serves every test in the suite and TearDownTestSuite removes
  // it once.
  static inline std::string dir_;
};

TEST_F(OstravidControllerTest, APlaybackRunsThroughItsStatesShowsItsPicturesAndRecordsItsEnd) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 8;
  std::string url = serve(media(recipe, "red8.mp4"), "/red8.mp4");
  auto c = makeController(url);
  // A new controller starts out stopped, before any prepare.
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStateStopped);
  // With autoplay off, prepared does not lead to playing, so the Prepared state can be checked
  // before start.
  c->setShouldAutoplay(false);

  auto window = pf::Window::create({{0, 0}, {160, 240}});
  window->makeKeyAndVisible();
  c->view()->setFrame({{0, 0}, {160, 240}});
  window->addSubview(c->view());
  window->layoutIfNeeded();
  // The view is laid out in a 160x240 window before prepare; the snapshot offsets below assume
  // this size.
  ASSERT_TRUE(c->view()->isReady());

  c->pause();  // nothing to pause yet
  c->prepareToPlay();
  // The core sets Preparing synchronously, before the play thread runs.
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePreparing);
  ASSERT_TRUE(waitFor(kOVDOnPrepared));
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePrepared);
  // The controller hears "prepared" after this test does.
  ASSERT_TRUE(kltest::runUntil([&] { return c->isPreparedToPlay(); }));
  EXPECT_EQ(c->naturalSize().width, 160);
  EXPECT_EQ(c->naturalSize().height, 120);
  // The duration comes from the media info callback and must be within 0.2 s of the recipe's 8 s.
  EXPECT_NEAR(c->duration(), 8, 0.2);
  c->pause();  // only a playing stream pauses
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePrepared);

  c->start();
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  // The view shows the decoded red picture, fitted: black bars above and below.
  ASSERT_TRUE(kltest::runUntil([&] { return c->view()->presentCount() > 3 && c->view()->frameReady(); }));
  auto shot = window->snapshot(1.0);
  ASSERT_TRUE(shot);
  std::string png = shot->encodePNG();
  ASSERT_TRUE(pf::files::writeAtomic(homePath() + "/player_window.png", png));
  kltest::keepSnapshot("player_window.png", png);
  // RGBA pixel at row 120, column 80 of the 160-wide shot, the window's centre; a 160x120 picture
  // fitted to 160x240 occupies rows 60 to 179.
  const std::uint8_t* centre = shot->pixels() + (120 * 160 + 80) * 4;
  EXPECT_GT(centre[0], 200) << "red";
  EXPECT_LT(centre[1], 70);
  EXPECT_LT(centre[2], 70);
  // Row 5 lies within the 60-row bar above the fitted picture.
  const std::uint8_t* top = shot->pixels() + (5 * 160 + 80) * 4;
  EXPECT_LT(top[0], 20) << "a black bar above the fitted picture";

  c->start();  // already playing: nothing
  c->pause();
  ASSERT_TRUE(waitState(OstravidPlaybackStatePaused));
  // The 100 s fall between the pause's start and the next start's endPause, so they are subtracted
  // from the watch time.
  clock().advance(100);  // paused time is not watched
  c->start();
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  ASSERT_TRUE(kltest::runUntil([&] { return c->currentPlaybackTime() > 0.5; }));
  // Only these 3 s count toward record 08; the fraction of a second actually played is dropped
  // when the record truncates.
  clock().advance(3);
  c->stop();
  ASSERT_TRUE(waitFor(kOVDOnCompletion));
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStateStopped);
  EXPECT_EQ(count(kOVDOnError), 0);

  std::vector<pf::Value> changes = objects(kOVDOnPlayStateChange);
  // Only the core's NP_PLAYSTATE posts this notification, and the end sets the stopped state
  // without posting, so there are three entries: start, pause, start.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], pf::Value::array({4, 1})) << "[old, new]";
  EXPECT_EQ(changes[1], pf::Value::array({1, 2}));
  EXPECT_EQ(changes[2], pf::Value::array({2, 1}));

  // The record is added after the completion is posted, so the test polls for it.
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 1; }));
  pf::Value r = records().at(0);
  // The first record form: width, height and duration were all known at the end.
  EXPECT_EQ(r["01"].asText(), "010101");
  EXPECT_EQ(r["04"].asText(), url);
  EXPECT_EQ(r["05"].asInt(), 160);
  EXPECT_EQ(r["06"].asInt(), 120);
  EXPECT_EQ(r["07"].asInt(), 8);
  EXPECT_EQ(r["08"].asInt(), 3) << "watched: playing time only";
  EXPECT_EQ(r["03"].asText(), "connectionless");
  EXPECT_FALSE(r["02"].asText().empty());
  window->removeFromSuperview();
}

TEST_F(OstravidControllerTest, FailuresReportTheirCodeThenCompleteWithAFailureRecord) {
  kltest::ClipRecipe subtitled;
  subtitled.container = "matroska";
  subtitled.subtitle = true;
  subtitled.box = {0.2, 1.0, 10, 10, 20, 20};
  std::string sup = media(subtitled, "boxed.mkv") + ".sup";  // a subtitle stream alone
  // Each case gives a label, the content handed to the controller, and the error code it should
  // report.
  struct Case {
    const char* what;
    std::string content;
    int code;
  } cases[] = {
      {"not found", server_.url("/missing.mp4"), 302},
      {"no audio or video stream", sup, 303},
  };
  // n counts cases; completions and records accumulate across cases, so the n-th completion and
  // the n-th record belong to the current case.
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    // makeController replaces controller_, releasing the previous case's controller, whose
    // playback has already completed.
    auto controller = makeController(c.content);
    controller->prepareToPlay();
    ASSERT_TRUE(waitFor(kOVDOnCompletion, n)) << c.what;
    EXPECT_EQ(controller->playbackState(), OstravidPlaybackStateStopped) << c.what;
    // The core sets duration to -1 on error, which also sends the record into the failure branch.
    EXPECT_EQ(controller->duration(), -1) << c.what;
    std::vector<std::string> all = names();
    ASSERT_GE(all.size(), 2u);
    // The error is posted immediately before the completion, with nothing in between.
    EXPECT_EQ(all[all.size() - 2], kOVDOnError) << c.what;
    EXPECT_EQ(all.back(), kOVDOnCompletion) << c.what;
    EXPECT_EQ(objects(kOVDOnError).back(), pf::Value(c.code)) << c.what;
    ASSERT_TRUE(kltest::runUntil([&] { return records().size() == static_cast<std::size_t>(n); })) << c.what;
    pf::Value r = records().at(static_cast<std::size_t>(n - 1));
    EXPECT_EQ(r["01"].asText(), "010201") << c.what;
    EXPECT_EQ(r["10"].asInt(), c.code) << c.what;
    // Failure records carry no width field.
    EXPECT_FALSE(r.has("05")) << c.what;
  }
  // Neither failure ever reaches prepared.
  EXPECT_EQ(count(kOVDOnPrepared), 0);
}

TEST_F(OstravidControllerTest, ASeekBeforePreparedIsAppliedOnceAndAStreamCutShortEndsWith305) {
  // The index says 120 s; the data stops near 20 s. The seek before prepare skips to 17 s.
  kltest::ClipRecipe recipe;
  recipe.seconds = 120;
  recipe.width = 64;
  recipe.height = 48;
  recipe.fps = 10;
  std::string full = media(recipe, "long120.mp4");
  std::string all = readAll(full);
  // Locates the media data box by its type tag; everything before it, including the index that
  // gives 120 s, is kept.
  std::size_t mdat = all.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  std::string cut = dir_ + "/cut20.mp4";
  // Keeps the header plus one sixth of the media data, about 20 of the 120 s.
  std::ofstream(cut, std::ios::binary) << all.substr(0, mdat + (all.size() - mdat) / 6);

  auto c = makeController(cut);
  c->seekTo(17);
  // The seek made before prepare shows up as the initial playback time.
  EXPECT_EQ(c->initialPlaybackTime(), 17);
  c->prepareToPlay();
  ASSERT_TRUE(waitFor(kOVDOnPrepared));
  // The controller hears "prepared" on the main loop too, maybe after this test does.
  EXPECT_TRUE(kltest::runUntil([&] { return c->isPreparedToPlay(); }));
  // Reset to 0 once it has been applied, so a later prepare does not seek again.
  EXPECT_EQ(c->initialPlaybackTime(), 0) << "used once";
  ASSERT_TRUE(waitFor(kOVDOnCompletion, 1, 60));
  // Reading past the cut data produces error 305, and it is the only error.
  EXPECT_EQ(objects(kOVDOnError), (std::vector<pf::Value>{pf::Value(305)}));
  EXPECT_EQ(names().back(), kOVDOnCompletion);
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 1; }));
  // Width and height known, the duration -1 after the error: a failure record.
  EXPECT_EQ(records().at(0)["10"].asInt(), 305);
}

TEST_F(OstravidControllerTest, PrepareWhilePlayingStopsThenPreparesTheNewContent) {
  std::string redUrl = serveClip20("red");
  std::string blueUrl = serveClip20("blue");
  auto c = makeController(redUrl);
  c->prepareToPlay();
  // Autoplay is on here, so prepare leads on to playing.
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  c->setContentString(blueUrl);
  // A re-prepare while playing makes the core defer the new thread until the running one has
  // ended.
  c->prepareToPlay();
  ASSERT_TRUE(waitFor(kOVDOnPrepared, 2));
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  std::vector<std::string> order = names();
  // The first completion must precede the second prepared: the red playback ends before the blue
  // one starts.
  auto completion = std::find(order.begin(), order.end(), std::string(kOVDOnCompletion));
  auto secondPrepared = std::find(std::next(std::find(order.begin(), order.end(), std::string(kOVDOnPrepared))),
                                  order.end(), std::string(kOVDOnPrepared));
  EXPECT_LT(completion - order.begin(), secondPrepared - order.begin()) << "the new content only after the end";
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 1; }));
  // The first record is the red clip's, written when the re-prepare ended it.
  EXPECT_EQ(records().at(0)["04"].asText(), redUrl);
  c->stop();
  ASSERT_TRUE(waitFor(kOVDOnCompletion, 2));
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 2; }));
  EXPECT_EQ(records().at(1)["04"].asText(), blueUrl);
}

TEST_F(OstravidControllerTest, APrepareWhileAFailedPlaybackEndsWaitsForItsThreadAndShowsItsPictures) {
  std::string redUrl = serveClip20("red");
  auto window = pf::Window::create({{0, 0}, {160, 240}});
  window->makeKeyAndVisible();
  // The missing path makes the first playback fail with 302.
  auto c = makeController(server_.url("/missing.mp4"));
  c->view()->setFrame({{0, 0}, {160, 240}});
  window->addSubview(c->view());
  window->layoutIfNeeded();
  ASSERT_TRUE(c->view()->isReady());

  // The failed playback's thread waits, its picture context still open, until the host has
  // asked for the next and a second thread, if one was started, has made its own context; that
  // one then waits until the first has closed the view's.
  using Stage = StageGate::Stage;
  StageGate& gate = StageGate::shared();
  bool secondAsked = false;
  // Runs on the play threads with the gate lock held; its waits release the lock so other stages
  // can still be counted.
  gate.install([&](Stage stage, int n, std::unique_lock<std::mutex>& lock) {
    auto& reached = gate.reached;
    // reached[Starting] < 2 covers a core that does not start a second thread while the first is
    // held; in that case no second context can appear.
    if (stage == Stage::PlaybackEnded && n == 1) {
      gate.wait(lock, [&] { return secondAsked && (reached[Stage::Starting] < 2 || reached[Stage::ContextReady] >= 2); });
    }
    // hook counts ContextReady before calling at, so the first thread's wait is already satisfied
    // when the second blocks here.
    if (stage == Stage::ContextReady && n == 2) gate.wait(lock, [&] { return reached[Stage::ContextClosed] >= 1; });
  });
  c->prepareToPlay();
  ASSERT_TRUE(waitFor(kOVDOnError));
  EXPECT_EQ(objects(kOVDOnError), (std::vector<pf::Value>{pf::Value(302)}));
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStateError) << "its thread has not ended";
  c->setContentString(redUrl);
  c->prepareToPlay();
  // The core reports preparing even while the failed thread still runs, and that thread's
  // completion leaves the state alone.
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePreparing);
  // Releases the held end through update, which notifies waiters after the flag is set.
  gate.update([&] { secondAsked = true; });

  ASSERT_TRUE(waitFor(kOVDOnPrepared));
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  EXPECT_TRUE(kltest::runUntil([&] { return c->view()->presentCount() > 3 && c->view()->frameReady(); }, 20))
      << "the new playback's pictures reach the view";
  auto shot = window->snapshot(1.0);
  ASSERT_TRUE(shot);
  const std::uint8_t* centre = shot->pixels() + (120 * 160 + 80) * 4;
  EXPECT_GT(centre[0], 200) << "red";
  // The failure posts no state change; the new playback's single change is its move into playing.
  EXPECT_EQ(names(), (std::vector<std::string>{kOVDOnError, kOVDOnCompletion, kOVDOnPrepared,
                                               kOVDOnPlayStateChange}))
      << "one completion, the failed playback's, before the new one";
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePlaying);

  c->stop();
  ASSERT_TRUE(waitFor(kOVDOnCompletion, 2));
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStateStopped);
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 2; }));
  // Records follow playback order: the failure record first, then the red clip's.
  EXPECT_EQ(records().at(0)["10"].asInt(), 302);
  EXPECT_EQ(records().at(1)["04"].asText(), redUrl);
  window->removeFromSuperview();
}

TEST_F(OstravidControllerTest, AControllerAnswersOnlyItsOwnPlaybacks) {
  std::string redUrl = serveClip20("red");
  std::string blueUrl = serveClip20("blue");
  auto other = OstravidController::create();  // autoplay on, nothing of its own playing
  auto c = makeController(redUrl);
  c->prepareToPlay();
  ASSERT_TRUE(waitFor(kOVDOnPlayStateChange));
  // Every start sent at "prepared" is queued by now: an answer from the play thread comes after
  // them all.
  std::atomic<int> playing{-1};
  // Asked from another thread because isPlaying waits up to 1 s for the play thread's answer,
  // while the test thread keeps pumping the main loop.
  std::thread ask([&] {
    playing = c->core()->isPlaying() ? 1 : 0;
    pf::wakeMain();
  });
  // Pumps until the answer is stored; the helper wakes main once it has stored it.
  kltest::runUntil([&] { return playing >= 0; });
  ask.join();
  EXPECT_EQ(playing, 1) << "started once, by its own controller";
  EXPECT_EQ(count(kOVDOnPlayStateChange), 1);
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePlaying);
  EXPECT_FALSE(other->isPreparedToPlay()) << "another controller's playback";

  // A re-prepare waits for the end of the playback; a controller made meanwhile leaves it be.
  StageGate& gate = StageGate::shared();
  bool thirdMade = false;
  // Holds the red playback's end until the third controller exists, so that controller is created
  // while a playback is ending.
  gate.install([&](StageGate::Stage stage, int n, std::unique_lock<std::mutex>& lock) {
    if (stage == StageGate::Stage::PlaybackEnded && n == 1) gate.wait(lock, [&] { return thirdMade; });
  });
  c->setContentString(blueUrl);
  c->prepareToPlay();
  // Created during the held end; it must neither take over the ending playback nor prepare
  // anything of its own.
  auto third = OstravidController::create();
  gate.update([&] { thirdMade = true; });
  ASSERT_TRUE(waitFor(kOVDOnPrepared, 2, 20)) << "the new content is prepared";
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 1; }));
  EXPECT_EQ(records().at(0)["04"].asText(), redUrl);
  EXPECT_FALSE(other->isPreparedToPlay());
  EXPECT_FALSE(third->isPreparedToPlay());
  EXPECT_EQ(third->playbackState(), OstravidPlaybackStateStopped);
}

TEST_F(OstravidControllerTest, APrepareAsAPlaybackCompletesIsTakenUpOnce) {
  // The host's prepare is held just after its look at the playback, still playing, while the
  // playback ends, until the completion's answer has looked for a held prepare or waits for the
  // prepare to be done with. A look in between found nothing held, the prepare then held itself
  // for an end already past, and the new content was never prepared.
  std::string redUrl = serveClip20("red");
  std::string blueUrl = serveClip20("blue");
  auto c = makeController(redUrl);
  c->prepareToPlay();
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  using Point = OstravidController::PreparePoint;
  PrepareGate& gate = PrepareGate::shared();
  auto completed = std::make_shared<bool>(false);  // under the gate's lock
  // Holds the host's first look until the completion's answer is done, or until it is waiting for
  // the lock the prepare holds.
  gate.install([&gate, completed](Point point, int n, std::unique_lock<std::mutex>& lock) {
    if (point == Point::StateLookedAt && n == 1) {
      EXPECT_TRUE(gate.wait(lock, [&] { return *completed || gate.reached[Point::CompletionWaitsForLock] > 0; }));
    }
  });
  // Heard on the completion's thread once its answer is done.
  auto token = pf::NotificationCenter::shared().addObserver(kOVDOnCompletion, [completed](const pf::Notification&) {
    // Uses update rather than a bare write, so the held prepare's wait sees the flag together with
    // a notify.
    PrepareGate::shared().update([&] { *completed = true; });
  });
  c->setContentString(blueUrl);
  std::atomic<bool> asked{false};
  // prepareToPlay runs on its own thread because it is held at the gate; the test thread stays
  // free to stop and pump.
  std::thread ask([&] {
    c->prepareToPlay();
    asked = true;
    pf::wakeMain();
  });
  {
    std::unique_lock lock(gate.mu);
    // Waits until the prepare has looked at the still-playing state before stopping the playback.
    EXPECT_TRUE(gate.wait(lock, [&] { return gate.reached[Point::StateLookedAt] > 0; }));
  }
  c->stop();  // the playback ends under the held prepare
  EXPECT_TRUE(kltest::runUntil([&] { return asked.load(); }));
  ask.join();
  // Removed before further completions, so later ones do not touch the gate.
  pf::NotificationCenter::shared().removeObserver(token);
  ASSERT_TRUE(waitFor(kOVDOnPrepared, 2, 20)) << "the new content is prepared";
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  c->stop();
  ASSERT_TRUE(waitFor(kOVDOnCompletion, 2));
  // Exactly two prepared: the held prepare was taken up once, neither lost nor repeated.
  EXPECT_EQ(count(kOVDOnPrepared), 2) << "once";
  ASSERT_TRUE(kltest::runUntil([&] { return records().size() == 2; }));
  EXPECT_EQ(records().at(0)["04"].asText(), redUrl);
  EXPECT_EQ(records().at(1)["04"].asText(), blueUrl);
}

TEST_F(OstravidControllerTest, AStopWhilePreparingEndsThePlayback) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 60;
  recipe.width = 64;
  recipe.height = 48;
  recipe.fps = 10;
  auto c = makeController(media(recipe, "long60.mp4"));
  c->prepareToPlay();
  c->stop();  // before the play thread's loop runs
  // Unstopped, the clip would play for a minute.
  ASSERT_TRUE(waitFor(kOVDOnCompletion, 1, 20));
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStateStopped);
  // The core resends a stop that arrived before the loop started once the loop starts, so no error
  // is reported.
  EXPECT_EQ(count(kOVDOnError), 0);
}

TEST_F(OstravidControllerTest, TheForegroundPausesAPlayingStreamButStartsNoPreparedOne) {
  kltest::ClipRecipe recipe;
  recipe.seconds = 20;
  auto c = makeController(media(recipe, "red20.mp4"));
  c->setShouldAutoplay(false);
  c->prepareToPlay();
  ASSERT_TRUE(waitFor(kOVDOnPrepared));
  ASSERT_TRUE(kltest::runUntil([&] { return c->isPreparedToPlay(); }));
  // With a stream prepared but not started, the foreground notification must post no state change
  // within 1 s.
  pf::NotificationCenter::shared().post(pf::kApplicationWillEnterForegroundNotification);
  // runUntil returns false when the 1 s limit passes, which is the expected outcome here.
  EXPECT_FALSE(kltest::runUntil([&] { return count(kOVDOnPlayStateChange) > 0; }, 1.0));
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStatePrepared);
  c->start();
  ASSERT_TRUE(waitState(OstravidPlaybackStatePlaying));
  // The same notification pauses a stream that is playing.
  pf::NotificationCenter::shared().post(pf::kApplicationWillEnterForegroundNotification);
  ASSERT_TRUE(waitState(OstravidPlaybackStatePaused));
}

TEST_F(OstravidControllerTest, TranscodingRewritesHttpContentOnlyWithKeys) {
  auto c = makeController("http://media.example.com/a.mp4");
  EXPECT_EQ(c->contentString(), "http://media.example.com/a.mp4") << "off by default";
  // With transcoding enabled but no keys, setting http content posts error 513 and keeps the
  // content as given.
  c->setEnableAutoCloudTranscoding(true);
  c->setContentString("http://media.example.com/a.mp4");
  EXPECT_EQ(objects(kOVDOnError), (std::vector<pf::Value>{pf::Value(513)}));
  EXPECT_EQ(c->contentString(), "http://media.example.com/a.mp4") << "kept, no \"(null)\" URL";
  EXPECT_EQ(c->playbackState(), OstravidPlaybackStateStopped);

  OstravidController::setTransKey("AK1", "SK1");
  c->setContentString("http://media.example.com/a.mp4");
  std::string id = OstravidController::md5b16("http://media.example.com/a.mp4");
  // The sign is the md5 of the id, "_1027_", the percent-encoded source and the secret key; the
  // same 1027 appears as output_format.
  std::string sign = OstravidController::md5b16(id + "_1027_http%3A%2F%2Fmedia.example.com%2Fa.mp4SK1");
  EXPECT_EQ(c->contentString(), std::string("http://") + OstravidController::kTranscodingHost + "/video?ak=AK1&sign=" +
                                    sign + "&src_media_id=" + id + "&output_format=1027&src=http://media.example.com/a.mp4");
  c->setContentString("https://media.example.com/b.mp4");
  EXPECT_EQ(c->contentString(), "https://media.example.com/b.mp4") << "only http";
  c->setContentURL("file:///tmp/some%20clip.mp4");
  // A file URL becomes its unescaped path, so %20 becomes a space.
  EXPECT_EQ(c->contentString(), "/tmp/some clip.mp4");
  // The keys are set on the class rather than on this controller, so they are cleared for later
  // tests.
  OstravidController::setTransKey("", "");

  EXPECT_EQ(OstravidController::md5b16(""), "d41d8cd98f00b204e9800998ecf8427e");
  std::string b32 = OstravidController::md5b32("");
  EXPECT_EQ(b32.size(), 64u);
  EXPECT_EQ(b32.substr(0, 32), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(b32, OstravidController::md5b32("")) << "the same every time: nothing unread is formatted";
  EXPECT_EQ(OstravidController::getCoreVersion(), "0.9.4.0");
  EXPECT_EQ(c->getSDKVersion(), "1.1");
}

}  // namespace
