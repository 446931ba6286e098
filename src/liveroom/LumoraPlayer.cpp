#include "liveroom/LumoraPlayer.h"

#include "platform/ui/view.h"

std::mutex& LumoraPlayer::classLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<LumoraPlayer>& LumoraPlayer::shared() {
  static std::shared_ptr<LumoraPlayer> p;
  return p;
}

std::shared_ptr<LumoraPlayer> LumoraPlayer::playInstance() {
  std::lock_guard<std::mutex> lock(classLock());
  auto& p = shared();
  if (!p) p = std::shared_ptr<LumoraPlayer>(new LumoraPlayer());
  return p;
}

void LumoraPlayer::releaseInstance() {
  std::shared_ptr<LumoraPlayer> old;
  {
    std::lock_guard<std::mutex> lock(classLock());
    old.swap(shared());
  }
}

void LumoraPlayer::playWithURL(const std::string& url) {
  if (url.empty()) return;
  url_ = url;
  playing_ = true;
  paused_ = false;
}

void LumoraPlayer::pauseAction() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void LumoraPlayer::addOnScreenView(std::shared_ptr<pf::View> view) {
  if (view) views_.push_back(std::move(view));
}

void LumoraPlayer::stopAction() {
  playing_ = false;
  paused_ = false;
  auto views = std::move(views_);
  views_.clear();
  for (auto& v : views) v->removeFromSuperview();
}
