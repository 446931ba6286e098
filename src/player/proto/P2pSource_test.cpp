/*
 * Tests P2pSource against FakeEngine, which is installed as the process engine for each test. The
 * wait function is replaced so polling costs no time, every wait is recorded, and the abort flag
 * rises at a chosen wait. The cases cover waiting for the size, chunked reads, seeks inside the
 * chunk, extra mode, the engine's answer codes, stops, a missing engine under openWithTries, and
 * URL parsing.
 */
#include "player/proto/P2pSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "player/MediaSource.h"
#include "player/OstravidEvents.h"
#include "player/proto/ProtoSettings.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace ovd::proto {
namespace {

// An engine over a byte string: it knows the content after `infoAfter` questions and can be
// told to answer reads with a code.
struct FakeEngine : P2pEngine {
  std::string content;
  // contentInfo fails for its first infoAfter calls and for any id but 42.
  int infoAfter = 0;
  int starts = 0, infos = 0, reads = 0, extraReads = 0;
  // Each answer is taken from the front and answers one read before real delivery resumes.
  std::vector<std::int64_t> readAnswers;  // used first, one per read
  std::vector<std::int64_t> requested;

  int start() override { return ++starts; }
  int contentInfo(unsigned long id, P2pContentInfo* info) override {
    ++infos;
    if (id != 42 || infos <= infoAfter) return -1;
    info->setTotalSize(static_cast<std::int64_t>(content.size()));
    return 0;
  }
  std::int64_t deliver(std::int64_t pos, std::uint8_t* buf, std::int64_t size) {
    requested.push_back(size);
    std::int64_t n = std::min<std::int64_t>(size, static_cast<std::int64_t>(content.size()) - pos);
    std::memcpy(buf, content.data() + pos, static_cast<std::size_t>(n));
    return n;
  }
  std::int64_t read(unsigned long, std::int64_t pos, std::uint8_t* buf, std::int64_t size, int flag) override {
    ++reads;
    EXPECT_EQ(flag, 1);
    if (!readAnswers.empty()) {
      std::int64_t a = readAnswers.front();
      readAnswers.erase(readAnswers.begin());
      return a;
    }
    return deliver(pos, buf, size);
  }
  std::int64_t readExtra(const std::string& extra, std::int64_t size, std::int64_t pos, std::uint8_t* buf,
                         std::int64_t want) override {
    ++extraReads;
    EXPECT_EQ(extra, "peer=a");
    EXPECT_EQ(size, 1048576);
    return deliver(pos, buf, want);
  }
};

struct P2pTest : ::testing::Test {
  void SetUp() override {
    engine = std::make_shared<FakeEngine>();
    // Fills 1048576 bytes with a varying pattern, so memcmp can tell offsets apart.
    for (int i = 0; i < 1048576; ++i) engine->content.push_back(static_cast<char>(i * 13 / 7));
    setP2pEngine(engine);
    // abortAfterWaits 0 never fires, because the count is at least 1 once a wait has been pushed.
    setWaitFunction([this](int ms) {
      waits.push_back(ms);
      if (waits.size() == abortAfterWaits) abort = 1;
    });
  }
  void TearDown() override {
    setP2pEngine(nullptr);
    setWaitFunction(nullptr);
  }
  std::shared_ptr<FakeEngine> engine;
  std::vector<int> waits;
  std::size_t abortAfterWaits = 0;
  std::atomic<int> abort{0};
};

// With infoAfter 3 there are three failed questions and three 100 ms waits; the fourth question
// succeeds. 32 reads of 4096 bytes cover exactly one 131072-byte chunk, so the engine is read only
// once.
TEST_F(P2pTest, NormalModeWaitsForTheContentSizeAndReadsWholeChunks) {
  engine->infoAfter = 3;
  P2pSource src("p2p://42");
  ASSERT_EQ(src.open(abort), 0);
  EXPECT_EQ(engine->starts, 1);
  EXPECT_EQ(waits, (std::vector<int>{100, 100, 100})) << "polled every 100 ms until the size came";
  EXPECT_EQ(src.contentSize(), 1048576);
  std::uint8_t buf[4096];
  ASSERT_EQ(src.read(buf, 4096, abort), 4096);
  EXPECT_EQ(engine->requested, (std::vector<std::int64_t>{131072}));
  for (int i = 0; i < 31; ++i) ASSERT_EQ(src.read(buf, 4096, abort), 4096);
  EXPECT_EQ(engine->reads, 1) << "the next 31 reads come from the chunk";
  EXPECT_EQ(std::memcmp(buf, engine->content.data() + 31 * 4096, 4096), 0);
  // Back into the chunk: no engine call.
  EXPECT_EQ(src.seek(1000, SEEK_SET), 1000);
  ASSERT_EQ(src.read(buf, 100, abort), 100);
  EXPECT_EQ(engine->reads, 1);
  EXPECT_EQ(std::memcmp(buf, engine->content.data() + 1000, 100), 0);
  EXPECT_EQ(src.seek(0, AVSEEK_SIZE), 1048576);
  // 1048576 - 10 = 1048566.
  EXPECT_EQ(src.seek(-10, SEEK_END), 1048566);
}

TEST_F(P2pTest, ExtraModeOpensAtOnceWithTheSizeFromTheUrl) {
  P2pSource src("p2p://1048576|peer=a");
  ASSERT_EQ(src.open(abort), 0);
  EXPECT_EQ(engine->infos, 0) << "never asks for content info";
  EXPECT_EQ(src.contentSize(), 1048576);
  std::uint8_t buf[512];
  ASSERT_EQ(src.read(buf, 512, abort), 512);
  EXPECT_EQ(engine->extraReads, 1);
  EXPECT_EQ(src.seek(0, AVSEEK_SIZE), 1048576);
}

TEST_F(P2pTest, EngineAnswersAndAbortsEndReadsAsTheyShould) {
  P2pSource src("p2p://42");
  ASSERT_EQ(src.open(abort), 0);
  std::uint8_t buf[64];
  // Nothing yet twice, then data: retried every 100 ms.
  engine->readAnswers = {0, -3};
  EXPECT_EQ(src.read(buf, 64, abort), 64);
  EXPECT_EQ(waits, (std::vector<int>{100, 100}));
  // -10 stops the read; the known size becomes 0 while the engine still knows the content.
  src.seek(200000, SEEK_SET);
  engine->readAnswers = {kP2pStopReading};
  EXPECT_EQ(src.read(buf, 64, abort), 0);
  EXPECT_EQ(src.contentSize(), 0);
}

TEST_F(P2pTest, AStopEndsAnOpenOrReadThatWaitsForTheEngine) {
  // The content never becomes known, and the abort rises at the fifth wait. open checks the flag
  // before each question, so it returns AVERROR_EXIT after exactly five waits.
  engine->infoAfter = 1000;
  abortAfterWaits = 5;
  P2pSource waiting("p2p://42");
  EXPECT_EQ(waiting.open(abort), AVERROR_EXIT);
  EXPECT_EQ(waits.size(), 5u);

  abort = 0;
  waits.clear();
  engine->infoAfter = 0;
  P2pSource src("p2p://42");
  ASSERT_EQ(src.open(abort), 0);
  // A hundred "none yet" answers keep the read waiting until the abort at the fifth wait.
  engine->readAnswers = std::vector<std::int64_t>(100, 0);
  std::uint8_t buf[64];
  EXPECT_EQ(src.read(buf, 64, abort), AVERROR_EXIT);
  EXPECT_EQ(waits.size(), 5u);
}

// With no engine, each open returns -1 without polling. openWithTries makes three opens with two
// retry waits between them and ends with kExitOpenFailed.
TEST_F(P2pTest, WithoutAnEngineTheOpenFailsAtOnceAndTheCoresTriesEndIn302) {
  setP2pEngine(nullptr);
  int opens = 0;
  std::vector<int> retryWaits;
  OpenOutcome out = openWithTries(
      "p2p://42", true, [] { return false; },
      [&] {
        ++opens;
        P2pSource src("p2p://42");
        return src.open(abort);
      },
      [&] { retryWaits.push_back(20); });
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.exitCode, kExitOpenFailed);
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(retryWaits.size(), 2u);
  EXPECT_TRUE(waits.empty()) << "no polling without an engine";
}

