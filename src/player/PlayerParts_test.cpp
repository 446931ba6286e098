// The playback's parts that need no media: the packet queue, the clocks and sync decisions, the
// caching machine, the options and the open's failure codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "player/AudioDisplay.h"
#include "player/Clocks.h"
#include "player/MediaSource.h"
#include "player/NetworkCaching.h"
#include "player/OstravidEvents.h"
#include "player/PacketQueue.h"
#include "player/PlayerOptions.h"
#include "player/Subtitles.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace ovd {
namespace {

using namespace std::chrono_literals;

// Allocates a packet with a payload of size bytes; callers free it with av_packet_free after put
// has taken the payload.
AVPacket* packetOf(int size, int streamIndex = 0) {
  AVPacket* p = av_packet_alloc();
  av_new_packet(p, size);
  p->stream_index = streamIndex;
  return p;
}

// ---- Packet queue ---------------------------------------------------------------------------

TEST(PacketQueue, StartsWithAFlushMarkerThenKeepsOrderAndPayloadSizes) {
  // A new queue already holds one flush marker, hence a count of 1 before any put.
  PacketQueue q;
  EXPECT_EQ(q.count(), 1);
  int serial = q.serial();
  for (int size : {10, 20, 30}) {
    AVPacket* p = packetOf(size);
    // The extra arguments travel with the packet. Only the 20-byte packet flags a new media
    // sequence, and only the 30-byte one carries a 0.25 time correction, so the gets below can
    // tell the three apart.
    ASSERT_TRUE(q.put(p, size == 20 ? 1 : 0, size == 30 ? 0.25 : 0));
    EXPECT_EQ(p->size, 0) << "the queue takes the payload";
    av_packet_free(&p);
  }
  std::int64_t withPayload = q.bytes();
  // Only a lower bound is checked: the byte count must cover the 10 + 20 + 30 payload bytes.
  EXPECT_GE(withPayload, 60);

  KitPacket k;
  // The first get returns the marker, stamped with the serial read before the puts.
  ASSERT_EQ(q.get(k), 1);
  EXPECT_TRUE(k.flush);
  EXPECT_EQ(k.serial, serial);
  std::vector<int> sizes;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(q.get(k), 1);
    sizes.push_back(k.packet->size);
    EXPECT_EQ(k.mediaSequenceChanged, k.packet->size == 20 ? 1 : 0);
    EXPECT_DOUBLE_EQ(k.timeCorrection, k.packet->size == 30 ? 0.25 : 0.0);
    EXPECT_EQ(k.serial, serial);
    // Each received packet is released through the queue's static helper.
    PacketQueue::release(k);
  }
  EXPECT_EQ(sizes, (std::vector<int>{10, 20, 30}));
  // Once the queue is drained, both the count and the byte total are back to zero.
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.bytes(), 0);
}

TEST(PacketQueue, FlushDropsEverythingRaisesTheSerialAndQueuesOneMarker) {
  PacketQueue q;
  KitPacket k;
  // The initial marker is taken first, so the count after the flush shows only the new marker.
  ASSERT_EQ(q.get(k), 1);  // the first marker
  for (int i = 0; i < 5; ++i) {
    AVPacket* p = packetOf(100);
    q.put(p);
    av_packet_free(&p);
  }
  int before = q.serial();
  // Five 100-byte packets are queued before this call; afterwards only one marker remains and the
  // serial is one higher.
  q.flushAndMark();
  EXPECT_EQ(q.serial(), before + 1);
  EXPECT_EQ(q.count(), 1);
  ASSERT_EQ(q.get(k), 1);
  EXPECT_TRUE(k.flush);
  EXPECT_EQ(k.serial, before + 1);
  // A 20 ms deadline bounds the check; 0 means the deadline passed with nothing to return.
  EXPECT_EQ(q.get(k, std::chrono::steady_clock::now() + 20ms), 0) << "nothing from before the flush";
}

