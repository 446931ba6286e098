#include "player/DecodePath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "player/PlayerOptions.h"
#include "player/ZeroedBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace ovd {

namespace {

// A video decoder's picture buffers: one pool of whole pictures (every plane in one buffer, as
// av_frame_get_buffer lays them), planes laid out as FFmpeg's own allocator lays them. A large
// picture's buffer is mapped in huge pages, all taken when it is made, rather than faulted in
// page by page as the decoder first writes it: a playback's first picture waits for a few fresh
// buffers (one per decoding thread), and on a loaded machine their first touches are what they
// cost.
struct PicturePools {
  std::mutex mutex;
  AVBufferPool* pool = nullptr;
  std::size_t size = 0;
  ~PicturePools() { av_buffer_pool_uninit(&pool); }
};

// FFmpeg's own stride alignment is at most this; its allocator pads each plane by it and 16.
constexpr std::size_t kAlign = 64;
constexpr std::size_t kPlanePadding = kAlign + 16;
// Below this a picture takes ordinary memory: a huge page would be mostly waste.
constexpr std::size_t kMappedPicture = std::size_t{1} << 20;

void unmapPicture(void* opaque, std::uint8_t* data) {
  unmapWhole(data, static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(opaque)));
}

AVBufferRef* pictureBuffer(void*, std::size_t size) {
  if (size >= kMappedPicture) {
    if (auto* data = static_cast<std::uint8_t*>(mapWhole(size))) {
      AVBufferRef* buf = av_buffer_create(data, size, unmapPicture,
                                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(size)), 0);
      if (!buf) unmapWhole(data, size);
      return buf;
    }
  }
  auto* data = static_cast<std::uint8_t*>(av_malloc(size));
  if (!data) return nullptr;
  std::memset(data, 0, size);  // as FFmpeg's pools hand out their buffers
  AVBufferRef* buf = av_buffer_create(data, size, av_buffer_default_free, nullptr, 0);
  if (!buf) av_free(data);
  return buf;
}

int getPictureBuffer(AVCodecContext* s, AVFrame* frame, int flags) {
  auto* owner = static_cast<PicturePools*>(s->opaque);
  auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  constexpr auto kOwnLayout = AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM;
  if (!owner || !desc || (desc->flags & kOwnLayout) || frame->hw_frames_ctx || frame->width <= 0 ||
      frame->height <= 0) {
    return avcodec_default_get_buffer2(s, frame, flags);
  }
  // The plane layout FFmpeg's allocator gives: the codec's aligned size, each line a multiple
  // of the alignment the codec asks for.
  int w = frame->width, h = frame->height;
  int align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(s, &w, &h, align);
  int linesize[4] = {};
  for (int tries = 0;; ++tries) {
    if (tries > 16 || av_image_fill_linesizes(linesize, format, w) < 0) {
      return avcodec_default_get_buffer2(s, frame, flags);
    }
    bool aligned = true;
    for (int i = 0; i < 4; ++i) aligned = aligned && (align[i] <= 0 || linesize[i] % align[i] == 0);
    if (aligned) break;
    w += w & ~(w - 1);
  }
  std::ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  std::size_t planes[4] = {};
  if (av_image_fill_plane_sizes(planes, format, h, lines) < 0) return avcodec_default_get_buffer2(s, frame, flags);

  std::size_t offsets[4] = {}, size = 0;
  for (int i = 0; i < 4 && planes[i]; ++i) {
    offsets[i] = size;
    size += (planes[i] + kPlanePadding + kAlign - 1) & ~(kAlign - 1);
  }
  std::lock_guard lock(owner->mutex);
  if (owner->size != size) {
    av_buffer_pool_uninit(&owner->pool);
    owner->size = 0;
    owner->pool = av_buffer_pool_init2(size, nullptr, pictureBuffer, nullptr);
    if (!owner->pool) return AVERROR(ENOMEM);
    owner->size = size;
  }
  frame->buf[0] = av_buffer_pool_get(owner->pool);
  if (!frame->buf[0]) return AVERROR(ENOMEM);
  for (int i = 0; i < 4 && planes[i]; ++i) {
    frame->data[i] = frame->buf[0]->data + offsets[i];
    frame->linesize[i] = linesize[i];
  }
  frame->extended_data = frame->data;
  return 0;
}

}  // namespace

