#include "platform/media/audio_player.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/media/audio_recorder.h"

#if KL_MEDIA_SDL
#include <SDL.h>
#endif

namespace pf {

namespace {

bool& outputEnabled() {
  static bool on = true;
  return on;
}

#if KL_MEDIA_SDL
// SDL is opened on the first play, not linked: a headless run that plays nothing never loads it
// and its audio back ends.
struct Sdl {
  bool loaded = false;
  int (*initSubSystem)(Uint32) = nullptr;
  SDL_AudioDeviceID (*openDevice)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) = nullptr;
  int (*queue)(SDL_AudioDeviceID, const void*, Uint32) = nullptr;
  void (*pauseDevice)(SDL_AudioDeviceID, int) = nullptr;
  void (*clear)(SDL_AudioDeviceID) = nullptr;
  void (*closeDevice)(SDL_AudioDeviceID) = nullptr;
};

Sdl* sdl() {
  static Sdl s = [] {
    Sdl r;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return r;
    r.initSubSystem = reinterpret_cast<int (*)(Uint32)>(dlsym(lib, "SDL_InitSubSystem"));
    r.openDevice = reinterpret_cast<decltype(r.openDevice)>(dlsym(lib, "SDL_OpenAudioDevice"));
    r.queue = reinterpret_cast<decltype(r.queue)>(dlsym(lib, "SDL_QueueAudio"));
    r.pauseDevice = reinterpret_cast<decltype(r.pauseDevice)>(dlsym(lib, "SDL_PauseAudioDevice"));
    r.clear = reinterpret_cast<decltype(r.clear)>(dlsym(lib, "SDL_ClearQueuedAudio"));
    r.closeDevice = reinterpret_cast<decltype(r.closeDevice)>(dlsym(lib, "SDL_CloseAudioDevice"));
    r.loaded = r.initSubSystem && r.openDevice && r.queue && r.pauseDevice && r.clear && r.closeDevice &&
               r.initSubSystem(SDL_INIT_AUDIO) == 0;
    return r;
  }();
  return s.loaded ? &s : nullptr;
}
#endif

// Clips are decoded at the rate they are usually recorded at or above; the output resamples.
constexpr int kPlaybackRate = 16000;

}  // namespace

void AudioPlayer::setOutputEnabled(bool on) { outputEnabled() = on; }

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::string& path, std::string* error) {
  if (!files::exists(path)) {
    if (error) *error = "no such file";
    return nullptr;
  }
  std::vector<float> samples;
  if (!decodeAudioFile(path, kPlaybackRate, &samples, error)) return nullptr;
  return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, std::move(samples), kPlaybackRate));
}

AudioPlayer::AudioPlayer(std::string path, std::vector<float> samples, int rate)
    : path_(std::move(path)),
      samples_(std::move(samples)),
      rate_(rate),
      duration_(static_cast<double>(samples_.size()) / rate),
      outputAllowed_(outputEnabled()) {}

AudioPlayer::~AudioPlayer() {
  if (endTimer_) endTimer_->invalidate();
  closeOutput();
}

double AudioPlayer::currentTime() const {
  if (!playing_) return position_;
  return std::clamp(monotonicNow() - startedAt_, 0.0, duration_);
}

void AudioPlayer::setCurrentTime(double seconds) {
  const bool was = playing_;
  if (was) pause();
  position_ = std::clamp(seconds, 0.0, duration_);
  if (was) play();
}

bool AudioPlayer::play() {
  if (playing_) return true;
  if (!(duration_ > 0)) return false;
  if (position_ >= duration_) position_ = 0;
  playing_ = true;
  startedAt_ = monotonicNow() - position_;
  openOutput();
  scheduleEnd();
  return true;
}

void AudioPlayer::pause() {
  if (!playing_) return;
  position_ = currentTime();
  playing_ = false;
  if (endTimer_) endTimer_->invalidate();
  endTimer_.reset();
  closeOutput();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::scheduleEnd() {
  if (endTimer_) endTimer_->invalidate();
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  endTimer_ = Timer::schedule(std::max(0.0, duration_ - position_), false, [weak](Timer&) {
    if (auto self = weak.lock()) self->ended();
  });
}

void AudioPlayer::ended() {
  if (!playing_) return;
  playing_ = false;
  position_ = 0;
  endTimer_.reset();
  closeOutput();
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying(*self, true);
}

void AudioPlayer::openOutput() {
#if KL_MEDIA_SDL
  if (!outputAllowed_ || device_) return;
  Sdl* s = sdl();
  if (!s) return;
  SDL_AudioSpec want{};
  want.freq = rate_;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = s->openDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return;
  device_ = id;
  const std::size_t from = std::min(samples_.size(), static_cast<std::size_t>(position_ * rate_));
  s->queue(id, samples_.data() + from, static_cast<Uint32>((samples_.size() - from) * sizeof(float)));
  s->pauseDevice(id, 0);
#endif
}

void AudioPlayer::closeOutput() {
#if KL_MEDIA_SDL
  if (!device_) return;
  if (Sdl* s = sdl()) {
    s->clear(device_);
    s->closeDevice(device_);
  }
  device_ = 0;
#endif
}

}  // namespace pf
