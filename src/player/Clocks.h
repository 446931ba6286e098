// The clock arithmetic and the synchronisation decisions of a playback, free of threads so that
// each rule can be checked on its own.
#pragma once

#include <array>
#include <cstdint>

namespace ovd {

enum SyncType { kSyncAudio = 0, kSyncVideo = 1, kSyncExternal = 2 };
enum class MasterClock { Audio, Video, External };

// A clock kept as "current value while paused" and "drift against the wall clock while running".
double audioClockAt(bool paused, double current, double drift, double now);  // 0 before any audio
double videoClockAt(bool paused, double current, double drift, double now);
double externalClockAt(double base, double setAt, double now);
MasterClock masterOf(int syncType, bool hasAudio, bool hasVideo);

// The steady position clock as one audio packet with time t (seconds) moves it.
struct SteadyInput {
  double steady;          // the steady clock before the packet
  double t;               // the audio clock after taking the packet's timestamp
  double seekTarget;      // -1 when none
  double correction;      // the packet's time correction
  int mediaSequenceChanged;
};
struct SteadyOutput {
  double steady;
  double seekTarget;      // -1 once consumed
};
SteadyOutput steadyOnPacket(const SteadyInput& in);

// The position the reports give. The clock they read runs on from its last setting (the sound's
// callback, the picture shown) and may step back at the next one, or as the stream pauses;
// within one continuous play a report is never behind the one before it. A jump of the clock
// itself (a seek, a loop pass, a new media sequence, a time correction) starts a new play, whose
// first position is taken as it is.
class ReportedPosition {
 public:
  double next(double position);
  void restart() { have_ = false; }

 private:
  bool have_ = false;
  double last_ = 0;
};

// How many samples a decoded audio frame should become when audio is not the master clock: the
// audio clock is pulled toward the master by playing up to 10 % more or fewer samples, once the
// averaged difference (over 20 measurements) exceeds the threshold. Differences of 10 s or more
// are taken for timestamp errors and restart the average.
class AudioSampleSync {
 public:
  static constexpr int kAverageCount = 20;
  static constexpr int kMaxCorrectionPercent = 10;
  // The threshold is two device buffers (2 x 1,024 samples) at the output rate.
  explicit AudioSampleSync(int outputRate);
  // `diff` is the audio clock minus the master clock; `rate` the decoded frame's sample rate.
  int wanted(int samples, double diff, int rate);
  void reset() { cumulated_ = 0, count_ = 0; }

 private:
  double coefficient_;
  double threshold_;
  double cumulated_ = 0;
  int count_ = 0;
};

// How long the shown picture stays before the next one, given its nominal delay and how far
// video is from the master clock (video minus master).
double targetDelay(double delay, double diff);

// Whether a decoded picture is dropped before it is queued because it is already late.
struct EarlyDropInput {
  bool lastFrameTimeSet;
  double pictureTime;     // 0 when unknown
  double lastFrameTime;
  double clockDiff;       // video clock minus master clock
  double filterDelay;
  int dropRun;            // pictures dropped early in a row so far
};
bool earlyDrop(const EarlyDropInput& in);

// Where the planes of a stacked 4:2:0 picture lie: Y rows first, then chroma rows holding V on
// the left and U on the right. The pitch is even, so U never overlaps V's last column.
struct StackedLayout {
  int width = 0, height = 0;
  int pitch = 0;           // bytes per row of every plane
  int chromaWidth = 0;     // (w + 1) / 2
  int chromaHeight = 0;    // (h + 1) / 2
  std::int64_t vOffset = 0;
  std::int64_t uOffset = 0;
  std::int64_t bytes = 0;
};
StackedLayout stackedLayout(int width, int height);

// The size a w x h video takes on a W x H screen, fitted with integer arithmetic.
struct FitSize {
  int width, height;
};
FitSize fitVideoSize(int w, int h, int screenWidth, int screenHeight);

// The adaptive decoding-quality control of the video thread.
class QualityControl {
 public:
  static constexpr int kWindow = 16;
  QualityControl() { reset(); }
  void reset();
  // One decoded picture at picture time p against master clock m. Returns the new level (0..5).
  // `audioPackets`, `videoPackets`, `videoBytes`, `maxBytes` decide the step to 5.
  int sample(double p, double m, int audioPackets, int videoPackets, std::int64_t videoBytes,
             std::int64_t maxBytes);
  // Whether caching should watch the video queue (level 5 with audio), given the queues now.
  static bool monitorVideo(bool wasMonitoring, int level, int audioPackets, std::int64_t videoBytes,
                           std::int64_t maxBytes, bool endOfStream);
  int level() const { return level_; }
  float lastPicture() const { return lastP_; }
  float lastMaster() const { return lastM_; }
  bool havePair() const;

 private:
  int level_ = 0, good_ = 0, slow_ = 0, samples_ = 0, ring_ = 0;
  std::array<float, kWindow> dps_{}, dms_{};
  float sumP_ = 0, sumM_ = 0;
  float lastP_ = 0, lastM_ = 0;
};

}  // namespace ovd
