// Open failures of network playbacks through the whole core: each ends in its exit code and
// its error report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "player/MediaSource.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"
#include "player/proto/HlsSource.h"
#include "player/proto/P2pSource.h"
#include "player/proto/ProtoSettings.h"
#include "tests/support/fixture_server.h"
#include "tests/support/media_maker.h"
#include "tests/support/raw_tcp_server.h"

extern "C" {
#include <libavutil/avstring.h>
}

namespace ovd::proto {
namespace {

using kltest::RawScript;
using kltest::RawStep;
using kltest::RawTcpServer;
using kltest::segmentLines;
using kltest::serve;

// Guards gReports and gTimes. record writes them on playback threads, and the test thread reads
// them.
std::mutex gMutex;
std::vector<std::pair<int, int>> gReports;  // (type, param)
std::vector<double> gTimes;                 // NP_CURRENTTIME

// The event callback given to playthreadRun. Only for NP_CURRENTTIME is data read, as a
// TimeRecord.
void record(int param, int type, void* data) {
  std::lock_guard lock(gMutex);
  gReports.push_back({type, param});
  if (type == NP_CURRENTTIME) gTimes.push_back(static_cast<TimeRecord*>(data)->seconds);
}

// Returns the params of every report of one type, in the order they arrived.
std::vector<int> params(int type) {
  std::lock_guard lock(gMutex);
  std::vector<int> out;
  for (auto [t, p] : gReports) {
    if (t == type) out.push_back(p);
  }
  return out;
}

struct PlaybackFaults : ::testing::Test {
  // The dummy SDL drivers let playbacks run with no audio or video device.
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  // Resets the resolver, the wait hook and the reports for each test. waited sums every wait.
  // retryWaited sums only the 40 ms waits, so a retry delay taken in 40 ms steps adds its full
  // length: for example, 80 + 160 + 320 = 560 ms is fourteen steps.
  void SetUp() override {
    setByteSourceResolver(nullptr);
    setWaitFunction([this](int ms) {
      waited += ms;
      if (ms == 40) retryWaited += ms;  // the open's retry steps
    });
    std::lock_guard lock(gMutex);
    gReports.clear();
    gTimes.clear();
  }
  // Restores the global hooks and the engine so later tests see the defaults.
  void TearDown() override {
    setWaitFunction(nullptr);
    setClockFunction(nullptr);
    setP2pEngine(nullptr);
  }
  // Runs a playback to its end on the calling thread and returns only its exit code.
  int play(const std::string& url) {
    int core = 0;
    return playthreadRun({"sdl_app", "-cache", "5000", url}, record, &core).exitCode;
  }
  std::atomic<int> waited{0};
  std::atomic<int> retryWaited{0};
};

// Each connection gets the case's reply. A 403 carrying the validation header gives
// kExitHttpRefused. A plain 403 or a 404 gives kExitOpenFailed after one connection and no wait. A
// 503 is retried up to ten connections.
TEST_F(PlaybackFaults, RefusalsAndServerFaultsEndInTheirCodes) {
  struct Case {
    const char* name;
    std::string reply;
    int exitCode;
    int connections;
    bool retried;
  };
  std::vector<Case> cases = {
      {"403 with validation code 2",
       "HTTP/1.1 403 Forbidden\r\nUAS_VALIDATE_ERRCODE: 2\r\nServer: MULTI-MEDIA-FRONT\r\n\r\n",
       kExitHttpRefused, 1, false},
      {"plain 403", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", kExitOpenFailed, 1, false},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", kExitOpenFailed, 1, false},
      {"503", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", kExitOpenFailed, 10, true},
  };
  for (auto& c : cases) {
    {
      std::lock_guard lock(gMutex);
      gReports.clear();
    }
    // Reset per case so the retried check sees this case's waits only.
    waited = 0;
    RawTcpServer server({serve(c.reply)});
    EXPECT_EQ(play("http://127.0.0.1:" + std::to_string(server.port()) + "/v.mp4"), c.exitCode) << c.name;
    // Exactly one error report is expected, and its param is the exit code.
    EXPECT_EQ(params(NP_ERROR), std::vector<int>{c.exitCode}) << c.name;
    EXPECT_EQ(server.connections(), c.connections) << c.name;
    EXPECT_EQ(waited > 0, c.retried) << c.name;
  }
}

TEST_F(PlaybackFaults, ARefusedConnectionIsRetriedThenEndsIn302) {
  // No one listens on this port, so every connect is refused. The expected delays double from 80
  // to 10240 ms: eight waits, 20400 ms in all.
  int port = RawTcpServer::closedPort();
  EXPECT_EQ(play("http://127.0.0.1:" + std::to_string(port) + "/v.mp4"), kExitOpenFailed);
  EXPECT_EQ(params(NP_ERROR), std::vector<int>{kExitOpenFailed});
  EXPECT_EQ(waited, 80 + 160 + 320 + 640 + 1280 + 2560 + 5120 + 10240);
}

TEST_F(PlaybackFaults, AP2pUrlWithoutAnEngineEndsIn302AtOnce) {
  // The open fails before any poll, so no time is waited.
  EXPECT_EQ(play("p2p://42"), kExitOpenFailed);
  EXPECT_EQ(params(NP_ERROR), std::vector<int>{kExitOpenFailed});
  EXPECT_EQ(waited, 0) << "nothing polled";
}

// Reads the whole file as bytes; the result is empty if the file cannot be opened.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

int count(int type) { return static_cast<int>(params(type).size()); }

// Plays `url` on its own thread: starts it once prepared, stops it after `framesBeforeStop`
// pictures (0: lets it end by itself).
struct RunningPlayback {
  std::thread thread;
  std::atomic<int> exitCode{0};
  // Options go after "-cache 5000" and before the URL. The thread stores the exit code for finish.
  explicit RunningPlayback(const std::string& url, std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {"sdl_app", "-cache", "5000"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(url);
    thread = std::thread([this, argv] {
      int core = 0;
      exitCode = playthreadRun(argv, record, &core).exitCode;
    });
  }
  // Polls every 5 ms for up to 60 s. Returns whether at least n reports of the type arrived.
  static bool waitFor(int type, int n = 1) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count(type) < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count(type) >= n;
  }
  // Retries sendMessage until it is accepted or 10 s pass. On timeout it gives up without telling
  // the caller.
  static void send(std::uint32_t type, int code = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sendMessage(type, code) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  // Joins first, so exitCode holds the playback's final result.
  int finish() {
    thread.join();
    return exitCode;
  }
};

// libavformat may open rtsp and mmsh (matched without regard to case) and files. An http URL gets
// only "file", since the kit fetches it itself. Behind a kit source the list is empty. The demuxer
// list excludes hls but keeps mpegts and mov.
TEST(LibavformatWhitelists, OnlyRtspMmshAndFilesAreLibavformatsToOpen) {
  EXPECT_STREQ(protocolWhitelist("rtsp://cam.example/live", false), "rtsp,rtp,udp,tcp");
  EXPECT_STREQ(protocolWhitelist("MMSH://radio.example/a", false), "mmsh,http,tcp");
  EXPECT_STREQ(protocolWhitelist("/tmp/clip.mp4", false), "file");
  EXPECT_STREQ(protocolWhitelist("http://vs.example/a.mp4", false), "file") << "http is the kit's";
  EXPECT_STREQ(protocolWhitelist("http://vs.example/a.mp4", true), "") << "nothing behind a kit source";
  EXPECT_EQ(av_match_list("hls", demuxerWhitelist(), ','), 0);
  EXPECT_EQ(av_match_list("mpegts", demuxerWhitelist(), ','), 1);
  EXPECT_EQ(av_match_list("mov", demuxerWhitelist(), ','), 1);
}

struct NetworkPlayback : PlaybackFaults {
  static void SetUpTestSuite() {
    PlaybackFaults::SetUpTestSuite();
    // The directory name carries the process id, so concurrent runs do not share media; the whole
    // directory is removed after the suite.
    dir_ = (std::filesystem::temp_directory_path() / ("kl-proto-" + std::to_string(getpid()))).string();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  // Builds a clip with makeMedia. A failure is reported with its error text, and an empty path is
  // returned.
  static std::string media(const kltest::ClipRecipe& recipe, const std::string& name) {
    std::string error;
    std::string path = kltest::makeMedia(recipe, dir_, name, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
  static std::string dir_;
};
std::string NetworkPlayback::dir_;

// Serves every file of `dir_`/`sub` under "/sub/".
void serveDir(kltest::FixtureServer& server, const std::string& dir, const std::string& sub) {
  // Routes each file of dir/sub at "/sub/<name>" as video/mp2t with byte ranges, the playlist
  // included.
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/" + sub)) {
    kltest::Reply reply;
    reply.body = readFile(entry.path().string());
    reply.contentType = "video/mp2t";
    reply.headers = {{"Accept-Ranges", "bytes"}};
    server.route("GET", "/" + sub + "/" + entry.path().filename().string(), reply);
  }
}

// The server answers the first four connections with 503 and the fifth with the whole clip. The
// playback must then prepare, show a frame and stop normally, with no error report.
TEST_F(NetworkPlayback, FourBusyRepliesThenAClipPlays) {
  std::string clip = readFile(media(kltest::ClipRecipe{}, "clip.mp4"));
  ASSERT_FALSE(clip.empty());
  std::string busy = "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n";
  std::string ok = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(clip.size()) +
                   "\r\n\r\n" + clip;
  RawTcpServer server({serve(busy), serve(busy), serve(busy), serve(busy), serve(ok)});
  RunningPlayback p("http://127.0.0.1:" + std::to_string(server.port()) + "/clip.mp4");
  // The playback waits until prepared, is unpaused with FF_TOGGLEPAUSE, shows one frame, and is
  // then stopped.
  ASSERT_TRUE(p.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.waitFor(NP_FRAME));
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(count(NP_ERROR), 0);
  EXPECT_EQ(server.connections(), 5);
  EXPECT_EQ(retryWaited, 80 + 160 + 320) << "the open's first try, then three retries fail";
}

// A 3 s clip in 1 s segments gives three .ts files. The middle one is served cut short. The
// playback must still complete, with the other two segments playing and the cut one fetched only
// once.
TEST_F(NetworkPlayback, ATruncatedSegmentIsFollowedByTheNext) {
  kltest::ClipRecipe recipe;
  recipe.container = "hls";
  recipe.seconds = 3;
  recipe.hlsSegment = 1;
  std::string playlist = media(recipe, "hls/index.m3u8");
  ASSERT_FALSE(playlist.empty());
  kltest::FixtureServer server;
  std::vector<std::string> segments;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/hls")) {
    kltest::Reply reply;
    reply.body = readFile(entry.path().string());
    reply.contentType = "video/mp2t";
    reply.headers = {{"Accept-Ranges", "bytes"}};
    std::string path = "/hls/" + entry.path().filename().string();
    if (entry.path().extension() == ".ts") segments.push_back(path);
    server.route("GET", path, reply);
  }
  // Sorting the paths puts the segment taken as the middle one at index 1.
  std::sort(segments.begin(), segments.end());
  ASSERT_EQ(segments.size(), 3u);
  kltest::Fault cut;
  cut.truncate = true;
  server.fault("GET", segments[1], cut);
  ASSERT_TRUE(server.start());
  RunningPlayback p(server.url("/hls/index.m3u8"));
  ASSERT_TRUE(p.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.waitFor(NP_COMPLETION));
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_GE(count(NP_FRAME), 40) << "the first and last segments play";
  std::size_t fetched = 0;
  for (const auto& r : server.requests()) fetched += r.path == segments[1];
  EXPECT_EQ(fetched, 1u) << "a cut segment is not fetched again";
  EXPECT_EQ(count(NP_ERROR), 0);
}

// Two 3 s clips are joined in one playlist by a discontinuity. The reported times must never fall
// back, and they must pass 4.5 s, which is inside the second clip.
TEST_F(NetworkPlayback, ADiscontinuityKeepsThePositionsRisingWithoutAStall) {
  kltest::ClipRecipe a;
  a.container = "hls";
  a.seconds = 3;
  kltest::ClipRecipe b = a;
  b.color = "blue";
  std::string listA = readFile(media(a, "da/index.m3u8")), listB = readFile(media(b, "db/index.m3u8"));
  kltest::FixtureServer server;
  serveDir(server, dir_, "da");
  serveDir(server, dir_, "db");
  kltest::Reply joined;
  joined.body = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n" + segmentLines(listA, "da/") +
                "#EXT-X-DISCONTINUITY\n" + segmentLines(listB, "db/") + "#EXT-X-ENDLIST\n";
  joined.headers = {{"Accept-Ranges", "bytes"}};
  server.route("GET", "/joined.m3u8", joined);
  ASSERT_TRUE(server.start());
  RunningPlayback p(server.url("/joined.m3u8"));
  ASSERT_TRUE(p.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.waitFor(NP_COMPLETION));
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(count(NP_ERROR), 0);
  EXPECT_GE(count(NP_FRAME), 120) << "both clips play";
  std::vector<double> times;
  {
    std::lock_guard lock(gMutex);
    times = gTimes;
  }
  ASSERT_GE(times.size(), 4u);
  // Each reported time must be at least the one before it.
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]) << i;
  EXPECT_GE(times.back(), 4.5) << "the position runs on into the second clip";
}

// The seek to 6 s is sent before unpausing. Only one seek-done report is expected, and a frame
// count near the last 4 s rather than the whole 10 s.
TEST_F(NetworkPlayback, ASeekInAPlaylistGoesToTheSegmentOfItsTarget) {
  kltest::ClipRecipe r;
  r.container = "hls";
  r.seconds = 10;
  media(r, "ten/index.m3u8");
  kltest::FixtureServer server;
  serveDir(server, dir_, "ten");
  ASSERT_TRUE(server.start());
  RunningPlayback p(server.url("/ten/index.m3u8"));
  ASSERT_TRUE(p.waitFor(NP_PREPARED));
  p.send(FF_SEEKTO, 6);
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.waitFor(NP_COMPLETION));
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(count(NP_ERROR), 0);
  EXPECT_EQ(count(NP_SEEKDONE), 1);
  // The last 4 s: 100 pictures (and perhaps a few shown before the seek), not all 250.
  EXPECT_GE(count(NP_FRAME), 80);
  EXPECT_LE(count(NP_FRAME), 130);
}

// A local playlist file would need the hls demuxer, which the whitelist excludes, so the open
// fails with kExitOpenFailed.
TEST_F(NetworkPlayback, APlaylistFileIsNotOpenedBehindTheKit) {
  kltest::ClipRecipe r;
  r.container = "hls";
  std::string playlist = media(r, "local/index.m3u8");
  EXPECT_EQ(play(playlist), kExitOpenFailed);
  EXPECT_EQ(params(NP_ERROR), std::vector<int>{kExitOpenFailed});
}

// An engine over a byte string that notes where each read began and how much it delivered.
struct RecordingEngine : P2pEngine {
  std::string content;
  // Guards reads: the playback thread appends while the test thread copies through taken().
  std::mutex mu;
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;  // (position, bytes)
  int start() override { return 0; }
  int contentInfo(unsigned long, P2pContentInfo* info) override {
    info->setTotalSize(static_cast<std::int64_t>(content.size()));
    return 0;
  }
  std::int64_t read(unsigned long, std::int64_t pos, std::uint8_t* buf, std::int64_t size, int) override {
    std::int64_t n = std::min<std::int64_t>(size, static_cast<std::int64_t>(content.size()) - pos);
    // A read at or past the end answers with the stop code.
    if (n <= 0) return kP2pStopReading;
    std::memcpy(buf, content.data() + pos, static_cast<std::size_t>(n));
    std::lock_guard lock(mu);
    reads.push_back({pos, n});
    return n;
  }
  // Extra mode never delivers here.
  std::int64_t readExtra(const std::string&, std::int64_t, std::int64_t, std::uint8_t*, std::int64_t) override {
    return -1;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> taken() {
    std::lock_guard lock(mu);
    return reads;
  }
};

// The 12 s clip is over three chunks long. After the seek, the test counts reads whose position
// does not continue the previous read's end. For example, (0, 131072) followed by (131072, n)
// continues, while a read at 524288 would be a jump.
TEST_F(NetworkPlayback, AP2pSeekReadsOnFromAnIndexedPositionInsteadOfSearchingTheContent) {
  kltest::ClipRecipe r;
  r.container = "mpegts";
  r.seconds = 12;
  r.width = 320;
  r.height = 240;
  r.color = "testsrc";
  auto engine = std::make_shared<RecordingEngine>();
  engine->content = readFile(media(r, "p2p.ts"));
  ASSERT_GT(engine->content.size(), 3u * kP2pChunkBytes);
  setP2pEngine(engine);
  // Seeking by time, as the core does for containers without timestamp jumps.
  RunningPlayback p("p2p://42", {"-bytes", "0"});
  ASSERT_TRUE(p.waitFor(NP_PREPARED));
  std::size_t before = engine->taken().size();
  p.send(FF_SEEKTO, 6);
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.waitFor(NP_SEEKDONE));
  ASSERT_TRUE(p.waitFor(NP_FRAME, 10));
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
  auto reads = engine->taken();
  ASSERT_GT(reads.size(), before);
  // From the seek on, one region is asked of the engine and read on from: at most one read
  // does not continue the one before it.
  int jumps = 0;
  for (std::size_t i = before; i < reads.size(); ++i) {
    jumps += reads[i].first != reads[i - 1].first + reads[i - 1].second;
  }
  EXPECT_LE(jumps, 1);
}

// Polls every 5 ms for up to 30 s and returns the condition's final value.
bool waitUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The first server reads the request and never answers; a stop during that open must end normally
// with no error report. The second server sends headers that promise 100000 bytes, sends 3760
// bytes, then stays silent while it serves as the playlist's last segment. A stop during that
// stalled segment must also end normally.
TEST_F(NetworkPlayback, AStallInTheOpenOrMidSegmentEndsAtOnceOnAStop) {
  kltest::ClipRecipe r;
  r.container = "hls";
  r.seconds = 2;
  std::string list = readFile(media(r, "stall/index.m3u8"));
  RawTcpServer raw({{RawStep::read(), RawStep::send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n"
                                                     "Content-Length: 100000\r\n\r\n" +
                                                     std::string(188 * 20, '\x47')),
                     RawStep::silent()}});
  std::string stalled = "http://127.0.0.1:" + std::to_string(raw.port()) + "/stalled.ts";
  kltest::FixtureServer server;
  serveDir(server, dir_, "stall");
  kltest::Reply midway;
  midway.body = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n" + segmentLines(list, "stall/") +
                "#EXTINF:1.0,\n" + stalled + "\n#EXT-X-ENDLIST\n";
  server.route("GET", "/midway.m3u8", midway);
  ASSERT_TRUE(server.start());

