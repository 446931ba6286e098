/*
 * Implements the app-wide clip player as a lazily made singleton whose setUp registers
 * audio-session listeners and a resign-active observer, all of which stop playback. A play request
 * first tells the old listener, pauses a video room's live video, then plays from the audio folder
 * or starts a download. Download answers are accepted only when their serial matches
 * currentDownload_. The audio session is made active before each play and made inactive on
 * failure, stop or finish; one delegate_ at a time hears every step.
 */
#include "camera/VoicePlayer.h"

#include "common/FileOperation.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/LumoraPlayer.h"
#include "model/FansEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
#include "platform/media/audio_session.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

// Key under which each download's request info carries its serial, read back in the answer
// handlers.
constexpr char kDownloadSerial[] = "downloadSerial";
constexpr double kHudSeconds = 1.5;

// A static empty string lets mid() return a reference even when mid_ is null.
const std::string& emptyText() {
  static const std::string none;
  return none;
}

// Without a key window the error is not shown at all.
void showError(const std::string& text) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, text, kHudSeconds, pf::HudStyle::Error);
}

}  // namespace

std::mutex& VoicePlayer::classLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<VoicePlayer>& VoicePlayer::shared() {
  static std::shared_ptr<VoicePlayer> p;
  return p;
}

// setUp runs after the lock is released, once the shared_ptr exists, because it needs
// weak_from_this.
std::shared_ptr<VoicePlayer> VoicePlayer::instance() {
  std::shared_ptr<VoicePlayer> made;
  {
    std::lock_guard<std::mutex> lock(classLock());
    auto& p = shared();
    if (p) return p;
    p = std::shared_ptr<VoicePlayer>(new VoicePlayer());
    made = p;
  }
  made->setUp();
  return made;
}

// The reference is swapped out under the lock, and `old` drops it at scope end, so any destructor
// run happens outside the lock.
void VoicePlayer::releaseInstance() {
  std::shared_ptr<VoicePlayer> old;
  {
    std::lock_guard<std::mutex> lock(classLock());
    old.swap(shared());
  }
}

// The listeners capture only a weak pointer, so the session does not keep the player alive, and
// callbacks reaching a released player do nothing.
void VoicePlayer::setUp() {
  auto& session = pf::AudioSession::shared();
  session.setCategory(pf::AudioSession::Category::PlayAndRecord);
  session.overrideOutputToSpeaker(true);
  std::weak_ptr<VoicePlayer> weak = weak_from_this();
  routeListener_ = session.addRouteChangeListener([weak](int reason) {
    if (auto self = weak.lock()) self->routeChanged(reason);
  });
  interruptionListener_ = session.addInterruptionListener([weak](pf::AudioSession::Interruption what) {
    // The bare end report leaves things as they are.
    if (what == pf::AudioSession::Interruption::Ended) return;
    if (auto self = weak.lock()) self->stopPlayingAndCleanBtn();
  });
  pf::NotificationCenter::shared().addObserver(pf::kApplicationWillResignActiveNotification, weak,
                                               [weak](const pf::Notification&) {
                                                 if (auto self = weak.lock()) self->stopPlayingAndCleanBtn();
                                               });
  // Tells the destructor that listeners were registered; a player that was never set up skips
  // their removal.
  observing_ = true;
}

VoicePlayer::~VoicePlayer() {
  if (!observing_) return;
  auto& session = pf::AudioSession::shared();
  session.removeRouteChangeListener(routeListener_);
  session.removeInterruptionListener(interruptionListener_);
}

void VoicePlayer::routeChanged(int reason) {
  // Headphones pulled out during a clip: the clip goes on, on the speaker.
  if (!isPlaying() || reason != pf::AudioSession::kRouteChangeOldDeviceUnavailable) return;
  auto& session = pf::AudioSession::shared();
  session.setActive(true);
  session.overrideOutputToSpeaker(true);
}

bool VoicePlayer::isAudioSessionActive() const { return pf::AudioSession::shared().isActive(); }

const std::string& VoicePlayer::mid() const { return mid_ ? *mid_ : emptyText(); }

// An empty text clears the owner to null; any other text makes a new object, even when it equals
// the old one.
void VoicePlayer::setMid(std::string mid) {
  mid_ = mid.empty() ? nullptr : std::make_shared<const std::string>(std::move(mid));
}

double VoicePlayer::playingTime() const { return isPlaying() ? player_->currentTime() : 0.0; }

double VoicePlayer::totalTime() const { return isPlaying() ? player_->duration() : 999.0; }

// The old player's delegate is cleared before it stops, so its finish report cannot reach this
// player.
bool VoicePlayer::playFromURL(const std::string& path) {
  pf::AudioSession::shared().setActive(true);
  if (player_) {
    player_->setDelegate({});
    player_->stop();
  }
  player_ = pf::AudioPlayer::create(path);
  if (player_) player_->setDelegate(weak_from_this());
  if (player_ && player_->play()) {
    if (auto d = delegate_) d->playerStarted(*this);
    return true;
  }
  // On failure both the player and the session are released, and false lets requestSucces delete a
  // cached file that does not play.
  player_.reset();
  pf::AudioSession::shared().setActive(false);
  showError("播放失败");
  if (auto d = delegate_) d->playerFailed(*this);
  return false;
}

