#include "camera/VoicePlayer.h"

#include "net/HTTPConnection.h"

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
