#include "player/PlaybackCore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <strings.h>
#include <system_error>
#include <thread>

#include <SDL.h>

#include "player/AudioDisplay.h"
#include "player/Clocks.h"
#include "player/DecodePath.h"
#include "player/MediaSource.h"
#include "player/NetworkCaching.h"
#include "player/PacketQueue.h"
#include "player/PlayerOptions.h"
#include "player/Subtitles.h"
#include "platform/media/ffmpeg_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ovd {

namespace {

using namespace std::chrono_literals;

// Queue limits of the read loop.
constexpr int kMinFramesWithoutCaching = 5;
constexpr int kMaxPacketsWithCaching = 1500;
constexpr int kAudioBufferSamples = 1024;
constexpr int kSilenceBytes = 1024;
constexpr double kReportIntervalMicros = 300000;
constexpr int kPictureSlots = 2;
constexpr int kSubpictureSlots = 4;
constexpr int kRequestQueueLimit = 128;
// How long the audio output waits for a packet before it plays silence: never long enough to
// hold SDL's audio lock against a closing device.
constexpr auto kAudioPacketWait = 20ms;

std::int64_t nowMicros() { return av_gettime_relative(); }
double nowSeconds() { return static_cast<double>(nowMicros()) / 1e6; }

std::atomic<bool> gSurfaceFailure{false};
std::atomic<bool> gPlayerStateFailure{false};

// Requests beyond the kit's event table, as a window's keys would send them.
constexpr std::uint32_t kStepRequest = 0x10000;
constexpr std::uint32_t kCycleRequest = 0x10001;  // code: FFmpeg's media type
// The read thread's own: the slots' memory wanted ahead of their allocation (data1: the state).
constexpr std::uint32_t kReserveOverlays = 0x10002;
// The read thread's own: it waits between two reads for the stream cycling asked (data1: the
// state).
constexpr std::uint32_t kCycleNow = 0x10003;

std::atomic<void (*)(PlaybackPoint)> gPointHook{nullptr};

void pointReached(PlaybackPoint point) {
  if (auto hook = gPointHook.load()) hook(point);
}

// ---- The event queue of the play thread -----------------------------------------------------

struct UserEvent {
  std::uint32_t type = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t windowID = 0;
  int code = 0;
  void* data1 = nullptr;
  void* data2 = nullptr;
};

// The kit's own queue rather than SDL's process-wide one: the host's windows share SDL's queue,
// and the play thread must neither flush nor eat their events.
class EventQueue {
 public:
  void start() {
    std::lock_guard lock(mu_);
    events_.clear();
    requests_ = 0;
    running_ = true;
  }
  void stop() {
    std::lock_guard lock(mu_);
    events_.clear();
    running_ = false;
  }
  // Requests from the core object may be dropped; the playback's own events never are, since a
  // lost quit or refresh would leave the playback hanging.
  bool push(const UserEvent& e, bool request) {
    std::lock_guard lock(mu_);
    if (!running_) return false;
    if (request) {
      if (requests_ >= kRequestQueueLimit) return false;
      ++requests_;
    }
    events_.push_back({e, request});
    cv_.notify_one();
    return true;
  }
  UserEvent wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !events_.empty(); });
    auto [e, request] = events_.front();
    events_.pop_front();
    if (request) --requests_;
    return e;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<UserEvent, bool>> events_;
  int requests_ = 0;
  bool running_ = false;
};

EventQueue gEvents;
std::mutex gPlaybackMutex;  // one playback at a time

struct Player;
// The running playback's state, for snapshots; cleared as it ends.
std::mutex gCurrentMutex;
Player* gCurrent = nullptr;

bool postEvent(std::uint32_t type, int code, void* data1 = nullptr, void* data2 = nullptr) {
  UserEvent e;
  e.type = type;
  e.code = code;
  e.data1 = data1;
  e.data2 = data2;
  return gEvents.push(e, false);
}

// The libraries' banner, through FFmpeg's log: any library whose configuration differs from
// libavutil's, then each library's version as built against and as loaded.
void printLibraryBanner() {
  struct Library {
    const char* name;
    unsigned built;
    unsigned (*version)();
    const char* (*configuration)();
  };
  const Library libraries[] = {
      {"avutil", LIBAVUTIL_VERSION_INT, avutil_version, avutil_configuration},
      {"avcodec", LIBAVCODEC_VERSION_INT, avcodec_version, avcodec_configuration},
      {"avformat", LIBAVFORMAT_VERSION_INT, avformat_version, avformat_configuration},
      {"swscale", LIBSWSCALE_VERSION_INT, swscale_version, swscale_configuration},
      {"swresample", LIBSWRESAMPLE_VERSION_INT, swresample_version, swresample_configuration},
  };
  constexpr const char* kIndent = "  ";
  const char* reference = avutil_configuration();
  bool warned = false;
  for (const Library& l : libraries) {
    const char* configuration = l.configuration();
    if (!reference || !configuration || !strcmp(reference, configuration)) continue;
    if (!warned) {
      av_log(nullptr, AV_LOG_INFO, "%sWARNING: library configuration mismatch\n", kIndent);
      warned = true;
    }
    av_log(nullptr, AV_LOG_INFO, "%s%-11s configuration: %s\n", kIndent, l.name, configuration);
  }
  for (const Library& l : libraries) {
    unsigned v = l.version();
    av_log(nullptr, AV_LOG_INFO, "%slib%-11s %2d.%3d.%3d / %2d.%3d.%3d\n", kIndent, l.name,
           static_cast<int>(l.built >> 16), static_cast<int>(l.built >> 8 & 0xFF),
           static_cast<int>(l.built & 0xFF), static_cast<int>(v >> 16),
           static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF));
  }
}

// ---- Player state ---------------------------------------------------------------------------

struct PictureSlot {
  double pts = 0;
  double duration = 0;
  std::int64_t pos = -1;
  int skip = 0;
  int serial = 0;
  ZeroedBuffer<std::uint8_t> overlay;  // stacked planes; empty when none
  StackedLayout layout;
  int width = 0, height = 0;
  int allocated = 0, reallocate = 0;
};

// A decoded bitmap subtitle waiting for its time; its palettes hold YUVA entries.
struct SubPicture {
  AVSubtitle sub{};
  double pts = 0;
  int serial = 0;
};

// A pointer that other threads read while stream cycling may change it on the play thread;
// what it pointed to lives until the playback ends.
template <typename T>
class LivePointer {
 public:
  LivePointer& operator=(T* p) {
    p_ = p;
    return *this;
  }
  T* get() const { return p_.load(); }
  T* operator->() const { return p_.load(); }
  operator T*() const { return p_.load(); }

 private:
  std::atomic<T*> p_{nullptr};
};

struct Player {
  explicit Player(const PlayerOptions& o, CallbackEntry e, void* c);

  PlayerOptions opt;
  CallbackEntry entry;
  void* core;
  std::atomic<bool> callbacksEnabled{true};
  // SDL starts on the play thread while the read thread opens the input: only the sound device
  // waits for it.
  std::mutex sdlMutex;
  std::condition_variable sdlCond;
  bool sdlStarted = false;

  std::thread readThread, videoThread, refreshThread;
  std::atomic<int> abortRequest{0};
  std::atomic<int> forceRefresh{0};
  std::atomic<int> refreshPending{0};
  NetworkCaching caching;
  int readPausedLast = 0;

  // The seek request, written by the event loop and taken by the read thread.
  std::mutex seekMutex;  // also guards seekPending
  int seekReq = 0;
  int seekFlags = 0;
  std::int64_t seekPos = 0, seekRel = 0;
  bool seekPending = false;
  std::atomic<double> seekTarget{-1.0};
  // Each seek's number, raised once its target is set; the audio output notes the one whose
  // target it has taken, and publishes it with the clocks that show the jump. Until then the
  // target is the position.
  std::atomic<int> seekGeneration{0};
  int consumedGeneration = 0;
  std::atomic<int> publishedGeneration{0};
  std::atomic<int> readPauseResult{0};

  // The container, published to the other threads once its streams are known; the read
  // thread works on readIc, which only do_exit closes, after every thread has ended.
  std::atomic<AVFormatContext*> ic{nullptr};
  AVFormatContext* readIc = nullptr;
  std::unique_ptr<ByteSource> source;
  AVIOContext* sourceIO = nullptr;
  // The source's own demuxer (HLS), if it has one; published with ic.
  std::unique_ptr<KitDemuxer> demuxer;
  std::atomic<KitDemuxer*> kitDemuxer{nullptr};
  // Where the container's packets begin (after its header): the byte seek's fallback.
  std::int64_t dataStart = 0;
  // The picture size the container's streams give (the first stream that has one), as the read
  // thread saw them after their search and after each read; -1 while none. The event loop answers
  // from these: a read may add a stream, moving the array of streams under anyone walking it.
  std::atomic<int> streamWidth{-1}, streamHeight{-1};
  std::atomic<int> audioStream{-1}, videoStream{-1}, subtitleStream{-1};
  int syncType = kSyncAudio;
  double externalBase = 0;
  double externalSetAt = 0;
  std::atomic<std::int64_t> audioCallbackTime{0};
  std::atomic<std::int64_t> lastTimeReport{0};

  // Audio.
  std::atomic<double> audioClock{0}, audioCurrent{0}, audioDrift{0};
  std::atomic<double> steadyClock{0}, steadyCurrent{0}, steadyDrift{0};
  std::atomic<double> steadyGiven{0};  // the steady clock where the sound given to the device ends
  bool steadyJumped = false;  // audio output only: its clock jumped during this callback
  std::atomic<AVStream*> audioSt{nullptr};
  AVCodecContext* audioDec = nullptr;
  LivePointer<PacketQueue> audioq;
  SDL_AudioDeviceID audioDevice = 0;
  int hwBufferSize = 0;
  int tgtRate = 0, tgtChannels = 0, bytesPerSecond = 0, frameBytes = 0;
  AVChannelLayout tgtLayout{};
  SwrContext* swr = nullptr;
  int srcFormat = -1, srcRate = 0;  // what the converter was made for
  AVChannelLayout srcLayout{};
  AudioSampleSync sampleSync{0};
  AVFrame* audioFrame = nullptr;
  std::vector<std::uint8_t> audioBuf;
  std::uint8_t silence[kSilenceBytes] = {};
  const std::uint8_t* outBuf = nullptr;
  int outSize = 0, outIndex = 0;
  bool audioPacketInDecoder = false;
  int audioPacketSerial = 0;
  std::atomic<std::int64_t> audioPacketPos{-1};  // byte position of the packet last taken
  std::atomic<int> audioWriteBufSize{0};         // bytes of the buffer still to be played

  std::atomic<int> showMode{kShowNone};
  AudioDisplay audioDisplay;

