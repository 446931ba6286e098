// Open failures of network playbacks through the whole core: each ends in its exit code and
// its error report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "player/MediaSource.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"
#include "player/proto/P2pSource.h"
#include "player/proto/ProtoSettings.h"
#include "tests/support/raw_tcp_server.h"

namespace ovd::proto {
namespace {

using kltest::RawScript;
using kltest::RawStep;
using kltest::RawTcpServer;

std::mutex gMutex;
std::vector<std::pair<int, int>> gReports;  // (type, param)

void record(int param, int type, void*) {
  std::lock_guard lock(gMutex);
  gReports.push_back({type, param});
}

std::vector<int> params(int type) {
  std::lock_guard lock(gMutex);
  std::vector<int> out;
  for (auto [t, p] : gReports) {
    if (t == type) out.push_back(p);
  }
  return out;
}

struct PlaybackFaults : ::testing::Test {
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  void SetUp() override {
    setByteSourceResolver(nullptr);
    setWaitFunction([this](int ms) { waited += ms; });
    std::lock_guard lock(gMutex);
    gReports.clear();
  }
  void TearDown() override {
    setWaitFunction(nullptr);
    setP2pEngine(nullptr);
  }
  int play(const std::string& url) {
    int core = 0;
    return playthreadRun({"sdl_app", "-cache", "5000", url}, record, &core).exitCode;
  }
  int waited = 0;
};

RawScript serve(const std::string& bytes) { return {RawStep::read(), RawStep::send(bytes), RawStep::close()}; }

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
    waited = 0;
    RawTcpServer server({serve(c.reply)});
    EXPECT_EQ(play("http://127.0.0.1:" + std::to_string(server.port()) + "/v.mp4"), c.exitCode) << c.name;
    EXPECT_EQ(params(NP_ERROR), std::vector<int>{c.exitCode}) << c.name;
    EXPECT_EQ(server.connections(), c.connections) << c.name;
    EXPECT_EQ(waited > 0, c.retried) << c.name;
  }
}

TEST_F(PlaybackFaults, ARefusedConnectionIsRetriedThenEndsIn302) {
  int port = RawTcpServer::closedPort();
  EXPECT_EQ(play("http://127.0.0.1:" + std::to_string(port) + "/v.mp4"), kExitOpenFailed);
  EXPECT_EQ(params(NP_ERROR), std::vector<int>{kExitOpenFailed});
  EXPECT_EQ(waited, 80 + 160 + 320 + 640 + 1280 + 2560 + 5120 + 10240);
}

TEST_F(PlaybackFaults, AP2pUrlWithoutAnEngineEndsIn302AtOnce) {
  EXPECT_EQ(play("p2p://42"), kExitOpenFailed);
  EXPECT_EQ(params(NP_ERROR), std::vector<int>{kExitOpenFailed});
  EXPECT_EQ(waited, 0) << "nothing polled";
}

}  // namespace
}  // namespace ovd::proto
