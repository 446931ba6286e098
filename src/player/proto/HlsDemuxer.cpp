/*
 * Reads an HLS source through libavformat. open probes and opens the current segment over the
 * context's IO, and streamsFound sets duration and bitrate metadata. read returns packets, each
 * mapped by byte position to its segment span. A seek restarts the source at the target's segment
 * and sets seekUs_; read then drops packets until a usable video frame and stores the gap between
 * segment and target as a correction, handed out with a later audio packet. open must succeed
 * first, since it sets ic_.
 */
#include "player/proto/HlsDemuxer.h"

#include <string>
#include <string_view>

#include "player/proto/HlsSource.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace ovd::proto {

HlsDemuxer::HlsDemuxer(HlsSource& source) : source_(source), seekUs_(AV_NOPTS_VALUE) {
  // The lambda holds this, so the destructor clears the hook.
  source_.onSegmentEnd = [this](HlsSpan& span) { return segmentEnded(span); };
}

HlsDemuxer::~HlsDemuxer() { source_.onSegmentEnd = nullptr; }

int HlsDemuxer::open(AVFormatContext** ic) {
  HlsPlaylist& p = source_.playlist();
  // Sequence numbers count from the playlist's first; an index outside it leaves the URL empty.
  std::int64_t index = source_.currentSequence() - p.firstSequence;
  std::string first = index >= 0 && index < static_cast<std::int64_t>(p.segments.size())
                          ? p.segments[static_cast<std::size_t>(index)].url
                          : std::string();
  const AVInputFormat* fmt = nullptr;
  int r = av_probe_input_buffer((*ic)->pb, &fmt, first.c_str(), *ic, 0, 0);
  // A segment that is itself a playlist is not followed: segments are the kit's to fetch.
  if (r >= 0 && (!fmt || std::string_view(fmt->name) == "hls")) r = AVERROR_INVALIDDATA;
  if (r < 0) {
    av_log(nullptr, AV_LOG_ERROR, "Error when loading first segment '%s'\n", first.c_str());
    // On failure the context is freed and nulled, so the caller must not use it.
    avformat_free_context(*ic);
    *ic = nullptr;
    return r;
  }
  r = avformat_open_input(ic, first.c_str(), fmt, nullptr);
  if (r >= 0) ic_ = *ic;
  return r;
}

void HlsDemuxer::streamsFound() {
  const HlsPlaylist& p = source_.playlist();
  std::int64_t us = source_.liveMode() == 1 ? 0 : static_cast<std::int64_t>(p.totalDuration * 1e6);
  duration_ = us;
  ic_->duration = us;
  // Each stream names the bandwidth of the variant it comes from.
  if (std::int64_t bandwidth = source_.variantBandwidth()) {
    for (unsigned i = 0; i < ic_->nb_streams; ++i) {
      av_dict_set(&ic_->streams[i]->metadata, "variant_bitrate", std::to_string(bandwidth).c_str(), 0);
    }
  }
}

void HlsDemuxer::retire(const HlsSpan& span) {
  // Only ended spans add to the frame-rate measure that seek uses.
  if (!span.ended) return;
  if (span.segment.duration > 0) measuredSeconds_ += span.segment.duration;
  measuredVideoPackets_ += span.segment.videoPackets;
}

HlsSpan* HlsDemuxer::spanOf(std::int64_t pos) {
  std::deque<HlsSpan>& spans = source_.spans();
  if (spans.empty()) return nullptr;
  // Spans are ordered by starting byte. k walks back to the last span starting at or before pos,
  // or stays at the newest when pos is unknown, and every older span is retired. With spans from
  // 0, 1000 and 5000 and pos 1200, the first is dropped and the second returned.
  std::size_t k = spans.size() - 1;
  if (pos >= 0) {
    while (k > 0 && spans[k].from > pos) --k;
  }
  for (; k > 0; --k) {
    retire(spans.front());
    spans.pop_front();
  }
  return &spans.front();
}

bool HlsDemuxer::segmentEnded(HlsSpan& span) {
  if (seekUs_ == AV_NOPTS_VALUE) return true;
  // The seek found no usable key frame in this segment: it is played from its start, with the
  // time that start lies from the target.
  HlsPlaylist& p = source_.playlist();
  std::int64_t index = span.segment.sequence - p.firstSequence;
  if (index >= 0 && index < static_cast<std::int64_t>(p.segments.size())) {
    HlsSegment& s = p.segments[static_cast<std::size_t>(index)];
    // A start of 10 s and a target of 12.5 s give a correction of -2.5 s.
    s.correction = static_cast<double>(s.start - seekUs_) / 1e6;
  }
  seekUs_ = AV_NOPTS_VALUE;
  return false;
}

