// LumoraPlayer: the app-wide wrapper of the live video of a video anchor's room. Only what the
// app core relies on lives here so far: which stream plays, the views it lays on screen, and
// stopAction, which the navigation controller sends when a video room is popped.
//
// playInstance() and releaseInstance() may be called from any thread (a lock on the class); the
// rest belongs to the main thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {
class View;
}

class LumoraPlayer {
 public:
  static std::shared_ptr<LumoraPlayer> playInstance();
  // For tests: forgets the instance; the next playInstance() makes a fresh one.
  static void releaseInstance();

  // Starts the stream at the URL (an empty URL plays nothing).
  void playWithURL(const std::string& url);
  bool isPlaying() const { return playing_; }
  const std::string& url() const { return url_; }

  // Views shown on screen for the stream (the video view and its extras); stopAction takes
  // them off the screen.
  void addOnScreenView(std::shared_ptr<pf::View> view);
  const std::vector<std::shared_ptr<pf::View>>& onScreenViews() const { return views_; }

  // Pauses the live video (a voice clip is starting); the stream and its views stay.
  void pauseAction();
  bool isPaused() const { return paused_; }

  // Stops the live video and removes its on-screen views. Safe when nothing plays.
  void stopAction();

 protected:
  LumoraPlayer() = default;

 private:
  static std::mutex& classLock();
  static std::shared_ptr<LumoraPlayer>& shared();

  bool playing_ = false;
  bool paused_ = false;
  std::string url_;
  std::vector<std::shared_ptr<pf::View>> views_;
};
