// Short sounds.
//
// pf::SoundOutput: one buffer of 16-bit PCM played from its start on an output of its own, as a
// game's sound library offers (device, buffer, source). The sound goes to SDL's audio output
// where a device opens (SDL_AUDIODRIVER "dummy" in tests); elsewhere it plays silently. Whether
// it plays follows the platform clock.
//
// pf::SystemSound: short sound files registered once and played by id, fire and forget.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class AudioPlayer;

class SoundOutput {
 public:
  static std::shared_ptr<SoundOutput> open();
  ~SoundOutput();

  // Holds `pcm` (interleaved signed 16-bit samples in the machine's byte order) as the one
  // buffer, in that format; any earlier buffer is dropped. False, keeping nothing, for an empty
  // buffer, one of a partial frame, a format out of range, or a closed output.
  bool setBuffer(std::vector<std::uint8_t> pcm, int channels, int rate);
  double bufferDuration() const;
  // Plays the buffer from its start (again from the start while it plays). False when closed or
  // without a buffer.
  bool play();
  void stop();
  bool isPlaying() const;
  int playCount() const { return plays_; }
  // Whether the sound reaches an audio device (false: silent).
  bool deviceOpened() const { return device_ != 0; }
  // Stops, drops the buffer and frees the device; nothing plays afterwards.
  void close();
  bool isClosed() const { return closed_; }

  // Outputs opened and not yet closed, for tests that a user frees what it opened.
  static int openCount();

 private:
  SoundOutput() = default;
  void closeDevice();

  std::vector<std::uint8_t> pcm_;
  int channels_ = 0;
  int rate_ = 0;
  double startedAt_ = -1;  // monotonic time of the last play; -1 when stopped
  int plays_ = 0;
  bool closed_ = false;
  unsigned device_ = 0;
  int deviceChannels_ = 0;
  int deviceRate_ = 0;
};

class SystemSound {
 public:
  // An id for the sound in the file, 0 (with *error) when it holds none.
  static unsigned create(const std::string& path, std::string* error = nullptr);
  // Plays the sound from its start; false for an unknown id.
  static bool play(unsigned id);
  static void dispose(unsigned id);
  // For tests: the ids played, oldest first; reset() forgets every sound and play.
  static const std::vector<unsigned>& played();
  static void reset();
};

// The audio data of a CAF file as its header describes it.
struct CafAudio {
  double sampleRate = 0;
  std::uint32_t formatId = 0;  // 'lpcm' for linear PCM
  int channels = 0;
  int bitsPerChannel = 0;
  std::vector<std::uint8_t> data;  // the bytes of its data chunk after the edit count
};
// False, with *error, when the file cannot be read or is no CAF file with a data chunk.
bool readCafFile(const std::string& path, CafAudio* out, std::string* error = nullptr);

}  // namespace pf
