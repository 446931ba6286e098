// pf::AudioPlayer: plays one sound file. The file is decoded in full when the player is made
// (a file that holds no sound makes no player). Position, duration and the end follow the
// platform clock; the sound goes to SDL's audio output where a device opens (SDL_AUDIODRIVER
// "dummy" in tests), and playback goes on silently where none does.
//
// Main thread only; the end report comes from a timer of the main run loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf {

class AudioPlayer;
class Timer;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) {
    (void)player;
    (void)successfully;
  }
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  // Null, with *error set, when the file cannot be read or holds no decodable sound.
  static std::shared_ptr<AudioPlayer> create(const std::string& path, std::string* error = nullptr);
  ~AudioPlayer();

  void setDelegate(std::weak_ptr<AudioPlayerDelegate> d) { delegate_ = std::move(d); }
  const std::string& path() const { return path_; }

  bool prepareToPlay() { return true; }
  // Starts or resumes; false when there is nothing to play (a clip of no length).
  bool play();
  void pause();
  // Stops and rewinds nothing (as the phone's player): a later play resumes.
  void stop();
  bool isPlaying() const { return playing_; }
  double duration() const { return duration_; }
  double currentTime() const;
  void setCurrentTime(double seconds);
  // Whether the sound went to an audio device (false: silent playback).
  bool outputOpened() const { return device_ != 0; }

  // For tests: no device is tried for players made from now on.
  static void setOutputEnabled(bool on);

 protected:
  AudioPlayer(std::string path, std::vector<float> samples, int rate);

 private:
  void scheduleEnd();
  void ended();
  void openOutput();
  void closeOutput();

  std::string path_;
  std::vector<float> samples_;
  int rate_;
  double duration_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
  bool playing_ = false;
  double position_ = 0;   // while paused or stopped
  double startedAt_ = 0;  // monotonic time at position 0 of the current run
  std::shared_ptr<Timer> endTimer_;
  bool outputAllowed_;
  unsigned device_ = 0;
};

}  // namespace pf