TEST(PacketQueue, AGetWaitsUntilAPacketOrItsDeadlineAndAbortWakesItForGood) {
  PacketQueue q;
  KitPacket k;
  // Takes the initial marker, so the next get has nothing to read.
  q.get(k);
  auto start = std::chrono::steady_clock::now();
  // A timed get returns 0 only after its deadline, so at least 30 ms have gone by.
  EXPECT_EQ(q.get(k, start + 30ms), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  // Starts at 2, a value get never returns, so any value seen later was written by a thread.
  std::atomic<int> result{2};
  std::thread getter([&] {
    KitPacket got;
    result = q.get(got);
    PacketQueue::release(got);
  });
  AVPacket* p = packetOf(8);
  // The put may come before or after the getter starts waiting; either way the getter ends with 1.
  q.put(p);
  av_packet_free(&p);
  getter.join();
  EXPECT_EQ(result, 1) << "a put wakes a blocked get";

  std::thread blocked([&] {
    KitPacket got;
    result = q.get(got);
  });
  // Abort wakes the waiting get with -1, and the queue stays aborted: a later put is refused, and
  // a get with a one-second deadline returns -1 rather than the timeout result 0.
  q.abort();
  blocked.join();  // a hang here fails the run by its time limit
  EXPECT_EQ(result, -1);
  p = packetOf(8);
  EXPECT_FALSE(q.put(p)) << "an aborted queue takes nothing";
  av_packet_free(&p);
  EXPECT_EQ(q.get(k, std::chrono::steady_clock::now() + 1s), -1);
}

// ---- Clocks and sync decisions --------------------------------------------------------------

TEST(Clocks, AudioVideoExternalAndMaster) {
  // From the expected values: a running clock reads its offset plus the current time, so -90 at
  // time 100 gives 10, while a paused one holds its stored 3. An audio offset of 0 reads 0, but
  // the same offset on the video clock reads 100.
  EXPECT_EQ(audioClockAt(false, 3.0, 0.0, 100.0), 0.0) << "nothing played yet";
  EXPECT_EQ(audioClockAt(false, 3.0, -90.0, 100.0), 10.0);
  EXPECT_EQ(audioClockAt(true, 3.0, -90.0, 100.0), 3.0);
  EXPECT_EQ(videoClockAt(false, 3.0, 0.0, 100.0), 100.0);
  EXPECT_EQ(videoClockAt(true, 3.0, -90.0, 100.0), 3.0);
  // The external clock adds the time since its last update: 5 + (12.5 - 10) = 7.5.
  EXPECT_EQ(externalClockAt(5.0, 10.0, 12.5), 7.5);

  struct Case {
    int sync;
    bool audio, video;
    MasterClock master;
  } cases[] = {
      {kSyncAudio, true, true, MasterClock::Audio},   {kSyncAudio, false, true, MasterClock::Video},
      {kSyncVideo, true, true, MasterClock::Video},   {kSyncVideo, true, false, MasterClock::Audio},
      {kSyncExternal, true, true, MasterClock::External},
  };
  // When the chosen master has no stream, it falls back to the other one: audio sync without audio
  // uses video, and video sync without video uses audio.
  for (const Case& c : cases) {
    EXPECT_EQ(masterOf(c.sync, c.audio, c.video), c.master) << c.sync << c.audio << c.video;
  }
}

TEST(Clocks, SteadyClockFollowsCloseTimestampsAndJumpsOnlyToSeeksCorrectionsAndNewSequences) {
  struct Case {
    const char* what;
    SteadyInput in;
    double steady, seekTarget;
  } cases[] = {
      {"close timestamps are followed", {10.0, 10.1, -1, 0, 0}, 10.1, -1},
      {"a 5 s jump back is ignored", {10.0, 5.0, -1, 0, 0}, 10.0, -1},
      {"a jump ahead is ignored too", {10.0, 10.2, -1, 0, 0}, 10.0, -1},
      {"a seek sets the target", {10.0, 118.0, 120, 0, 0}, 120.0, -1},
      {"within 1 s of the target the packet time wins", {10.0, 120.6, 120, 0, 0}, 120.6, -1},
      {"a correction moves it", {20.0, 20.05, -1, 1.5, 0}, 21.55, -1},
      {"a correction that would go negative is left out", {1.0, 1.0, -1, -5.0, 0}, 1.0, -1},
      {"a new media sequence starts at 0", {50.0, 50.0, -1, 0, 1}, 0.0, -1},
  };
  // From the table: a timestamp 0.1 s past the steady value is followed, but 0.2 s ahead or 5 s
  // back is not. A seek target of 120 is jumped to unless the packet lies within 1 s of it. A 1.5
  // s correction gives 20.05 + 1.5 = 21.55, and a new media sequence restarts at 0. The target
  // always comes back as -1.
  for (const Case& c : cases) {
    SteadyOutput out = steadyOnPacket(c.in);
    EXPECT_NEAR(out.steady, c.steady, 1e-9) << c.what;
    EXPECT_EQ(out.seekTarget, c.seekTarget) << c.what;
  }
}

TEST(Clocks, TargetDelayWaitsLongerWhenVideoIsAheadAndNotAtAllWhenBehind) {
  struct Case {
    double delay, diff, expected;
  } cases[] = {
      {0.04, 0.0, 0.04},   {0.04, 0.05, 0.08},  {0.04, -0.05, 0.0},
      {0.04, 0.03, 0.04},  {0.04, 12.0, 0.04},  {0.005, 0.011, 0.01},
  };
  // With a 0.04 s delay: video 0.05 s ahead doubles it to 0.08, 0.05 s behind drops it to 0, and
  // 0.03 s or 12 s ahead leave it alone. A 0.005 s delay with 0.011 s ahead doubles to 0.01.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(targetDelay(c.delay, c.diff), c.expected) << c.delay << " " << c.diff;
  }
}

TEST(Clocks, AudioSampleCountsFollowTheMasterOnlyAfterTwentyMeasuresAndWithinTenPercent) {
  struct Case {
    const char* what;
    double diff;     // audio minus master, the same for every frame
    int expected;    // samples wanted for the 21st frame of 1,024 at 44,100 Hz
  } cases[] = {
      {"audio ahead: more samples, at most 10 %", 0.5, 1126},
      {"audio behind: fewer samples, at most 10 %", -0.5, 921},
      {"just above the threshold: still the most", 0.05, 1126},
      {"below the threshold (2 x 1,024 / 44,100 s): unchanged", 0.04, 1024},
      {"10 s or more: timestamps taken for errors", 10.0, 1024},
      {"10 s or more behind likewise", -12.0, 1024},
  };
  // A fresh sync per case; the first kAverageCount calls only build the average and return the
  // frame's own 1,024 samples. The next call is clamped to within 10 %: 1,024 × 1.1 = 1,126.4
  // gives 1,126, and 1,024 × 0.9 = 921.6 gives 921. A difference of 0.04 s lies under the
  // threshold 2 × 1,024 / 44,100 ≈ 0.046 s and changes nothing.
  for (const Case& c : cases) {
    AudioSampleSync sync(44100);
    for (int i = 0; i < AudioSampleSync::kAverageCount; ++i) {
      EXPECT_EQ(sync.wanted(1024, c.diff, 44100), 1024) << c.what << ": measure " << i;
    }
    EXPECT_EQ(sync.wanted(1024, c.diff, 44100), c.expected) << c.what;
  }
}