  // Subtitles: the subtitle thread decodes into the slots, the refresh step shows and frees them.
  std::atomic<AVStream*> subtitleSt{nullptr};
  AVCodecContext* subtitleDec = nullptr;
  LivePointer<PacketQueue> subtitleq;
  std::thread subtitleThread;
  SubPicture subpq[kSubpictureSlots];
  int subpqSize = 0, subpqRindex = 0, subpqWindex = 0;
  std::mutex subpqMutex;
  std::condition_variable subpqCond;

  // Video.
  std::atomic<int> monitorVideo{0};
  int earlyDrops = 0, earlyDropRun = 0, lateDrops = 0;
  QualityControl quality;
  std::atomic<std::int64_t> framesDecoded{0};
  std::int64_t lastQualityReport = INT64_MIN;
  std::atomic<double> frameTimer{0};
  std::atomic<double> frameLastPts{0}, frameLastDuration{0};
  double frameLastDroppedPts = 0;
  std::atomic<double> frameLastReturnedTime{0}, frameLastFilterDelay{0};
  bool frameLastPtsSet = false;
  std::atomic<double> videoClock{0}, videoCurrent{0}, videoDrift{0};
  std::atomic<std::int64_t> videoCurrentPos{-1};
  std::atomic<AVStream*> videoSt{nullptr};
  AVCodecContext* videoDec = nullptr;
  LivePointer<PacketQueue> videoq;
  PictureSlot pictq[kPictureSlots];
  // Overlay memory taken on the play thread while the video decoder opens, for the slots'
  // first allocation at the stream's size (play thread only).
  ZeroedBuffer<std::uint8_t> spareOverlays[kPictureSlots];
  std::atomic<int> reserveWidth{0}, reserveHeight{0};
  bool overlaysReserved = false;  // read thread
  int pictqSize = 0, pictqRindex = 0, pictqWindex = 0;
  std::mutex pictqMutex;
  std::condition_variable pictqCond;
  StackedConverter converter;
  std::mutex readyMutex;
  std::condition_variable readyCond;
  bool videoReady = false;
  bool videoOpened = false;
  std::atomic<std::int64_t> picturesQueued{0};

  // The clocks the position reports read are published, and a jump of theirs restarts the
  // reported position, under this lock.
  std::mutex positionMutex;
  ReportedPosition reportedPosition;
  int restartedForSeek = 0;  // the seek whose first picture restarted them last (play thread)

  // Stream components: the read thread opens them, stream cycling on the play thread replaces
  // them. The read thread holds this lock wherever it uses the queues and decoders (never
  // while it reads or seeks), cycling while it closes and opens. Every queue stays alive until
  // the playback ends, so the decoding threads may still hold one that was replaced.
  std::mutex componentMutex;
  std::vector<std::unique_ptr<PacketQueue>> queues;
  std::atomic<bool> streamsOpened{false};
  std::atomic<bool> discardChanged{false};
  // Cycling walks the container's streams, which a read may add to (moving their array): the
  // event loop cycles only while the read thread waits between two reads.
  std::mutex cycleMutex;
  std::condition_variable cycleCond;
  std::deque<int> cycleRequests;  // media types, oldest first
  bool readerWaits = false;
  std::int64_t lastLoadedReport = INT64_MIN;
  std::int64_t lastRefreshReport = INT64_MIN;

  // The display surface. Pictures go to the core object rather than onto it; the audio
  // visualisations are drawn into it.
  bool surface = false;
  std::mutex screenMutex;  // the screen's pixels: snapshots read them from other threads
  DisplaySurface screen;

  // End of stream.
  std::atomic<int> eof{0};
  int eofErrors = 0;
  bool endReported = false;

  std::string filename;

  void report(int type, int param) {
    if (callbacksEnabled && entry) entry(param, type, core);
  }
  template <typename Record>
  void reportRecord(int type, int param, Record record) {
    record.core = core;
    if (callbacksEnabled && entry) entry(param, type, &record);
  }
};

void togglePauseClocks(Player* is);

Player::Player(const PlayerOptions& o, CallbackEntry e, void* c)
    : opt(o),
      entry(e),
      core(c),
      caching(NetworkCaching::Hooks{
          [this](int type, int param) { report(type, param); },
          [this] { togglePauseClocks(this); },
          [this] {
            if (PacketQueue* q = videoq.get()) q->wake();
            if (PacketQueue* q = audioq.get()) q->wake();
          }}) {}

// ---- Clocks ---------------------------------------------------------------------------------

double audioClockOf(Player* is) {
  return audioClockAt(is->caching.paused(), is->audioCurrent, is->audioDrift, nowSeconds());
}
// Run on from the last callback no further than the sound the device was given: a callback that
// comes late finds the device run dry, not further on.
double steadyClockOf(Player* is) {
  double runOn = audioClockAt(is->caching.paused(), is->steadyCurrent, is->steadyDrift, nowSeconds());
  return std::min(runOn, is->steadyGiven.load());
}
double videoClockOf(Player* is) {
  return videoClockAt(is->caching.paused(), is->videoCurrent, is->videoDrift, nowSeconds());
}
double externalClockOf(Player* is) {
  return externalClockAt(is->externalBase, is->externalSetAt, nowSeconds());
}
MasterClock masterKind(Player* is) {
  return masterOf(is->syncType, is->audioSt != nullptr, is->videoSt != nullptr);
}
double masterClock(Player* is) {
  switch (masterKind(is)) {
    case MasterClock::Audio: return audioClockOf(is);
    case MasterClock::Video: return videoClockOf(is);
    default: return externalClockOf(is);
  }
}
double steadyMasterClock(Player* is) {
  switch (masterKind(is)) {
    case MasterClock::Audio: return steadyClockOf(is);
    case MasterClock::Video: return videoClockOf(is);
    default: return externalClockOf(is);
  }
}

// The position a report gives, never behind the last one of the same continuous play.
double reportedPositionOf(Player* is) {
  std::lock_guard lock(is->positionMutex);
  return is->reportedPosition.next(steadyMasterClock(is));
}

int positionOf(Player* is) {
  if (!is) return 0;
  if (is->seekGeneration != is->publishedGeneration) return static_cast<int>(is->seekTarget);
  return static_cast<int>(reportedPositionOf(is));
}

// Microseconds of the container's duration (a kit demuxer's own when there is one).
std::int64_t durationUsOf(Player* is, AVFormatContext* ic) {
  if (KitDemuxer* d = is->kitDemuxer.load()) return d->duration();
  return ic->duration;
}

// Whole seconds of the container's duration; -1 without one.
int durationOf(Player* is) {
  AVFormatContext* ic = is ? is->ic.load() : nullptr;
  if (!ic) return -1;
  return static_cast<int>(static_cast<std::int32_t>(durationUsOf(is, ic) / 1000000));
}

// Runs with the caching lock held, before paused flips.
void togglePauseClocks(Player* is) {
  if (is->caching.paused()) {
    double now = nowSeconds();
    if (is->videoDrift == 0) {
      is->frameTimer = now;
    } else {
      is->frameTimer = is->frameTimer + now + is->videoDrift - is->videoCurrent;
    }
    if (is->readPauseResult != AVERROR(ENOSYS)) is->videoCurrent = is->videoDrift + now;
    is->videoDrift = is->videoCurrent - now;
  }
}

// ---- Audio output ---------------------------------------------------------------------------

// The resampler options the catch-all took, on a resampler about to be initialised.
bool applyResamplerOptions(Player* is) {
  for (const LayerOption& o : is->opt.resamplerOptions) {
    if (av_opt_set(is->swr, o.name.c_str(), o.value.c_str(), 0) < 0) return false;
  }
  return true;
}

int audioDecodeFrame(Player* is) {
  for (;;) {
    if (is->audioPacketInDecoder) {
      int ret = avcodec_receive_frame(is->audioDec, is->audioFrame);
      if (ret >= 0) {
        AVFrame* f = is->audioFrame;
        if (is->audioPacketSerial != is->audioq->serial()) {
          av_frame_unref(f);
          continue;  // read before a seek: not heard
        }
        // Audio that is not the master clock is pulled toward it by playing more or fewer
        // samples; the converter is made again whenever the decoded format changes.
        int wanted = f->nb_samples;
        if (masterKind(is) != MasterClock::Audio) {
          wanted = is->sampleSync.wanted(f->nb_samples, audioClockOf(is) - masterClock(is),
                                         f->sample_rate);
        }
        if (!is->swr || f->format != is->srcFormat || f->sample_rate != is->srcRate ||
            av_channel_layout_compare(&f->ch_layout, &is->srcLayout) != 0) {
          swr_free(&is->swr);
          if (swr_alloc_set_opts2(&is->swr, &is->tgtLayout, AV_SAMPLE_FMT_S16, is->tgtRate,
                                  &f->ch_layout, static_cast<AVSampleFormat>(f->format),
                                  f->sample_rate, 0, nullptr) < 0 ||
              !applyResamplerOptions(is) || swr_init(is->swr) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels "
                   "to %d Hz %s %d channels!\n",
                   f->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format)),
                   f->ch_layout.nb_channels, is->tgtRate, av_get_sample_fmt_name(AV_SAMPLE_FMT_S16),
                   is->tgtChannels);
            swr_free(&is->swr);
            av_frame_unref(f);
            return -1;
          }
          is->srcFormat = f->format;
          is->srcRate = f->sample_rate;
          av_channel_layout_uninit(&is->srcLayout);
          av_channel_layout_copy(&is->srcLayout, &f->ch_layout);
        }
        if (wanted != f->nb_samples &&
            swr_set_compensation(
                is->swr,
                static_cast<int>(static_cast<std::int64_t>(wanted - f->nb_samples) * is->tgtRate /
                                 f->sample_rate),
                static_cast<int>(static_cast<std::int64_t>(wanted) * is->tgtRate / f->sample_rate)) < 0) {
          av_log(nullptr, AV_LOG_ERROR, "swr_set_compensation() failed\n");
          av_frame_unref(f);
          return -1;
        }
        int outCount = static_cast<int>(
            static_cast<std::int64_t>(wanted) * is->tgtRate / f->sample_rate + 256);
        std::size_t need = static_cast<std::size_t>(outCount) * is->frameBytes;
        if (is->audioBuf.size() < need) is->audioBuf.resize(need);
        std::uint8_t* out = is->audioBuf.data();
        int n = swr_convert(is->swr, &out, outCount, const_cast<const std::uint8_t**>(f->extended_data),
                            f->nb_samples);
        av_frame_unref(f);
        if (n < 0) {
          av_log(nullptr, AV_LOG_ERROR, "audio_resample() failed\n");
          return -1;
        }
        if (n == outCount) av_log(nullptr, AV_LOG_WARNING, "warning: audio buffer is probably too small\n");
        int bytes = n * is->frameBytes;
        double seconds = static_cast<double>(bytes) / is->bytesPerSecond;
        is->audioClock = is->audioClock + seconds;
        is->steadyClock = is->steadyClock + seconds;
        is->outBuf = is->audioBuf.data();
        return bytes;
      }
      is->audioPacketInDecoder = false;
      if (ret == AVERROR_EOF) avcodec_flush_buffers(is->audioDec);
    }

    if (is->audioq->aborted()) return -1;
    if (is->caching.paused()) {
      std::lock_guard lock(is->seekMutex);
      if (!(is->seekPending && !is->caching.caching())) return -1;
    }
    if (is->monitorVideo) return -1;

    KitPacket p;
    int got = is->audioq->get(p, std::chrono::steady_clock::now() + kAudioPacketWait);
    if (got <= 0) return -1;
    if (p.flush) {
      avcodec_flush_buffers(is->audioDec);
      is->audioPacketPos = -1;
      continue;
    }
    if (p.serial != is->audioq->serial()) {
      PacketQueue::release(p);
      continue;
    }
    AVPacket* pkt = p.packet;
    is->audioPacketPos = pkt->pos;
    if (pkt->pts != AV_NOPTS_VALUE) is->audioClock = av_q2d(is->audioSt.load()->time_base) * pkt->pts;
    int generation = is->seekGeneration;
    double target = generation == is->consumedGeneration ? -1.0 : is->seekTarget.load();
    SteadyOutput s = steadyOnPacket(SteadyInput{is->steadyClock, is->audioClock, target,
                                                p.timeCorrection, p.mediaSequenceChanged});
    is->steadyClock = s.steady;
    if (target >= 0 && s.seekTarget < 0) is->consumedGeneration = generation;
    if ((target >= 0 && s.seekTarget < 0) || p.timeCorrection != 0 || p.mediaSequenceChanged) {
      is->steadyJumped = true;
    }
    {
      std::lock_guard lock(is->seekMutex);
      if (is->seekPending && !is->caching.caching()) {
        is->seekPending = false;
        is->report(NP_SEEKDONE, -1);
      }
    }
    is->audioPacketSerial = p.serial;
    int ret = avcodec_send_packet(is->audioDec, pkt->data ? pkt : nullptr);
    PacketQueue::release(p);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) continue;  // skip bad data
    is->audioPacketInDecoder = true;
  }
}

