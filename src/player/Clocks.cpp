/*
 * Implements the thread-free clock and sync rules declared in Clocks.h as plain functions over
 * their arguments. Only AudioSampleSync and QualityControl keep state between calls: a decaying
 * average of clock differences, and a 16-slot ring of clock steps with streak counters.
 * QualityControl::sample must be called once per decoded picture; its first call after reset only
 * records the pair.
 */
#include "player/Clocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ovd {

namespace {
constexpr double kSyncThreshold = 0.01;
constexpr double kNoSyncThreshold = 10.0;
// Sentinel for "no previous picture/master pair", set by reset and tested by havePair.
constexpr float kNoValue = static_cast<float>(INT64_MIN);
}  // namespace

double audioClockAt(bool paused, double current, double drift, double now) {
  if (paused) return current;
  // A drift of exactly 0 is read as no audio played yet, so the clock reads 0.
  if (drift == 0) return 0;  // nothing has been played yet
  return drift + now;
}

double videoClockAt(bool paused, double current, double drift, double now) {
  return paused ? current : drift + now;
}

double externalClockAt(double base, double setAt, double now) { return base + (now - setAt); }

// A missing audio or video stream hands the master role to the other; any other sync type gives
// External.
MasterClock masterOf(int syncType, bool hasAudio, bool hasVideo) {
  if (syncType == kSyncAudio) return hasAudio ? MasterClock::Audio : MasterClock::Video;
  if (syncType == kSyncVideo) return hasVideo ? MasterClock::Video : MasterClock::Audio;
  return MasterClock::External;
}

SteadyOutput steadyOnPacket(const SteadyInput& in) {
  SteadyOutput out{in.steady, in.seekTarget};
  // Within 0.15 s and no seek pending, steady follows t; a pending seek jumps to its target (or to
  // t if within 1 s) and is consumed; otherwise steady is kept.
  if (std::fabs(out.steady - in.t) < 0.15 && out.seekTarget < 0) {
    out.steady = in.t;
  } else if (out.seekTarget >= 0) {
    out.steady = out.seekTarget;
    if (std::fabs(out.steady - in.t) < 1.0) out.steady = in.t;
    out.seekTarget = -1.0;
  }
  if (in.correction != 0) {
    double s = out.seekTarget;  // -1 when the target was just consumed
    double correction = in.correction;
    if (std::fabs(in.t - s) < 3.0 && std::fabs(correction) < 0.00001) correction = in.t - s;
    // The correction is applied only while it keeps steady non-negative.
    if (out.steady + correction >= 0) out.steady += correction;
  }
  // A media-sequence change overrides everything above and restarts steady at 0.
  if (in.mediaSequenceChanged) out.steady = 0;
  return out;
}

double ReportedPosition::next(double position) {
  if (have_ && position < last_) position = last_;
  have_ = true;
  last_ = position;
  return position;
}

// The coefficient is 0.01^(1/20), so a measurement's weight falls to 1 % after 20 steps; at 48000
// Hz the threshold is 2048/48000 ≈ 0.043 s.
AudioSampleSync::AudioSampleSync(int outputRate)
    : coefficient_(std::exp(std::log(0.01) / kAverageCount)),
      threshold_(outputRate > 0 ? 2.0 * 1024 / outputRate : 0) {}

int AudioSampleSync::wanted(int samples, double diff, int rate) {
  // Written negated so a NaN difference also resets.
  if (!(std::fabs(diff) < kNoSyncThreshold)) {
    reset();
    return samples;
  }
  cumulated_ = diff + coefficient_ * cumulated_;
  if (count_ < kAverageCount) {
    ++count_;  // too few measurements for an estimate
    return samples;
  }
  double average = cumulated_ * (1.0 - coefficient_);
  if (std::fabs(average) < threshold_) return samples;
  // E.g. samples 1024, diff 0.01, rate 48000: want 1504, clamped to hi 1126 (lo 921).
  long long want = samples + static_cast<long long>(diff * rate);
  long long lo = static_cast<long long>(samples) * (100 - kMaxCorrectionPercent) / 100;
  long long hi = static_cast<long long>(samples) * (100 + kMaxCorrectionPercent) / 100;
  return static_cast<int>(std::min(std::max(want, lo), hi));
}

double targetDelay(double delay, double diff) {
  // E.g. delay 0.04: diff −0.05 gives 0, diff 0.05 gives 0.08.
  double threshold = delay > kSyncThreshold ? delay : kSyncThreshold;
  if (std::fabs(diff) < kNoSyncThreshold) {
    if (diff <= -threshold) return 0;
    if (diff >= threshold) return 2 * delay;
  }
  return delay;
}

