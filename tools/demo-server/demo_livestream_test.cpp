/*
 * Tests the live stream against a generated loop of four segments in a temporary folder, with the
 * clock pinned to the fixture's now so the window's position is exact. SetUp writes the playlist
 * and segments and installs the folder and clock. TearDown clears both before deleting the folder,
 * so later tests find the stream off the air.
 */
#include "tools/demo-server/demo_livestream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A loop of four two-second segments whose bodies name them.
class LiveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs out of each other's folders.
    dir = fs::temp_directory_path() / ("demo_livestream_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream list(dir / "live.m3u8");
    list << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i = 0; i < 4; ++i) {
      list << "#EXTINF:2.000000,\nlive-" << i << ".ts\n";
      // Each body names its segment, so a test can tell which file a sequence number maps to.
      std::ofstream(dir / ("live-" + std::to_string(i) + ".ts")) << "segment " << i;
    }
    list << "#EXT-X-ENDLIST\n";
    list.close();
    demo::setLiveStreamFolder(dir);
    // The lambda reads the member on every call, so a test moves the window by changing now.
    demo::setLiveStreamClock([this] { return now; });
  }
  void TearDown() override {
    demo::setLiveStreamFolder({});
    demo::setLiveStreamClock(nullptr);
    fs::remove_all(dir);
  }
  httplib::Response get(const std::string& path, bool* served = nullptr) {
    httplib::Request req;
    req.method = "GET";
    req.path = path;
    httplib::Response res;
    const bool ok = demo::serveLiveStream(req, res);
    if (served) *served = ok;
    return res;
  }

  fs::path dir;
  // 1800000000 is a multiple of the 8-second loop, so the extra 4.5 s lands 0.5 s into segment 2.
  double now = 1'800'000'000.0 + 4.5;  // a whole number of loops, then 4.5 s into the third segment
};

TEST_F(LiveStreamTest, TheWindowSlidesWithTheClockOverTheLoopAndNeverEnds) {
  // 225000000 whole loops give latest = 900000002. The window then starts at 900000000, a multiple
  // of 4 and so a loop's seam.
  const long long loops = static_cast<long long>(1'800'000'000.0 / 8);
  const long long latest = loops * 4 + 2;
  auto res = get("/live/70002.m3u8");
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
  const std::string& list = res.body;
  EXPECT_NE(list.find("#EXT-X-MEDIA-SEQUENCE:" + std::to_string(latest - 2) + "\n"), std::string::npos) << list;
  // The loop's seam before its first segment, then the latest segment last.
  EXPECT_NE(list.find("#EXT-X-DISCONTINUITY\n#EXTINF:2.000000,\n70002/" + std::to_string(latest - 2) + ".ts\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("70002/" + std::to_string(latest) + ".ts\n"), std::string::npos);
  EXPECT_EQ(list.find("#EXT-X-ENDLIST"), std::string::npos);
  EXPECT_EQ(list.find("PLAYLIST-TYPE"), std::string::npos);

  // Two seconds on, latest becomes 900000003 and the window is 900000001..900000003, none of them
  // a multiple of 4.
  now += 2;
  const std::string later = get("/live/70002.m3u8").body;
  EXPECT_NE(later.find("#EXT-X-MEDIA-SEQUENCE:" + std::to_string(latest - 1) + "\n"), std::string::npos) << later;
  EXPECT_EQ(later.find("#EXT-X-DISCONTINUITY"), std::string::npos) << "the seam has slid out";

  // A sequence number picks its place in the loop.
  EXPECT_EQ(get("/live/70002/" + std::to_string(latest) + ".ts").body, "segment 2");
  // latest + 1 is 900000003, which is 3 modulo 4: a segment not yet on the air is still served.
  EXPECT_EQ(get("/live/70002/" + std::to_string(latest + 1) + ".ts").body, "segment 3");
}

// Anything else under /live/, and everything once the clip is gone, is left to the static files.
TEST_F(LiveStreamTest, OnlyTheWindowAndItsSegmentsAreServed) {
  bool served = false;
  get("/live/70002/12.ts", &served);
  EXPECT_TRUE(served);
  // A non-numeric, negative or trailing-junk sequence, a playlist below a subfolder and a path
  // outside /live/ are all refused.
  for (const char* path : {"/live/70002/abc.ts", "/live/70002/-1.ts", "/live/70002/3x.ts", "/live/x/y.m3u8",
                           "/photos/LOGIC/liveroom/get_playback_url.php"}) {
    SCOPED_TRACE(path);
    served = true;
    get(path, &served);
    EXPECT_FALSE(served);
  }
  // A folder without live.m3u8 yields no segments, which turns the stream off.
  demo::setLiveStreamFolder(dir / "none");
  served = true;
  get("/live/70002.m3u8", &served);
  EXPECT_FALSE(served) << "off the air";
}

}  // namespace