TEST(Clocks, AnAudioDifferenceOfTenSecondsRestartsTheAverage) {
  AudioSampleSync sync(48000);
  // Twenty-five calls at -0.3 s reach the 921-sample floor. The 15 s difference then returns 1,024
  // and restarts the average, so another kAverageCount calls pass unchanged before 921 comes back.
  for (int i = 0; i < 25; ++i) sync.wanted(1024, -0.3, 48000);
  EXPECT_EQ(sync.wanted(1024, -0.3, 48000), 921);
  EXPECT_EQ(sync.wanted(1024, 15.0, 48000), 1024);
  for (int i = 0; i < AudioSampleSync::kAverageCount; ++i) {
    EXPECT_EQ(sync.wanted(1024, -0.3, 48000), 1024) << "measure " << i << " after the restart";
  }
  EXPECT_EQ(sync.wanted(1024, -0.3, 48000), 921);
}

TEST(Clocks, EarlyDropDropsAtMostTwoLatePicturesInARow) {
  // With -0.2 in the fourth field the picture counts as late; dropRun carries the drops so far in
  // a row, and the loop shows the third consecutive late picture is kept.
  EarlyDropInput late{true, 10.04, 10.0, -0.2, 0.0, 0};
  int run = 0;
  std::vector<bool> dropped;
  for (int i = 0; i < 3; ++i) {
    late.dropRun = run;
    bool d = earlyDrop(late);
    dropped.push_back(d);
    run = d ? run + 1 : 0;
  }
  EXPECT_EQ(dropped, (std::vector<bool>{true, true, false}));

  // Nothing is dropped when the fourth field is 0, when the first is false, or when the difference
  // reaches 11 s, beyond the 10 s limit.
  EarlyDropInput onTime{true, 10.04, 10.0, 0.0, 0.0, 0};
  EXPECT_FALSE(earlyDrop(onTime));
  EarlyDropInput noLast{false, 10.04, 10.0, -0.2, 0.0, 0};
  EXPECT_FALSE(earlyDrop(noLast));
  EarlyDropInput farOff{true, 10.04, 10.0, -11.0, 0.0, 0};
  EXPECT_FALSE(earlyDrop(farOff)) << "beyond 10 s no sync is attempted";
}

TEST(Clocks, StackedLayoutKeepsUOffVsLastColumnForOddWidths) {
  struct Case {
    int w, h, pitch, chromaWidth, chromaHeight;
    std::int64_t vOffset, uOffset, bytes;
  } cases[] = {
      {640, 360, 640, 320, 180, 640 * 360, 640 * 360 + 320, 640 * 540},
      {641, 361, 642, 321, 181, 642 * 361, 642 * 361 + 321, 642 * 542},
      {1, 1, 2, 1, 1, 2, 3, 4},
  };
  for (const Case& c : cases) {
    // For 641 × 361 the pitch rounds the width up to 642, and the chroma planes are 321 × 181,
    // halved and rounded up. V starts after the luma rows at 642 × 361, U sits chromaWidth bytes
    // to its right on the same rows, and the total is 642 × (361 + 181) bytes.
    StackedLayout l = stackedLayout(c.w, c.h);
    EXPECT_EQ(l.pitch, c.pitch) << c.w;
    EXPECT_EQ(l.chromaWidth, c.chromaWidth) << c.w;
    EXPECT_EQ(l.chromaHeight, c.chromaHeight) << c.h;
    EXPECT_EQ(l.vOffset, c.vOffset) << c.w;
    EXPECT_EQ(l.uOffset, c.uOffset) << c.w;
    EXPECT_EQ(l.bytes, c.bytes) << c.w;
    EXPECT_GE(l.uOffset - l.vOffset, l.chromaWidth) << "U starts after V's last column";
  }
  // A zero width gives an empty layout.
  EXPECT_EQ(stackedLayout(0, 10).bytes, 0);
}

TEST(Subtitles, PalettesTurnFromRgbaIntoStudioRangeYuva) {
  struct Case {
    std::uint32_t rgba, yuva;
  } cases[] = {
      {0xFFFFFFFF, 0xFFEB8080},  // white: Y 235
      {0xFF000000, 0xFF108080},  // black: Y 16
      {0x80FF0000, 0x80515AF0},  // red, half transparent: alpha kept
      {0xFF00FF00, 0xFF903622},  // green
      {0x000000FF, 0x0029F06E},  // blue, transparent
  };
  // Alpha goes in the top byte and red, green and blue follow; out come alpha, Y, U and V in the
  // same byte order. Luma is in studio range: white gives Y 235 with U and V at 128, black gives Y
  // 16, and alpha passes through unchanged.
  for (const Case& c : cases) EXPECT_EQ(rgbaToYuva(c.rgba), c.yuva) << std::hex << c.rgba;
}

