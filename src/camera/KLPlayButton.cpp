#include "camera/KLPlayButton.h"

#include "app/AppImages.h"

namespace {
constexpr char kNormalImage[] = "zq_button_hallsound_normal";
constexpr char kPlayingImage[] = "zq_button_hallsound_click";
}  // namespace

std::shared_ptr<KLPlayButton> KLPlayButton::initWithFrame(const pf::Rect& frame) {
  auto b = std::shared_ptr<KLPlayButton>(new KLPlayButton(frame));
  b->setShowsTouchWhenHighlighted(true);
  b->setBackgroundImage(AppImages::named(kNormalImage), pf::ControlState::Normal);
  b->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Right);
  b->setTitleEdgeInsets({0, 0, 0, 17});
  b->setFont(pf::Font::system(12.5));
  b->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  std::weak_ptr<KLPlayButton> weak = b;
  b->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->startAndStop();
  }, pf::ControlEvent::TouchUpInside);
  return b;
}

bool KLPlayButton::isOwnClip() const {
  auto player = VoicePlayer::instance();
  return !audioID_.empty() && player->audioID() == audioID_ && (mid_.empty() || player->mid() == mid_);
}

void KLPlayButton::setTitle_forState(const std::string& seconds, unsigned state) {
  setTitle(seconds + "\"", state);
  if (!isOwnClip()) return cleanBtn();
  if (VoicePlayer::instance()->isPlaying()) showPlaying();
}

void KLPlayButton::startAndStop() {
  auto player = VoicePlayer::instance();
  if (player->isPlaying() && isOwnClip()) {
    player->stopPlaying();
    cleanBtn();
    return;
  }
  if (audioID_.empty()) return;
  player->setMid(mid_);
  player->beginPlay_withPlayerDelegate(audioID_, std::static_pointer_cast<KLPlayButton>(shared_from_this()));
}

void KLPlayButton::playerStarted(VoicePlayer& player) {
  player.setDelegate(std::static_pointer_cast<KLPlayButton>(shared_from_this()));
  showPlaying();
}

void KLPlayButton::playerFinished(VoicePlayer&) { cleanBtn(); }

void KLPlayButton::showPlaying() {
  playing_ = true;
  setBackgroundImage(AppImages::named(kPlayingImage), pf::ControlState::Normal);
  setTitleColor(pf::Color::clear(), pf::ControlState::Normal);
}

void KLPlayButton::cleanBtn() {
  playing_ = false;
  setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  setBackgroundImage(AppImages::named(kNormalImage), pf::ControlState::Normal);
}