void audioCallback(void* opaque, Uint8* stream, int len) {
  auto* is = static_cast<Player*>(opaque);
  pointReached(PlaybackPoint::SoundCallbackBegins);
  std::int64_t callbackTime = nowMicros();
  is->audioCallbackTime = callbackTime;
  if (callbackTime - is->lastTimeReport > kReportIntervalMicros) {
    int duration = durationOf(is);
    double position = duration >= 1 ? reportedPositionOf(is) : 0.0;
    is->reportRecord(NP_CURRENTTIME, 0, TimeRecord{nullptr, position});
    is->reportRecord(NP_TOTALDURATION, 0, DurationRecord{nullptr, duration});
    is->lastTimeReport = callbackTime;
  }
  while (len > 0) {
    if (is->outIndex >= is->outSize) {
      int size = audioDecodeFrame(is);
      if (size < 0) {
        is->outBuf = is->silence;
        is->outSize = kSilenceBytes / is->frameBytes * is->frameBytes;
      } else {
        is->outSize = size;
        if (is->showMode != kShowVideo) {
          is->audioDisplay.addSamples(reinterpret_cast<const std::int16_t*>(is->outBuf), size / 2);
        }
      }
      is->outIndex = 0;
    }
    int n = std::min(is->outSize - is->outIndex, len);
    std::memcpy(stream, is->outBuf + is->outIndex, static_cast<std::size_t>(n));
    len -= n;
    stream += n;
    is->outIndex += n;
  }
  int left = is->outSize - is->outIndex;
  is->audioWriteBufSize = left;
  double delay = static_cast<double>(2 * is->hwBufferSize + left) / is->bytesPerSecond;
  double at = static_cast<double>(callbackTime) / 1e6;
  is->audioCurrent = is->audioClock - delay;
  is->audioDrift = is->audioCurrent - at;
  {
    std::lock_guard lock(is->positionMutex);
    is->steadyCurrent = is->steadyClock - delay;
    is->steadyDrift = is->steadyCurrent - at;
    is->steadyGiven = is->steadyClock - static_cast<double>(left) / is->bytesPerSecond;
    if (is->steadyJumped) is->reportedPosition.restart();
  }
  is->steadyJumped = false;
  is->publishedGeneration = is->consumedGeneration;
}

// ---- Stream components ----------------------------------------------------------------------

void videoThreadMain(Player* is);
void subtitleThreadMain(Player* is);

// A queue for a stream being opened; it stays with the player until the playback ends.
PacketQueue* newQueue(Player* is) {
  is->queues.push_back(std::make_unique<PacketQueue>());
  return is->queues.back().get();
}

// Opens a decoder and its output for the stream (under the component lock). The streams' discard
// settings follow on the read thread, which reads through them.
int streamComponentOpen(Player* is, int index) {
  if (index < 0 || index >= static_cast<int>(is->readIc->nb_streams)) return -1;
  AVStream* st = is->readIc->streams[index];
  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !is->overlaysReserved &&
      pictureSizeAccepted(st->codecpar->width, st->codecpar->height)) {
    // Opening a video decoder takes a while (its threads' state); the slots' memory is taken
    // meanwhile, and their allocation finds it ready. Only for a size the decoder will keep: the
    // header's is the container's claim, and the memory is taken whole.
    is->overlaysReserved = true;
    is->reserveWidth = st->codecpar->width;
    is->reserveHeight = st->codecpar->height;
    postEvent(kReserveOverlays, 0, is);
  }
  AVCodecContext* dec = openStreamDecoder(st, is->opt, "auto", is->readIc);
  if (!dec) return -1;
  is->discardChanged = true;

  if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
    int channels = dec->ch_layout.nb_channels;
    if (const char* env = SDL_getenv("SDL_AUDIO_CHANNELS")) channels = std::max(1, atoi(env));
    while (channels == 3 || channels == 5 || channels > 6) --channels;
    SDL_AudioSpec wanted{}, obtained{};
    wanted.freq = dec->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = kAudioBufferSamples;
    wanted.callback = audioCallback;
    wanted.userdata = is;
    is->audioFrame = av_frame_alloc();
    is->audioq = newQueue(is);
    is->audioSt = st;
    is->audioDec = dec;
    is->audioStream = index;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &wanted, &obtained,
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device == 0) {
      av_log(nullptr, AV_LOG_ERROR, "SDL_OpenAudio: %s\n", SDL_GetError());
    } else if (obtained.format != AUDIO_S16SYS) {
      av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n",
             obtained.format);
      SDL_CloseAudioDevice(device);
      device = 0;
    }
    if (device == 0) {
      is->audioq->abort();
      is->audioq = nullptr;
      av_frame_free(&is->audioFrame);
      is->audioSt = nullptr;
      is->audioDec = nullptr;
      is->audioStream = -1;
      closeStreamDecoder(&dec);
      return -1;
    }
    is->audioDevice = device;
    is->tgtRate = obtained.freq;
    is->tgtChannels = obtained.channels;
    av_channel_layout_default(&is->tgtLayout, obtained.channels);
    is->frameBytes = obtained.channels * 2;
    is->bytesPerSecond = obtained.freq * is->frameBytes;
    is->hwBufferSize = static_cast<int>(obtained.size);
    is->sampleSync = AudioSampleSync(obtained.freq);
    is->outSize = is->outIndex = 0;
    is->audioPacketInDecoder = false;
    is->srcFormat = -1;
    is->audioPacketPos = -1;
    SDL_PauseAudioDevice(device, 0);
  } else if (dec->codec_type == AVMEDIA_TYPE_VIDEO) {
    is->videoq = newQueue(is);
    is->videoSt = st;
    is->videoDec = dec;
    is->videoStream = index;
    is->videoThread = std::thread(videoThreadMain, is);
  } else if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
    is->subtitleq = newQueue(is);
    is->subtitleSt = st;
    is->subtitleDec = dec;
    is->subtitleStream = index;
    is->subtitleThread = std::thread(subtitleThreadMain, is);
  } else {
    closeStreamDecoder(&dec);
    return -1;
  }
  return 0;
}

void streamComponentClose(Player* is, int index) {
  if (index < 0 || !is->readIc || index >= static_cast<int>(is->readIc->nb_streams)) return;
  if (index == is->audioStream) {
    is->audioq->abort();
    SDL_CloseAudioDevice(is->audioDevice);
    is->audioDevice = 0;
    is->audioq->flush();
    swr_free(&is->swr);
    av_frame_free(&is->audioFrame);
    closeStreamDecoder(&is->audioDec);
    is->audioq = nullptr;
    is->audioSt = nullptr;
    is->audioStream = -1;
    av_channel_layout_uninit(&is->tgtLayout);
    av_channel_layout_uninit(&is->srcLayout);
  } else if (index == is->videoStream) {
    is->videoq->abort();
    {
      std::lock_guard lock(is->pictqMutex);
      is->pictqCond.notify_all();
    }
    if (is->videoThread.joinable()) is->videoThread.join();
    is->videoq->flush();
    closeStreamDecoder(&is->videoDec);
    {
      // A queue opened next starts its serials again: its pictures must not meet these.
      std::lock_guard lock(is->pictqMutex);
      is->pictqSize = is->pictqRindex = is->pictqWindex = 0;
    }
    is->videoq = nullptr;
    is->videoSt = nullptr;
    is->videoStream = -1;
  } else if (index == is->subtitleStream) {
    is->subtitleq->abort();
    {
      std::lock_guard lock(is->subpqMutex);
      is->subpqCond.notify_all();
    }
    if (is->subtitleThread.joinable()) is->subtitleThread.join();
    is->subtitleq->flush();
    for (SubPicture& sp : is->subpq) avsubtitle_free(&sp.sub);  // zeroes it: safe twice
    is->subpqSize = is->subpqRindex = is->subpqWindex = 0;
    closeStreamDecoder(&is->subtitleDec);
    is->subtitleq = nullptr;
    is->subtitleSt = nullptr;
    is->subtitleStream = -1;
  }
  is->discardChanged = true;
}

// ---- Video ----------------------------------------------------------------------------------

void setVideoReady(Player* is) {
  std::lock_guard lock(is->readyMutex);
  is->videoReady = true;
  is->readyCond.notify_all();
}

// Asks the play thread for a picture buffer for the slot and waits for it.
bool allocPicture(Player* is, int slot) {
  std::unique_lock lock(is->pictqMutex);
  is->pictq[slot].allocated = 0;
  lock.unlock();
  postEvent(FF_ALLOCPICTURE, slot, is);
  lock.lock();
  is->pictqCond.wait(lock, [&] { return is->pictq[slot].allocated || is->videoq->aborted(); });
  return !is->videoq->aborted();
}

