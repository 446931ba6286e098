// VoicePlayer: the app-wide voice-clip player. A screen asks it to play a clip by its id for a
// listener; the clip plays from the clip cache (the audio folder) or is downloaded there first,
// the listener hears each step, and only one clip plays and one listener is served at a time.
// Starting a clip pauses the live video of an open video room.
//
// instance() and releaseInstance() may be called from any thread (a lock on the class); every
// other operation belongs to the main thread, where download answers arrive too.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/RequestCallback.h"
#include "platform/media/audio_player.h"

class VoicePlayer;

// The listener of one play (a play button, a voice-message button).
class VoicePlayerDelegate {
 public:
  virtual ~VoicePlayerDelegate() = default;
  virtual void playerBeginDownloading(VoicePlayer& player) { (void)player; }
  virtual void playerFailedDownloading(VoicePlayer& player) { (void)player; }
  virtual void playerFinishedDownloading(VoicePlayer& player) { (void)player; }
  virtual void playerStarted(VoicePlayer& player) { (void)player; }
  virtual void playerFinished(VoicePlayer& player) { (void)player; }
  virtual void playerFailed(VoicePlayer& player) { (void)player; }
};

class VoicePlayer : public RequestCallback,
                    public pf::AudioPlayerDelegate,
                    public std::enable_shared_from_this<VoicePlayer> {
 public:
  static std::shared_ptr<VoicePlayer> instance();
  static std::shared_ptr<VoicePlayer> sharedVoicePlayer() { return instance(); }
  // Drops the class's reference; the next instance() makes a fresh player (tests rely on it).
  static void releaseVoicePlayer() { releaseInstance(); }
  static void releaseInstance();

  // The audio player of the current clip; null before any clip was played.
  const std::shared_ptr<pf::AudioPlayer>& player() const { return player_; }

  // The listener, retained until it is replaced or forgotten.
  const std::shared_ptr<VoicePlayerDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<VoicePlayerDelegate> d) { delegate_ = std::move(d); }

  bool isDownloading() const { return downloading_; }
  void setDownloading(bool on) { downloading_ = on; }

  // Plays the clip file at `path`: the audio session becomes active and the listener hears
  // playerStarted, or, for a file that does not play, "播放失败" and playerFailed. True when
  // it started.
  bool playFromURL(const std::string& path);
  // The same, for callers that only want the clip playing.
  bool playClipAtPath(const std::string& path) { return playFromURL(path); }
  bool isPlaying() const { return player_ && player_->isPlaying(); }
  bool isAudioSessionActive() const;
  // Seconds played of the current clip (0 when nothing plays) and its length (999 when nothing
  // plays).
  double playingTime() const;
  double totalTime() const;

  // Plays clip `audioID` for `listener`: from the clip cache or after downloading it there from
  // the picture host. The previous listener is told first.
  void beginPlay_withPlayerDelegate(const std::string& audioID, std::shared_ptr<VoicePlayerDelegate> listener);
  void beginDownload(const std::string& audioID);
  // Stops the clip without telling anybody (a button's own stop).
  void stopPlaying();
  const std::string& audioID() const { return audioID_; }
  // The owner of the current play (the picture or message id), set by the caller before a play.
  // Buttons compare the object, not the text: setMid(text) makes a new object.
  const std::string& mid() const;
  const std::shared_ptr<const std::string>& midObject() const { return mid_; }
  void setMid(std::shared_ptr<const std::string> mid) { mid_ = std::move(mid); }
  void setMid(std::string mid);
  // The download records started latest (VoiceDownloadInfo), oldest first, at most
  // kMaxDownloadRecords of them.
  static constexpr std::size_t kMaxDownloadRecords = 20;
  const std::vector<RequestInfo>& listDownload() const { return listDownload_; }

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  void audioPlayerDidFinishPlaying(pf::AudioPlayer& player, bool successfully) override;

  // Cancels a running download, stops a playing clip and releases the audio session, then tells
  // the listener (once) and forgets it. Safe when nothing plays.
  void stopPlayingAndCleanBtn();

  ~VoicePlayer() override;

 protected:
  VoicePlayer() = default;

 private:
  static std::mutex& classLock();
  static std::shared_ptr<VoicePlayer>& shared();
  void setUp();
  void routeChanged(int reason);
  void pauseLiveVideo();

  std::shared_ptr<pf::AudioPlayer> player_;
  std::shared_ptr<VoicePlayerDelegate> delegate_;
  bool downloading_ = false;
  std::string audioID_;
  std::shared_ptr<const std::string> mid_;
  std::vector<RequestInfo> listDownload_;
  // Which download is the current one: a cancelled one's late report is not about it.
  long long downloadSerial_ = 0;
  long long currentDownload_ = 0;
  int routeListener_ = 0, interruptionListener_ = 0;
  bool observing_ = false;
};
