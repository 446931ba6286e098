// The player kit beside FFmpeg doing the same work, each pair in the same run, order alternating:
//  - BM_DecodePathAgainstFfmpeg: the kit's decode path (demux, decode on one thread, each
//    picture converted into the stacked planes the view reads: player/DecodePath.h, the code
//    the playback runs) over a generated 720p30 H.264 file with B-frames and the deblocking
//    filter (libx264's "medium"), against the same demux and one-thread decode done with plain
//    libavformat and libavcodec calls, as `ffmpeg -threads 1 -f null` does them. Both run
//    in-process in a child of this program, FFmpeg opened before the clock: the ratio compares
//    like with like. `ffmpeg -threads 1 -i FILE -f null -` runs too, as a whole process, and its
//    time less its start-up (`ffmpeg -version`) is shown beside. Goal: within 10 %.
//  - BM_HlsFirstPictureAgainstFfplay: a playback of a loopback HLS playlist (2 s segments, video
//    and sound), read by the kit's HTTP client, segment reader and HLS demuxer, from its start to
//    its first `NP_FRAME`, against the road ffplay takes to its first shown frame, step for step
//    in-process (a child, FFmpeg and SDL opened before the clock, as both are linked to ffplay):
//    SDL started (video, audio, timer), its hidden window and renderer made; a read thread opens
//    the URL with libavformat's HLS reader, finds the stream information, opens the sound (its
//    decoder, the SDL device for the decoder's layout and rate, its decoder thread, the device
//    started: its callback resamples what that thread decodes) and then the video (decoder with
//    "threads" "auto", decoder thread), and queues packets; the refresh ticks every 10 ms and
//    shows the first decoded picture: window sized and shown, picture uploaded into a texture,
//    rendered, presented. The clock stops when it is presented. Goal: no later. Beside it: the
//    reference's SDL start with window and renderer (`reference_window_ms`, before the read
//    thread starts, as in ffplay) and its upload-to-present (`reference_present_ms`); the
//    earlier lean reference, video alone opened, decoded to its first frame on one thread
//    without sound, window or queues, with "threads" "auto" (`reference_lean_ms`) and with one
//    decoding thread (`reference_one_thread_ms`). ffplay's filter graphs are not on the road:
//    with no filters asked for they only pass the frames on.
// Run as `bench_player --benchmark_repetitions=8`: a pair takes seconds, so each repetition is
// about one pair, and the aggregate rows give the medians.
// Clips are made at run time by Debian's ffmpeg. Figures: docs/performance.md.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/ffmpeg_library.h"
#include "platform/sdl/sdl_library.h"
#include "player/Clocks.h"
#include "player/DecodePath.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"
#include "player/PlayerOptions.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_server.h"
#include "tests/support/media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kChildDeadline = 60;  // seconds
const char* const kEnv[] = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::string program(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    std::string p = std::string(dir) + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// Which side goes first alternates pair by pair, across repetitions too.
bool kitGoesFirst() {
  static int pairs = 0;
  return pairs++ % 2 == 0;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- The kit's side, run as a child of this program -----------------------------------------

// Demuxes, decodes (one thread) and converts every picture of the file's video stream.
int childDecode(const std::string& path, const std::string& out) {
  auto start = Clock::now();
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return 2;
  if (avformat_find_stream_info(ic, nullptr) < 0) return 2;
  int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return 2;
  ovd::PlayerOptions options;
  AVCodecContext* dec = ovd::openStreamDecoder(ic->streams[video], options, "1");
  if (!dec) return 2;
  ovd::StackedConverter converter;
  std::vector<std::uint8_t> planes;
  int pictures = 0;
  bool ok = true;
  auto onPicture = [&](AVFrame* f) {
    ovd::StackedLayout l = ovd::stackedLayout(f->width, f->height);
    if (planes.size() < static_cast<std::size_t>(l.bytes)) planes.resize(static_cast<std::size_t>(l.bytes));
    ok = ok && converter.convert(f, planes.data(), l);
    ++pictures;
    return true;
  };
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(ic, packet) >= 0) {
    if (packet->stream_index == video) ovd::decodePictures(dec, packet, frame, onPicture);
    av_packet_unref(packet);
  }
  ovd::decodePictures(dec, nullptr, frame, onPicture);
  av_frame_free(&frame);
  av_packet_free(&packet);
  ovd::closeStreamDecoder(&dec);
  avformat_close_input(&ic);
  std::ofstream(out) << pictures << " " << msSince(start) << "\n";
  return ok && pictures > 0 ? 0 : 3;
}

// A file or URL opened with plain FFmpeg calls: its stream information found and its best video
// stream's decoder open with `threads` ("1" as `ffmpeg -threads 1`, "auto" as ffplay).
struct PlainVideo {
  AVFormatContext* ic = nullptr;
  int video = -1;
  AVCodecContext* dec = nullptr;

  bool open(const std::string& url, const char* threads) {
    if (avformat_open_input(&ic, url.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(ic, nullptr) < 0) return false;
    video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return false;
    const AVCodec* codec = avcodec_find_decoder(ic->streams[video]->codecpar->codec_id);
    dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, ic->streams[video]->codecpar) < 0) return false;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "threads", threads, 0);
    int opened = avcodec_open2(dec, codec, &opts);
    av_dict_free(&opts);
    return opened >= 0;
  }
  ~PlainVideo() {
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
  }
};