TEST(Subtitles, ABoxIsBlendedByAlphaAndClippedToAnOddSizedPicture) {
  // A 7 x 5 grey picture (Y 100, U 110, V 120); a 4 x 4 bitmap at (4, 2) that runs past the
  // right and bottom edges: its left half opaque white, its right half transparent (index 0).
  StackedLayout l = stackedLayout(7, 5);
  // Every byte starts at 100, giving the luma; the loops below overwrite the chroma planes.
  std::vector<std::uint8_t> planes(static_cast<std::size_t>(l.bytes), 100);
  for (int cy = 0; cy < l.chromaHeight; ++cy) {
    for (int cx = 0; cx < l.chromaWidth; ++cx) {
      planes[static_cast<std::size_t>(l.uOffset + cy * l.pitch + cx)] = 110;
      planes[static_cast<std::size_t>(l.vOffset + cy * l.pitch + cx)] = 120;
    }
  }
  // Row-major 4 × 4 indices with a stride of 4: columns 0-1 use palette entry 1 (opaque white),
  // and columns 2-3 use entry 0 (fully transparent).
  std::uint8_t indices[16] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0};
  std::uint32_t palette[2] = {0x00000000, 0xFFEB8080};
  // Placed at x 4, y 2, so only columns 4-6 and rows 2-4 lie inside the 7 × 5 picture.
  blendSubtitle(planes.data(), l, SubtitleBitmap{4, 2, 4, 4, indices, 4, palette, 2});
  auto y = [&](int x, int row) { return planes[static_cast<std::size_t>(row * l.pitch + x)]; };
  auto u = [&](int cx, int cy) { return planes[static_cast<std::size_t>(l.uOffset + cy * l.pitch + cx)]; };
  auto v = [&](int cx, int cy) { return planes[static_cast<std::size_t>(l.vOffset + cy * l.pitch + cx)]; };
  EXPECT_EQ(y(4, 2), 235);
  EXPECT_EQ(y(5, 4), 235);
  EXPECT_EQ(y(6, 2), 100) << "transparent";
  EXPECT_EQ(y(3, 2), 100) << "left of the box";
  EXPECT_EQ(y(4, 1), 100) << "above the box";
  // Chroma (2, 1) covers pixels 4-5 x 2-3: all white. Chroma (2, 2) covers 4-5 x 4 only (the
  // picture has 5 rows; the row below counts for nothing): white too. Chroma (3, 1) covers
  // 6 x 2-3, transparent.
  EXPECT_EQ(u(2, 1), 128);
  EXPECT_EQ(v(2, 1), 128);
  EXPECT_EQ(u(2, 2), 128);
  EXPECT_EQ(u(3, 1), 110);
  EXPECT_EQ(v(3, 1), 120);
  EXPECT_EQ(u(1, 1), 110) << "left of the box";
  // The pitch keeps U off V's last column.
  EXPECT_EQ(planes[static_cast<std::size_t>(l.vOffset + l.pitch + l.chromaWidth - 1)], 120);
}

TEST(Clocks, AVideoSizeIsFittedToTheScreen) {
  struct Case {
    int w, h, W, H;
    FitSize fit;
  } cases[] = {
      {320, 240, 640, 480, {320, 240}},  {640, 480, 640, 240, {320, 240}},
      {1280, 720, 640, 480, {640, 360}}, {1280, 720, 640, 300, {533, 300}},
      {0, 720, 640, 300, {0, 0}},
  };
  for (const Case& c : cases) {
    // Sizes are scaled to fit without enlarging and keep their aspect. 1280 × 720 on 640 × 300 is
    // limited by height, so the width is 1280 × 300 / 720 = 533.3, truncated to 533. 320 × 240 on
    // 640 × 480 stays as it is, and a zero dimension gives 0 × 0.
    FitSize f = fitVideoSize(c.w, c.h, c.W, c.H);
    EXPECT_EQ(f.width, c.fit.width) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
    EXPECT_EQ(f.height, c.fit.height) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
  }
}

// ---- Decoding-quality control ---------------------------------------------------------------

TEST(QualityControl, SlowPicturesRaiseTheLevelStepByStepAndAFlushResetsIt) {
  QualityControl q;
  // Pictures come at 0.8 x the clock's speed and run later and later.
  double p = 0, m = 0;
  int level = 0;
  std::vector<int> seen;
  // Each step the picture time advances 32 ms against 40 ms on the clock, falling 8 ms further
  // behind per sample. seen records each new level once, and the loop stops at level 4 or after
  // 200 samples.
  for (int i = 0; i < 200 && level < 4; ++i) {
    p += 0.032;
    m += 0.040;
    level = q.sample(p, m, 50, 50, 1000, 5242880);
    if (seen.empty() || seen.back() != level) seen.push_back(level);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));

  // Starved audio and a nearly full video queue take it to 5.
  p += 0.032;
  m += 0.040;
  // With 3 as the third argument and 5,000,000 of 5,242,880 bytes, the level goes to 5.
  EXPECT_EQ(q.sample(p, m, 3, 100, 5000000, 5242880), 5);
  // monitorVideo is true for this starved case when the first argument is false. It turns false
  // once the third argument reaches 101, the bytes fall to 1,000,000, or the last argument is
  // true.
  EXPECT_TRUE(QualityControl::monitorVideo(false, 5, 3, 5000000, 5242880, false));
  EXPECT_FALSE(QualityControl::monitorVideo(true, 5, 101, 5000000, 5242880, false))
      << "the audio queue recovered";
  EXPECT_FALSE(QualityControl::monitorVideo(true, 5, 3, 1000000, 5242880, false));
  EXPECT_FALSE(QualityControl::monitorVideo(true, 5, 3, 5000000, 5242880, true));

  // reset drops the level to 0 and forgets the stored pair of samples.
  q.reset();
  EXPECT_EQ(q.level(), 0);
  EXPECT_FALSE(q.havePair());
}

