// The whole app as a child process against hostile servers: each case must leave it alive, its
// memory under a stated bound, and a SIGTERM honoured within seconds with exit status 0. A kill
// test takes the app down with SIGKILL at random points of a tour with queued posts: every
// stored file must read back and no post may be lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "account/DB.h"
#include "account/Log.h"
#include "account/LoginManage.h"
#include "feeds/UploadItemStore.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/plist.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_server.h"

namespace {

using kltest::Fault;
using kltest::FixtureServer;
using kltest::Reply;

constexpr char kWall[] = "/photos/LOGIC/message/get_wall.php";
constexpr char kSetup[] = "/photos/LOGIC/misc/setup.php";
constexpr char kVersion[] = "/version/getversion.php";
constexpr char kCollector[] = "/app.gif";
constexpr char kResize[] = "/resize.php";
constexpr char kUpload[] = "/photos/LOGIC/message/add.php";

// Peak resident memory allowed for the app under any hostile server. The test build runs under
// the address sanitizer, which about doubles a normal run's memory; an uncapped gzip bomb or
// picture bomb passes it many times over.
constexpr long kPeakBoundMiB = 900;
// From SIGTERM to the process's end: the app's grace for work in flight is 2 s, but a loaded
// machine can take many seconds more to tear down a sanitized process. A hang is caught all the
// same, and the timed run below lasts 120 s.
constexpr double kExitBoundSeconds = 30;

Reply reply(std::string body, std::string type = "application/json") {
  Reply r;
  r.body = std::move(body);
  r.contentType = std::move(type);
  return r;
}

std::string resources() { return std::string(KL_SOURCE_DIR) + "/resources"; }

std::string readText(const std::string& path) {
  auto r = pf::files::read(path);
  return r.ok() ? r.value() : std::string();
}

// Every reply of the demo data, as the demo server gives it.
void routeDemo(FixtureServer& server) {
  std::string root = resources() + "/demo/replies";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::string rel = entry.path().string().substr(root.size());
    rel.resize(rel.size() - 5);
    std::string body = readText(entry.path().string());
    auto at = body.find("${now}");
    if (at != std::string::npos) body.replace(at, 6, std::to_string(std::time(nullptr)));
    server.route("*", rel, reply(body));
  }
  server.route("POST", kCollector, reply("GIF89a", "image/gif"));
}

std::string makeHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kl-hostile-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  // The tour keeps a signed-in home signed in: the demo user's session is stored beforehand, so
  // the tour never waits for a sign-in these servers do not answer.
  pf::AppHome::setRoot(pattern);
  bool stored = Log::replaceUserInfoLog("10001", "demo-token", "demo-token", "", "0,0", "demo", "tolvan",
                                        LoginManage::kPassportDate);
  DB::close();
  pf::AppHome::reset();
  return stored ? pattern : std::string();
}

// Polls what the fixture server recorded, up to a deadline.
bool waitForPath(const FixtureServer& server, const std::string& path, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& r : server.requests())
      if (r.path == path) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int startApp(const FixtureServer& server, const std::string& home) {
  return kltest::startProgram(KALIMORA_EXE, {"--home", home, "--tour"},
                              {"KALIMORA_HOSTS=*=" + server.address()});
}

// A wall reply of `count` small items.
std::string hugeWall(std::size_t count) {
  return R"({"status":0,"desc":"","data":)" +
         FixtureServer::jsonArray(count, R"({"mid":"1","uid":"2","nick_name":"n","content":"c [smile]","width":"300","height":"400","reply":[]})") +
         "}";
}

struct Hostile {
  const char* name;
  const char* trigger;  // the request whose arrival shows the hostile reply is under way
  std::function<void(FixtureServer&)> setUp;
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }

class HostileServer : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileServer, TheAppStaysAliveBoundedAndEndsOnSigterm) {
  const Hostile& c = GetParam();
  FixtureServer server;
  routeDemo(server);
  c.setUp(server);
  ASSERT_TRUE(server.start());
  std::string home = makeHome();
  ASSERT_FALSE(home.empty());
  int pid = startApp(server, home);
  ASSERT_GT(pid, 0);

  bool arrived = waitForPath(server, c.trigger, 20);
  // Give the hostile reply a moment to be under way (or parsed) before the end is asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int status = 0;
  bool alive = waitpid(pid, &status, WNOHANG) == 0;
  kill(pid, SIGTERM);
  auto end = kltest::waitForChild(pid, 60);
  server.stop();
  std::filesystem::remove_all(home);