void resetVideoOnFlush(Player* is) {
  avcodec_flush_buffers(is->videoDec);
  {
    std::unique_lock lock(is->pictqMutex);
    for (auto& slot : is->pictq) slot.skip = 1;
    is->pictqCond.wait(lock, [&] { return is->pictqSize == 0 || is->videoq->aborted(); });
    is->videoCurrentPos = -1;
    is->frameLastPtsSet = false;
    is->frameLastDuration = 0;
    is->frameTimer = nowSeconds();
    is->frameLastDroppedPts = 0;
  }
  is->earlyDropRun = 0;
  is->quality.reset();
  is->monitorVideo = 0;
}

bool earlyDropAllowed(Player* is) {
  MasterClock m = masterKind(is);
  return (m == MasterClock::Audio || m == MasterClock::External) &&
         (is->opt.framedrop > 0 || (is->opt.framedrop && is->audioSt));
}

int queuePicture(Player* is, AVFrame* frame, double pts, std::int64_t pos, int serial) {
  {
    std::unique_lock lock(is->pictqMutex);
    is->pictqCond.wait(lock, [&] { return is->pictqSize < kPictureSlots || is->videoq->aborted(); });
  }
  pointReached(PlaybackPoint::VideoQueuesPicture);
  if (is->videoq->aborted()) return -1;
  int w = is->pictqWindex;
  PictureSlot& vp = is->pictq[w];
  if (vp.overlay.empty() || vp.reallocate || vp.width != frame->width ||
      vp.height != frame->height) {
    vp.reallocate = 0;
    vp.width = frame->width;
    vp.height = frame->height;
    if (!allocPicture(is, w)) return -1;
    if (vp.overlay.empty()) return -1;  // the surface failed; the playback is ending
  }
  if (!is->converter.convert(frame, vp.overlay.data(), vp.layout)) return -1;
  vp.pts = pts;
  vp.pos = pos;
  vp.skip = 0;
  vp.serial = serial;
  is->pictqWindex = (w + 1) % kPictureSlots;
  {
    std::lock_guard lock(is->pictqMutex);
    ++is->pictqSize;
  }
  ++is->picturesQueued;
  return 0;
}

void applyQualityLevel(AVCodecContext* dec, int level) {
  static constexpr AVDiscard kLoop[] = {AVDISCARD_DEFAULT, AVDISCARD_BIDIR, AVDISCARD_ALL,
                                        AVDISCARD_ALL, AVDISCARD_ALL, AVDISCARD_ALL};
  dec->skip_loop_filter = kLoop[level];
  if (level <= 2) dec->skip_frame = AVDISCARD_DEFAULT;
  else if (level >= 4) dec->skip_frame = AVDISCARD_NONREF;
}

void handleDecodedPicture(Player* is, AVFrame* frame, int serial) {
  std::int64_t ts = is->opt.decoderReorderPts == -1  ? frame->best_effort_timestamp
                    : is->opt.decoderReorderPts == 1 ? frame->pts
                                                     : frame->pkt_dts;
  if (ts == AV_NOPTS_VALUE) ts = 0;
  double pts = static_cast<double>(ts) * av_q2d(is->videoSt.load()->time_base);
  ++is->framesDecoded;

  bool drop = false;
  if (earlyDropAllowed(is)) {
    // One look at the sound's queue: cycling may close it meanwhile (a closed stream's queue
    // lives until the playback ends, the pointer to it does not).
    PacketQueue* audioq = is->audioq.get();
    pointReached(PlaybackPoint::VideoLooksAtQueues);
    int audioPackets = audioq ? audioq->count() : 0;
    int videoPackets = is->videoq->count();
    std::int64_t videoBytes = is->videoq->bytes();
    pointReached(PlaybackPoint::VideoLookedAtQueues);
    std::lock_guard lock(is->pictqMutex);
    double master = masterClock(is);
    double clockDiff = videoClockOf(is) - master;
    drop = earlyDrop(EarlyDropInput{is->frameLastPtsSet, pts, is->frameLastPts, clockDiff,
                                    is->frameLastFilterDelay, is->earlyDropRun});
    if (drop) {
      is->frameLastDroppedPts = pts;
      ++is->earlyDrops;
      ++is->earlyDropRun;
    } else {
      is->earlyDropRun = 0;
      is->frameLastReturnedTime = nowSeconds();
    }
    int level = is->quality.sample(pts, master, audioPackets, videoPackets, videoBytes, is->opt.maxQueueBytes);
    if (audioq) {
      is->monitorVideo = QualityControl::monitorVideo(is->monitorVideo, level, audioPackets, videoBytes,
                                                      is->opt.maxQueueBytes, is->eof);
    }
    applyQualityLevel(is->videoDec, level);
  } else {
    is->frameLastReturnedTime = nowSeconds();
  }
  if (drop) return;
  double delay = nowSeconds() - is->frameLastReturnedTime;
  is->frameLastFilterDelay = std::fabs(delay) >= 1.0 ? 0.0 : delay;

  // Predicted time of the next picture.
  double frameDelay = av_q2d(is->videoDec->time_base);
  if (pts != 0) is->videoClock = pts;
  else pts = is->videoClock;
  frameDelay += frame->repeat_pict * (frameDelay * 0.5);
  is->videoClock = is->videoClock + frameDelay;

  if (queuePicture(is, frame, pts, frame->pkt_pos, serial) < 0) return;

  std::int64_t now = nowMicros() / 1000;
  if (is->audioSt && (is->lastQualityReport == INT64_MIN || now - is->lastQualityReport > 2000)) {
    is->report(NP_QUALITYLEVEL, is->quality.level());
    is->report(NP_AVSYNCDIFF,
               static_cast<int>((is->quality.lastMaster() - is->quality.lastPicture()) * 1000));
    is->lastQualityReport = now;
  }
}

void videoThreadMain(Player* is) {
  for (int slot = 0; slot < kPictureSlots; ++slot) {
    if (is->pictq[slot].overlay.empty()) {
      is->pictq[slot].width = is->videoDec->width;
      is->pictq[slot].height = is->videoDec->height;
      if (!allocPicture(is, slot)) break;
    }
  }
  setVideoReady(is);
  AVFrame* frame = av_frame_alloc();
  int serial = 0;
  while (!is->abortRequest && frame) {
    KitPacket p;
    if (is->videoq->get(p) < 0) break;
    if (p.flush) {
      serial = p.serial;
      resetVideoOnFlush(is);
      continue;
    }
    if (p.serial != is->videoq->serial()) {
      PacketQueue::release(p);
      continue;
    }
    serial = p.serial;
    decodePictures(is->videoDec, p.packet, frame, [&](AVFrame* picture) {
      handleDecodedPicture(is, picture, serial);
      return !is->videoq->aborted();
    });
    PacketQueue::release(p);
  }
  av_frame_free(&frame);
}

void subtitleThreadMain(Player* is) {
  for (;;) {
    while (is->caching.paused() && !is->subtitleq->aborted()) std::this_thread::sleep_for(10ms);
    KitPacket p;
    if (is->subtitleq->get(p) < 0) break;
    if (p.flush) {
      avcodec_flush_buffers(is->subtitleDec);
      continue;
    }
    if (p.serial != is->subtitleq->serial()) {
      PacketQueue::release(p);
      continue;
    }
    {
      std::unique_lock lock(is->subpqMutex);
      is->subpqCond.wait(lock, [&] {
        return is->subpqSize < kSubpictureSlots || is->subtitleq->aborted();
      });
    }
    if (is->subtitleq->aborted()) {
      PacketQueue::release(p);
      break;
    }
    SubPicture& sp = is->subpq[is->subpqWindex];
    double pts = p.packet->pts != AV_NOPTS_VALUE
                     ? av_q2d(is->subtitleSt.load()->time_base) * static_cast<double>(p.packet->pts)
                     : 0;
    int got = 0;
    int ret = avcodec_decode_subtitle2(is->subtitleDec, &sp.sub, &got, p.packet);
    int serial = p.serial;
    PacketQueue::release(p);
    if (ret < 0 || !got) continue;
    if (sp.sub.format != 0) {  // text subtitles are not drawn
      avsubtitle_free(&sp.sub);
      continue;
    }
    for (unsigned i = 0; i < sp.sub.num_rects; ++i) {
      AVSubtitleRect* r = sp.sub.rects[i];
      if (r->type != SUBTITLE_BITMAP || !r->data[1]) continue;
      auto* palette = reinterpret_cast<std::uint32_t*>(r->data[1]);
      for (int j = 0; j < r->nb_colors; ++j) palette[j] = rgbaToYuva(palette[j]);
    }
    sp.pts = pts;
    sp.serial = serial;
    is->subpqWindex = (is->subpqWindex + 1) % kSubpictureSlots;
    std::lock_guard lock(is->subpqMutex);
    ++is->subpqSize;
  }
}

// Frees the subtitles whose time is over once the picture at `now` is shown: those read before
// a seek, those past their end, and one whose successor is due.
void refreshSubtitles(Player* is, double now) {
  if (!is->subtitleSt) return;
  std::lock_guard lock(is->subpqMutex);
  while (is->subpqSize > 0) {
    SubPicture& sp = is->subpq[is->subpqRindex];
    SubPicture* next = is->subpqSize > 1 ? &is->subpq[(is->subpqRindex + 1) % kSubpictureSlots] : nullptr;
    bool over = sp.serial != is->subtitleq->serial() ||
                now > sp.pts + sp.sub.end_display_time / 1000.0 ||
                (next && now > next->pts + next->sub.start_display_time / 1000.0);
    if (!over) break;
    avsubtitle_free(&sp.sub);
    is->subpqRindex = (is->subpqRindex + 1) % kSubpictureSlots;
    --is->subpqSize;
    is->subpqCond.notify_all();
  }
}

// Blends the subtitle that is due into the picture about to be shown.
void blendDueSubtitle(Player* is, PictureSlot& vp) {
  if (!is->subtitleSt) return;
  std::lock_guard lock(is->subpqMutex);
  if (is->subpqSize == 0) return;
  SubPicture& sp = is->subpq[is->subpqRindex];
  if (sp.serial != is->subtitleq->serial() || vp.pts < sp.pts + sp.sub.start_display_time / 1000.0) return;
  for (unsigned i = 0; i < sp.sub.num_rects; ++i) {
    const AVSubtitleRect* r = sp.sub.rects[i];
    if (r->type != SUBTITLE_BITMAP) continue;
    blendSubtitle(vp.overlay.data(), vp.layout,
                  SubtitleBitmap{r->x, r->y, r->w, r->h, r->data[0], r->linesize[0],
                                 reinterpret_cast<const std::uint32_t*>(r->data[1]), r->nb_colors});
  }
}

