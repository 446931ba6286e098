// The kit's public player: give it content, put its view on screen, and drive the playback
// with prepare, start, pause, stop and seek. It reports through the kit's notifications
// (OstravidCore.h names them), posted on the kit's threads: a host hops to the main thread
// before touching a view. Call it from the main thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "player/OstravidCore.h"

// The names hosts observe.
extern const char* const OstravidPlaybackDidPrepareNotification;  // "OVDOnPrepared"
extern const char* const OstravidPlaybackDidFinishNotification;   // "OVDOnCompletion"
extern const char* const OstravidPlaybackErrorNotification;       // "OVDOnError"

enum OstravidPlaybackState {
  OstravidPlaybackStateStopped = 0,
  OstravidPlaybackStatePlaying = 1,
  OstravidPlaybackStatePaused = 2,
  OstravidPlaybackStateError = 3,
  OstravidPlaybackStatePrepared = 4,
  OstravidPlaybackStatePreparing = 5,
};

class OstravidController : public std::enable_shared_from_this<OstravidController> {
 public:
  static std::shared_ptr<OstravidController> create();
  static std::shared_ptr<OstravidController> createWithContentURL(const std::string& url);
  static std::shared_ptr<OstravidController> createWithContentString(const std::string& content);
  ~OstravidController();

  static std::string md5b16(std::string_view text);
  // The digest's 32 hex digits followed by those of the MD5 of the digest itself.
  static std::string md5b32(std::string_view text);
  static void setTransKey(const std::string& accessKey, const std::string& secretKey);
  static std::string getCoreVersion();
  // The transcoding service's host.
  static constexpr const char* kTranscodingHost = "vcloud.tolvan.com";

  void setContentURL(const std::string& url);  // a "file://" URL plays its path
  void setContentString(const std::string& content);
  void prepareToPlay();
  void play() { start(); }
  void start();
  void pause();
  void stop();
  void seekTo(double seconds) { setCurrentPlaybackTime(seconds); }
  void setCurrentPlaybackTime(double seconds);
  void setScalingMode(int mode);
  std::string getSDKVersion() const;

  std::shared_ptr<OstravidEGLView> view() const;
  std::string contentURL() const;
  std::string contentString() const;
  int scalingMode() const { return scalingMode_; }
  int videoWidth() const { return shared_->videoWidth; }
  int videoHeight() const { return shared_->videoHeight; }
  double duration() const { return shared_->duration; }
  double playableDuration() const { return shared_->playableDuration; }
  double currentPlaybackTime() const { return shared_->currentPlaybackTime; }
  int playbackState() const { return shared_->playbackState; }
  struct Size {
    float width, height;
  };
  Size naturalSize() const { return {naturalWidth_.load(), naturalHeight_.load()}; }
  bool shouldAutoplay() const { return shouldAutoplay_; }
  void setShouldAutoplay(bool on) { shouldAutoplay_ = on; }
  bool shouldAutoClearRender() const { return shared_->shouldAutoClearRender; }
  void setShouldAutoClearRender(bool on) { shared_->shouldAutoClearRender = on; }
  bool enableAutoCloudTranscoding() const { return enableAutoCloudTranscoding_; }
  void setEnableAutoCloudTranscoding(bool on) { enableAutoCloudTranscoding_ = on; }
  bool isPreparedToPlay() const { return isPreparedToPlay_; }
  double initialPlaybackTime() const { return initialPlaybackTime_; }
  void setInitialPlaybackTime(double seconds) { initialPlaybackTime_ = seconds; }

  // The core, for the host's tests and the kit's own.
  const std::shared_ptr<OstravidCore>& core() const { return internal_; }

  // Its core's "prepared" and completion (the core calls them just before the notifications go
  // out), and the foreground notification.
  void preparedListener();
  void checkPlayListListener();
  void stopAction();

  // Points where a test may hold the thread that reaches them (the hook runs on it): a prepare
  // having looked at the playback's state, before it prepares or holds the prepare for the
  // playback's end (the controller's lock held); a completion's answer finding that lock taken,
  // before it waits for it.
  enum class PreparePoint { StateLookedAt, CompletionWaitsForLock };
  static void setPointHookForTesting(void (*hook)(PreparePoint));

 private:
  OstravidController() = default;
  void init();
  void transcodingRewrite();
  void prepareHeld();  // prepareToPlay, mu_ held

  std::string strPlatform_;
  std::shared_ptr<OstravidShared> shared_ = std::make_shared<OstravidShared>();
  std::shared_ptr<OstravidCore> internal_;
  mutable std::mutex mu_;  // content, the pending re-prepare, and prepareToPlay's look at the state
  std::string contentURL_;
  std::string contentString_;
  int scalingMode_ = 1;
  std::atomic<float> naturalWidth_{0}, naturalHeight_{0};
  std::atomic<bool> shouldAutoplay_{true};
  std::atomic<bool> enableAutoCloudTranscoding_{false};
  std::atomic<bool> isPreparedToPlay_{false};
  std::atomic<double> initialPlaybackTime_{0};
  // A prepareToPlay waiting for this controller's running playback to end (under mu_).
  bool pendingReprepare_ = false;
};
