// VoicePlayer: the app-wide voice-clip player. Only what the app core relies on lives here so
// far: the current clip's player, the downloading and playing state, the audio session, and
// stopPlayingAndCleanBtn, which screens call before they navigate away.
//
// instance() and releaseInstance() may be called from any thread (a lock on the class); every
// other operation belongs to the main thread, where download answers arrive too.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "net/RequestCallback.h"

class VoicePlayer;

// The player of one clip. Silent on this platform until the media layer plays audio; it keeps
// the state the screens read.
class VoiceClipPlayer {
 public:
  static std::shared_ptr<VoiceClipPlayer> create(std::string path);
  const std::string& path() const { return path_; }
  void play() { playing_ = true; }
  // A plain stop: nothing else is cleaned up.
  void stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }

 protected:
  explicit VoiceClipPlayer(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
  bool playing_ = false;
};

// The button (or screen) that shows the clip's state; told when the clip is over.
class VoicePlayerDelegate {
 public:
  virtual ~VoicePlayerDelegate() = default;
  virtual void playerBeginDownloading(VoicePlayer& player) { (void)player; }
  virtual void playerFailedDownloading(VoicePlayer& player) { (void)player; }
  virtual void playerFinishedDownloading(VoicePlayer& player) { (void)player; }
  virtual void playerStarted(VoicePlayer& player) { (void)player; }
  virtual void playerFinished(VoicePlayer& player) { (void)player; }
};

class VoicePlayer : public RequestCallback, public std::enable_shared_from_this<VoicePlayer> {
 public:
  static std::shared_ptr<VoicePlayer> instance();
  // For tests: forgets the instance; the next instance() makes a fresh one.
  static void releaseInstance();

  // The player of the current clip; null before any clip was played.
  const std::shared_ptr<VoiceClipPlayer>& player() const { return player_; }

  std::shared_ptr<VoicePlayerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VoicePlayerDelegate> d) { delegate_ = std::move(d); }

  // Set while a clip is being fetched through the dispatcher's download queue (with this player
  // as the callback).
  bool isDownloading() const { return downloading_; }
  void setDownloading(bool on) { downloading_ = on; }

  // Starts a downloaded clip: the audio session becomes active and the clip plays.
  void playClipAtPath(const std::string& path);
  bool isPlaying() const { return player_ && player_->isPlaying(); }
  bool isAudioSessionActive() const { return sessionActive_; }

  // Plays clip `audioID` for `listener`: from the clip cache (the audio folder) or after
  // downloading it there from the picture host. The previous listener is told first.
  void beginPlay_withPlayerDelegate(const std::string& audioID, std::weak_ptr<VoicePlayerDelegate> listener);
  // Stops the clip without telling anybody (a button's own stop).
  void stopPlaying();
  const std::string& audioID() const { return audioID_; }
  // The owner of the current play (the picture or message id), set by the caller before a play.
  const std::string& mid() const { return mid_; }
  void setMid(std::string mid) { mid_ = std::move(mid); }

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // Cancels a running download, stops a playing clip and releases the audio session, then tells
  // the delegate (once) and forgets it. Safe when nothing plays.
  void stopPlayingAndCleanBtn();

 protected:
  VoicePlayer() = default;

 private:
  static std::mutex& classLock();
  static std::shared_ptr<VoicePlayer>& shared();

  std::shared_ptr<VoiceClipPlayer> player_;
  std::weak_ptr<VoicePlayerDelegate> delegate_;
  bool downloading_ = false;
  bool sessionActive_ = false;
  std::string audioID_;
  std::string mid_;
};