// The refresh thread: a refresh every 5 ms, or every "rdftspeed" milliseconds while the sound is
// shown in place of the pictures.
void refreshThreadMain(Player* is) {
  while (!is->abortRequest) {
    if (!is->refreshPending && (!is->caching.paused() || is->forceRefresh)) {
      is->refreshPending = 1;
      postEvent(FF_REFRESH, 0, is);
    }
    bool visual = is->audioSt && is->showMode != kShowVideo;
    auto until = std::chrono::steady_clock::now() +
                 (visual ? std::chrono::milliseconds(std::max(1, is->opt.rdftspeed)) : 5ms);
    // In slices, so a long interval does not hold up the end of the playback.
    for (auto now = std::chrono::steady_clock::now(); now < until && !is->abortRequest;
         now = std::chrono::steady_clock::now()) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(5ms, until - now));
    }
  }
}

// The display surface, made once with the video's size; failing it is possible only on purpose
// (tests).
int video_open(Player* is) {
  if (is->surface) return 0;
  if (gSurfaceFailure) {
    postEvent(FF_ERROR, 0, reinterpret_cast<void*>(static_cast<std::intptr_t>(kExitSurfaceFailed)));
    return -1;
  }
  is->surface = true;
  {
    std::lock_guard lock(is->screenMutex);
    is->screen.resize(is->videoDec ? is->videoDec->width : 0, is->videoDec ? is->videoDec->height : 0);
  }
  is->refreshThread = std::thread(refreshThreadMain, is);
  postEvent(FF_PLAYERPREPARE, 0);
  return 0;
}

// Memory for the slots' first overlays at the stream's size, before their allocation asks.
void reserveOverlays(Player* is) {
  StackedLayout l = stackedLayout(is->reserveWidth, is->reserveHeight);
  if (l.bytes <= 0) return;
  for (int slot = 0; slot < kPictureSlots; ++slot) {
    if (is->pictq[slot].overlay.empty() && is->spareOverlays[slot].empty()) {
      is->spareOverlays[slot].reset(static_cast<std::size_t>(l.bytes), true);
    }
  }
}

// FF_ALLOCPICTURE on the play thread.
void allocPictureOnPlayThread(Player* is, int slot) {
  std::unique_lock lock(is->pictqMutex);
  PictureSlot& vp = is->pictq[slot];
  lock.unlock();
  bool ok = video_open(is) == 0;
  lock.lock();
  vp.overlay.clear();
  if (ok) {
    vp.layout = stackedLayout(vp.width, vp.height);
    auto bytes = pictureSizeAccepted(vp.width, vp.height)
                     ? static_cast<std::size_t>(std::max<std::int64_t>(0, vp.layout.bytes))
                     : 0;
    // The converter writes the whole picture as soon as one is decoded.
    if (bytes > 0 && is->spareOverlays[slot].size() == bytes) vp.overlay = std::move(is->spareOverlays[slot]);
    else if (bytes > 0) vp.overlay.reset(bytes, true);
    if (vp.overlay.empty() || vp.layout.pitch < vp.width) {
      av_log(nullptr, AV_LOG_ERROR,
             "Error: the video system does not support an image\nsize of %dx%d pixels.\n",
             vp.width, vp.height);
      postEvent(FF_ERROR, 0,
                reinterpret_cast<void*>(static_cast<std::intptr_t>(kExitSurfaceFailed)));
    }
  }
  is->spareOverlays[slot].clear();  // one of another size is not kept
  vp.allocated = 1;
  is->pictqCond.notify_all();
}

void nextPicture(Player* is) {
  is->pictqRindex = (is->pictqRindex + 1) % kPictureSlots;
  std::lock_guard lock(is->pictqMutex);
  --is->pictqSize;
  is->pictqCond.notify_all();
}

// Draws what is being heard into the display surface.
void audioDisplay(Player* is) {
  int channels = is->tgtChannels;
  if (channels <= 0) return;
  // Sample frames between the newest sample and what is heard: the device's backlog, less the
  // time since the last callback took from it.
  std::int64_t delay = is->audioWriteBufSize / (2 * channels);
  std::int64_t callback = is->audioCallbackTime;
  if (callback) delay -= (nowMicros() - callback) * is->tgtRate / 1000000;
  std::lock_guard lock(is->screenMutex);
  is->audioDisplay.draw(is->screen, is->showMode, channels,
                        static_cast<int>(std::clamp<std::int64_t>(delay, INT32_MIN / 4, INT32_MAX / 4)),
                        is->caching.paused());
}

// Shows the sound when the show mode asks for it, else the picture at the read index (the
// refresh step calls it only with one queued).
void videoDisplay(Player* is) {
  if (is->audioSt && is->showMode != kShowVideo) {
    audioDisplay(is);
    return;
  }
  PictureSlot& vp = is->pictq[is->pictqRindex];
  if (vp.overlay.empty()) return;
  blendDueSubtitle(is, vp);
  is->reportRecord(NP_FRAME, -1, FrameRecord{nullptr, vp.width, vp.height, 0, vp.overlay.data()});
}

void videoRefresh(Player* is) {
  if (!is->videoSt) return;
  for (;;) {
    int size;
    {
      std::lock_guard lock(is->pictqMutex);
      size = is->pictqSize;
    }
    if (size == 0) break;
    PictureSlot& vp = is->pictq[is->pictqRindex];
    if (vp.skip || vp.serial != is->videoq->serial()) {
      nextPicture(is);
      continue;
    }
    double lastDuration = vp.pts - is->frameLastPts;
    if (is->frameLastPtsSet && lastDuration > 0 && lastDuration < 10.0) {
      is->frameLastDuration = lastDuration;
    }
    double delay = is->frameLastDuration;
    if (masterKind(is) != MasterClock::Video) delay = targetDelay(delay, videoClockOf(is) - masterClock(is));
    double time = nowSeconds();
    if (is->frameTimer == 0) is->frameTimer = time;
    if (time < is->frameTimer + delay) break;
    if (delay > 0) {
      is->frameTimer = is->frameTimer + delay * std::max(1.0, std::floor((time - is->frameTimer) / delay));
    }
    {
      std::lock_guard lock(is->pictqMutex);
      std::lock_guard position(is->positionMutex);
      // The first picture after a seek's flush: the video clock jumps to it.
      if (!is->frameLastPtsSet && masterKind(is) == MasterClock::Video &&
          is->restartedForSeek != is->seekGeneration) {
        is->restartedForSeek = is->seekGeneration;
        is->reportedPosition.restart();
      }
      is->videoCurrent = vp.pts;
      is->videoDrift = vp.pts - time;
      is->videoCurrentPos = vp.pos;
      is->frameLastPts = vp.pts;
      is->frameLastPtsSet = true;
    }
    refreshSubtitles(is, vp.pts);
    if (size > 1) {
      PictureSlot& next = is->pictq[(is->pictqRindex + 1) % kPictureSlots];
      double due = next.pts - vp.pts;
      // A step shows the next picture, however late the refresh comes round to it.
      if ((is->opt.framedrop > 0 || (is->opt.framedrop && masterKind(is) != MasterClock::Video)) &&
          !is->caching.stepping() && time > is->frameTimer + due) {
        ++is->lateDrops;
        nextPicture(is);
        continue;
      }
    }
    videoDisplay(is);
    nextPicture(is);
    // A step ends with the picture it shows: the refresh would otherwise come round again
    // before the video thread had queued the next one, and show that too.
    is->caching.pictureShown();
    break;
  }
  is->forceRefresh = 0;
}

// ---- Read thread ----------------------------------------------------------------------------

int decodeInterrupt(void* opaque) { return static_cast<Player*>(opaque)->abortRequest.load(); }

void stream_seek(Player* is, std::int64_t pos, std::int64_t rel, bool byBytes) {
  double target;
  if (byBytes) {
    AVFormatContext* ic = is->ic;
    std::int64_t rate = ic ? ic->bit_rate : 0;
    target = rate > 0 ? static_cast<double>(pos) * 8 / static_cast<double>(rate)
                      : static_cast<double>(pos) / 180000;
  } else {
    target = static_cast<double>(pos) / 1000000;
  }
  // The target and its number before the read thread is asked: the first packet after its seek
  // would otherwise find none and report the seek done with the clocks not moved.
  is->seekTarget = target;
  pointReached(PlaybackPoint::SeekAsked);
  ++is->seekGeneration;
  {
    std::lock_guard lock(is->seekMutex);
    is->seekPos = pos;
    is->seekRel = rel;
    is->seekFlags = byBytes ? AVSEEK_FLAG_BYTE : 0;
    ++is->seekReq;
  }
  if (is->caching.enabled()) is->caching.start();
}

int monitoredCount(PacketQueue* q) { return q ? q->count() : 0; }

// The queue the caching watches: the sound's, or the pictures' when there is no sound or the
// decoding-quality control has silenced it.
PacketQueue* monitoredQueue(Player* is) {
  if (is->audioq && is->videoq) return is->monitorVideo ? is->videoq.get() : is->audioq.get();
  return is->audioq ? is->audioq.get() : is->videoq.get();
}

