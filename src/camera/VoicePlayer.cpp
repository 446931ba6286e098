#include "camera/VoicePlayer.h"

#include "common/FileOperation.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "platform/core/files.h"
#include "platform/core/value.h"

std::shared_ptr<VoiceClipPlayer> VoiceClipPlayer::create(std::string path) {
  return std::shared_ptr<VoiceClipPlayer>(new VoiceClipPlayer(std::move(path)));
}

std::mutex& VoicePlayer::classLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<VoicePlayer>& VoicePlayer::shared() {
  static std::shared_ptr<VoicePlayer> p;
  return p;
}

std::shared_ptr<VoicePlayer> VoicePlayer::instance() {
  std::lock_guard<std::mutex> lock(classLock());
  auto& p = shared();
  if (!p) p = std::shared_ptr<VoicePlayer>(new VoicePlayer());
  return p;
}

void VoicePlayer::releaseInstance() {
  std::shared_ptr<VoicePlayer> old;
  {
    std::lock_guard<std::mutex> lock(classLock());
    old.swap(shared());
  }
}

void VoicePlayer::playClipAtPath(const std::string& path) {
  if (player_) player_->stop();
  player_ = VoiceClipPlayer::create(path);
  sessionActive_ = true;
  player_->play();
}

void VoicePlayer::stopPlayingAndCleanBtn() {
  auto self = shared_from_this();
  if (downloading_) {
    downloading_ = false;
    HTTPConnection::sharedInstance()->cancelDownload(self);
  }
  if (isPlaying()) {
    player_->stop();
    sessionActive_ = false;
  }
  auto d = delegate_.lock();
  delegate_.reset();
  if (d) d->playerFinished(*this);
}

void VoicePlayer::stopPlaying() {
  if (player_) player_->stop();
  sessionActive_ = false;
}

void VoicePlayer::beginPlay_withPlayerDelegate(const std::string& audioID, std::weak_ptr<VoicePlayerDelegate> listener) {
  if (auto old = delegate_.lock()) old->playerFailedDownloading(*this);
  if (isPlaying()) stopPlayingAndCleanBtn();
  audioID_ = audioID;
  delegate_ = std::move(listener);
  const std::string path = FileOperation::getImagePath_folderType(audioID, FolderTypeAudio);
  if (path.empty()) return;
  if (pf::files::exists(path)) {
    playClipAtPath(path);
    if (auto d = delegate_.lock()) d->playerStarted(*this);
    return;
  }
  RequestInfo info = pf::Value::dict({{"play", "AUDIOUNABLE"},
                                      {"audioID", audioID},
                                      {kRequestInfoUrl, Command::getImageUrlWithID_imageSize_isEdit_isHead(audioID, "0", false, false)},
                                      {"filePath", path}});
  downloading_ = true;
  HTTPConnection::sharedInstance()->downloadAudio_withInfo(shared_from_this(), info);
  if (auto d = delegate_.lock()) d->playerBeginDownloading(*this);
}

void VoicePlayer::requestSucces(RequestInfo info) {
  downloading_ = false;
  info.set("play", "AUDIOPLAY");
  if (info.get("audioID").asText() == audioID_) {
    playClipAtPath(info.get("filePath").asText());
    if (auto d = delegate_.lock()) d->playerStarted(*this);
  }
  if (auto d = delegate_.lock()) d->playerFinishedDownloading(*this);
}

void VoicePlayer::requestWrong(RequestInfo) {
  downloading_ = false;
  if (auto d = delegate_.lock()) d->playerFailedDownloading(*this);
}