TEST(QualityControl, PicturesInStepWithTheClockKeepLevelZero) {
  QualityControl q;
  double t = 0;
  // Pictures exactly on the clock never raise the level.
  for (int i = 0; i < 100; ++i) {
    t += 0.04;
    EXPECT_EQ(q.sample(t, t, 50, 50, 1000, 5242880), 0);
  }
}

// ---- Network caching ------------------------------------------------------------------------

struct CachingLog {
  std::vector<std::pair<int, int>> reports;
  int toggles = 0;
  int wakes = 0;
  // The three hooks record reports as (type, param) pairs, count pause toggles and count decoder
  // wakes.
  NetworkCaching::Hooks hooks() {
    return {[this](int t, int p) { reports.emplace_back(t, p); }, [this] { ++toggles; },
            [this] { ++wakes; }};
  }
};

TEST(NetworkCaching, AnUnderrunPausesReportsOnlyRisingPercentsAndResumesBeyond96Packets) {
  CachingLog log;
  NetworkCaching c(log.hooks());
  // Caching starts enabled and paused; the first userToggle is the user's start, and its reports
  // are cleared before the checks.
  c.setEnabled(true);
  c.startPaused();
  c.userToggle();  // the user's start
  ASSERT_FALSE(c.paused());
  log.reports.clear();

  // A second argument of 0 starts no phase on a low queue; with 1 the phase begins, pauses
  // playback and reports NP_CACHE 1 and then 0 %.
  c.check(3, 0, false, false);
  EXPECT_FALSE(c.caching()) << "a low queue before the first picture starts no phase";
  c.check(3, 1, false, false);
  EXPECT_TRUE(c.caching());
  EXPECT_TRUE(c.paused());
  EXPECT_EQ(log.reports, (std::vector<std::pair<int, int>>{{NP_CACHE, 1}, {NP_CACHEPERCENT, 0}}));

  log.reports.clear();
  // The percent is packets × 100 / 96, truncated: 10 → 10, 48 → 50, 40 → 41, 48 → 50, 60 → 62, 96
  // → 100. The fall to 41 is not reported, and the return to 50 is reported because it rises above
  // 41.
  for (int packets : {10, 48, 40, 48, 60, 96}) c.check(packets, 1, false, false);
  EXPECT_EQ(log.reports, (std::vector<std::pair<int, int>>{
                             {NP_CACHEPERCENT, 10}, {NP_CACHEPERCENT, 50}, {NP_CACHEPERCENT, 50},
                             {NP_CACHEPERCENT, 62}, {NP_CACHEPERCENT, 100}}))
      << "48 packets give 50; a fall is not reported, and a rise after it is";
  log.reports.clear();
  // More than 96 packets end the phase: NP_CACHE 0 and a final 100 % are reported, and playback
  // resumes.
  c.check(97, 1, false, false);
  EXPECT_FALSE(c.caching());
  EXPECT_FALSE(c.paused());
  EXPECT_EQ(log.reports, (std::vector<std::pair<int, int>>{{NP_CACHE, 0}, {NP_CACHEPERCENT, 100}}));
  EXPECT_GE(log.wakes, 1) << "the decoders are woken on resume";
}

TEST(NetworkCaching, APauseTheUserAskedForIsNeverLiftedByCaching) {
  CachingLog log;
  NetworkCaching c(log.hooks());
  c.setEnabled(true);
  c.startPaused();
  c.userToggle();
  // A count of 2 packets starts a phase.
  c.check(2, 5, false, false);
  ASSERT_TRUE(c.caching());
  EXPECT_EQ(c.userToggle(), 0) << "the user pauses during the phase";
  EXPECT_TRUE(c.userPaused());
  // 120 packets end the phase, but the user's pause holds until the user toggles again.
  c.check(120, 5, false, false);
  EXPECT_FALSE(c.caching());
  EXPECT_TRUE(c.paused()) << "the end of caching leaves the user's pause";
  c.userToggle();
  EXPECT_FALSE(c.paused());
}