// The read thread's discard settings follow the open streams (under the component lock).
void syncDiscard(Player* is, AVFormatContext* ic) {
  if (!is->discardChanged.exchange(false)) return;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    int index = static_cast<int>(i);
    bool open = index == is->audioStream || index == is->videoStream || index == is->subtitleStream;
    ic->streams[i]->discard = open ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

AVDictionary* dictionaryOf(const std::vector<LayerOption>& options) {
  AVDictionary* d = nullptr;
  for (const LayerOption& o : options) {
    av_dict_set(&d, o.name.c_str(), o.value.c_str(), o.append ? AV_DICT_APPEND : 0);
  }
  return d;
}

bool seekPendingOf(Player* is) {
  std::lock_guard lock(is->seekMutex);
  return is->seekPending;
}

void cachingCheck(Player* is, PacketQueue* q) {
  if (!is->caching.enabled() || !q) return;
  is->caching.check(q->count(), is->framesDecoded, is->eof, seekPendingOf(is));
}

void loadedRangeReport(Player* is) {
  std::int64_t now = nowMicros() / 1000;
  if (is->lastLoadedReport != INT64_MIN && now - is->lastLoadedReport <= 500) return;
  is->lastLoadedReport = now;
  if (!is->callbacksEnabled) return;
  int packets = is->videoq->count();
  AVRational rate = is->videoSt.load()->avg_frame_rate;
  if (rate.num == 0) rate = is->videoSt.load()->r_frame_rate;
  if (rate.num == 0 || rate.den == 0) rate = {25, 1};
  int fps = rate.num / rate.den;
  float queued = fps > 0 ? static_cast<float>(packets) / static_cast<float>(fps) : 0.0f;
  int position = positionOf(is);
  float duration = is->readIc ? static_cast<float>(durationUsOf(is, is->readIc) / 1000000) : -1.0f;
  // Live streams have no duration: their progress is reported as 0.
  int progress = duration > 0 ? static_cast<int>((queued + position) * 100 / duration) : 0;
  is->report(NP_BUFFERPROGRESS, progress);
  is->reportRecord(NP_LOADEDRANGE, 0, LoadedRangeRecord{nullptr, queued});
}

bool packetInRange(Player* is, AVPacket* pkt) {
  if (is->opt.duration == INT64_MIN) return true;
  AVStream* st = is->readIc->streams[pkt->stream_index];
  std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  double t = static_cast<double>(pkt->pts - start) * av_q2d(st->time_base) -
             static_cast<double>(is->opt.startTime != INT64_MIN ? is->opt.startTime : 0) / 1e6;
  return t <= static_cast<double>(is->opt.duration) / 1e6;
}

// Seeks by bytes to the last indexed position at or before `ts` (else the start of the data) and
// reads on from there, for formats that would otherwise search the content by its timestamps:
// one region is asked of a peer-to-peer engine instead of probes all over the content.
int seekByIndexedBytes(Player* is, AVFormatContext* ic, std::int64_t ts) {
  int index = av_find_default_stream_index(ic);
  if (index < 0) return -1;
  AVStream* st = ic->streams[index];
  std::int64_t streamTs = av_rescale_q(ts, AVRational{1, AV_TIME_BASE}, st->time_base);
  int entry = av_index_search_timestamp(st, streamTs, AVSEEK_FLAG_BACKWARD);
  const AVIndexEntry* e = entry >= 0 ? avformat_index_get_entry(st, entry) : nullptr;
  std::int64_t pos = e ? e->pos : is->dataStart;
  if (avio_seek(ic->pb, pos, SEEK_SET) < 0) return -1;
  avformat_flush(ic);
  return 0;
}

int seekInput(Player* is, AVFormatContext* ic, std::int64_t lo, std::int64_t ts, std::int64_t hi, int flags) {
  if (is->demuxer) return is->demuxer->seek(ts, flags);
  const AVInputFormat* f = ic->iformat;
  if (!(flags & AVSEEK_FLAG_BYTE) && seeksByIndexedBytes(is->filename) && ic->pb && f->read_timestamp &&
      !f->read_seek && !f->read_seek2 && !(f->flags & AVFMT_NOBINSEARCH)) {
    return seekByIndexedBytes(is, ic, ts);
  }
  return avformat_seek_file(ic, -1, lo, ts, hi, flags);
}

// On the read thread, which owns the container: records the size its streams give.
void recordStreamSize(Player* is, const AVFormatContext* ic) {
  int width = -1, height = -1;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVCodecParameters* par = ic->streams[i]->codecpar;
    if (width < 0 && par->width != 0) width = par->width;
    if (height < 0 && par->height != 0) height = par->height;
  }
  is->streamWidth = width;
  is->streamHeight = height;
}

// Opens the input (with its tries); 0, or an exit code.
int openInput(Player* is) {
  // The format options the last try left unused.
  AVDictionary* unused = nullptr;
  const AVInputFormat* fmt = nullptr;
  if (!is->opt.forcedFormat.empty()) {
    fmt = av_find_input_format(is->opt.forcedFormat.c_str());
    if (!fmt) {
      av_log(nullptr, AV_LOG_ERROR, "Unknown input format: %s\n", is->opt.forcedFormat.c_str());
      return kExitOpenFailed;
    }
  }
  auto tryOpen = [&]() -> int {
    if (is->readIc) avformat_close_input(&is->readIc);
    is->demuxer.reset();
    freeSourceIO(&is->sourceIO);
    is->source = resolveByteSource(is->filename);
    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) return AVERROR(ENOMEM);
    ic->interrupt_callback.callback = decodeInterrupt;
    ic->interrupt_callback.opaque = is;
    ic->protocol_whitelist = av_strdup(protocolWhitelist(is->filename, is->source != nullptr));
    ic->format_whitelist = av_strdup(demuxerWhitelist());
    if (!ic->protocol_whitelist || !ic->format_whitelist) {
      avformat_free_context(ic);
      return AVERROR(ENOMEM);
    }
    if (is->source) {
      int ret = is->source->open(is->abortRequest);
      if (ret < 0) {
        avformat_free_context(ic);
        return ret;
      }
      // A live playlist's reader waits for its reload inside a read: the queues it leaves to
      // run dry start a caching phase as they would between reads.
      is->source->onWaiting = [is] {
        std::lock_guard streams(is->componentMutex);
        cachingCheck(is, monitoredQueue(is));
      };
      is->sourceIO = makeSourceIO(is->source.get(), &is->abortRequest);
      if (!is->sourceIO) {
        avformat_free_context(ic);
        return AVERROR(ENOMEM);
      }
      ic->pb = is->sourceIO;
      ic->flags |= AVFMT_FLAG_CUSTOM_IO;
      is->demuxer = is->source->makeDemuxer();
    }
    int ret;
    av_dict_free(&unused);
    unused = dictionaryOf(is->opt.formatOptions);
    if (is->demuxer) {
      is->sourceIO->seekable = 0;
      ret = is->demuxer->open(&ic);  // takes no format options
    } else {
      ret = avformat_open_input(&ic, is->filename.c_str(), fmt, &unused);
    }
    if (ret >= 0) {
      is->readIc = ic;
      is->dataStart = ic->pb ? avio_tell(ic->pb) : 0;
    }
    return ret;
  };
  OpenOutcome out = openWithTries(
      is->filename, is->caching.enabled(), [&] { return is->abortRequest.load() != 0; }, tryOpen,
      [] { std::this_thread::sleep_for(20ms); });
  const AVDictionaryEntry* left = av_dict_get(unused, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  if (out.exitCode == 0 && left) {
    av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
    out.exitCode = kExitNormal;
  }
  av_dict_free(&unused);
  if (out.exitCode == 0) return 0;
  if (out.exitCode != kExitNormal) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(out.result, text, sizeof text) < 0) snprintf(text, sizeof text, "%s", strerror(-out.result));
    av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", is->filename.c_str(), text);
  }
  return out.exitCode;
}

// The read thread, between two reads: when cycles are asked, it hands the container to the
// event loop and waits until they are done (or the playback ends).
void waitForCycles(Player* is) {
  std::unique_lock lock(is->cycleMutex);
  if (is->cycleRequests.empty()) return;
  is->readerWaits = true;
  postEvent(kCycleNow, 0, is);
  is->cycleCond.wait(lock, [&] { return !is->readerWaits || is->abortRequest; });
  is->readerWaits = false;
}