// INT64_MAX is the largest size accepted. Twenty nines fail the 19-digit limit. The 19-digit id is
// expected to fit unsigned long.
TEST(P2pUrl, NumbersAreParsedWithOverflowChecks) {
  struct Case {
    const char* url;
    bool ok;
    bool extra;
    std::int64_t number;
  };
  for (const Case& c : std::vector<Case>{
           {"p2p://42", true, false, 42},
           {"P2P://7", true, false, 7},
           {"p2p://1048576|abc", true, true, 1048576},
           {"p2p://9223372036854775807|x", true, true, INT64_MAX},
           {"p2p://9999999999999999999|x", false, false, 0},
           {"p2p://1844674407370955161", true, false, 1844674407370955161},
           {"p2p://99999999999999999999", false, false, 0},
           {"p2p://", false, false, 0},
           {"p2p://12ab", false, false, 0},
           {"p2p://-5|x", false, false, 0},
           {"http://42", false, false, 0},
       }) {
    P2pUrl u;
    ASSERT_EQ(parseP2pUrl(c.url, &u), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(u.extra, c.extra) << c.url;
    // Compares whichever number the URL's form sets.
    EXPECT_EQ(c.extra ? u.contentSize : static_cast<std::int64_t>(u.contentId), c.number) << c.url;
  }
}

}  // namespace
}  // namespace ovd::proto
