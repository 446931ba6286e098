/*
 * Runs one media playback on a detached play thread and turns the native player's callbacks into
 * shared state, view updates and notifications. prepareAsync launches the thread, unless a
 * previous one is still ending; in that case it sets deferredStart_, and completePlayback launches
 * the new thread once running_ drops to zero. The play thread sets up the view's shared context,
 * runs the native loop, computes watch time and closes the context. It then hands off to
 * completePlayback on a new thread, which posts completion and writes a statistics record. start,
 * pause, stop, seekTo and the two queries send messages into the loop, and the queries wait up to
 * 1 s for the callback's answer.
 */
#include "player/OstravidCore.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/notification_object.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "player/OstravidEGLView.h"
#include "player/OstravidEvents.h"
#include "player/OstravidFileManager.h"
#include "player/OstravidNetwork.h"
#include "player/OstravidUserStatisticsManager.h"
#include "player/PlaybackCore.h"

namespace {

using ovd::sendMessage;

// Process-wide playback values: one playback runs at a time.
std::atomic<int> gCacheSize{5000};
// Set by NP_ERROR and read when the failure record is written; each new core resets it to 0.
std::atomic<int> gLastErrorCode{0};
// Written by the play thread at its end and read by broadcastCompleted on the completion thread.
std::atomic<double> gWatchTime{0};
std::mutex gPauseMutex;
// Start of the current pause, empty while playing; it is also set at thread start, so time before
// the first start counts as paused.
std::optional<double> gPauseStart;
// Seconds paused so far in this playback, subtracted from its elapsed time at the end.
double gPausedTotal = 0;

// Marks now as the start of a pause; endPause later adds the span to gPausedTotal.
void notePauseStart() {
  std::lock_guard lock(gPauseMutex);
  gPauseStart = pf::monotonicNow();
}

void endPause() {
  std::lock_guard lock(gPauseMutex);
  // With no pending start nothing is added, so a start without a prior pause is harmless; a pause
  // at t=10 ended at t=110 adds 100.
  if (gPauseStart) gPausedTotal += pf::monotonicNow() - *gPauseStart;
  gPauseStart.reset();
}

// Escapes what may not stand in a URL; the URL's own delimiters stay.
std::string percentEscaped(const std::string& text) {
  static const char* hexDigits = "0123456789ABCDEF";
  static const char* kept = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  for (unsigned char c : text) {
    // Letters, digits and URL delimiters pass and anything else becomes %XX from its byte: a
    // space, 0x20, gives high nibble 2 and low nibble 0, so "%20". The c != 0 check is needed
    // because strchr would match the terminating NUL.
    if (std::isalnum(c) || (c != 0 && std::strchr(kept, c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hexDigits[c >> 4];
      out += hexDigits[c & 15];
    }
  }
  return out;
}

// Atomic because tests install or clear the hook while play threads call stageReached.
std::atomic<void (*)(OstravidCore::PlayThreadStage)> gStageHook{nullptr};

void stageReached(OstravidCore::PlayThreadStage stage) {
  if (auto hook = gStageHook.load()) hook(stage);
}

// Wraps a value under the notification object key, which is where observers read it.
pf::Value numberInfo(pf::Value number) { return pf::Value::dict({{pf::kNotificationObjectKey, std::move(number)}}); }

}  // namespace

std::shared_ptr<OstravidCore> OstravidCore::create(std::shared_ptr<OstravidShared> shared) {
  return std::shared_ptr<OstravidCore>(new OstravidCore(std::move(shared)));
}

OstravidCore::OstravidCore(std::shared_ptr<OstravidShared> shared) : shared_(std::move(shared)) {
  // Resetting the globals here discards values left by an earlier core's playback.
  gLastErrorCode = 0;
  gWatchTime = 0;
  gCacheSize = 5000;
  {
    std::lock_guard lock(gPauseMutex);
    gPausedTotal = 0;
    gPauseStart.reset();
  }
  view_ = OstravidEGLView::initWithFrame({});
  (void)OstravidUserStatisticsManager::sharedInstance();
}

OstravidCore::~OstravidCore() = default;

void OstravidCore::setDataSource(const std::string& path) {
  std::lock_guard lock(mu_);
  path_ = path;
}

bool OstravidCore::isDataSourceValid() const {
  std::lock_guard lock(mu_);
  // An empty path counts as no data source.
  return !path_.empty();
}

void OstravidCore::launchPlayThread() {
  // Reported on the caller's thread, before the play thread exists.
  stageReached(PlayThreadStage::Starting);
  // The thread keeps the core (and so its view and shared record) alive to its end.
  std::thread([self = shared_from_this()] { self->playthreadMain(); }).detach();
}

void OstravidCore::prepareAsync() {
  // A second prepare while one is already preparing is ignored.
  if (shared_->playbackState == 5) return;
  bool startNow;
  {
    std::lock_guard lock(mu_);
    // Preparing before the thread runs: a quick playback's "prepared" must not be overwritten.
    shared_->playbackState = 5;
    // Both loop flags are cleared, so a stop sent before this playback's loop runs is remembered
    // for it rather than for the previous playback.
    loopStarted_ = false;
    stopPending_ = false;
    // A play thread still ending (a failed playback is in state 3 until its thread is done) owns
    // the view's upload context and would still report its completion: the new one waits for it.
    startNow = running_ == 0;
    // running_ counts play threads launched but not yet completed; it is raised under the lock, so
    // completePlayback cannot also start a thread for this same prepare.
    if (startNow) ++running_;
    else deferredStart_ = true;
    pf::log::debug("Going to initialize " + path_);
  }
  view_->setActive(true);
  if (startNow) launchPlayThread();
}

void OstravidCore::start() {
  // Returns early in state 1; otherwise the loop receives a toggle, so start and pause depend on
  // the state check to avoid toggling the wrong way.
  if (shared_->playbackState == 1) return;
  sendMessage(ovd::FF_TOGGLEPAUSE, 0);
  std::string path;
  {
    std::lock_guard lock(mu_);
    path = path_;
  }
  pf::log::debug("Going to start " + path);
  // Closes the pause span begun at thread start or by pause, so that span is subtracted from the
  // watch time.
  endPause();
  // On online paths each start also flushes pending statistics.
  if (isOnlinePath(path)) OstravidUserStatisticsManager::sharedInstance()->sendFinalUserStatisticsData();
}

void OstravidCore::pause() {
  // Returns early in state 2; the pause span starts after the toggle has been sent.
  if (shared_->playbackState == 2) return;
  sendMessage(ovd::FF_TOGGLEPAUSE, 0);
  notePauseStart();
}

void OstravidCore::stop() {
  bool running;
  std::string path;
  {
    std::lock_guard lock(mu_);
    running = running_ > 0;
    path = path_;
  }
  // A stop sent before the playback's event loop runs would be dropped: it is sent again as
  // soon as the loop starts.
  if (running && !loopStarted_) stopPending_ = true;
  sendMessage(ovd::FF_STOP, 1);
  pf::log::debug("Going to stop " + path);
}

void OstravidCore::seekTo(int seconds) { sendMessage(ovd::FF_SEEKTO, seconds); }

// Notes the answer count under the lock and sends the request without holding it, so the callback
// can take the lock. It then waits up to 1 s for the count to change; on a timeout or a failed
// send the last known position is returned.
int OstravidCore::currentPositon() {
  std::unique_lock lock(mu_);
  std::uint64_t seen = positionAnswers_;
  lock.unlock();
  bool sent = sendMessage(ovd::FF_GETCURPOS, 0);
  lock.lock();
  if (sent) answered_.wait_for(lock, std::chrono::seconds(1), [&] { return positionAnswers_ != seen; });
  return currentPos_;
}

// Same pattern as currentPositon, applied to the playing flag answered by NP_PLAYING.
bool OstravidCore::isPlaying() {
  std::unique_lock lock(mu_);
  std::uint64_t seen = playingAnswers_;
  lock.unlock();
  bool sent = sendMessage(ovd::FF_ISPLAYING, 0);
  lock.lock();
  if (sent) answered_.wait_for(lock, std::chrono::seconds(1), [&] { return playingAnswers_ != seen; });
  return isPlaying_;
}

bool OstravidCore::waitForStopped(double seconds) {
  std::unique_lock lock(mu_);
  // A zero wait only tests whether any play thread is still counted; completePlayback notifies
  // answered_ when the count drops.
  return answered_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return running_ == 0; });
}