int readThreadBody(Player* is) {
  is->lastTimeReport = nowMicros();
  is->framesDecoded = 0;
  if (int code = openInput(is)) return code;
  AVFormatContext* ic = is->readIc;
  if (is->opt.genpts) ic->flags |= AVFMT_FLAG_GENPTS;
  std::vector<AVDictionary*> streamOptions(ic->nb_streams, nullptr);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    streamOptions[i] = probeOptionsFor(ic, ic->streams[i], is->opt);
  }
  int found = avformat_find_stream_info(ic, streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& d : streamOptions) av_dict_free(&d);
  if (found < 0) {
    av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", is->filename.c_str());
    return kExitNoStreams;
  }
  if (ic->pb) ic->pb->eof_reached = 0;
  if (is->demuxer) {
    is->demuxer->streamsFound();
    is->kitDemuxer = is->demuxer.get();
  }
  recordStreamSize(is, ic);
  is->ic = ic;
  // A kit demuxer keeps one timeline over its segments: it seeks by time.
  if (is->opt.seekByBytes < 0) {
    is->opt.seekByBytes = !is->demuxer && (ic->iformat->flags & AVFMT_TS_DISCONT) != 0;
  }
  if (is->opt.startTime != INT64_MIN) {
    std::int64_t ts = is->opt.startTime;
    if (ic->start_time != AV_NOPTS_VALUE && !is->demuxer) ts += ic->start_time;
    if (seekInput(is, ic, INT64_MIN, ts, ts, 0) < 0) {
      av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to position %0.3f\n",
             is->filename.c_str(), static_cast<double>(ts) / AV_TIME_BASE);
    }
  }
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  int video = -1, audio = -1;
  if (!is->opt.videoDisabled) {
    video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, is->opt.wantedVideo, -1, nullptr, 0);
  }
  if (!is->opt.audioDisabled) {
    audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, is->opt.wantedAudio, video, nullptr, 0);
  }
  int subtitle = -1;
  if (!is->opt.videoDisabled) {
    subtitle = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, is->opt.wantedSubtitle,
                                   audio >= 0 ? audio : video, nullptr, 0);
  }
  if (is->opt.stats) av_dump_format(ic, 0, is->filename.c_str(), 0);
  is->showMode = is->opt.showMode;

  if (audio >= 0) {
    std::unique_lock lock(is->sdlMutex);
    is->sdlCond.wait(lock, [&] { return is->sdlStarted; });
  }
  {
    std::lock_guard streams(is->componentMutex);
    if (audio >= 0) streamComponentOpen(is, audio);
    if (video >= 0 && streamComponentOpen(is, video) == 0) {
      is->videoOpened = true;
    } else {
      is->videoOpened = false;
      setVideoReady(is);
    }
    if (is->showMode == kShowNone) is->showMode = is->videoOpened ? kShowVideo : kShowRdft;
    if (subtitle >= 0) streamComponentOpen(is, subtitle);
    if (is->videoStream < 0 && is->audioStream < 0) {
      av_log(nullptr, AV_LOG_FATAL, "%s: could not open codecs\n", is->filename.c_str());
      return kExitNoStreams;
    }
    is->discardChanged = true;
    syncDiscard(is, ic);
    is->monitorVideo = 0;
  }
  is->streamsOpened = true;
  if (!is->videoOpened) postEvent(FF_PLAYERPREPARE, 0);

  // The streams may be replaced between two steps of a pass: each step takes the component
  // lock and looks at them afresh.
  std::unique_lock streams(is->componentMutex, std::defer_lock);
  while (!is->abortRequest) {
    waitForCycles(is);
    if (is->caching.paused() != static_cast<bool>(is->readPausedLast)) {
      is->readPausedLast = is->caching.paused();
      if (is->readPausedLast) is->readPauseResult = av_read_pause(ic);
      else av_read_play(ic);
    }
    if (is->caching.paused() &&
        (!strcmp(ic->iformat->name, "rtsp") || (ic->pb && is->filename.rfind("mmsh:", 0) == 0))) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    bool sought = false;
    {
      std::unique_lock lock(is->seekMutex);
      if (is->seekReq > 1) is->seekReq = 1;
      if (is->seekReq) {
        sought = true;
        std::int64_t target = is->seekPos, rel = is->seekRel;
        int flags = is->seekFlags;
        lock.unlock();
        std::int64_t lo = rel > 0 ? target - rel + 2 : INT64_MIN;
        std::int64_t hi = rel < 0 ? target - rel - 2 : INT64_MAX;
        int ret = seekInput(is, ic, lo, target, hi, flags);
        if (ret < 0) {
          av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", is->filename.c_str());
        } else {
          is->eof = 0;
          is->eofErrors = 0;
          streams.lock();
          if (is->audioq) is->audioq->flushAndMark();
          if (is->videoq) is->videoq->flushAndMark();
          if (is->subtitleq) is->subtitleq->flushAndMark();
          streams.unlock();
        }
        lock.lock();
        --is->seekReq;
        is->seekPending = true;
      }
    }
    pointReached(sought ? PlaybackPoint::ReaderSought : PlaybackPoint::ReaderLookedForSeek);
    streams.lock();
    syncDiscard(is, ic);
    std::int64_t total = (is->audioq ? is->audioq->bytes() : 0) + (is->videoq ? is->videoq->bytes() : 0) +
                         (is->subtitleq ? is->subtitleq->bytes() : 0);
    std::int64_t maxBytes = is->opt.maxQueueBytes;
    bool full;
    if (!is->caching.enabled()) {
      full = total > maxBytes ||
             ((!is->audioq || is->audioq->count() > kMinFramesWithoutCaching) &&
              (!is->videoq || is->videoq->count() > kMinFramesWithoutCaching) &&
              (!is->subtitleq || is->subtitleq->count() > kMinFramesWithoutCaching));
    } else {
      full = total > maxBytes || (is->audioq && is->audioq->bytes() > maxBytes / 2) ||
             (is->videoq && is->videoq->bytes() > maxBytes * 9 / 10) ||
             ((!is->audioq || is->audioq->count() > kMaxPacketsWithCaching) &&
              (!is->videoq || is->videoq->count() > kMaxPacketsWithCaching) &&
              (!is->subtitleq || is->subtitleq->count() > kMaxPacketsWithCaching));
      if (full && is->caching.caching()) is->caching.end();
    }
    streams.unlock();
    if (full) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    if (!is->eof) {
      AVPacket* pkt = av_packet_alloc();
      int sequenceChanged = 0;
      double correction = 0;
      int ret = is->demuxer ? is->demuxer->read(pkt, &sequenceChanged, &correction) : av_read_frame(ic, pkt);
      recordStreamSize(is, ic);  // the read may have added a stream or learnt its size
      if (ret < 0 && is->eofErrors >= 2) pointReached(PlaybackPoint::ReaderAtTheEnd);
      streams.lock();
      PacketQueue* monitored = monitoredQueue(is);
      if (ret < 0) {
        av_packet_free(&pkt);
        if (ret == AVERROR_EOF || (ic->pb && avio_feof(ic->pb))) {
          if (++is->eofErrors >= 3) is->eof = 1;
        } else {
          is->eofErrors = 0;
        }
        cachingCheck(is, monitored);
        // While a "loop" pass remains the end is not the playback's: the pass below seeks back.
        // Reported here, the stop would race that seek and end the playback after one pass.
        const bool lastPass = is->opt.loop == 1;
        if (is->eof && lastPass && monitoredCount(monitored) == 0 && !is->endReported) {
          is->endReported = true;
          postEvent(FF_STOP, 0);
        }
        streams.unlock();
        std::this_thread::sleep_for(100ms);
        continue;
      }
      is->eofErrors = 0;
      bool inRange = packetInRange(is, pkt);
      if (pkt->stream_index == is->audioStream && inRange) {
        is->audioq->put(pkt, sequenceChanged, correction);
        if (monitored == is->audioq) cachingCheck(is, is->audioq);
      } else if (pkt->stream_index == is->videoStream && inRange) {
        is->videoq->put(pkt);
        if (monitored == is->videoq) cachingCheck(is, is->videoq);
        loadedRangeReport(is);
      } else if (pkt->stream_index == is->subtitleStream && inRange) {
        is->subtitleq->put(pkt);
      }
      streams.unlock();
      av_packet_free(&pkt);
      continue;
    }
    // End of stream.
    streams.lock();
    if (is->videoq && !is->caching.paused()) is->videoq->putEmpty(is->videoStream);
    if (is->audioq && (is->audioDec->codec->capabilities & AV_CODEC_CAP_DELAY)) {
      is->audioq->putEmpty(is->audioStream);
    }
    streams.unlock();
    std::this_thread::sleep_for(10ms);
    streams.lock();
    bool empty = (!is->audioq || is->audioq->count() == 0) && (!is->videoq || is->videoq->count() == 0) &&
                 (!is->subtitleq || is->subtitleq->count() == 0);
    streams.unlock();
    if (empty) {
      if (is->opt.loop != 1 && (!is->opt.loop || --is->opt.loop)) {
        std::int64_t start = is->opt.startTime != INT64_MIN ? is->opt.startTime : 0;
        is->endReported = false;
        stream_seek(is, start, 0, false);
      } else if (is->opt.autoexit) {
        return kExitNormal;
      }
    }
    if (is->caching.enabled() && is->caching.paused()) std::this_thread::sleep_for(200ms);
    is->eof = 0;
  }
  return 0;
}

void read_thread(Player* is) {
  int code = readThreadBody(is);
  // Once the playback is ending the failure is not news: the ending's own code stands.
  if (code != 0 && !is->abortRequest) {
    postEvent(FF_QUIT, 0, is, reinterpret_cast<void*>(static_cast<std::intptr_t>(code)));
  }
  // Nothing waits for a video thread that will not come.
  setVideoReady(is);
}

// ---- End of a playback ----------------------------------------------------------------------

// Ends the playback: with its state, every thread of it, the streams and the container; then
// the last report, through the entry the playback was started with.
void do_exit(Player* is, int code, CallbackEntry entry, void* core) {
  {
    std::lock_guard lock(gCurrentMutex);
    if (gCurrent == is) gCurrent = nullptr;
  }
  if (is) {
    is->abortRequest = 1;
    {
      std::lock_guard lock(is->cycleMutex);  // a read thread waiting for cycles
      is->cycleCond.notify_all();
    }
    if (is->readThread.joinable()) is->readThread.join();
    if (is->audioStream >= 0) streamComponentClose(is, is->audioStream);
    if (is->videoStream >= 0) streamComponentClose(is, is->videoStream);
    if (is->subtitleStream >= 0) streamComponentClose(is, is->subtitleStream);
    if (is->refreshThread.joinable()) is->refreshThread.join();
    is->ic = nullptr;
    if (is->readIc) avformat_close_input(&is->readIc);
    is->kitDemuxer = nullptr;
    is->demuxer.reset();
    freeSourceIO(&is->sourceIO);
    is->source.reset();
    std::lock_guard lock(is->screenMutex);
    is->screen.resize(0, 0);
  }
  // Without a state (it could not be made) the playback's reports are still on.
  if (entry && (!is || is->callbacksEnabled)) {
    if (code == kExitNormal) entry(0, NP_COMPLETION, core);
    else entry(code, NP_ERROR, core);
  }
  if (is) is->callbacksEnabled = false;
}

// ---- Event loop -----------------------------------------------------------------------------

int heightOf(Player* is, bool width) {
  if (!is) return -1;
  return width ? is->streamWidth : is->streamHeight;
}

void prepared(Player* is) {
  if (!is->entry) return;
  MediaInfoRecord info{};
  info.width = heightOf(is, true);
  info.height = heightOf(is, false);
  info.videoStreamIndex = is->videoStream;
  AVFormatContext* ic = is->ic;
  std::int64_t durationUs = ic ? durationUsOf(is, ic) : AV_NOPTS_VALUE;
  info.duration = durationUs != AV_NOPTS_VALUE ? static_cast<double>(durationUs) / 1e6 : -1.0;
  if (is->videoSt) {
    if (AVDictionaryEntry* rotate = av_dict_get(is->videoSt.load()->metadata, "rotate", nullptr, 0)) {
      info.rotation = atoi(rotate->value);
    }
  }
  is->reportRecord(NP_MEDIAINFO, 1, info);
  SizeRecord size{nullptr, is->videoDec ? is->videoDec->width : 0, is->videoDec ? is->videoDec->height : 0};
  is->reportRecord(NP_SIZECHANGE, -1, size);
  is->report(NP_PREPARED, 1);
  if (info.width >= 1 && info.height >= 1) is->report(NP_VIDEOSIZE, info.width * 4096 + info.height);
}

void refreshEvent(Player* is) {
  if (is->caching.paused()) {
    is->refreshPending = 0;
    return;
  }
  if (!is->audioSt && is->videoSt) {
    std::int64_t now = nowMicros();
    if (is->lastRefreshReport == INT64_MIN || now - is->lastRefreshReport > 350000) {
      is->lastRefreshReport = now;
      int duration = durationOf(is);
      double position = duration >= 1 ? reportedPositionOf(is) : 0.0;
      is->reportRecord(NP_CURRENTTIME, 0, TimeRecord{nullptr, position});
      is->reportRecord(NP_TOTALDURATION, 0, DurationRecord{nullptr, duration});
    }
  }
  videoRefresh(is);
  is->refreshPending = 0;
}

void seekTo(Player* is, int code) {
  AVFormatContext* ic = is ? is->ic.load() : nullptr;
  if (!ic) return;
  int duration = durationOf(is);
  if (duration == 0) return;
  int target = std::max(0, std::min(code, duration));
  if (target == duration) {
    postEvent(FF_STOP, 1);
    return;
  }
  if (is->opt.seekByBytes > 0) {
    std::int64_t pos = -1;
    if (is->videoStream >= 0 && is->videoCurrentPos >= 0) pos = is->videoCurrentPos;
    if (pos < 0 && is->audioStream >= 0 && is->audioPacketPos >= 0) pos = is->audioPacketPos;
    if (pos < 0 && ic->pb) pos = avio_tell(ic->pb);
    std::int64_t rate = ic->bit_rate;
    std::int64_t offset = pos + (rate ? static_cast<std::int64_t>(target) * (rate / 8)
                                      : static_cast<std::int64_t>(target) * 180000);
    stream_seek(is, offset, offset, true);
  } else {
    std::int64_t us = static_cast<std::int64_t>(target) * 1000000;
    stream_seek(is, us, us, false);
  }
}

// The surface follows a requested size, fitted to the surface's screen (here: its own size).
void setVideoSize(Player* is, int w, int h) {
  std::lock_guard lock(is->screenMutex);
  if (is->surface && is->screen.width == w && is->screen.height == h) return;
  int screenWidth = is->surface ? is->screen.width : w;
  int screenHeight = is->surface ? is->screen.height : h;
  FitSize fit = fitVideoSize(w, h, screenWidth, screenHeight);
  if (gSurfaceFailure || fit.width <= 0 || fit.height <= 0) {
    postEvent(FF_ERROR, 0, reinterpret_cast<void*>(static_cast<std::intptr_t>(kExitSurfaceFailed)));
    return;
  }
  is->screen.resize(fit.width, fit.height);
}