TEST(NetworkCaching, ASeekHoldsThePhaseUntilTheSeekIsDoneAndTheEndOfStreamEndsIt) {
  CachingLog log;
  NetworkCaching c(log.hooks());
  c.setEnabled(true);
  c.startPaused();
  c.userToggle();
  // start() opens a phase directly, as a seek does.
  c.start();  // a seek
  ASSERT_TRUE(c.caching());
  // A true fourth argument holds the phase open. 50 packets give 50 × 100 / 96 = 52 %, yet even
  // 120 packets do not end the phase until a check arrives with that argument false.
  c.check(50, 0, false, true);
  EXPECT_EQ(c.lastPercent(), 52);
  c.check(120, 0, false, true);
  EXPECT_TRUE(c.caching()) << "still waiting for the seek";
  c.check(120, 0, false, false);
  EXPECT_FALSE(c.caching());
  c.start();
  // A true third argument ends the phase, here with only 10 packets.
  c.check(10, 0, true, false);
  EXPECT_FALSE(c.caching());

  NetworkCaching off(log.hooks());
  // Without setEnabled, an empty queue starts no phase.
  off.check(0, 10, false, false);
  EXPECT_FALSE(off.caching()) << "files never cache";
}

// ---- Options --------------------------------------------------------------------------------

TEST(PlayerOptions, TheKitsVectorAndBadOptionsAsErrors) {
  // 5000 × 1024 = 5,120,000 bytes.
  OptionsResult r = parsePlayerOptions(playerArguments(5000, "http://h/v.mp4"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.maxQueueBytes, 5120000);
  EXPECT_EQ(r.options.input, "http://h/v.mp4");

  // The largest int accepted for -cache; the product 2,199,023,254,528 needs 64 bits.
  r = parsePlayerOptions({"sdl_app", "-cache", "2147483647", "x"});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.maxQueueBytes, 2147483647LL * 1024) << "no 32-bit overflow";

  struct Case {
    std::vector<std::string> argv;
    const char* error;
  } bad[] = {
      {{"sdl_app", "-nosuch", "x"}, "Unrecognized option 'nosuch'"},
      {{"sdl_app", "x", "-cache"}, "Missing argument for option 'cache'"},
      {{"sdl_app", "-cache", "0", "x"}, "Failed to set value '0' for option 'cache'"},
      {{"sdl_app", "-cache", "12abc", "x"}, "Failed to set value '12abc' for option 'cache'"},
      {{"sdl_app", "-sync", "wall", "x"}, "Failed to set value 'wall' for option 'sync'"},
  };
  // Each case checks r.error, the first error-level message. An unknown name takes a value, so in
  // the first case "x" is consumed by -nosuch.
  for (const Case& c : bad) {
    OptionsResult e = parsePlayerOptions(c.argv);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, c.error);
  }

  // "-an" and "-autoexit" take no value, "-ss 1.5" becomes 1,500,000 µs, and the lone "-" becomes
  // the input "pipe:".
  r = parsePlayerOptions({"sdl_app", "-an", "-loop", "2", "-autoexit", "-ss", "1.5", "-"});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.options.audioDisabled);
  EXPECT_EQ(r.options.loop, 2);
  EXPECT_TRUE(r.options.autoexit);
  EXPECT_EQ(r.options.startTime, 1500000);
  EXPECT_EQ(r.options.input, "pipe:");
}

// ---- Audio visualisations -------------------------------------------------------------------

constexpr double kTwoPi = 6.283185307179586;

// `frames` interleaved frames: channel c is a sine of `period[c]` samples and `amplitude[c]`.
std::vector<std::int16_t> tones(int frames, std::vector<double> period, std::vector<double> amplitude) {
  // A period of 0 makes a silent channel; other channels get rounded sine samples, interleaved
  // frame by frame.
  std::vector<std::int16_t> out;
  for (int n = 0; n < frames; ++n) {
    for (std::size_t c = 0; c < period.size(); ++c) {
      out.push_back(static_cast<std::int16_t>(
          period[c] > 0 ? std::lround(amplitude[c] * std::sin(kTwoPi * n / period[c])) : 0));
    }
  }
  return out;
}

// Per column, how far the white run in the band [top, top + h) reaches from its centre line:
// below it positive, above it negative; -999 when the column has no run through the centre.
std::vector<int> waveOf(const DisplaySurface& s, int top, int h) {
  std::vector<int> out;
  // For a band of 100 rows the centre is row 50; up and down move outward while the neighbouring
  // rows in the band stay white.
  int centre = top + h / 2;
  for (int x = 0; x < s.width; ++x) {
    if (s.at(x, centre) != 0xFFFFFF) {
      out.push_back(-999);
      continue;
    }
    int up = centre, down = centre;
    while (up > top && s.at(x, up - 1) == 0xFFFFFF) --up;
    while (down < top + h - 1 && s.at(x, down + 1) == 0xFFFFFF) ++down;
    // The downward reach wins when white runs both ways, so a column with white on both sides
    // reports its extent below the centre.
    out.push_back(down > centre ? down - centre : up - centre);
  }
  return out;
}