void OstravidCore::setScalingMode(int mode) {
  auto view = view_;
  // The view is changed on the main thread; the captured copy keeps it alive until that runs.
  pf::onMain([view, mode] { view->setDisplayMode(mode); });
}

void OstravidCore::setCacheBufSize(int size) { gCacheSize = size; }

bool OstravidCore::isOnlinePath(const std::string& path) {
  auto starts = [&](const char* prefix, std::size_t n) { return path.compare(0, n, prefix, n) == 0; };
  // Any path with one of these scheme prefixes counts as online.
  return starts("http://", 7) || starts("qmvo://", 7) || starts("p2p://", 6) || starts("https://", 6);
}

void OstravidCore::setOwnerCallbacks(std::function<void()> prepared, std::function<void()> completed) {
  // Called on the play thread at prepared and on the completion thread at the end, in each case
  // before the notification.
  ownerPrepared_ = std::move(prepared);
  ownerCompleted_ = std::move(completed);
}

void OstravidCore::setStageHookForTesting(void (*hook)(PlayThreadStage)) { gStageHook = hook; }

double OstravidCore::watchTime() { return gWatchTime.load(); }
int OstravidCore::lastErrorCode() { return gLastErrorCode.load(); }

// ---- The play thread ------------------------------------------------------------------------