  EXPECT_TRUE(arrived) << c.trigger << " was never asked for";
  EXPECT_TRUE(alive) << "the app died before the signal";
  ASSERT_TRUE(end.ended) << "still running 60 s after SIGTERM";
  ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
  EXPECT_LT(end.seconds, kExitBoundSeconds);
  EXPECT_LT(end.peakKiB / 1024, kPeakBoundMiB);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServer,
    ::testing::Values(
        Hostile{"WallGzipBomb", kWall, [](FixtureServer& s) { s.fault("*", kWall, Fault{.gzipBomb = std::size_t{1} << 30}); }},
        Hostile{"WallOf20000Items", kWall, [](FixtureServer& s) { s.route("*", kWall, reply(hugeWall(20000))); }},
        Hostile{"WallOf100000Items", kWall, [](FixtureServer& s) { s.route("*", kWall, reply(hugeWall(100000))); }},
        Hostile{"EveryReplyTrickles", kSetup,
                [](FixtureServer& s) {
                  for (const char* path : {kWall, kSetup, kVersion, kCollector}) s.fault("*", path, Fault{.trickle = 4});
                }},
        Hostile{"WallRedirectedToAnotherHost", kWall,
                [](FixtureServer& s) { s.fault("*", kWall, Fault{.redirectTo = "http://elsewhere.example/steal"}); }},
        Hostile{"PictureBomb", kResize,
                [](FixtureServer& s) {
                  s.route("*", kResize, reply(FixtureServer::pictureBomb(60000, 60000), "image/png"));
                }},
        Hostile{"JpegBomb", kResize,
                [](FixtureServer& s) { s.route("*", kResize, reply(FixtureServer::jpegBomb(65000, 65000), "image/jpeg")); }},
        Hostile{"CollectorGzipBomb", kCollector,
                [](FixtureServer& s) { s.fault("*", kCollector, Fault{.gzipBomb = std::size_t{1} << 30}); }},
        Hostile{"VersionHugeArray", kVersion,
                [](FixtureServer& s) { s.route("*", kVersion, reply(FixtureServer::jsonArray(3000000))); }},
        Hostile{"SetupGzipBomb", kSetup, [](FixtureServer& s) { s.fault("*", kSetup, Fault{.gzipBomb = std::size_t{1} << 30}); }}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A run of N seconds ends on SIGTERM at once, not at the end of the N seconds.
TEST(TimedRun, SigtermEndsItAtOnce) {
  FixtureServer server;
  routeDemo(server);
  ASSERT_TRUE(server.start());
  std::string home = makeHome();
  ASSERT_FALSE(home.empty());
  int pid = kltest::startProgram(KALIMORA_EXE, {"--home", home, "--seconds", "120"},
                                 {"KALIMORA_HOSTS=*=" + server.address()});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(waitForPath(server, kSetup, 20));
  kill(pid, SIGTERM);
  auto end = kltest::waitForChild(pid, 60);
  server.stop();
  std::filesystem::remove_all(home);
  ASSERT_TRUE(end.ended);
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
  EXPECT_LT(end.seconds, kExitBoundSeconds);
}

// ---- Kills.

pf::Value queuedPost(int n, const std::string& photo) {
  return pf::Value::dict({{"timeStamp", std::to_string(1700000000 + n)},
                          {"voiceDuration", 0},
                          {"message", "post " + std::to_string(n)},
                          {"photoPath", photo},
                          {"ownerUid", "10001"}});
}

// Every property list the app keeps reads back.
void expectStoredFilesParse(const std::string& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    auto name = entry.path().filename().string();
    EXPECT_EQ(name.find(".damaged"), std::string::npos) << "a file was found damaged: " << entry.path();
    if (entry.path().extension() != ".plist") continue;
    auto parsed = pf::plist::parse(readText(entry.path().string()));
    EXPECT_TRUE(parsed.ok()) << entry.path() << " does not read back";
  }
}

TEST(KilledApp, StoredFilesReadBackAndNoQueuedPostIsLost) {
  FixtureServer server;
  routeDemo(server);
  // The upload endpoint takes longer than any run here: no post is ever acknowledged, so every
  // post must still be queued after every kill.
  server.fault("POST", kUpload, Fault{.delay = 30});
  ASSERT_TRUE(server.start());
  std::string home = makeHome();
  ASSERT_FALSE(home.empty());
  std::string documents = home + "/documents";
  ASSERT_TRUE(pf::files::makeDirs(documents));
  std::string photo = documents + "/post.jpg";
  ASSERT_TRUE(pf::files::writeAtomic(photo, readText(resources() + "/demo/pictures/1001.png")).ok());
  pf::Value posts = pf::Value::array();
  for (int n = 0; n < 3; ++n) posts.push(queuedPost(n, photo));
  std::string queueFile = documents + "/" + UploadItemStore::kFileName;
  ASSERT_TRUE(UploadItemStore::save(queueFile, posts));

  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> delayMs(100, 3500);
  // Ten kills land wherever the app happens to be after a random time; the last one waits
  // until the posts are being sent, however slow the machine.
  for (int kill = 0; kill < 11; ++kill) {
    if (kill == 10) server.clearRequests();
    int pid = startApp(server, home);
    ASSERT_GT(pid, 0);
    int ms = 0;
    if (kill < 10) {
      ms = delayMs(random);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      EXPECT_TRUE(waitForPath(server, kUpload, 60)) << "the queued posts were never sent";
    }
    ::kill(pid, SIGKILL);
    auto end = kltest::waitForChild(pid, 10);
    ASSERT_TRUE(end.ended);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(ms) + " ms");

    expectStoredFilesParse(home);
    auto loaded = UploadItemStore::load(queueFile);
    EXPECT_TRUE(loaded.keptAside.empty());
    ASSERT_EQ(loaded.items.size(), 3u) << "a queued post was lost";
    for (int n = 0; n < 3; ++n) EXPECT_EQ(loaded.items.at(n).get("message").asText(), "post " + std::to_string(n));
  }
  server.stop();
  std::filesystem::remove_all(home);
}

}  // namespace