  // The open's connection stays silent.
  RawTcpServer silent({{RawStep::read(), RawStep::silent()}});
  RunningPlayback open("http://127.0.0.1:" + std::to_string(silent.port()) + "/v.mp4");
  ASSERT_TRUE(waitUntil([&] { return silent.connections() >= 1; }));
  open.send(FF_STOP, 1);
  EXPECT_EQ(open.finish(), kExitNormal);
  EXPECT_EQ(count(NP_ERROR), 0);

  // The playlist's last segment stops coming after a few packets.
  RunningPlayback mid(server.url("/midway.m3u8"));
  ASSERT_TRUE(mid.waitFor(NP_PREPARED));
  mid.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(waitUntil([&] { return raw.connections() >= 1; }));
  ASSERT_TRUE(mid.waitFor(NP_FRAME));
  mid.send(FF_STOP, 1);
  EXPECT_EQ(mid.finish(), kExitNormal);
  EXPECT_EQ(count(NP_ERROR), 0);
}

// One playlist has a target duration of "nan" and the other a negative segment length. Each must
// end in kExitOpenFailed with one error report, and the server must see only two requests, so
// neither is fetched again.
TEST_F(NetworkPlayback, MalformedPlaylistsEndIn302) {
  kltest::FixtureServer server;
  kltest::Reply nan, negative;
  nan.headers = negative.headers = {{"Accept-Ranges", "bytes"}};
  nan.body = "#EXTM3U\n#EXT-X-TARGETDURATION:nan\n#EXTINF:1,\na.ts\n";
  negative.body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:-4,\na.ts\n#EXT-X-ENDLIST\n";
  server.route("GET", "/nan.m3u8", nan);
  server.route("GET", "/negative.m3u8", negative);
  ASSERT_TRUE(server.start());
  for (const char* path : {"/nan.m3u8", "/negative.m3u8"}) {
    {
      std::lock_guard lock(gMutex);
      gReports.clear();
    }
    EXPECT_EQ(play(server.url(path)), kExitOpenFailed) << path;
    EXPECT_EQ(params(NP_ERROR), std::vector<int>{kExitOpenFailed}) << path;
  }
  EXPECT_EQ(server.requestCount(), 2u) << "neither is asked for again";
}

// A live playlist with no end tag that never changes. Only waits of kHlsReloadStepMs count here,
// and each advances the fake clock by its length, so reload timing runs on the test's clock. For
// example, five fetches mean four reloads, and the step count must then lie between 25 and 30.
TEST_F(NetworkPlayback, ALivePlaylistThatNeverUpdatesIsReloadedAtItsPaceUntilAStop) {
  kltest::ClipRecipe r;
  r.container = "hls";
  r.seconds = 3;
  std::string list = readFile(media(r, "live/index.m3u8"));
  kltest::FixtureServer server;
  serveDir(server, dir_, "live");
  kltest::Reply live;
  live.body = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n" + segmentLines(list, "");
  live.headers = {{"Accept-Ranges", "bytes"}};
  server.route("GET", "/live/live.m3u8", live);
  ASSERT_TRUE(server.start());
  std::atomic<int> reloadSteps{0};
  std::atomic<std::int64_t> clockUs{0};
  setWaitFunction([&](int ms) {
    if (ms != kHlsReloadStepMs) return;
    ++reloadSteps;
    clockUs += ms * 1000;
  });
  setClockFunction([&] { return clockUs.load(); });
  auto playlistFetches = [&] {
    int n = 0;
    for (const auto& q : server.requests()) n += q.path == "/live/live.m3u8";
    return n;
  };
  RunningPlayback p(server.url("/live/live.m3u8"));
  ASSERT_TRUE(p.waitFor(NP_PREPARED));
  p.send(FF_TOGGLEPAUSE);
  ASSERT_TRUE(p.waitFor(NP_FRAME, 50)) << "the three segments play";
  ASSERT_TRUE(waitUntil([&] { return playlistFetches() >= 5; }));
  ASSERT_TRUE(p.waitFor(NP_CACHE)) << "the playback waits, caching";
  // Exactly one cache report is expected, with param 1.
  EXPECT_EQ(params(NP_CACHE), std::vector<int>{1});
  p.send(FF_STOP, 1);
  EXPECT_EQ(p.finish(), kExitNormal);
  EXPECT_EQ(count(NP_ERROR), 0);
  // The last segment's second after the load (10 steps), then 0.5 s a reload (three tenths of
  // the target, raised to the floor).
  int reloads = playlistFetches() - 1;
  EXPECT_GE(reloadSteps.load(), 10 + 5 * (reloads - 1));
  EXPECT_LE(reloadSteps.load(), 10 + 5 * reloads);
  auto requests = server.requests();
  int segments = 0;
  // Every .ts path must appear exactly once among the requests, and three appear in all, so no
  // reload fetches a segment again.
  for (const auto& q : requests) {
    if (q.path.size() < 3 || q.path.compare(q.path.size() - 3, 3, ".ts") != 0) continue;
    ++segments;
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [&](const auto& o) { return o.path == q.path; }), 1)
        << q.path << " fetched once";
  }
  EXPECT_EQ(segments, 3);
}

}  // namespace
}  // namespace ovd::proto