void OstravidCore::playthreadMain() {
  {
    std::lock_guard lock(gPauseMutex);
    gPausedTotal = 0;
  }
  std::string path;
  {
    std::lock_guard lock(mu_);
    path = path_;
  }
  double started = pf::monotonicNow();
  notePauseStart();  // the time until the first start counts as paused
  // The view's shared context is made on the play thread before the loop and closed on this thread
  // afterwards.
  view_->setupContextShared();
  stageReached(PlayThreadStage::ContextReady);

  std::vector<std::string> argv = {"sdl_app", "-cache", std::to_string(gCacheSize.load()), path};
  // Blocks for the whole playback; every callback arrives through callbackEntry with this core as
  // its context.
  ovd::playthreadRun(argv, &OstravidCore::callbackEntry, this);
  stageReached(PlayThreadStage::PlaybackEnded);

  {
    std::lock_guard lock(gPauseMutex);
    // Watch time is elapsed time minus paused time: 103.6 s elapsed with 100 s paused gives 3.6,
    // which the record truncates to 3.
    gWatchTime = pf::monotonicNow() - started - gPausedTotal;
    gPausedTotal = 0;
  }
  // The context is closed before the completion thread is launched, so a deferred playback's
  // thread starts only after this one has released the view's context.
  view_->closeContextShared();
  stageReached(PlayThreadStage::ContextClosed);
  // reset draws the view synchronously on main, so the play thread needs the main loop to be
  // running at this point.
  reset();
  // Completion runs on its own thread, which keeps the core alive; the play thread ends right
  // after launching it.
  std::thread([self = shared_from_this(), path] { self->completePlayback(path); }).detach();
  pf::log::debug("on complete");
}