// The reference: the same demux and one-thread decode with plain FFmpeg calls, no conversion.
int childReferenceDecode(const std::string& path, const std::string& out) {
  auto start = Clock::now();
  int pictures = 0;
  {
    PlainVideo in;
    if (!in.open(path, "1")) return 2;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(in.dec, frame) >= 0) {
        ++pictures;
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(in.ic, packet) >= 0) {
      if (packet->stream_index == in.video && avcodec_send_packet(in.dec, packet) >= 0) drain();
      av_packet_unref(packet);
    }
    avcodec_send_packet(in.dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
  }  // closed inside the time, as the kit's side closes its own
  std::ofstream(out) << pictures << " " << msSince(start) << "\n";
  return pictures > 0 ? 0 : 3;
}

// The lean counter: libavformat's own HLS reader opens the playlist and its first segment, the
// stream information is found and video alone is decoded to its first frame, on this thread:
// no sound, no window, no queues.
int childLeanFirstPicture(const std::string& url, const char* threads, const std::string& out) {
  av_log_set_level(AV_LOG_ERROR);
  avformat_network_init();
  auto start = Clock::now();
  double ms = -1;
  {
    PlainVideo in;
    if (!in.open(url, threads)) return 2;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (ms < 0 && av_read_frame(in.ic, packet) >= 0) {
      if (packet->stream_index == in.video && avcodec_send_packet(in.dec, packet) >= 0 &&
          avcodec_receive_frame(in.dec, frame) >= 0)
        ms = msSince(start);
      av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avformat_network_deinit();
  std::ofstream(out) << ms << "\n";
  return ms >= 0 ? 0 : 3;
}

// ---- The reference: ffplay's road to its first shown frame ----------------------------------

// SDL's calls, taken from the library before the clock: ffplay has it linked.
struct SdlCalls {
#define KL_BENCH_SDL_CALLS(X)                                                                  \
  X(SDL_Init) X(SDL_Quit) X(SDL_GetError) X(SDL_SetHint) X(SDL_EventState) X(SDL_PumpEvents)   \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_SetWindowSize) X(SDL_SetWindowPosition)       \
  X(SDL_ShowWindow) X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_GetRendererInfo)        \
  X(SDL_SetRenderDrawColor) X(SDL_RenderClear) X(SDL_RenderCopyEx) X(SDL_RenderPresent)        \
  X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_SetTextureBlendMode) X(SDL_UpdateYUVTexture) \
  X(SDL_SetYUVConversionMode) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice)                    \
  X(SDL_CloseAudioDevice)
#define KL_BENCH_SDL_SLOT(name) decltype(&::name) name = nullptr;
  KL_BENCH_SDL_CALLS(KL_BENCH_SDL_SLOT)