TEST(AudioDisplay, WavesDrawEachChannelsSineFromAFallingEdgeWithBlueLinesBetween) {
  // A sine of 40 samples a period at half scale: the graph is 9/20 of the band high each way.
  struct Case {
    std::vector<double> periods, amplitudes;
  } cases[] = {{{40}, {16384}}, {{40, 0}, {16384, 0}}, {{40, 20}, {16384, 32767}}};
  for (const Case& c : cases) {
    int channels = static_cast<int>(c.periods.size());
    AudioDisplay display;
    std::vector<std::int16_t> samples = tones(4000, c.periods, c.amplitudes);
    display.addSamples(samples.data(), static_cast<int>(samples.size()));
    DisplaySurface s;
    s.resize(200, 100);
    // Filled with a colour that must not survive, so black at (10, 0) below shows the band was
    // cleared.
    s.fill(0, 0, 200, 100, 0x123456);  // the waves clear what was there
    display.draw(s, kShowWaves, channels, 0, false);
    int h = 100 / channels;
    for (int ch = 0; ch < channels; ++ch) {
      std::vector<int> wave = waveOf(s, ch * h, h);
      SCOPED_TRACE("channels " + std::to_string(channels) + ", channel " + std::to_string(ch));
      ASSERT_EQ(std::count(wave.begin(), wave.end(), -999), 0) << "every column crosses its centre";
      // The expected peak is amplitude × (h × 9 / 20) >> 15. With one channel h is 100, so 16,384
      // × 45 >> 15 = 22. With two channels h is 50, giving 11 at half scale and 32,767 × 22 >> 15
      // = 21 at full scale.
      int reach = static_cast<int>(c.amplitudes[static_cast<std::size_t>(ch)]) * (h * 9 / 20) >> 15;
      int period = static_cast<int>(c.periods[static_cast<std::size_t>(ch)]);
      EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), reach);
      if (period == 0) {
        EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), 0) << "silence: the centre line";
        continue;
      }
      EXPECT_GE(*std::min_element(wave.begin(), wave.end()), -reach - 1);
      // Every column repeats period columns later, and the sign flips twice per period: 2 × 200 /
      // 40 = 10 changes across 200 columns.
      for (int x = 0; x + period < 200; ++x) ASSERT_EQ(wave[x], wave[x + period]) << x;
      int changes = 0;
      for (int x = 1; x < 200; ++x) changes += (wave[x] > 0) != (wave[x - 1] > 0);
      EXPECT_NEAR(changes, 2 * 200 / period, 1);
    }
    // The first channel starts where its samples fall through zero, between columns 4 and 5.
    std::vector<int> first = waveOf(s, 0, h);
    EXPECT_GT(first[3], 0);
    EXPECT_LE(first[6], 0);
    // The row where each later band begins is the blue separator.
    for (int ch = 1; ch < channels; ++ch) EXPECT_EQ(s.at(100, ch * h), 0x0000FFu) << "between bands";
    EXPECT_EQ(s.at(10, 0), 0u) << "black behind the graph";
  }
}

TEST(AudioDisplay, TheSpectrumPutsAToneInItsBinOneColumnAtATime) {
  // 120 rows take a 256-point transform: bin k is k / 256 of the sample rate, drawn at row
  // 120 - k. Left and right go to red and green.
  struct Case {
    std::vector<double> bins;
  } cases[] = {{{20}}, {{57}}, {{20, 40}}};
  for (const Case& c : cases) {
    int channels = static_cast<int>(c.bins.size());
    std::vector<double> periods, amplitudes;
    // A period of 256 / k samples puts the tone in bin k; k = 20 gives 12.8 samples a period,
    // drawn at row 100.
    for (double k : c.bins) periods.push_back(256.0 / k), amplitudes.push_back(8000);
    AudioDisplay display;
    std::vector<std::int16_t> samples = tones(4000, periods, amplitudes);
    display.addSamples(samples.data(), static_cast<int>(samples.size()));
    DisplaySurface s;
    s.resize(3, 120);
    display.draw(s, kShowRdft, channels, 0, false);
    for (int ch = 0; ch < channels; ++ch) {
      SCOPED_TRACE("bin " + std::to_string(c.bins[static_cast<std::size_t>(ch)]));
      // Channel 0 is read from the red byte and channel 1 from the green byte.
      int shift = ch == 0 ? 16 : 8;
      auto level = [&](int row) { return static_cast<int>(s.at(0, row) >> shift & 0xFF); };
      int row = 120 - static_cast<int>(c.bins[static_cast<std::size_t>(ch)]);
      EXPECT_GT(level(row), 200);
      for (int y = 1; y < 120; ++y) {
        // Rows more than 3 away from the tone must stay below half its level, which allows for
        // spread into neighbouring bins.
        if (std::abs(y - row) > 3) {
          ASSERT_LT(level(y), level(row) / 2) << "row " << y;
        }
      }
      if (channels == 1) {
        EXPECT_EQ(s.at(0, row) >> 8 & 0xFF, s.at(0, row) >> 16 & 0xFF) << "grey";
      }
    }
    EXPECT_EQ(s.at(0, 0), 0u) << "the top row takes a bin beyond the surface";
    EXPECT_EQ(s.at(1, 120 - static_cast<int>(c.bins[0])), 0u) << "one column a draw";
    display.draw(s, kShowRdft, channels, 0, false);
    EXPECT_NE(s.at(1, 120 - static_cast<int>(c.bins[0])), 0u) << "the next column";
    EXPECT_NE(s.at(0, 120 - static_cast<int>(c.bins[0])), 0u) << "the last one stays";
    display.draw(s, kShowRdft, channels, 0, true);  // paused: column 2, and it stays there
    display.draw(s, kShowRdft, channels, 0, false);
    display.draw(s, kShowRdft, channels, 0, false);  // back to the first column
    EXPECT_NE(s.at(2, 120 - static_cast<int>(c.bins[0])), 0u);
  }
}