void OstravidCore::completePlayback(const std::string& path) {
  {
    std::lock_guard lock(mu_);
    // A prepare asked meanwhile keeps its "preparing".
    if (!deferredStart_) shared_->playbackState = 0;
  }
  // Completion is posted with the state already set, so observers see either the stopped state or
  // a pending prepare's state.
  broadcastCompleted(path);
  bool next;
  {
    std::lock_guard lock(mu_);
    --running_;
    // The deferred thread starts only once no thread remains, and running_ is raised before the
    // lock is released so a racing prepare sees a thread running.
    next = deferredStart_ && running_ == 0;
    if (next) {
      deferredStart_ = false;
      ++running_;
    }
    // Wakes waitForStopped as well as any query waiting on answered_.
    answered_.notify_all();
  }
  if (next) {
    view_->setActive(true);
    launchPlayThread();
  }
  pf::wakeMain();  // a host may wait for the end on the main loop
}

void OstravidCore::reset() {
  {
    std::lock_guard lock(mu_);
    // Clears the answers, so queries made after the end do not report the old position or playing
    // flag.
    isPlaying_ = false;
    currentPos_ = 0;
  }
  shared_->currentPlaybackTime = 0;
  auto view = view_;
  pf::onMainSync([view] { view->drawView(); });
}

void OstravidCore::newTexture(int width, int height) {
  auto view = view_;
  // The rotation last set by media info is applied to each new texture.
  int rotation = rotation_.load();
  pf::onMainSync([view, rotation, width, height] {
    view->setDisplayRotation(rotation);
    view->setupTexture(width, height);
  });
}

void OstravidCore::post(const char* name, int number) const {
  pf::NotificationCenter::shared().post(name, nullptr, numberInfo(number));
}

void OstravidCore::callbackEntry(int param, int type, void* data) {
  // For types below 20, data is the core itself; for the other types, data points to a record
  // whose first member is the core pointer.
  auto* core = static_cast<OstravidCore*>(type < 20 ? data : *static_cast<void**>(data));
  core->nativeplayerCallback(param, type, data);
}

