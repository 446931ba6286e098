/*
 * Plays 16-bit PCM buffers, through an SDL audio device when the build has SDL and SDL opens, and
 * otherwise by keeping time alone. isPlaying is worked out from the start time and the buffer's
 * length, not asked of the device. A process-wide count goes up on open() and down once on
 * close(). SystemSound keeps AudioPlayers in a static table by id and records each play, and
 * readCafFile walks a CAF file's big-endian chunks to its audio data.
 */
#include "platform/media/sound_output.h"

#include <cstring>
#include <map>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/media/audio_player.h"
#include "platform/media/sdl_audio.h"

namespace pf {

namespace {

// Raised in open() and lowered once in close(), so it counts the outputs not yet closed.
int& openOutputs() {
  static int n = 0;
  return n;
}

}  // namespace

// --- SoundOutput -------------------------------------------------------------------------------

std::shared_ptr<SoundOutput> SoundOutput::open() {
  ++openOutputs();
  return std::shared_ptr<SoundOutput>(new SoundOutput());
}

SoundOutput::~SoundOutput() { close(); }

int SoundOutput::openCount() { return openOutputs(); }

bool SoundOutput::setBuffer(std::vector<std::uint8_t> pcm, int channels, int rate) {
  if (closed_ || pcm.empty() || channels < 1 || channels > 8 || rate < 1000 || rate > 192000) return false;
  // Whole frames only: each sample is 2 bytes per channel, so a stereo buffer's size must be a
  // multiple of 4.
  if (pcm.size() % (2 * static_cast<std::size_t>(channels)) != 0) return false;
  // Stops first, so no old audio stays queued on the device.
  stop();
  pcm_ = std::move(pcm);
  channels_ = channels;
  rate_ = rate;
  return true;
}

double SoundOutput::bufferDuration() const {
  if (pcm_.empty()) return 0;
  // For example, 88200 bytes of stereo at 22050 Hz is 88200 / (2 * 2 * 22050) = 1 second.
  return static_cast<double>(pcm_.size()) / (2.0 * channels_ * rate_);
}

bool SoundOutput::play() {
  if (closed_ || pcm_.empty()) return false;
  // The start time is set even when SDL is absent, so isPlaying still follows the buffer's
  // duration.
  startedAt_ = monotonicNow();
  ++plays_;
#if KL_MEDIA_SDL
  const media_internal::SdlAudio* s = media_internal::sdlAudio();
  // A device opened for another channel count or rate is closed, and one is opened for this
  // buffer.
  if (s && device_ && (deviceChannels_ != channels_ || deviceRate_ != rate_)) closeDevice();
  if (s && !device_) {
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // With no changes allowed, the device takes the requested format, so the obtained spec is not
    // needed.
    device_ = s->openDevice(nullptr, 0, &want, &have, 0);
    deviceChannels_ = channels_;
    deviceRate_ = rate_;
    // A new device starts paused, so it is unpaused here.
    if (device_) s->pauseDevice(device_, 0);
  }
  if (s && device_) {
    // Clearing before queueing makes a repeated play start from the beginning instead of adding
    // the buffer after what is left.
    s->clear(device_);
    s->queue(device_, pcm_.data(), static_cast<Uint32>(pcm_.size()));
  }
#endif
  return true;
}

void SoundOutput::stop() {
  startedAt_ = -1;
#if KL_MEDIA_SDL
  if (device_)
    if (const auto* s = media_internal::sdlAudio()) s->clear(device_);
#endif
}

// A startedAt_ of -1 means stopped.
bool SoundOutput::isPlaying() const { return startedAt_ >= 0 && monotonicNow() - startedAt_ < bufferDuration(); }

void SoundOutput::close() {
  // close() may be called again, by the destructor for one, without lowering the count twice.
  if (closed_) return;
  stop();
  closeDevice();
  pcm_.clear();
  pcm_.shrink_to_fit();
  closed_ = true;
  --openOutputs();
}

void SoundOutput::closeDevice() {
#if KL_MEDIA_SDL
  if (device_)
    if (const auto* s = media_internal::sdlAudio()) s->closeDevice(device_);
#endif
  // Reset even without SDL, so a later play() opens a new device.
  device_ = 0;
}

// --- SystemSound -------------------------------------------------------------------------------

namespace {

struct Sounds {
  std::map<unsigned, std::shared_ptr<AudioPlayer>> players;
  std::vector<unsigned> played;
  // Ids start at 1, so the 0 returned by a failed create() is never a sound.
  unsigned next = 1;
};

Sounds& sounds() {
  static Sounds s;
  return s;
}

}  // namespace

unsigned SystemSound::create(const std::string& path, std::string* error) {
  auto player = AudioPlayer::create(path, error);
  if (!player) return 0;
  Sounds& s = sounds();
  unsigned id = s.next++;
  s.players[id] = std::move(player);
  return id;
}

bool SystemSound::play(unsigned id) {
  Sounds& s = sounds();
  auto it = s.players.find(id);
  if (it == s.players.end()) return false;
  // Stopped and rewound, so a repeat plays from the start.
  it->second->stop();
  it->second->setCurrentTime(0);
  it->second->play();
  s.played.push_back(id);
  return true;
}

// An unknown id is ignored. Its entries in played stay.
void SystemSound::dispose(unsigned id) { sounds().players.erase(id); }

const std::vector<unsigned>& SystemSound::played() { return sounds().played; }

// next is kept, so ids are not reused after a reset.
void SystemSound::reset() {
  Sounds& s = sounds();
  s.players.clear();
  s.played.clear();
}

// --- CAF files -----------------------------------------------------------------------------------

bool readCafFile(const std::string& path, CafAudio* out, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  auto bytes = files::read(path);
  if (!bytes.ok()) return fail("cannot read the file");
  const std::string& b = *bytes;
  // Reads n bytes at `at` as a big-endian number; callers check the bounds before reading.
  auto be = [&b](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
  };
  // After the "caff" tag come 4 bytes that are skipped; the chunks begin at offset 8.
  if (b.size() < 8 || b.compare(0, 4, "caff") != 0) return fail("not a CAF file");
  CafAudio caf;
  bool described = false;
  std::size_t at = 8;
  // Each chunk header is a 4-byte type followed by an 8-byte size, 12 bytes in all.
  while (at + 12 <= b.size()) {
    const std::string kind = b.substr(at, 4);
    const auto size = static_cast<std::int64_t>(be(at + 4, 8));
    const std::size_t body = at + 12;
    const std::size_t left = b.size() - body;
    if (kind == "desc") {
      // At least 32 bytes, for the fields read at offsets 0 to 31.
      if (size < 32 || static_cast<std::uint64_t>(size) > left) return fail("a damaged description");
      std::uint64_t rate = be(body, 8);
      // The 8 bytes, read as a big-endian integer, are copied into sampleRate bit for bit.
      std::memcpy(&caf.sampleRate, &rate, sizeof rate);
      caf.formatId = static_cast<std::uint32_t>(be(body + 8, 4));
      caf.channels = static_cast<int>(be(body + 24, 4));
      caf.bitsPerChannel = static_cast<int>(be(body + 28, 4));
      described = true;
    } else if (kind == "data") {
      // A size of -1 runs to the end of the file (the last chunk of a file being written).
      std::uint64_t n = size == -1 ? left : static_cast<std::uint64_t>(size);
      if (size < -1 || n < 4 || n > left) return fail("a damaged data chunk");
      if (!described) return fail("audio data before its description");
      // The data chunk's first 4 bytes, its edit count, are skipped; the earlier n < 4 check keeps
      // this in range.
      caf.data.assign(b.begin() + static_cast<std::ptrdiff_t>(body + 4), b.begin() + static_cast<std::ptrdiff_t>(body + n));
      *out = std::move(caf);
      return true;
    }
    // Any other chunk is skipped by its size. A size too large to fit reads back as negative and
    // is rejected.
    if (size < 0 || static_cast<std::uint64_t>(size) > left) return fail("a damaged chunk");
    at = body + static_cast<std::size_t>(size);
  }
  // The file ran out of complete chunk headers before a data chunk was found.
  return fail("no audio data");
}

}  // namespace pf