bool earlyDrop(const EarlyDropInput& in) {
  if (!in.lastFrameTimeSet || in.pictureTime == 0) return false;
  double step = in.pictureTime - in.lastFrameTime;
  return std::fabs(in.clockDiff) < kNoSyncThreshold && step > 0 && step < kNoSyncThreshold &&
         in.clockDiff + step - in.filterDelay < 0 && in.dropRun <= 1;
}

StackedLayout stackedLayout(int width, int height) {
  StackedLayout l;
  if (width <= 0 || height <= 0) return l;
  l.width = width;
  l.height = height;
  // E.g. width 5, height 3: pitch 6, chroma 3 x 2, U starts at column 3, bytes 6 x 5 = 30.
  l.pitch = (width + 1) & ~1;
  l.chromaWidth = (width + 1) / 2;
  l.chromaHeight = (height + 1) / 2;
  l.vOffset = static_cast<std::int64_t>(l.pitch) * height;
  l.uOffset = l.vOffset + l.pitch / 2;
  l.bytes = static_cast<std::int64_t>(l.pitch) * (height + l.chromaHeight);
  return l;
}

FitSize fitVideoSize(int w, int h, int W, int H) {
  if (w <= 0 || h <= 0) return {0, 0};
  if (W >= w) {
    if (H >= h) return {w, h};
    return {static_cast<int>(static_cast<long long>(H) * w / h), H};
  }
  // E.g. 1920 x 1080 on 1280 x 720: h1 = 720 fits, giving 1280 x 720.
  int h1 = static_cast<int>(static_cast<long long>(W) * h / w);
  if (h1 <= H) return {W, h1};
  return {h1 > 0 ? static_cast<int>(static_cast<long long>(H) * W / h1) : 0, H};
}

void QualityControl::reset() {
  level_ = good_ = slow_ = samples_ = ring_ = 0;
  dps_.fill(0);
  dms_.fill(0);
  sumP_ = sumM_ = 0;
  lastP_ = lastM_ = kNoValue;
}

bool QualityControl::havePair() const { return lastP_ != kNoValue && lastM_ != kNoValue; }

int QualityControl::sample(double p, double m, int audioPackets, int videoPackets,
                           std::int64_t videoBytes, std::int64_t maxBytes) {
  auto store = [&] {
    lastP_ = static_cast<float>(p);
    lastM_ = static_cast<float>(m);
    return level_;
  };
  if (!havePair()) return store();
  float dp = static_cast<float>(p) - lastP_;
  float dm = static_cast<float>(m) - lastM_;
  // Only forward steps under 10 s in both clocks enter the window; once full, the overwritten slot
  // is subtracted from the sums.
  if (dp >= 0 && dm >= 0 && std::fabs(dp) < 10 && std::fabs(dm) < 10) {
    if (samples_ >= kWindow) {
      sumP_ -= dps_[ring_];
      sumM_ -= dms_[ring_];
    }
    sumP_ += dp;
    sumM_ += dm;
    dps_[ring_] = dp;
    dms_[ring_] = dm;
    if (samples_ < kWindow) ++samples_;
    ring_ = (ring_ + 1) % kWindow;
  }
  if (samples_ < 6) return store();
  // Picture progress over master progress; 0.9 or less counts as a slow picture.
  float ratio = sumM_ != 0 ? sumP_ / sumM_ : 1.0f;
  if (ratio <= 0.9f) {
    ++slow_;
    good_ = 0;
  } else {
    ++good_;
    slow_ = 0;
  }
  double late = p - m;
  if (good_ < 6) {
    // Five slow pictures in a row with the picture over 30 ms behind the master raise the level.
    if (slow_ >= 5 && late < -0.03) {
      ++level_;
      if (slow_ >= 13) slow_ = 0;
    }
  } else {
    slow_ = 0;
  }
  // The level falls when the good streak outweighs it and the picture is within 0.1 s or ahead.
  if (good_ + 2 * level_ > 10) {
    good_ = slow_ = 0;
    if (std::fabs(late) < 0.1 || late > 0) --level_;
  }
  if (level_ < 0) level_ = 0;
  if (level_ > 4) level_ = 4;
  // Level 5 is reached only from 4, with audio nearly gone and video filling over 4/5 of its
  // bytes.
  if (level_ == 4 && audioPackets <= 4 && videoPackets > 10 * audioPackets &&
      videoBytes > maxBytes * 4 / 5) {
    level_ = 5;
  }
  return store();
}

bool QualityControl::monitorVideo(bool wasMonitoring, int level, int audioPackets,
                                  std::int64_t videoBytes, std::int64_t maxBytes, bool endOfStream) {
  bool on = wasMonitoring || level == 5;
  if (audioPackets > 100 || videoBytes < maxBytes / 3 || endOfStream) on = false;
  return on;
}

}  // namespace ovd