#undef KL_BENCH_SDL_SLOT

  bool load() {
    void* library = dlopen(pf::sdl::detail::sdlLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool all = true;
#define KL_BENCH_SDL_RESOLVE(name) \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
  all = all && name;
    KL_BENCH_SDL_CALLS(KL_BENCH_SDL_RESOLVE)
#undef KL_BENCH_SDL_RESOLVE
    return all;
  }
};
SdlCalls sdl;

// A queue between two threads of the reference; its pop and its push wait (a push only past
// `limit` items) until there is room, an item, or the end.
template <class T>
struct WaitQueue {
  std::mutex mutex;
  std::condition_variable cond;
  std::deque<T> items;
  std::size_t limit = SIZE_MAX;
  bool aborted = false;

  bool push(T item) {
    std::unique_lock lock(mutex);
    cond.wait(lock, [&] { return aborted || items.size() < limit; });
    if (aborted) return false;
    items.push_back(item);
    cond.notify_all();
    return true;
  }
  bool pop(T* item, bool wait) {
    std::unique_lock lock(mutex);
    if (wait) cond.wait(lock, [&] { return aborted || !items.empty(); });
    if (aborted || items.empty()) return false;
    *item = items.front();
    items.pop_front();
    cond.notify_all();
    return true;
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return items.size();
  }
  void abort() {
    std::lock_guard lock(mutex);
    aborted = true;
    cond.notify_all();
  }
};

// ffplay's figures for its queues and its refresh.
constexpr std::size_t kMaxQueueBytes = 15 * 1024 * 1024;
constexpr std::size_t kMinFrames = 25;
constexpr std::size_t kPictureQueue = 3;
constexpr std::size_t kSampleQueue = 9;
constexpr double kRefreshRate = 0.01;  // seconds

struct StreamPackets {
  WaitQueue<AVPacket*> q;
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::int64_t> duration{0};

  bool put(AVPacket* p) {
    bytes += static_cast<std::size_t>(p->size);
    duration += p->duration;
    if (q.push(p)) return true;
    av_packet_free(&p);
    return false;
  }
  AVPacket* get() {
    AVPacket* p = nullptr;
    if (!q.pop(&p, true)) return nullptr;
    bytes -= static_cast<std::size_t>(p->size);
    duration -= p->duration;
    return p;
  }
  // Enough of it to stop reading: more than 25 packets and more than a second.
  bool enough(AVStream* st) {
    return q.size() > kMinFrames && (duration == 0 || av_q2d(st->time_base) * static_cast<double>(duration) > 1.0);
  }
  // Once no thread uses the queue.
  void freeAll() {
    for (AVPacket* p : q.items) av_packet_free(&p);
    q.items.clear();
  }
};

void freeFrames(WaitQueue<AVFrame*>& q) {
  for (AVFrame* f : q.items) av_frame_free(&f);
  q.items.clear();
}

struct FfplayRoad {
  std::atomic<bool> abort{false};
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool windowShown = false;
  AVFormatContext* ic = nullptr;
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* videoDec = nullptr;
  AVCodecContext* audioDec = nullptr;
  StreamPackets videoq, audioq;
  WaitQueue<AVFrame*> pictq, sampq;
  std::thread readThread, videoThread, audioThread;
  std::atomic<bool> readFailed{false};
  // The sound output.
  SDL_AudioDeviceID audioDevice = 0;
  AVChannelLayout tgtLayout{};
  int tgtRate = 0;
  SwrContext* swr = nullptr;
  std::vector<std::uint8_t> audioBuf;
  std::size_t audioBufIndex = 0;
  int silenceBytes = 0;

  FfplayRoad() {
    pictq.limit = kPictureQueue;
    sampq.limit = kSampleQueue;
  }
};

int streamInterrupt(void* opaque) { return static_cast<FfplayRoad*>(opaque)->abort.load(); }