void OstravidCore::nativeplayerCallback(int param, int type, void* data) {
  auto& centre = pf::NotificationCenter::shared();
  switch (type) {
    case ovd::NP_POSITION: {
      std::lock_guard lock(mu_);
      currentPos_ = param;
      ++positionAnswers_;
      answered_.notify_all();
      break;
    }
    case ovd::NP_DURATION: break;
    case ovd::NP_PLAYING: {
      std::lock_guard lock(mu_);
      // A param of 0 means playing.
      isPlaying_ = param == 0;
      ++playingAnswers_;
      answered_.notify_all();
      break;
    }
    case ovd::NP_PREPARED: {
      pf::log::debug("on prepared");
      shared_->playbackState = 4;
      if (ownerPrepared_) ownerPrepared_();
      centre.post(kOVDOnPrepared);
      break;
    }
    case ovd::NP_ERROR:
      pf::log::debug("on error");
      // State 3 stays until completion; duration -1 and the saved code then steer
      // broadcastCompleted into the failure record.
      shared_->playbackState = 3;
      reset();
      post(kOVDOnError, param);
      shared_->duration = -1.0;
      gLastErrorCode = param;
      break;
    case ovd::NP_COMPLETION:
      if (shared_->shouldAutoClearRender) {
        auto view = view_;
        pf::onMainSync([view] { view->drawView(); });
      }
      // The view goes inactive at the native completion; the core's own completion follows after
      // the loop returns.
      view_->setActive(false);
      break;
    case ovd::NP_CACHE: post(kOVDOnCache, param); break;
    case ovd::NP_CACHEPERCENT: post(kOVDOnCachePercent, param); break;
    case ovd::NP_SEEKDONE: centre.post(kOVDOnSeek); break;
    case ovd::NP_LOOPSTART:
      // A stop noted by stop() before the loop ran is sent now; exchange makes sure it is sent
      // once.
      loopStarted_ = true;
      if (stopPending_.exchange(false)) sendMessage(ovd::FF_STOP, 1);
      break;
    case ovd::NP_BUFFERPROGRESS: break;
    case ovd::NP_QUALITYLEVEL: post(kOVDOnQualityLevelNotification, param); break;
    case ovd::NP_AVSYNCDIFF: post(kOVOnAVSyncDiffNotification, param); break;
    case ovd::NP_SIZECHANGE: {
      auto* r = static_cast<ovd::SizeRecord*>(data);
      newTexture(r->width, r->height);
      break;
    }
    case ovd::NP_FRAME: {
      auto* r = static_cast<ovd::FrameRecord*>(data);
      // A size that differs from the current texture rebuilds the texture before the upload.
      if (view_->checkDimChange(r->width, r->height)) newTexture(r->width, r->height);
      view_->updateTexture(r->pixels, r->width, r->height);
      auto view = view_;
      // Each frame waits for the main thread to render it, so frames are paced by the main loop.
      pf::onMainSync([view] { view->mainRender(); });
      break;
    }
    case ovd::NP_MEDIAINFO: {
      auto* r = static_cast<ovd::MediaInfoRecord*>(data);
      // Negative durations are clamped to 0.
      shared_->duration = r->duration < 0 ? 0.0 : r->duration;
      shared_->videoHeight = r->height;
      shared_->videoWidth = r->width;
      rotation_ = r->rotation;
      auto view = view_;
      int rotation = r->rotation;
      pf::onMainSync([view, rotation] { view->setDisplayRotation(rotation); });
      // A negative video stream index means the media is audio only.
      if (r->videoStreamIndex < 0) centre.post(kOVDOnMediaTypeAudioOnly);
      break;
    }
    case ovd::NP_CURRENTTIME: shared_->currentPlaybackTime = static_cast<ovd::TimeRecord*>(data)->seconds; break;
    case ovd::NP_PLAYSTATE: {
      int state = static_cast<ovd::StateRecord*>(data)->state;
      // exchange returns the prior state, so [old, new] is posted only when the value actually
      // changes.
      int old = shared_->playbackState.exchange(state);
      if (old != state) centre.post(kOVDOnPlayStateChange, nullptr, numberInfo(pf::Value::array({old, state})));
      break;
    }
    case ovd::NP_TOTALDURATION: {
      int seconds = static_cast<ovd::DurationRecord*>(data)->seconds;
      shared_->duration = seconds < 0 ? 0.0 : static_cast<double>(seconds);
      break;
    }
    case ovd::NP_LOADEDRANGE:
      // Playable duration is the current time plus the loaded range's seconds.
      shared_->playableDuration = shared_->currentPlaybackTime + static_cast<ovd::LoadedRangeRecord*>(data)->seconds;
      break;
    default: pf::log::debug("unknow callback type"); break;
  }
}

void OstravidCore::broadcastCompleted(const std::string& path) {
  // The owner hears first, then observers, and the record is written last, so anyone reading
  // records must wait beyond the notification.
  if (ownerCompleted_) ownerCompleted_();
  pf::NotificationCenter::shared().post(kOVDOnCompletion);
  pf::Value record = pf::Value::dict();
  std::string escaped = percentEscaped(path);
  int width = shared_->videoWidth, height = shared_->videoHeight;
  double duration = shared_->duration;
  // Known width and height with a non-negative duration give the first form; an error (duration
  // -1) or an unknown size gives the second, which carries the error code. A cut stream with a
  // known size but duration -1 takes the second.
  if (width >= 1 && height >= 1 && duration >= 0) {
    record.set("01", "010101");
    record.set("04", escaped);
    record.set("05", width);
    record.set("06", height);
    // Duration and watch time are truncated to whole seconds.
    record.set("07", static_cast<long long>(duration));
    record.set("08", static_cast<long long>(gWatchTime.load()));
  } else {
    record.set("01", "010201");
    record.set("04", escaped);
    record.set("10", gLastErrorCode.load());
  }
  record.set("03", OstravidNetwork::sharedInstance()->getCurrentNewtorkType());
  OstravidUserStatisticsManager::sharedInstance()->addupUserAction(record);
}