void VoicePlayer::audioPlayerDidFinishPlaying(pf::AudioPlayer& player, bool successfully) {
  // Ignores an unsuccessful end and reports from a player that has since been replaced; player_ is
  // kept, so player() still returns the clip.
  if (!successfully || &player != player_.get()) return;
  pf::AudioSession::shared().setActive(false);
  // The listener stays: a button re-syncing later still finds its clip here.
  if (auto d = delegate_) d->playerFinished(*this);
}

void VoicePlayer::stopPlayingAndCleanBtn() {
  // Keeps this object alive while listeners run, since one may release the singleton.
  auto self = shared_from_this();
  if (downloading_) {
    downloading_ = false;
    currentDownload_ = 0;
    HTTPConnection::sharedInstance()->cancelDownload(self);
  }
  if (isPlaying()) stopPlaying();
  // The listener is taken out before it is told, so a listener that sets a new delegate inside
  // playerFinished keeps it.
  auto d = std::move(delegate_);
  delegate_.reset();
  if (d) d->playerFinished(*this);
}

void VoicePlayer::stopPlaying() {
  if (player_) player_->stop();
  pf::AudioSession::shared().setActive(false);
  player_.reset();
}

// Only the root navigation stack is searched; the first video-anchor room found pauses the shared
// live player.
void VoicePlayer::pauseLiveVideo() {
  auto window = pf::Application::shared().keyWindow();
  auto nav = window ? std::dynamic_pointer_cast<pf::NavigationController>(window->rootViewController()) : nullptr;
  if (!nav) return;
  for (auto& screen : nav->viewControllers()) {
    auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(screen);
    if (room && room->anchorEntity() && room->anchorEntity()->isVideoAnchor) {
      LumoraPlayer::playInstance()->pauseAction();
      return;
    }
  }
}

void VoicePlayer::beginPlay_withPlayerDelegate(const std::string& audioID,
                                               std::shared_ptr<VoicePlayerDelegate> listener) {
  auto self = shared_from_this();
  // A button still waiting for a download stops its spinner.
  if (auto old = delegate_) old->playerFailedDownloading(*this);
  if (isPlaying()) stopPlayingAndCleanBtn();
  pauseLiveVideo();
  audioID_ = audioID;
  delegate_ = std::move(listener);
  const std::string path = FileOperation::getImagePath_folderType(audioID, FolderTypeAudio);
  if (!path.empty() && pf::files::exists(path)) {
    playFromURL(path);
    return;
  }
  beginDownload(audioID);
}

// Each download takes the next serial: if download 3 is replaced by 4, a late answer tagged 3 no
// longer matches currentDownload_ and is dropped.
void VoicePlayer::beginDownload(const std::string& audioID) {
  FileOperation::creatFolderForImage();
  RequestInfo info = pf::Value::dict(
      {{"play", "AUDIOUNABLE"},
       {"audioID", audioID},
       {kRequestInfoUrl, Command::getImageUrlWithID_imageSize_isEdit_isHead(audioID, "0", false, false)},
       {"filePath", FileOperation::getImagePath_folderType(audioID, FolderTypeAudio)},
       {kDownloadSerial, static_cast<std::int64_t>(++downloadSerial_)}});
  listDownload_.push_back(info);
  // A record a clip for the whole run would grow without end; only the latest are kept.
  if (listDownload_.size() > kMaxDownloadRecords)
    listDownload_.erase(listDownload_.begin(), listDownload_.end() - kMaxDownloadRecords);
  // A cached play does not reset this, so a pending download stays current.
  currentDownload_ = downloadSerial_;
  HTTPConnection::sharedInstance()->downloadAudio_withInfo(shared_from_this(), info);
  downloading_ = true;
  if (auto d = delegate_) d->playerBeginDownloading(*this);
}

void VoicePlayer::requestSucces(RequestInfo info) {
  info.set("play", "AUDIOPLAY");
  // A download that was replaced or stopped is no longer about the current play.
  if (info.get(kDownloadSerial).asInt() != currentDownload_) return;
  auto self = shared_from_this();
  downloading_ = false;
  currentDownload_ = 0;
  // Example: A is still downloading while cached B plays; A's answer matches the serial but not
  // audioID_, so nothing plays, and B's listener still hears playerFinishedDownloading.
  if (info.get("audioID").asText() == audioID_) {
    const std::string path = info.get("filePath").asText();
    // A body that is no clip must not stay in the cache as if it were one: the next play
    // fetches it again.
    if (!playFromURL(path)) pf::files::remove(path);
  }
  if (auto d = delegate_) d->playerFinishedDownloading(*this);
}

void VoicePlayer::requestWrong(RequestInfo info) {
  // The same serial filter as requestSucces, so a cancelled or replaced download's failure does
  // not reach the current listener.
  if (info.get(kDownloadSerial).asInt() != currentDownload_) return;
  auto self = shared_from_this();
  downloading_ = false;
  currentDownload_ = 0;
  if (auto d = delegate_) d->playerFailedDownloading(*this);
}