bool pictureSizeAccepted(int width, int height) {
  return width > 0 && height > 0 &&
         av_image_check_size2(static_cast<unsigned>(width), static_cast<unsigned>(height), kMaxPicturePixels,
                              AV_PIX_FMT_NONE, 0, nullptr) >= 0;
}

AVDictionary* codecOptionsFor(AVFormatContext* ic, AVStream* st, const AVCodec* codec,
                              const PlayerOptions& o) {
  if (!codec) codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  int flags = AV_OPT_FLAG_DECODING_PARAM;
  char prefix = 0;
  switch (codec->type) {
    case AVMEDIA_TYPE_VIDEO: prefix = 'v', flags |= AV_OPT_FLAG_VIDEO_PARAM; break;
    case AVMEDIA_TYPE_AUDIO: prefix = 'a', flags |= AV_OPT_FLAG_AUDIO_PARAM; break;
    case AVMEDIA_TYPE_SUBTITLE: prefix = 's', flags |= AV_OPT_FLAG_SUBTITLE_PARAM; break;
    default: break;
  }
  const AVClass* codecClass = avcodec_get_class();
  const AVClass* privateClass = codec->priv_class;
  AVDictionary* out = nullptr;
  for (const LayerOption& opt : o.codecOptions) {
    std::string key = opt.name;
    std::size_t colon = key.find(':');
    if (colon != std::string::npos) {
      int match = avformat_match_stream_specifier(ic, st, key.c_str() + colon + 1);
      if (match < 0) {
        av_log(ic, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", key.c_str() + colon + 1);
        av_dict_free(&out);
        return nullptr;
      }
      if (match == 0) continue;
      key.resize(colon);
    }
    int append = opt.append ? AV_DICT_APPEND : 0;
    if (av_opt_find(&codecClass, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) ||
        (privateClass &&
         av_opt_find(&privateClass, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ))) {
      av_dict_set(&out, key.c_str(), opt.value.c_str(), append);
    } else if (key[0] == prefix &&
               av_opt_find(&codecClass, key.c_str() + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)) {
      av_dict_set(&out, key.c_str() + 1, opt.value.c_str(), append);
    }
  }
  return out;
}

AVDictionary* probeOptionsFor(AVFormatContext* ic, AVStream* st, const PlayerOptions& o) {
  AVDictionary* out = codecOptionsFor(ic, st, nullptr, o);
  // Every stream's: a stream's kind may be known only once it is probed.
  av_dict_set(&out, "max_pixels", std::to_string(kMaxPicturePixels).c_str(), AV_DICT_DONT_OVERWRITE);
  return out;
}

AVCodecContext* openStreamDecoder(AVStream* st, const PlayerOptions& o, const char* threads,
                                  AVFormatContext* ic) {
  AVMediaType type = st->codecpar->codec_type;
  const std::string& forced = type == AVMEDIA_TYPE_AUDIO   ? o.audioCodec
                              : type == AVMEDIA_TYPE_VIDEO ? o.videoCodec
                                                           : o.subtitleCodec;
  const AVCodec* codec = forced.empty() ? avcodec_find_decoder(st->codecpar->codec_id)
                                        : avcodec_find_decoder_by_name(forced.c_str());
  if (!codec) return nullptr;
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  if (!dec) return nullptr;
  if (avcodec_parameters_to_context(dec, st->codecpar) < 0) {
    avcodec_free_context(&dec);
    return nullptr;
  }
  dec->pkt_timebase = st->time_base;
  dec->workaround_bugs = o.bug;
  if (o.lowres > codec->max_lowres) {
    av_log(nullptr, AV_LOG_WARNING,
           "The maximum value for lowres supported by the decoder is %d\n", codec->max_lowres);
  }
  dec->lowres = std::min(o.lowres, static_cast<int>(codec->max_lowres));
  dec->idct_algo = o.idct;
  dec->skip_frame = static_cast<AVDiscard>(o.skipFrame);
  dec->skip_idct = static_cast<AVDiscard>(o.skipIdct);
  dec->skip_loop_filter = static_cast<AVDiscard>(o.skipLoopFilter);
  dec->error_concealment = o.errorConcealment;
  if (o.fast) dec->flags2 |= AV_CODEC_FLAG2_FAST;
  if (type == AVMEDIA_TYPE_AUDIO && (dec->sample_rate <= 0 || dec->ch_layout.nb_channels <= 0)) {
    av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
    avcodec_free_context(&dec);
    return nullptr;
  }
  // Sizes past the cap are dropped at the open and refused for every picture decoded.
  if (type == AVMEDIA_TYPE_VIDEO) dec->max_pixels = kMaxPicturePixels;
  if (type == AVMEDIA_TYPE_VIDEO && (codec->capabilities & AV_CODEC_CAP_DR1)) {
    dec->opaque = new PicturePools;
    dec->get_buffer2 = getPictureBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // It is (one lock over the pools); FFmpeg before 6 asks to be told so.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    dec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
  }
  AVDictionary* opts = ic ? codecOptionsFor(ic, st, codec, o) : nullptr;
  if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", threads, 0);
  int ret = avcodec_open2(dec, codec, &opts);
  if (ret >= 0) {
    if (const AVDictionaryEntry* left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
      av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
      ret = AVERROR_OPTION_NOT_FOUND;
    }
  }
  av_dict_free(&opts);
  if (ret < 0) closeStreamDecoder(&dec);
  return dec;
}

void closeStreamDecoder(AVCodecContext** dec) {
  if (!dec || !*dec) return;
  auto* pools = (*dec)->get_buffer2 == getPictureBuffer ? static_cast<PicturePools*>((*dec)->opaque) : nullptr;
  avcodec_free_context(dec);
  // Buffers still held by pictures free themselves; the pools go with the last of them.
  delete pools;
}

int decodePictures(AVCodecContext* dec, AVPacket* packet, AVFrame* frame,
                   const std::function<bool(AVFrame*)>& onPicture) {
  int ret = avcodec_send_packet(dec, packet && packet->data ? packet : nullptr);
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return ret;  // bad data: skipped
  while (avcodec_receive_frame(dec, frame) >= 0) {
    bool more = onPicture(frame);
    av_frame_unref(frame);
    if (!more) break;
  }
  return ret;
}

StackedConverter::~StackedConverter() { sws_freeContext(sws_); }

bool StackedConverter::convert(const AVFrame* frame, std::uint8_t* base, const StackedLayout& l) {
  // Pictures already 4:2:0 at the layout's size are what the scaler would copy: copied here,
  // without a scaler to make first (which costs the first picture tens of milliseconds).
  if (frame->format == AV_PIX_FMT_YUV420P && frame->width == l.width && frame->height == l.height) {
    auto rows = [](std::uint8_t* to, int pitch, const std::uint8_t* from, int stride, int width, int height) {
      for (int y = 0; y < height; ++y) {
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * pitch, from + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(width));
      }
    };
    rows(base, l.pitch, frame->data[0], frame->linesize[0], l.width, l.height);
    rows(base + l.uOffset, l.pitch, frame->data[1], frame->linesize[1], l.chromaWidth, l.chromaHeight);
    rows(base + l.vOffset, l.pitch, frame->data[2], frame->linesize[2], l.chromaWidth, l.chromaHeight);
    return true;
  }
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height,
                              static_cast<AVPixelFormat>(frame->format), frame->width,
                              frame->height, AV_PIX_FMT_YUV420P, static_cast<int>(flags_), nullptr, nullptr,
                              nullptr);
  if (!sws_) {
    av_log(nullptr, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
    return false;
  }
  std::uint8_t* dst[4] = {base, base + l.uOffset, base + l.vOffset, nullptr};
  int pitches[4] = {l.pitch, l.pitch, l.pitch, 0};
  sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, pitches);
  return true;
}

}  // namespace ovd