// A decoder as ffplay opens every one: the stream's parameters and time base, "threads" "auto".
AVCodecContext* openRoadDecoder(AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(nullptr);
  if (!codec || !dec || avcodec_parameters_to_context(dec, st->codecpar) < 0) {
    avcodec_free_context(&dec);
    return nullptr;
  }
  dec->pkt_timebase = st->time_base;
  dec->codec_id = codec->id;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "threads", "auto", 0);
  int opened = avcodec_open2(dec, codec, &opts);
  av_dict_free(&opts);
  if (opened < 0) avcodec_free_context(&dec);
  return dec;
}

// A decoder thread: packets in, frames queued, as ffplay's audio and video threads.
void decodeInto(FfplayRoad* r, AVCodecContext* dec, StreamPackets* in, WaitQueue<AVFrame*>* out) {
  AVFrame* frame = av_frame_alloc();
  while (frame && !r->abort) {
    int got = avcodec_receive_frame(dec, frame);
    if (got >= 0) {
      if (!out->push(frame)) {
        av_frame_free(&frame);
        break;
      }
      frame = av_frame_alloc();
      continue;
    }
    if (got != AVERROR(EAGAIN)) break;
    AVPacket* p = in->get();
    if (!p) break;
    avcodec_send_packet(dec, p);
    av_packet_free(&p);
  }
  av_frame_free(&frame);
}

