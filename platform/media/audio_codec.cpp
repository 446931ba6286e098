// File decoding shared by the recorder's file input and the player.
#include <cstdint>

#include "platform/media/audio_recorder.h"
#include "platform/media/ffmpeg_library.h"
#include "platform/media/media_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace pf {

// The function-local static runs its initializer once, even with concurrent callers, so the log
// level is set a single time however often this is called.
void media_internal::quietLibraries() {
  static const bool once = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)once;
}

// Decodes the best audio stream of path into mono float samples at sampleRate, appended to the
// cleared vector. Returns false and sets *error when there is nothing to return.
bool decodeAudioFile(const std::string& path, int sampleRate, std::vector<float>* samples, std::string* error) {
  media_internal::quietLibraries();
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Cleared first: every failure return happens either before any sample is added or when the
  // vector is still empty.
  samples->clear();
  if (std::string unavailable; !media::loadFfmpeg(&unavailable)) return fail(unavailable);
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return fail("not a sound file");
  // Frees frame, packet, converter, codec and input on every return path, including the early
  // ones.
  struct Closer {
    AVFormatContext** f;
    AVCodecContext* c = nullptr;
    SwrContext* s = nullptr;
    AVPacket* p = nullptr;
    AVFrame* fr = nullptr;
    ~Closer() {
      av_frame_free(&fr);
      av_packet_free(&p);
      swr_free(&s);
      avcodec_free_context(&c);
      avformat_close_input(f);
    }
  } closer{&fmt};
  if (avformat_find_stream_info(fmt, nullptr) < 0) return fail("not a sound file");
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return fail("no sound in the file");
  closer.c = avcodec_alloc_context3(codec);
  if (!closer.c || avcodec_parameters_to_context(closer.c, fmt->streams[stream]->codecpar) < 0 ||
      avcodec_open2(closer.c, codec, nullptr) < 0)
    return fail("the sound cannot be decoded");
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  // A codec that reports no channels gets a default one-channel layout, so the converter has an
  // input layout to work from.
  if (closer.c->ch_layout.nb_channels <= 0) av_channel_layout_default(&closer.c->ch_layout, 1);
  // The converter turns any channel layout, sample format and rate into mono float at sampleRate.
  if (swr_alloc_set_opts2(&closer.s, &mono, AV_SAMPLE_FMT_FLT, sampleRate, &closer.c->ch_layout, closer.c->sample_fmt,
                          closer.c->sample_rate, 0, nullptr) < 0 ||
      swr_init(closer.s) < 0)
    return fail("the sound cannot be converted");
  closer.p = av_packet_alloc();
  closer.fr = av_frame_alloc();
  bool decodeError = false;
  auto drain = [&] {
    while (avcodec_receive_frame(closer.c, closer.fr) == 0) {
      // The vector grows by the converter's bound for this frame's output, then shrinks to the
      // count actually converted.
      const int room = swr_get_out_samples(closer.s, closer.fr->nb_samples);
      const std::size_t at = samples->size();
      samples->resize(at + static_cast<std::size_t>(room > 0 ? room : 0));
      auto* out = reinterpret_cast<std::uint8_t*>(samples->data() + at);
      const int got = swr_convert(closer.s, &out, room, const_cast<const std::uint8_t**>(closer.fr->extended_data),
                                  closer.fr->nb_samples);
      samples->resize(at + static_cast<std::size_t>(got > 0 ? got : 0));
      av_frame_unref(closer.fr);
    }
  };
  while (av_read_frame(fmt, closer.p) >= 0) {
    // Packets of other streams are skipped. A rejected packet is only noted, and decoding goes on
    // with the next one.
    if (closer.p->stream_index == stream && avcodec_send_packet(closer.c, closer.p) < 0) decodeError = true;
    av_packet_unref(closer.p);
    drain();
  }
  // A null packet flushes the decoder, and drain then collects the frames it held back.
  avcodec_send_packet(closer.c, nullptr);
  drain();
  // What the converter still holds.
  for (;;) {
    const std::size_t at = samples->size();
    samples->resize(at + 1024);
    auto* out = reinterpret_cast<std::uint8_t*>(samples->data() + at);
    // Null input empties the converter's buffer in blocks of 1024, stopping at the first block
    // that yields nothing.
    const int got = swr_convert(closer.s, &out, 1024, nullptr, 0);
    samples->resize(at + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got <= 0) break;
  }
  // A rejected packet turns an empty result into a decoding error instead of "no sound".
  if (samples->empty()) return fail(decodeError ? "the sound cannot be decoded" : "no sound in the file");
  return true;
}

}  // namespace pf