int HlsDemuxer::read(AVPacket* pkt, int* mediaSequenceChanged, double* timeCorrection) {
  *mediaSequenceChanged = 0;
  *timeCorrection = 0;
  for (;;) {
    int r = av_read_frame(ic_, pkt);
    if (r < 0) {
      // Errors before the end of input are passed on; at the end, an IO error on the context is
      // still reported ahead of EOF.
      if (r != AVERROR_EOF && !avio_feof(ic_->pb)) return r;
      if (ic_->pb->error == AVERROR(EIO)) return AVERROR(EIO);
      return AVERROR_EOF;
    }
    if (firstTimestamp_ == kHlsNoTimestamp) firstTimestamp_ = static_cast<double>(pkt->pts);
    AVStream* st = ic_->streams[pkt->stream_index];
    AVMediaType type = st->codecpar->codec_type;
    HlsSpan* span = spanOf(pkt->pos);
    HlsSegment* seg = span ? &span->segment : nullptr;
    if (seg && type == AVMEDIA_TYPE_VIDEO) ++seg->videoPackets;
    // One timeline across discontinuities: each segment's timestamps move by the whole seconds
    // of playlist before its discontinuity.
    if (seg && seg->discontinuityBase != 0) {
      // The base is in microseconds, turned into stream ticks and cut toward zero: 10 s at a
      // 1/90000 time base is 900000.
      std::int64_t shift =
          av_rescale_rnd(static_cast<std::int64_t>(seg->discontinuityBase), st->time_base.den,
                         static_cast<std::int64_t>(st->time_base.num) * 1000000, AV_ROUND_ZERO);
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
      if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
    }
    if (seekUs_ != AV_NOPTS_VALUE) {
      // With a seek pending, only a video key frame ends it, or any video frame under
      // AVSEEK_FLAG_ANY; other packets are dropped.
      bool usable = type == AVMEDIA_TYPE_VIDEO &&
                    ((pkt->flags & AV_PKT_FLAG_KEY) || (seekFlags_ & AVSEEK_FLAG_ANY));
      if (!usable || !seg) {
        av_packet_unref(pkt);
        continue;
      }
      if (source_.playlist().accurateSeek) {
        // videoPackets already counts this packet. At 25 fps, the 26th packet of a segment
        // starting at 10 s is put at 11 s; packets more than a second short of the target are
        // dropped.
        double estimated = static_cast<double>(seg->start) +
                           (seg->videoPackets * 1e6 - 1e6) / frameRate_;
        if (estimated < static_cast<double>(seekUs_) - 1e6) {
          av_packet_unref(pkt);
          continue;
        }
        av_log(nullptr, AV_LOG_DEBUG, "Seeking, fps: %f\n", frameRate_);
        seg->correction = (estimated - static_cast<double>(seekUs_)) / 1e6;
      } else {
        seg->correction = static_cast<double>(seg->start - seekUs_) / 1e6;
      }
      seekUs_ = AV_NOPTS_VALUE;
    } else if (seg && type == AVMEDIA_TYPE_AUDIO) {
      // The correction and the sequence mark are each handed out once, with the segment's next
      // audio packet.
      if (seg->correction != 0) {
        *timeCorrection = seg->correction;
        seg->correction = 0;
      }
      if (seg->sequenceMark) {
        av_log(nullptr, AV_LOG_DEBUG, "Got media seqence changed.\n");
        *mediaSequenceChanged = 1;
        seg->sequenceMark = false;
      }
    }
    // The duration follows the playlist as it is reloaded; a live stream has none.
    if (source_.liveMode() == 1) duration_ = 0;
    else duration_ = static_cast<std::int64_t>(source_.playlist().totalDuration * 1e6);
    return 0;
  }
}

int HlsDemuxer::seek(std::int64_t us, int flags) {
  if (flags & AVSEEK_FLAG_BYTE) return AVERROR(ENOSYS);
  // Targets past the known duration fail; negative ones start from zero.
  if (us > duration_) return AVERROR(EIO);
  if (us < 0) us = 0;
  HlsPlaylist& p = source_.playlist();
  int index = locateSegment(p, static_cast<double>(us) / 1e6);
  // A target no segment holds leaves the reading as it was.
  if (index < 0) return AVERROR(EIO);
  seekUs_ = us;
  seekFlags_ = flags;
  source_.restartAt(p.firstSequence + index);
  avformat_flush(ic_);
  AVIOContext* pb = ic_->pb;
  // Emptying the IO buffer and clearing its end and error flags keeps bytes from the old position
  // out of the demuxer.
  pb->buf_ptr = pb->buf_end = pb->buffer;
  pb->pos = 0;  // the TS demuxer drops its partial packets when the position jumps
  pb->eof_reached = 0;
  pb->error = 0;
  // Packets per second over retired segments, or 25 when none were measured; read uses this for
  // accurate seeks.
  frameRate_ = measuredSeconds_ > 0 && measuredVideoPackets_ > 0
                   ? static_cast<double>(measuredVideoPackets_) / measuredSeconds_
                   : 25.0;
  return 0;
}

}  // namespace ovd::proto