// The next decoded sound resampled into the device's format; false at the end.
bool decodeAudioFrame(FfplayRoad* r) {
  AVFrame* f = nullptr;
  if (!r->sampq.pop(&f, true)) return false;
  bool ok = true;
  if (!r->swr) {
    ok = swr_alloc_set_opts2(&r->swr, &r->tgtLayout, AV_SAMPLE_FMT_S16, r->tgtRate, &f->ch_layout,
                             static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) >= 0 &&
         swr_init(r->swr) >= 0;
  }
  if (ok) {
    int outCount = static_cast<int>(static_cast<std::int64_t>(f->nb_samples) * r->tgtRate / f->sample_rate + 256);
    std::size_t frameBytes = static_cast<std::size_t>(r->tgtLayout.nb_channels) * 2;
    r->audioBuf.resize(static_cast<std::size_t>(outCount) * frameBytes);
    std::uint8_t* outPlanes[] = {r->audioBuf.data()};
    int n = swr_convert(r->swr, outPlanes, outCount, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    ok = n >= 0;
    r->audioBuf.resize(ok ? static_cast<std::size_t>(n) * frameBytes : 0);
  }
  r->audioBufIndex = 0;
  av_frame_free(&f);
  return ok;
}

void roadAudioCallback(void* opaque, Uint8* stream, int len) {
  auto* r = static_cast<FfplayRoad*>(opaque);
  while (len > 0) {
    if (r->audioBufIndex >= r->audioBuf.size() && !decodeAudioFrame(r)) {
      r->audioBuf.assign(static_cast<std::size_t>(r->silenceBytes), 0);
      r->audioBufIndex = 0;
    }
    std::size_t n = std::min(static_cast<std::size_t>(len), r->audioBuf.size() - r->audioBufIndex);
    if (n == 0) {
      std::memset(stream, 0, static_cast<std::size_t>(len));
      return;
    }
    std::memcpy(stream, r->audioBuf.data() + r->audioBufIndex, n);
    r->audioBufIndex += n;
    stream += n;
    len -= static_cast<int>(n);
  }
}

// The sound: its decoder, the device opened for the decoder's layout and rate, its decoder
// thread, and the device started.
bool openRoadAudio(FfplayRoad* r, int index) {
  AVStream* st = r->ic->streams[index];
  r->audioDec = openRoadDecoder(st);
  if (!r->audioDec) return false;
  SDL_AudioSpec wanted{}, obtained{};
  wanted.channels = static_cast<Uint8>(r->audioDec->ch_layout.nb_channels);
  wanted.freq = r->audioDec->sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.silence = 0;
  int perCallback = 1;  // the largest power of two under a thirtieth of a second, doubled
  while (perCallback * 2 <= wanted.freq / 30) perCallback *= 2;
  wanted.samples = static_cast<Uint16>(std::max(512, 2 * perCallback));
  wanted.callback = roadAudioCallback;
  wanted.userdata = r;
  r->audioDevice = sdl.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                           SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (!r->audioDevice || obtained.format != AUDIO_S16SYS) return false;
  av_channel_layout_default(&r->tgtLayout, obtained.channels);
  r->tgtRate = obtained.freq;
  r->silenceBytes = 512 / (obtained.channels * 2) * (obtained.channels * 2);
  r->audioIndex = index;
  st->discard = AVDISCARD_DEFAULT;
  r->audioThread = std::thread(decodeInto, r, r->audioDec, &r->audioq, &r->sampq);
  sdl.SDL_PauseAudioDevice(r->audioDevice, 0);
  return true;
}

bool openRoadVideo(FfplayRoad* r, int index) {
  AVStream* st = r->ic->streams[index];
  r->videoDec = openRoadDecoder(st);
  if (!r->videoDec) return false;
  r->videoIndex = index;
  st->discard = AVDISCARD_DEFAULT;
  r->videoThread = std::thread(decodeInto, r, r->videoDec, &r->videoq, &r->pictq);
  return true;
}

// The read thread: the input opened, its streams found, sound then video opened, and packets
// queued until the queues hold enough.
void roadRead(FfplayRoad* r, const std::string& url) {
  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) {
    r->readFailed = true;
    return;
  }
  ic->interrupt_callback.callback = streamInterrupt;
  ic->interrupt_callback.opaque = r;
  if (avformat_open_input(&ic, url.c_str(), nullptr, nullptr) < 0) {
    r->readFailed = true;
    return;
  }
  r->ic = ic;
  if (avformat_find_stream_info(ic, nullptr) < 0) {
    r->readFailed = true;
    return;
  }
  if (ic->pb) ic->pb->eof_reached = 0;
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  if (audio >= 0) openRoadAudio(r, audio);
  if (video < 0 || !openRoadVideo(r, video)) {
    r->readFailed = true;
    return;
  }
  AVPacket* pkt = av_packet_alloc();
  while (pkt && !r->abort) {
    bool full = r->audioq.bytes + r->videoq.bytes > kMaxQueueBytes ||
                ((r->audioIndex < 0 || r->audioq.enough(ic->streams[r->audioIndex])) &&
                 r->videoq.enough(ic->streams[r->videoIndex]));
    if (full) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    int ret = av_read_frame(ic, pkt);
    if (ret < 0) {
      if (ret != AVERROR_EOF && !(ic->pb && avio_feof(ic->pb))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    StreamPackets* q = pkt->stream_index == r->videoIndex   ? &r->videoq
                       : pkt->stream_index == r->audioIndex ? &r->audioq
                                                            : nullptr;
    AVPacket* queued = q ? av_packet_alloc() : nullptr;
    if (queued) {
      av_packet_move_ref(queued, pkt);
      q->put(queued);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
}

// Shows a decoded picture: the window sized and shown the first time, the picture uploaded
// into its texture, rendered and presented.
bool roadDisplay(FfplayRoad* r, const AVFrame* f) {
  if (f->format != AV_PIX_FMT_YUV420P) return false;
  if (!r->windowShown) {
    sdl.SDL_SetWindowSize(r->window, f->width, f->height);
    sdl.SDL_SetWindowPosition(r->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    sdl.SDL_ShowWindow(r->window);
    r->windowShown = true;
  }
  sdl.SDL_SetRenderDrawColor(r->renderer, 0, 0, 0, 255);
  sdl.SDL_RenderClear(r->renderer);
  SDL_YUV_CONVERSION_MODE mode = SDL_YUV_CONVERSION_AUTOMATIC;
  if (f->color_range == AVCOL_RANGE_JPEG) mode = SDL_YUV_CONVERSION_JPEG;
  else if (f->colorspace == AVCOL_SPC_BT709) mode = SDL_YUV_CONVERSION_BT709;
  else if (f->colorspace == AVCOL_SPC_BT470BG || f->colorspace == AVCOL_SPC_SMPTE170M) mode = SDL_YUV_CONVERSION_BT601;
  sdl.SDL_SetYUVConversionMode(mode);
  if (!r->texture) {
    r->texture = sdl.SDL_CreateTexture(r->renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                       f->width, f->height);
    if (!r->texture) return false;
    sdl.SDL_SetTextureBlendMode(r->texture, SDL_BLENDMODE_NONE);
  }
  if (sdl.SDL_UpdateYUVTexture(r->texture, nullptr, f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                               f->data[2], f->linesize[2]) < 0)
    return false;
  SDL_Rect rect{0, 0, f->width, f->height};
  sdl.SDL_RenderCopyEx(r->renderer, r->texture, nullptr, &rect, 0, nullptr, SDL_FLIP_NONE);
  sdl.SDL_RenderPresent(r->renderer);
  return true;
}

// ffplay's road: SDL started with its window and renderer, the read thread started, and the
// refresh ticking every 10 ms until a decoded picture is there to show; the clock stops when
// it is presented.
int childReferenceFirstPicture(const std::string& url, const std::string& out) {
  av_log_set_level(AV_LOG_ERROR);
  auto start = Clock::now();
  double ms = -1;
  avformat_network_init();
  if (sdl.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) return 2;
  sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
  sdl.SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
  auto r = std::make_unique<FfplayRoad>();
  r->window = sdl.SDL_CreateWindow("bench_player", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (r->window) {
    r->renderer = sdl.SDL_CreateRenderer(r->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r->renderer) r->renderer = sdl.SDL_CreateRenderer(r->window, -1, 0);
  }
  SDL_RendererInfo info{};
  if (!r->renderer || sdl.SDL_GetRendererInfo(r->renderer, &info) != 0 || info.num_texture_formats == 0) return 2;
  double windowMs = msSince(start);
  r->readThread = std::thread(roadRead, r.get(), url);
  double remaining = 0, presentMs = -1;
  bool failed = false;
  while (ms < 0 && !failed) {
    sdl.SDL_PumpEvents();
    if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
    remaining = kRefreshRate;
    AVFrame* picture = nullptr;
    if (r->pictq.pop(&picture, false)) {
      auto shown = Clock::now();
      failed = !roadDisplay(r.get(), picture);
      if (!failed) ms = msSince(start);
      presentMs = msSince(shown);
      av_frame_free(&picture);
    } else {
      failed = r->readFailed;
    }
  }
  // The end, outside the figure.
  r->abort = true;
  for (auto* q : {&r->videoq.q, &r->audioq.q}) q->abort();
  for (auto* q : {&r->pictq, &r->sampq}) q->abort();
  if (r->readThread.joinable()) r->readThread.join();
  if (r->videoThread.joinable()) r->videoThread.join();
  if (r->audioThread.joinable()) r->audioThread.join();
  if (r->audioDevice) sdl.SDL_CloseAudioDevice(r->audioDevice);
  r->videoq.freeAll();
  r->audioq.freeAll();
  freeFrames(r->pictq);
  freeFrames(r->sampq);
  swr_free(&r->swr);
  av_channel_layout_uninit(&r->tgtLayout);
  avcodec_free_context(&r->videoDec);
  avcodec_free_context(&r->audioDec);
  avformat_close_input(&r->ic);
  if (r->texture) sdl.SDL_DestroyTexture(r->texture);
  sdl.SDL_DestroyRenderer(r->renderer);
  if (r->window) sdl.SDL_DestroyWindow(r->window);
  sdl.SDL_Quit();
  avformat_network_deinit();
  std::ofstream(out) << ms << " " << windowMs << " " << presentMs << "\n";
  return ms >= 0 ? 0 : 3;
}

struct FirstPicture {
  Clock::time_point start;
  std::atomic<double> ms{-1};
};

void firstPictureEntry(int, int type, void* data) {
  auto* fp = type < 20 ? static_cast<FirstPicture*>(data) : *static_cast<FirstPicture**>(data);
  if (type == ovd::NP_PREPARED) ovd::sendMessage(ovd::FF_TOGGLEPAUSE, 0);  // the user's start
  if (type == ovd::NP_FRAME && fp->ms < 0) {
    fp->ms = msSince(fp->start);
    ovd::sendMessage(ovd::FF_EXIT, 0);
  }
}

// A playback of the URL until its first picture.
int childFirstPicture(const std::string& url, const std::string& out) {
  FirstPicture fp;
  fp.start = Clock::now();
  ovd::playthreadRun(ovd::playerArguments(5000, url), firstPictureEntry, &fp);
  std::ofstream(out) << fp.ms.load() << "\n";
  return fp.ms >= 0 ? 0 : 3;
}

// ---- The parent ------------------------------------------------------------------------------

struct Media {
  fs::path dir;
  std::string clip;      // 720p30 H.264, video only
  std::string playlist;  // HLS directory with 2 s segments
  std::string error;

  Media() {
    dir = fs::temp_directory_path() / ("bench_player." + std::to_string(::getpid()));
    kltest::ClipRecipe recipe;
    recipe.width = 1280;
    recipe.height = 720;
    recipe.fps = 30;
    recipe.color = "testsrc";
    recipe.seconds = 10;
    recipe.audio = false;
    recipe.x264Preset = "medium";  // B-frames and the deblocking filter
    clip = kltest::makeMedia(recipe, dir.string(), "decode.mp4", &error);
    recipe.x264Preset = "ultrafast";
    recipe.audio = true;
    recipe.seconds = 6;
    recipe.container = "hls";
    recipe.hlsSegment = 2;
    if (!clip.empty()) playlist = kltest::makeMedia(recipe, dir.string(), "hls/index.m3u8", &error);
  }
  ~Media() { fs::remove_all(dir); }
};

Media& media() {
  static Media* m = new Media;
  static bool once = [] { return std::atexit([] { delete m; }) == 0; }();
  (void)once;
  return *m;
}

// Runs a program to its end: milliseconds from spawn to exit, or -1 when it failed.
double runProgram(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> env(std::begin(kEnv), std::end(kEnv));
  auto start = Clock::now();
  int pid = kltest::startProgram(path, args, env);
  if (pid < 0) return -1;
  kltest::ChildEnd end = kltest::waitForChild(pid, kChildDeadline);
  double ms = msSince(start);
  if (!end.ended || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) return -1;
  return ms;
}

std::vector<double> readNumbers(const fs::path& file) {
  std::ifstream in(file);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The reference command; the first four words only quieten it.
std::vector<std::string> ffmpegArgs() {
  return {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", media().clip, "-f", "null", "-"};
}

void BM_DecodePathAgainstFfmpeg(benchmark::State& state) {
  std::string ffmpeg = program("ffmpeg");
  if (ffmpeg.empty() || media().clip.empty()) {
    state.SkipWithError(ffmpeg.empty() ? "no ffmpeg program" : media().error.c_str());
    return;
  }
  fs::path kitOut = media().dir / "decode.out", refOut = media().dir / "reference.out";
  std::vector<double> kit, ref, process, start;
  double pictures = 0, refPictures = 0;
  for (auto _ : state) {
    bool kitFirst = kitGoesFirst();
    auto runReference = [&] { return runProgram(selfPath(), {"--reference-decode", media().clip, refOut.string()}); };
    double r = kitFirst ? 0 : runReference();
    double k = runProgram(selfPath(), {"--decode", media().clip, kitOut.string()});
    if (kitFirst) r = runReference();
    double p = runProgram(ffmpeg, ffmpegArgs());
    double s = runProgram(ffmpeg, {"-hide_banner", "-version"});
    std::vector<double> kn = readNumbers(kitOut), rn = readNumbers(refOut);
    if (k < 0 || r < 0 || p < 0 || s < 0 || kn.size() != 2 || rn.size() != 2) {
      state.SkipWithError(k < 0 ? "the kit's decode path failed" : "the reference failed");
      return;
    }
    state.SetIterationTime(kn[1] / 1000);
    pictures = kn[0];
    refPictures = rn[0];
    kit.push_back(kn[1]);
    ref.push_back(rn[1]);
    process.push_back(p);
    start.push_back(s);
  }
  if (pictures != refPictures) {
    state.SkipWithError("the kit and the reference decoded different picture counts");
    return;
  }
  state.counters["kit_ms"] = median(kit);
  state.counters["reference_ms"] = median(ref);
  state.counters["ffmpeg_process_ms"] = median(process);
  state.counters["ffmpeg_start_ms"] = median(start);
  state.counters["ffmpeg_less_start_ms"] = median(process) - median(start);
  state.counters["pictures"] = pictures;
  state.counters["ratio"] = median(kit) / median(ref);
}
BENCHMARK(BM_DecodePathAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HlsFirstPictureAgainstFfplay(benchmark::State& state) {
  if (media().playlist.empty()) {
    state.SkipWithError(media().error.c_str());
    return;
  }
  kltest::FixtureServer server;
  for (const auto& entry : fs::directory_iterator(media().dir / "hls")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    kltest::Reply reply;
    reply.body = body.str();
    bool isPlaylist = entry.path().extension() == ".m3u8";
    reply.contentType = isPlaylist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    // As the demo server: a reply that says nothing about ranges is fetched twice by the kit.
    reply.headers = {{"Accept-Ranges", "bytes"}};
    server.route("GET", "/hls/" + entry.path().filename().string(), reply);
  }
  if (!server.start()) {
    state.SkipWithError("the HLS server did not start");
    return;
  }
  std::string url = server.url("/hls/index.m3u8");
  fs::path kitOut = media().dir / "first.out", refOut = media().dir / "first-reference.out";
  fs::path leanOut = media().dir / "first-lean.out", oneOut = media().dir / "first-lean-one-thread.out";
  std::vector<double> kit, ref, window, present, lean, one;
  for (auto _ : state) {
    bool kitFirst = kitGoesFirst();
    auto runReference = [&] { return runProgram(selfPath(), {"--reference-first-picture", url, refOut.string()}); };
    double r = kitFirst ? 0 : runReference();
    double k = runProgram(selfPath(), {"--first-picture", url, kitOut.string()});
    if (kitFirst) r = runReference();
    double l = runProgram(selfPath(), {"--lean-first-picture", url, leanOut.string()});
    double o = runProgram(selfPath(), {"--lean-first-picture-one-thread", url, oneOut.string()});
    std::vector<double> kn = readNumbers(kitOut), rn = readNumbers(refOut), ln = readNumbers(leanOut),
                        on = readNumbers(oneOut);
    if (k < 0 || r < 0 || l < 0 || o < 0 || kn.size() != 1 || rn.size() != 3 || ln.size() != 1 ||
        on.size() != 1) {
      state.SkipWithError(k < 0 ? "the playback showed no picture" : "the reference found no picture");
      return;
    }
    state.SetIterationTime(kn[0] / 1000);
    kit.push_back(kn[0]);
    ref.push_back(rn[0]);
    window.push_back(rn[1]);
    present.push_back(rn[2]);
    lean.push_back(ln[0]);
    one.push_back(on[0]);
  }
  state.counters["kit_first_picture_ms"] = median(kit);
  state.counters["reference_first_picture_ms"] = median(ref);
  state.counters["reference_window_ms"] = median(window);
  state.counters["reference_present_ms"] = median(present);
  state.counters["reference_lean_ms"] = median(lean);
  state.counters["reference_one_thread_ms"] = median(one);
  state.counters["ratio"] = median(kit) / median(ref);
}
BENCHMARK(BM_HlsFirstPictureAgainstFfplay)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // Each side opens FFmpeg and SDL before its clock starts, as ffplay's linked libraries were
  // before main and as the app has them open before a playback: the in-process figures stay
  // each side's own work.
  if (argc == 4 && (!pf::media::loadFfmpeg() || !pf::sdl::loadSdl() || !sdl.load())) return 2;
  if (argc == 4 && std::string(argv[1]) == "--decode") return childDecode(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--first-picture") return childFirstPicture(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--reference-decode") return childReferenceDecode(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--reference-first-picture")
    return childReferenceFirstPicture(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--lean-first-picture") return childLeanFirstPicture(argv[2], "auto", argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--lean-first-picture-one-thread")
    return childLeanFirstPicture(argv[2], "1", argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
