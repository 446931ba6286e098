// The kit's internal player object: one per controller. It owns the video view, runs each
// playback on a play thread of its own (PlaybackCore's playthreadRun), turns control requests
// into events of that playback's loop, and is the single entry for the playback's reports: it
// keeps the values the controller exposes up to date and posts the kit's notifications.
//
// The values it writes live in a record it shares with the controller (OstravidShared), so a
// controller that goes away mid-playback is never written through. Control calls come from the
// main thread as a rule; reports arrive on the playback's threads. View work hops to the main
// thread and waits for it: the main thread never waits on a play thread without a limit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class OstravidEGLView;

// The controller's exposed values, written from the kit's threads.
struct OstravidShared {
  std::atomic<int> playbackState{0};
  std::atomic<int> videoWidth{0};
  std::atomic<int> videoHeight{0};
  std::atomic<double> duration{0};
  std::atomic<double> playableDuration{0};
  std::atomic<double> currentPlaybackTime{0};
  std::atomic<bool> shouldAutoClearRender{false};
};

// Notification names of the kit.
inline constexpr const char* kOVDOnPrepared = "OVDOnPrepared";
inline constexpr const char* kOVDOnCompletion = "OVDOnCompletion";
inline constexpr const char* kOVDOnError = "OVDOnError";
inline constexpr const char* kOVDOnCache = "OVDOnCache";
inline constexpr const char* kOVDOnCachePercent = "OVDOnCachePercent";
inline constexpr const char* kOVDOnSeek = "OVDOnSeek";
inline constexpr const char* kOVDOnPlayStateChange = "OVDOnPlayStateChange";
inline constexpr const char* kOVDOnMediaTypeAudioOnly = "OVDOnMediaTypeAudioOnly";
inline constexpr const char* kOVDOnQualityLevelNotification = "OVDOnQualityLevelNotification";
inline constexpr const char* kOVOnAVSyncDiffNotification = "OVOnAVSyncDiffNotification";

class OstravidCore : public std::enable_shared_from_this<OstravidCore> {
 public:
  static std::shared_ptr<OstravidCore> create(std::shared_ptr<OstravidShared> shared);
  ~OstravidCore();

  const std::shared_ptr<OstravidEGLView>& view() const { return view_; }
  void setDataSource(const std::string& path);
  bool isDataSourceValid() const;
  void prepareAsync();
  void start();
  void pause();
  void stop();
  void seekTo(int seconds);
  int currentPositon();  // waits at most 1 s for the answer
  bool isPlaying();      // waits at most 1 s for the answer
  void setScalingMode(int mode);
  static void setCacheBufSize(int size);
  static bool isOnlinePath(const std::string& path);
  void SetVolume(float) {}
  float volume() const { return 0; }
  int vidrotation() const { return rotation_.load(); }
  int playbackState() const { return shared_->playbackState.load(); }
  // Waits at most `seconds` for the running playback (if any) to have ended; true when none runs.
  bool waitForStopped(double seconds);

  // The process-wide values of the last playback.
  static double watchTime();
  static int lastErrorCode();

  // The callback entry the play thread gives the playback.
  static void callbackEntry(int param, int type, void* data);

  // The owning controller's own answers to this core's playbacks: to "prepared" (on the play
  // thread) and to the end of a playback (on the completion's thread), each called just before
  // the notification goes out to the hosts. Set once, before the first playback.
  void setOwnerCallbacks(std::function<void()> prepared, std::function<void()> completed);

  // Points in a play thread's life where a test may hold it: its start (the hook runs on the
  // thread starting it), then on the play thread its upload context made, its playback ended
  // (the context still open) and the context closed.
  enum class PlayThreadStage { Starting, ContextReady, PlaybackEnded, ContextClosed };
  static void setStageHookForTesting(void (*hook)(PlayThreadStage));

 private:
  explicit OstravidCore(std::shared_ptr<OstravidShared> shared);
  void launchPlayThread();
  void playthreadMain();
  void completePlayback(const std::string& path);
  void nativeplayerCallback(int param, int type, void* data);
  void reset();
  void newTexture(int width, int height);
  void broadcastCompleted(const std::string& path);
  void post(const char* name, int number) const;

  std::shared_ptr<OstravidShared> shared_;
  std::shared_ptr<OstravidEGLView> view_;
  mutable std::mutex mu_;  // path, answers, pause start
  std::condition_variable answered_;
  std::string path_;
  bool isPlaying_ = false;
  int currentPos_ = 0;
  std::uint64_t playingAnswers_ = 0, positionAnswers_ = 0;
  int running_ = 0;  // play threads not yet ended, each with its completion
  // A prepare asked while a play thread was still ending: started once that one has completed.
  bool deferredStart_ = false;
  std::function<void()> ownerPrepared_, ownerCompleted_;
  std::atomic<bool> loopStarted_{false};
  std::atomic<bool> stopPending_{false};
  std::atomic<int> rotation_{0};
};