// A step to the next picture: the stream runs until the refresh has shown one more, then pauses
// again. Without pictures nothing would pause it again.
void stepToNextFrame(Player* is) {
  if (!is->videoSt) return;
  if (is->caching.stepStart()) is->reportRecord(NP_PLAYSTATE, 0, StateRecord{nullptr, 2});
  pointReached(PlaybackPoint::StepGoing);
}

// The next stream of the type in the container replaces the open one; subtitles pass through
// none after the last.
void streamCycleChannel(Player* is, int type) {
  AVFormatContext* ic = is->ic;
  if (!ic || !is->streamsOpened) return;
  std::lock_guard streams(is->componentMutex);
  int start = type == AVMEDIA_TYPE_VIDEO ? is->videoStream
              : type == AVMEDIA_TYPE_AUDIO ? is->audioStream
                                           : is->subtitleStream;
  if (start < (type == AVMEDIA_TYPE_SUBTITLE ? -1 : 0)) return;
  int count = static_cast<int>(ic->nb_streams);
  int index = start;
  for (;;) {
    if (++index >= count) {
      if (type == AVMEDIA_TYPE_SUBTITLE) {
        index = -1;
        break;
      }
      index = 0;
    }
    if (index == start) return;
    const AVCodecParameters* par = ic->streams[index]->codecpar;
    if (par->codec_type != type) continue;
    if (type == AVMEDIA_TYPE_AUDIO) {
      if (par->sample_rate != 0 && par->ch_layout.nb_channels != 0) break;
    } else if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_SUBTITLE) {
      break;
    }
  }
  streamComponentClose(is, start);
  if (type == AVMEDIA_TYPE_AUDIO) pointReached(PlaybackPoint::SoundClosedForCycle);
  streamComponentOpen(is, index);
}

// A cycle request: done once the read thread stands between two reads.
void requestCycle(Player* is, int type) {
  if (!is->ic.load() || !is->streamsOpened) return;
  std::lock_guard lock(is->cycleMutex);
  is->cycleRequests.push_back(type);
}

// kCycleNow on the play thread: every cycle asked so far, the read thread waiting.
void cycleWhileReaderWaits(Player* is) {
  std::deque<int> types;
  {
    std::lock_guard lock(is->cycleMutex);
    types.swap(is->cycleRequests);
  }
  for (int type : types) streamCycleChannel(is, type);
  std::lock_guard lock(is->cycleMutex);
  is->readerWaits = false;
  is->cycleCond.notify_all();
}

// Runs until a handler ends the playback; returns its exit code.
int eventLoop(Player* is) {
  for (;;) {
    UserEvent e = gEvents.wait();
    switch (e.type) {
      case FF_ALLOCPICTURE:
        allocPictureOnPlayThread(is, e.code);
        break;
      case FF_REFRESH:
        refreshEvent(is);
        break;
      case FF_QUIT: {
        int code = static_cast<int>(reinterpret_cast<std::intptr_t>(e.data2));
        do_exit(is, code, is->entry, is->core);
        return code;
      }
      case FF_GETCURPOS:
        is->report(NP_POSITION, std::min(positionOf(is), durationOf(is)));
        break;
      case FF_GETDURATION:
        is->report(NP_DURATION, durationOf(is));
        break;
      case FF_GETVIDHEIGHT:
        is->report(NP_VIDEOHEIGHT, heightOf(is, false));
        break;
      case FF_GETVIDEOWIDTH:
        is->report(NP_VIDEOWIDTH, heightOf(is, true));
        break;
      case FF_SEEKTO:
        seekTo(is, e.code);
        break;
      case FF_ISPLAYING:
        is->report(NP_PLAYING, is->caching.userPaused() ? 1 : 0);
        break;
      case FF_SETVIDEOSIZE:
        setVideoSize(is, e.code & 0xFFFF, (e.code >> 16) & 0xFFFF);
        break;
      case FF_TOGGLEPAUSE: {
        int previous = is->caching.userToggle();
        is->report(NP_PAUSETOGGLED, previous);
        is->reportRecord(NP_PLAYSTATE, 0, StateRecord{nullptr, (previous ? 0 : 1) + 1});
        break;
      }
      case FF_STOP: {
        int code = kExitNormal;
        if (e.code != 1) {
          int duration = durationOf(is);
          if (duration - positionOf(is) > 60) code = kExitCutShort;
        }
        do_exit(is, code, is->entry, is->core);
        return code;
      }
      case FF_PLAYERPREPARE:
        prepared(is);
        break;
      case FF_ERROR: {
        int code = static_cast<int>(reinterpret_cast<std::intptr_t>(e.data1));
        do_exit(is, code, is->entry, is->core);
        return code;
      }
      case FF_EXIT:
        do_exit(is, kExitNormal, is->entry, is->core);
        return kExitNormal;
      case kStepRequest:
        stepToNextFrame(is);
        break;
      case kCycleRequest:
        requestCycle(is, e.code);
        break;
      case kCycleNow:
        cycleWhileReaderWaits(is);
        break;
      case kReserveOverlays:
        reserveOverlays(is);
        break;
      default:
        break;
    }
  }
}

}  // namespace

bool sendMessage(std::uint32_t type, int code) {
  UserEvent e;
  e.type = type;
  e.code = code;
  return gEvents.push(e, true);
}

bool cachingEnabledFor(const std::string& input) {
  auto starts = [&](const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return input.size() >= n && strncasecmp(input.c_str(), prefix, n) == 0;
  };
  return starts("http://") || starts("https://") ||
         (starts("p2p://") && input.find('|') == std::string::npos);
}

bool stepToNextFrame() {
  UserEvent e;
  e.type = kStepRequest;
  return gEvents.push(e, true);
}

bool cycleStream(int mediaType) {
  UserEvent e;
  e.type = kCycleRequest;
  e.code = mediaType;
  return gEvents.push(e, true);
}

PlaybackSnapshot playbackSnapshot() {
  PlaybackSnapshot out;
  std::lock_guard current(gCurrentMutex);
  Player* is = gCurrent;
  if (!is) return out;
  out.running = true;
  out.paused = is->caching.paused();
  out.showMode = is->showMode;
  out.audioStream = is->audioStream;
  out.videoStream = is->videoStream;
  out.subtitleStream = is->subtitleStream;
  out.picturesQueued = is->picturesQueued;
  {
    std::lock_guard streams(is->componentMutex);
    out.audioPackets = is->audioq ? is->audioq->count() : -1;
  }
  out.masterClock = masterClock(is);
  std::lock_guard lock(is->screenMutex);
  out.surfaceWidth = is->screen.width;
  out.surfaceHeight = is->screen.height;
  out.surface.assign(is->screen.pixels.begin(), is->screen.pixels.end());
  return out;
}

void setSurfaceFailureForTesting(bool fail) { gSurfaceFailure = fail; }

void setPlayerStateFailureForTesting(bool fail) { gPlayerStateFailure = fail; }

void setPointHookForTesting(void (*hook)(PlaybackPoint)) { gPointHook = hook; }

PlaybackResult playthreadRun(const std::vector<std::string>& argv, CallbackEntry entry, void* core) {
  std::lock_guard one(gPlaybackMutex);
  PlaybackResult result;
  av_log_set_level(AV_LOG_ERROR);
  av_log_set_flags(AV_LOG_SKIP_REPEATED);
  bool loaded = pf::media::loadFfmpeg();
  if (loaded) printLibraryBanner();
  OptionsResult parsed = parsePlayerOptions(argv);
  for (const OptionsResult::Line& line : parsed.log) av_log(nullptr, line.level, "%s", line.text.c_str());
  if (!parsed.ok || parsed.options.input.empty()) {
    // A playback without a usable input name ends before it starts.
    if (entry) {
      entry(-1, NP_LOOPSTART, core);
      entry(kExitNoInput, NP_ERROR, core);
    }
    result.exitCode = kExitNoInput;
    return result;
  }
  if (!loaded) {
    // Nothing can be opened without FFmpeg; its loader has logged why.
    if (entry) {
      entry(-1, NP_LOOPSTART, core);
      entry(kExitOpenFailed, NP_ERROR, core);
    }
    result.exitCode = kExitOpenFailed;
    return result;
  }
  avformat_network_init();

  // The event queue first: the read thread may post before SDL is up.
  gEvents.start();

  std::unique_ptr<Player> is;
  try {
    if (gPlayerStateFailure) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    is = std::make_unique<Player>(parsed.options, entry, core);
    is->filename = parsed.options.input.substr(0, 1023);
    is->syncType = parsed.options.syncType;
    is->externalSetAt = nowSeconds();
    is->caching.setEnabled(cachingEnabledFor(is->filename));
    is->converter.setFlags(parsed.options.scalerFlags);
    // Paused before any thread runs: the first picture may announce the playback before the
    // read thread is done opening, and the user's start must find the pause already in place.
    is->caching.startPaused();
    is->seekTarget = -1.0;
    is->readThread = std::thread(read_thread, is.get());
  } catch (const std::exception&) {
    // No memory or no thread for the playback: it ends normally without ever starting.
    is.reset();
  }

  // SDL starts while the read thread opens the input (its start costs as much as a network
  // round trip or two); the read thread waits for it only to open the sound device.
  // Only the subsystems started here are stopped again: others (the voice-clip player's audio,
  // the host's windows) keep theirs.
  Uint32 subsystems = SDL_INIT_TIMER | (parsed.options.audioDisabled ? 0 : SDL_INIT_AUDIO);
  int initialised = SDL_InitSubSystem(subsystems);
  if (initialised != 0 && (subsystems & SDL_INIT_AUDIO)) {
    // No sound device here: the stream plays on in silence, timed by SDL's silent output.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    initialised = SDL_InitSubSystem(subsystems);
  }
  if (initialised != 0) {
    fprintf(stderr, "Could not initialize SDL - %s\n", SDL_GetError());
    fprintf(stderr, "(Did you set the DISPLAY variable?)\n");
    subsystems = 0;
  }
  if (is) {
    std::lock_guard lock(is->sdlMutex);
    is->sdlStarted = true;
    is->sdlCond.notify_all();
  }

  if (is) {
    {
      std::lock_guard lock(gCurrentMutex);
      gCurrent = is.get();
    }
    if (entry) entry(-1, NP_LOOPSTART, core);
    result.exitCode = eventLoop(is.get());
    result.framesDecoded = is->framesDecoded;
  } else {
    fprintf(stderr, "Failed to initialize VideoState!\n");
    do_exit(nullptr, kExitNormal, entry, core);
    result.exitCode = kExitNormal;
  }

  gEvents.stop();
  if (subsystems) SDL_QuitSubSystem(subsystems);
  avformat_network_deinit();
  // SDL keeps per-thread data (its error text) that only its own threads free on their exit.
  SDL_TLSCleanup();
  return result;
}

}  // namespace ovd
