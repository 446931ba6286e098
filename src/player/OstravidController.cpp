/*
 * Implements the public controller over an OstravidCore. Content setters turn a URL into the
 * string the core plays: file paths are decoded, and http content may be rewritten to a signed
 * transcoding URL. Prepare, start, pause and seek go to the core according to its playback state.
 * The core's prepared and completion callbacks reach the controller through weak pointers: one
 * finishes a prepare (initial seek, autoplay), the other runs a prepare that waited for the
 * previous playback to stop.
 */
#include "player/OstravidController.h"

#include <cctype>
#include <cstdio>

#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/notification_object.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "platform/ui/application.h"
#include "player/OstravidEGLView.h"
#include "player/OstravidFileManager.h"
#include "player/OstravidNetwork.h"
#include "player/OstravidUserStatisticsManager.h"

const char* const OstravidPlaybackDidPrepareNotification = kOVDOnPrepared;
const char* const OstravidPlaybackDidFinishNotification = kOVDOnCompletion;
const char* const OstravidPlaybackErrorNotification = kOVDOnError;

namespace {

std::mutex gKeyMutex;
std::string gAccessKey, gSecretKey;

// Called by pointReached; it stays null until setPointHookForTesting sets it, so the load costs
// one atomic read.
std::atomic<void (*)(OstravidController::PreparePoint)> gPointHook{nullptr};

void pointReached(OstravidController::PreparePoint point) {
  if (auto hook = gPointHook.load()) hook(point);
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it: "a%20b" gives "a b", while "%4" or "%zz" stay as they
    // are.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<OstravidController> OstravidController::create() {
  // Built with new because the constructor is private. init runs only once the shared_ptr owns the
  // object, because weak_from_this is empty before that.
  std::shared_ptr<OstravidController> controller(new OstravidController());
  controller->init();
  return controller;
}

std::shared_ptr<OstravidController> OstravidController::createWithContentURL(const std::string& url) {
  auto controller = create();
  controller->setContentURL(url);
  return controller;
}

std::shared_ptr<OstravidController> OstravidController::createWithContentString(const std::string& content) {
  auto controller = create();
  controller->setContentString(content);
  return controller;
}

void OstravidController::init() {
  internal_ = OstravidCore::create(shared_);
  strPlatform_ = OstravidUtils::platform();
  // The callbacks hold weak pointers, so they never keep the controller alive and do nothing once
  // it is gone.
  std::weak_ptr<OstravidController> weak = weak_from_this();
  // Its own core's playbacks only: every controller hearing every "prepared" started (toggled)
  // the others' playbacks with its autoplay, and a completion re-prepared theirs.
  internal_->setOwnerCallbacks(
      [weak] {
        if (auto c = weak.lock()) c->preparedListener();
      },
      [weak] {
        if (auto c = weak.lock()) c->checkPlayListListener();
      });
  auto& centre = pf::NotificationCenter::shared();
  centre.addObserver(pf::kApplicationWillEnterForegroundNotification, weak, [weak](const pf::Notification&) {
    if (auto c = weak.lock()) c->stopAction();
  });
  pf::log::info("SDK version[" + getSDKVersion() + "], Core version[" + getCoreVersion() + "]");
}

OstravidController::~OstravidController() {
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  // A playback still running ends: it belongs to this controller and must not play on.
  if (internal_ && internal_->playbackState() != OstravidPlaybackStateStopped) internal_->stop();
}

std::string OstravidController::md5b16(std::string_view text) { return OstravidFileManager::md5(text); }

std::string OstravidController::md5b32(std::string_view text) {
  std::string first = OstravidFileManager::md5(text);
  std::string digest;
  // Turns each pair of hex digits back into a byte, so the second MD5 is taken over the 16 raw
  // digest bytes and not over its hex text.
  for (std::size_t i = 0; i < first.size(); i += 2) digest += static_cast<char>(std::stoi(first.substr(i, 2), nullptr, 16));
  return first + OstravidFileManager::md5(digest);
}

void OstravidController::setTransKey(const std::string& accessKey, const std::string& secretKey) {
  {
    std::lock_guard lock(gKeyMutex);
    gAccessKey = accessKey;
    gSecretKey = secretKey;
  }
  // Only the access key goes to the statistics manager; the secret stays in this file's globals
  // for signing.
  OstravidUserStatisticsManager::setAccessKey(accessKey);
}

std::string OstravidController::getCoreVersion() { return OstravidVersion::getCoreVersion(); }
std::string OstravidController::getSDKVersion() const { return OstravidVersion().getSDKVersion(); }

std::shared_ptr<OstravidEGLView> OstravidController::view() const { return internal_->view(); }

std::string OstravidController::contentURL() const {
  std::lock_guard lock(mu_);
  return contentURL_;
}

std::string OstravidController::contentString() const {
  std::lock_guard lock(mu_);
  return contentString_;
}

void OstravidController::setContentURL(const std::string& url) {
  if (url.empty()) return;
  {
    std::lock_guard lock(mu_);
    contentURL_ = url;
  }
  if (url.rfind("file://", 0) == 0) {
    std::string rest = url.substr(7);
    std::size_t slash = rest.find('/');  // past an optional host ("file://localhost/...")
    setContentString(percentDecoded(slash == std::string::npos ? rest : rest.substr(slash)));
  } else {
    setContentString(url);
  }
}

void OstravidController::setContentString(const std::string& content) {
  if (content.empty()) return;
  {
    std::lock_guard lock(mu_);
    contentString_ = content;
  }
  transcodingRewrite();
}

void OstravidController::transcodingRewrite() {
  std::string content = contentString();
  // Only content beginning "http:" is rewritten, so "https:" URLs pass unchanged, and only with a
  // platform name and auto transcoding enabled.
  if (content.size() < 5 || content.compare(0, 5, "http:") != 0 || strPlatform_.empty() ||
      !enableAutoCloudTranscoding_)
    return;
  std::string ak, sk;
  bool hasKeys;
  {
    std::lock_guard lock(gKeyMutex);
    ak = gAccessKey;
    sk = gSecretKey;
    hasKeys = !ak.empty() && !sk.empty();
  }
  if (!hasKeys) {
    // Without keys there is no signed URL to build: the content stays as it was.
    pf::NotificationCenter::shared().post(kOVDOnError, nullptr,
                                          pf::Value::dict({{pf::kNotificationObjectKey, 513}}));
    return;
  }
  std::string mediaId = md5b16(content);
  // The media id is the MD5 of the content; the signature hashes the URL-encoded id, output
  // format, content and secret key together.
  std::string sign = md5b16(pf::net::Request::urlEncode(mediaId + "_1027_" + content + sk));
  std::string rewritten = std::string("http://") + kTranscodingHost + "/video?ak=" + ak + "&sign=" + sign +
                          "&src_media_id=" + mediaId + "&output_format=1027&src=" + content;
  std::lock_guard lock(mu_);
  // Assigned directly rather than through setContentString, which would run this rewrite again on
  // the new "http:" URL.
  contentString_ = rewritten;
}

void OstravidController::prepareToPlay() {
  std::lock_guard lock(mu_);
  prepareHeld();
}

void OstravidController::prepareHeld() {
  isPreparedToPlay_ = false;
  // Content of 6 characters or fewer is not prepared, and isPreparedToPlay stays false.
  if (contentString_.size() <= 6) return;
  int state = internal_->playbackState();
  pointReached(PreparePoint::StateLookedAt);
  internal_->setDataSource(contentString_);
  // A stopped or failed playback is prepared now. A running one is stopped, and pendingReprepare_
  // makes the completion callback prepare the new content.
  if (state == OstravidPlaybackStateStopped || state == OstravidPlaybackStateError) {
    internal_->prepareAsync();
    pendingReprepare_ = false;
  } else {
    pendingReprepare_ = true;
    internal_->stop();
  }
}

void OstravidController::start() {
  if (contentString().empty()) return;
  int state = internal_->playbackState();
  if (state == OstravidPlaybackStateStopped || state == OstravidPlaybackStateError) {
    prepareToPlay();
  } else {
    internal_->start();
  }
}

void OstravidController::pause() {
  if (internal_->playbackState() == OstravidPlaybackStatePlaying) internal_->pause();
}

void OstravidController::stop() { internal_->stop(); }

void OstravidController::setCurrentPlaybackTime(double seconds) {
  // Before prepare completes, the time is kept so preparedListener seeks there. The seek
  // truncates, so 12.7 s seeks to 12.
  if (!isPreparedToPlay_) initialPlaybackTime_ = seconds;
  shared_->currentPlaybackTime = seconds;
  internal_->seekTo(static_cast<int>(seconds));
}

void OstravidController::setScalingMode(int mode) {
  scalingMode_ = mode;
  internal_->setScalingMode(mode);
}

void OstravidController::preparedListener() {
  naturalWidth_ = static_cast<float>(shared_->videoWidth.load());
  naturalHeight_ = static_cast<float>(shared_->videoHeight.load());
  isPreparedToPlay_ = true;
  // exchange consumes the initial time, so a later prepare does not seek there again; 0 means no
  // seek.
  double initial = initialPlaybackTime_.exchange(0);
  if (initial != 0) internal_->seekTo(static_cast<int>(initial));
  if (shouldAutoplay_) internal_->start();
}

void OstravidController::checkPlayListListener() {
  // Under the lock prepareToPlay holds from its look at the state to the flag: a prepare between
  // the two, read unlocked, found the playback still running and set the flag after this end
  // had looked, and the content was never prepared.
  std::unique_lock lock(mu_, std::try_to_lock);
  // Trying first only lets a test see, through the hook, a completion that has to wait for a
  // prepare holding mu_.
  if (!lock.owns_lock()) {
    pointReached(PreparePoint::CompletionWaitsForLock);
    lock.lock();
  }
  if (pendingReprepare_) prepareHeld();
}

void OstravidController::setPointHookForTesting(void (*hook)(PreparePoint)) { gPointHook = hook; }

void OstravidController::stopAction() {
  // Back in the foreground a playing stream pauses; a prepared one is not started by it.
  if (internal_->playbackState() == OstravidPlaybackStatePlaying) internal_->pause();
}
