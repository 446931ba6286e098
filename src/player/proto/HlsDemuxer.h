// The kit's HLS demuxer: one libavformat demuxer (chosen by probing the first segment) reads the
// segment reader's bytes; its packets are moved onto one timeline across discontinuities, and
// seeks go to the segment holding the target, then skip to the next usable key frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/MediaSource.h"

namespace ovd::proto {

class HlsSource;

// The first timestamp before any packet was read (AV_NOPTS_VALUE as a double).
inline constexpr double kHlsNoTimestamp = -9223372036854775808.0;
struct HlsSpan;

class HlsDemuxer : public KitDemuxer {
 public:
  explicit HlsDemuxer(HlsSource& source);
  ~HlsDemuxer() override;

  int open(AVFormatContext** ic) override;
  void streamsFound() override;
  int read(AVPacket* packet, int* mediaSequenceChanged, double* timeCorrection) override;
  int seek(std::int64_t us, int flags) override;
  std::int64_t duration() const override { return duration_; }

  double frameRate() const { return frameRate_; }
  // The presentation timestamp of the first packet read (in its stream's time base), before any
  // discontinuity move; kHlsNoTimestamp until a packet with one was read.
  double firstTimestamp() const { return firstTimestamp_; }

 private:
  bool segmentEnded(HlsSpan& span);
  // The span a packet at stream offset `pos` came from; spans before it are done with.
  HlsSpan* spanOf(std::int64_t pos);
  void retire(const HlsSpan& span);

  HlsSource& source_;
  AVFormatContext* ic_ = nullptr;
  std::int64_t seekUs_;
  int seekFlags_ = 0;
  double frameRate_ = 25.0;
  double firstTimestamp_ = kHlsNoTimestamp;
  double measuredSeconds_ = 0;
  std::int64_t measuredVideoPackets_ = 0;
  std::atomic<std::int64_t> duration_{0};
};

}  // namespace ovd::proto