TEST(PlayerOptions, NamesTheTableDoesNotKnowGoToTheFfmpegLayerThatKnowsThem) {
  // None of these names is in the table and each takes a value; "-s" and "-pix_fmt" reach the
  // catch-all as video_size and pixel_format.
  OptionsResult r = parsePlayerOptions({"sdl_app", "-probesize", "5000000", "-threads:v", "1",
                                        "-ab", "64k", "-flags", "+gray", "-flags", "+low_delay",
                                        "-sws_flags", "neighbor", "-ich", "2", "-s", "16x8",
                                        "-pix_fmt", "gray", "x"});
  ASSERT_TRUE(r.ok) << r.error;
  auto names = [](const std::vector<LayerOption>& options) {
    std::vector<std::string> out;
    for (const LayerOption& o : options) out.push_back(o.name + "=" + o.value + (o.append ? "+" : ""));
    return out;
  };
  // A leading 'a' or 'v' names the codec option after it; a flags option adds up.
  EXPECT_EQ(names(r.options.codecOptions),
            (std::vector<std::string>{"threads:v=1", "ab=64k", "flags=+gray+", "flags=+low_delay+",
                                      "video_size=16x8", "pixel_format=gray"}));
  // No decoder takes FFmpeg's codec options of those two names: the demuxer gets them too.
  EXPECT_EQ(names(r.options.formatOptions),
            (std::vector<std::string>{"probesize=5000000", "video_size=16x8", "pixel_format=gray"}));
  EXPECT_EQ(r.options.scalerFlags, 0x10) << "the scaler's nearest-neighbour flag";
  EXPECT_EQ(names(r.options.resamplerOptions), (std::vector<std::string>{"ich=2"}));
  // Only the two deprecation warnings are logged for this vector.
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.log[0].level, AV_LOG_WARNING);
  EXPECT_EQ(r.log[0].text, "Option -s is deprecated, use -video_size.\n");
  EXPECT_EQ(r.log[1].text, "Option -pix_fmt is deprecated, use -pixel_format.\n");
  EXPECT_EQ(parsePlayerOptions({"sdl_app", "x"}).options.scalerFlags, 4) << "bicubic";

  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> log;
  } bad[] = {
      {{"sdl_app", "-nosuch", "1", "x"},
       {"Unrecognized option 'nosuch'\n", "Failed to set value '1' for option 'nosuch'\n"}},
      {{"sdl_app", "-sws_flags", "nonsense", "x"},
       {"Error setting option sws_flags.\n", "Failed to set value 'nonsense' for option 'sws_flags'\n"}},
      {{"sdl_app", "-ich", "many", "x"},
       {"Error setting option ich.\n", "Failed to set value 'many' for option 'ich'\n"}},
      {{"sdl_app", "x", "-probesize"}, {"Missing argument for option 'probesize'\n"}},
  };
  // Each case checks the whole log: a failing catch-all name gives its own error line followed by
  // "Failed to set value", while a missing argument gives one line only.
  for (const Case& c : bad) {
    OptionsResult e = parsePlayerOptions(c.argv);
    EXPECT_FALSE(e.ok) << c.argv[1];
    std::vector<std::string> log;
    for (const auto& line : e.log) {
      EXPECT_EQ(line.level, AV_LOG_ERROR);
      log.push_back(line.text);
    }
    EXPECT_EQ(log, c.log);
  }
}

// ---- Opening --------------------------------------------------------------------------------

TEST(OpenInput, FailureCodesAndTries) {
  struct Code {
    int error, exit;
  } codes[] = {{-543, 514}, {-546, 514}, {-513, 514}, {-512, 514}, {-767, 514},
               {-768, 302}, {-511, 302}, {-5, 302},   {AVERROR(ENOENT), 302}};
  // Per the table, errors from -767 through -512 map to 514, while the neighbours just outside,
  // -768 and -511, map to 302 along with -5 and ENOENT.
  for (const Code& c : codes) EXPECT_EQ(openFailureCode(c.error), c.exit) << c.error;

  struct Case {
    const char* url;
    bool caching;
    std::vector<int> results;  // of the successive tries
    bool abortFirst;
    int tries, exitCode;
  } cases[] = {
      {"p2p://42", true, {-1, -1, -1}, false, 3, 302},
      {"p2p://42", true, {-1, 0}, false, 2, 0},
      {"P2P://42", true, {-543}, false, 1, 514},
      {"http://h/v", true, {-5}, false, 1, 302},
      {"http://h/v", true, {-512}, false, 1, 514},
      {"/tmp/x.mp4", false, {-2}, false, 1, 302},
      {"p2p://42", true, {-1}, true, 0, 300},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    int waits = 0;
    // Attempts replay each case's results and give -1 once the results run out. A p2p URL with
    // caching gets up to 3 tries and ends with 0 on success. -543 stops after one try whatever the
    // scheme's letter case. http and file URLs try once, and an abort before the first try gives 0
    // tries and 300.
    OpenOutcome out = openWithTries(
        c.url, c.caching, [&] { return c.abortFirst; },
        [&] { return next < c.results.size() ? c.results[next++] : -1; }, [&] { ++waits; });
    EXPECT_EQ(out.tries, c.tries) << c.url;
    EXPECT_EQ(out.exitCode, c.exitCode) << c.url;
    // Waits come only between tries, so there is one fewer wait than tries.
    EXPECT_EQ(waits, std::max(0, out.tries - 1)) << "20 ms between tries only";
  }
}

}  // namespace
}  // namespace ovd
