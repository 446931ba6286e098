// OpenAlPlayer: the self-timer's tick. It holds one output with one buffer, the bundle's
// "timer.caf" read as 16-bit stereo 44100 Hz samples, and plays it from its start.
//
// Main thread only. Its output is freed by cleanUpOpenAL() or, at the latest, when the player
// goes away.
#pragma once

#include <memory>

namespace pf {
class SoundOutput;
}

class OpenAlPlayer {
 public:
  static constexpr int kChannels = 2;
  static constexpr int kRate = 44100;

  // Opens the output and loads the tick (an output without a buffer when the file is missing).
  static std::shared_ptr<OpenAlPlayer> init();
  ~OpenAlPlayer();

  void playSound();
  // Stops the tick, frees the output and deactivates the app's audio session.
  void cleanUpOpenAL();

  // Set once a sound was started.
  bool isPlaying() const { return isPlaying_; }
  // Null once freed.
  const std::shared_ptr<pf::SoundOutput>& output() const { return output_; }

 protected:
  OpenAlPlayer() = default;

 private:
  std::shared_ptr<pf::SoundOutput> output_;
  bool isPlaying_ = false;
};
