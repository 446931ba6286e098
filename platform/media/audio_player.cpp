/*
 * Plays a clip that was fully decoded to mono floats at a fixed rate. play stamps the start on the
 * monotonic clock, queues the remaining samples on an SDL device when one opens, and arms a
 * one-shot timer for the end. The playing position comes from the clock, not from the device, so
 * timing and the end report work the same without output. pause folds the elapsed time into
 * position_, cancels the timer and closes the device. The timer holds only a weak reference, so a
 * destroyed player gets no end call.
 */
#include "platform/media/audio_player.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/sdl_audio.h"

namespace pf {

namespace {

// Read only in the constructor, so changing it affects players made afterwards.
bool& outputEnabled() {
  static bool on = true;
  return on;
}

#if KL_MEDIA_SDL
using Sdl = media_internal::SdlAudio;
const Sdl* sdl() { return media_internal::sdlAudio(); }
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
  // Clamped so the clock never reports past the end while the end timer is still due.
  return std::clamp(monotonicNow() - startedAt_, 0.0, duration_);
}

void AudioPlayer::setCurrentTime(double seconds) {
  const bool was = playing_;
  // Pausing and playing again requeues the samples from the new position and schedules a new end.
  if (was) pause();
  position_ = std::clamp(seconds, 0.0, duration_);
  if (was) play();
}

bool AudioPlayer::play() {
  if (playing_) return true;
  if (!(duration_ > 0)) return false;
  // A clip that already played to its end starts again from 0.
  if (position_ >= duration_) position_ = 0;
  playing_ = true;
  // Backdated by the position so that currentTime resumes where it stopped.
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
  const Sdl* s = sdl();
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
  // The sample offset of the position: 1.5 s at 16000 Hz is 24000. The min keeps the offset inside
  // the buffer.
  const std::size_t from = std::min(samples_.size(), static_cast<std::size_t>(position_ * rate_));
  s->queue(id, samples_.data() + from, static_cast<Uint32>((samples_.size() - from) * sizeof(float)));
  s->pauseDevice(id, 0);
#endif
}

void AudioPlayer::closeOutput() {
#if KL_MEDIA_SDL
  if (!device_) return;
  if (const Sdl* s = sdl()) {
    // Queued audio is dropped before the device closes.
    s->clear(device_);
    s->closeDevice(device_);
  }
  device_ = 0;
#endif
}

}  // namespace pf
