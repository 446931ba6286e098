/*
 * A voice-clip play button that draws playback progress as an arc and follows the one shared
 * VoicePlayer. A tap calls startAndStop: it stops the player if it is playing this button's clip,
 * and otherwise starts the clip with this button as delegate. The player's callbacks then drive
 * the spinner while downloading, the playing look with its redraw timer, and the reset in
 * cleanBtn. One player serves many buttons, so isOwnClip decides by audio id and mid object
 * whether the player's state belongs here. setTitle_forState uses it to bring a reused button up
 * to date.
 */
#include "camera/KLPlayButton.h"

#include <cmath>

#include "app/AppImages.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/path.h"
#include "platform/ui/activity_indicator.h"

namespace {
// Twenty redraws a second while playing; each draw recomputes the arc from the player's time.
constexpr double kRedrawInterval = 0.05;
constexpr pf::Color kArcColor(0xffbf3925u);

// A static empty string, so mid() can return a reference when no mid is set.
const std::string& emptyText() {
  static const std::string none;
  return none;
}
}  // namespace

std::shared_ptr<KLPlayButton> KLPlayButton::make(const pf::Rect& frame, bool fromInterfaceFile) {
  auto b = std::shared_ptr<KLPlayButton>(new KLPlayButton(frame));
  // Buttons from an interface file get other images and set the arc and edge widths; the others
  // keep the default widths.
  if (fromInterfaceFile) {
    b->normalBG_ = AppImages::named("zq_button_sound_normal.png");
    b->playingBG_ = AppImages::named("zq_button_sound_clcik");
    b->valueArcWidth_ = 3.5;
    b->edgeWidth_ = 5.0;
  } else {
    b->normalBG_ = AppImages::named("zq_button_hallsound_normal");
    b->playingBG_ = AppImages::named("zq_button_hallsound_click");
  }
  b->setShowsTouchWhenHighlighted(true);
  b->addTapAction();
  b->setBackgroundImage(b->normalBG_, pf::ControlState::Normal);
  b->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Right);
  b->setTitleEdgeInsets({0, 0, 0, fromInterfaceFile ? 23.0 : 17.0});
  b->setFont(pf::Font::system(12.5));
  b->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  return b;
}

std::shared_ptr<KLPlayButton> KLPlayButton::initWithFrame(const pf::Rect& frame) { return make(frame, false); }

std::shared_ptr<KLPlayButton> KLPlayButton::initWithCoder(const pf::Rect& frame) { return make(frame, true); }

KLPlayButton::~KLPlayButton() {
  // The timer holds only a weak pointer, but it is invalidated here so it stops firing once the
  // button is gone.
  if (timer_) timer_->invalidate();
}

void KLPlayButton::addTapAction() {
  std::weak_ptr<KLPlayButton> weak = std::static_pointer_cast<KLPlayButton>(shared_from_this());
  addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->startAndStop();
  }, pf::ControlEvent::TouchUpInside);
}

// An empty mid clears it. An equal mid keeps the existing shared object, which matters because
// isOwnClip compares the player's mid object by pointer.
void KLPlayButton::setMid(std::string mid) {
  if (mid.empty()) {
    mid_.reset();
    return;
  }
  if (mid_ && *mid_ == mid) return;
  mid_ = std::make_shared<const std::string>(std::move(mid));
}

const std::string& KLPlayButton::mid() const { return mid_ ? *mid_ : emptyText(); }

bool KLPlayButton::isOwnClip() const {
  auto player = VoicePlayer::instance();
  // Own clip: the player's audio id equals a non-empty one here, and if this button has a mid, the
  // player holds that very mid object.
  return !audioID_.empty() && player->audioID() == audioID_ && (!mid_ || player->midObject() == mid_);
}

void KLPlayButton::setTitle_forState(const std::string& seconds, unsigned state) {
  setTitle(seconds + "\"", state);
  // A button whose clip is not the player's gets its idle look back.
  if (!isOwnClip()) return cleanBtn();
  auto player = VoicePlayer::instance();
  if (player->isDownloading()) return startDownloadingAnimation();
  // The download may have been another button's: this one is told nothing of its end.
  stopDownloadingAnimation();
  if (player->isPlaying()) playerStarted(*player);
}

void KLPlayButton::startAndStop() {
  auto player = VoicePlayer::instance();
  // A tap while this clip plays stops it; otherwise playback starts, which does nothing without an
  // audio id.
  if (player->isPlaying() && isOwnClip()) return stopPlaying();
  startPlaying();
}

void KLPlayButton::startPlaying() {
  if (audioID_.empty()) return;
  auto player = VoicePlayer::instance();
  // mid_ is handed over first, so a later isOwnClip sees the same object in the player.
  player->setMid(mid_);
  player->beginPlay_withPlayerDelegate(audioID_, std::static_pointer_cast<KLPlayButton>(shared_from_this()));
}

void KLPlayButton::stopPlaying() {
  VoicePlayer::instance()->stopPlaying();
  cleanBtn();
}

void KLPlayButton::playerBeginDownloading(VoicePlayer&) { startDownloadingAnimation(); }
void KLPlayButton::playerFinishedDownloading(VoicePlayer&) { stopDownloadingAnimation(); }
void KLPlayButton::playerFailedDownloading(VoicePlayer&) { stopDownloadingAnimation(); }

void KLPlayButton::playerStarted(VoicePlayer& player) {
  // Takes over as delegate, so the finish reaches this button even when another button started the
  // download.
  player.setDelegate(std::static_pointer_cast<KLPlayButton>(shared_from_this()));
  showPlaying();
}

void KLPlayButton::playerFinished(VoicePlayer&) { cleanBtn(); }

void KLPlayButton::showPlaying() {
  playing_ = true;
  setBackgroundImage(playingBG_, pf::ControlState::Normal);
  setTitleColor(pf::Color::clear(), pf::ControlState::Normal);
  // At most one redraw timer runs at a time.
  if (timer_) timer_->invalidate();
  std::weak_ptr<KLPlayButton> weak = std::static_pointer_cast<KLPlayButton>(shared_from_this());
  timer_ = pf::Timer::schedule(kRedrawInterval, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->setNeedsDisplay();
  });
  setNeedsDisplay();
}

void KLPlayButton::cleanBtn() {
  playing_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  // A spinning button had no tap action: it gets it back (once).
  stopDownloadingAnimation();
  setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  setBackgroundImage(normalBG_, pf::ControlState::Normal);
  setNeedsDisplay();
}

void KLPlayButton::startDownloadingAnimation() {
  if (spinner_) spinner_->removeFromSuperview();
  spinner_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
  const pf::Rect b = bounds();
  spinner_->setFrame({b.width() / 2 - 15, b.height() / 2 - 15, 30, 30});
  addSubview(spinner_);
  spinner_->startAnimating();
  // While the spinner runs, a tap does nothing.
  removeTargets(weak_from_this(), pf::ControlEvent::TouchUpInside);
}

void KLPlayButton::stopDownloadingAnimation() {
  if (spinner_) {
    spinner_->stopAnimating();
    spinner_->removeFromSuperview();
    spinner_.reset();
  }
  // Never two tap actions: one tap must not play and stop at once.
  removeTargets(weak_from_this(), pf::ControlEvent::TouchUpInside);
  addTapAction();
}

double KLPlayButton::arcDegrees() const {
  if (!isOwnClip()) return 0;
  auto player = VoicePlayer::instance();
  const double total = player->totalTime();
  // A clip of no length has no progress to show.
  if (!(total > 0)) return 0;
  // Progress in degrees: 15 s played of 60 gives 90, a quarter circle.
  return player->playingTime() * 360.0 / total;
}

void KLPlayButton::draw(pf::Canvas& canvas) {
  pf::Button::draw(canvas);
  // pressed_ ends true only while the player holds this clip, even when the sweep is still zero.
  pressed_ = false;
  if (!isOwnClip()) return;
  const double sweep = arcDegrees();
  pressed_ = true;
  if (!(sweep > 0)) return;
  const pf::Rect b = bounds();
  // The radius keeps clear of the edge and arc widths on both sides, plus 1.5. For a height of 60
  // with widths 3.5 and 5: (60 - 17) / 2 + 1.5 = 23.
  const double radius = (b.height() - 2 * (valueArcWidth_ + edgeWidth_)) / 2 + 1.5;
  pf::Path arc;
  const double start = -M_PI / 2;
  const pf::Point centre{b.width() / 2, b.height() / 2};
  arc.moveTo({centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)});
  // Starts at -π/2 and sweeps the progress converted to radians.
  arc.addArc(centre, radius, start, start + sweep * M_PI / 180, true);
  canvas.setStrokeColor(kArcColor);
  canvas.setLineWidth(valueArcWidth_);
  canvas.strokePath(arc);
}

bool KLPlayButton::pointInside(pf::Point p) const {
  const pf::Rect b = bounds();
  // The touch area reaches 40 points past the left edge, 30 above, 20 past the right and 10 below.
  return p.x >= -40 && p.y >= -30 && p.x < b.width() + 20 && p.y < b.height() + 10;
}

std::shared_ptr<pf::View> KLPlayButton::hitTest(pf::Point p) {
  // A hidden, disabled or non-interactive button takes no touches. Otherwise the button itself,
  // never a subview such as the spinner, takes every touch in the enlarged area.
  if (isHidden() || !isEnabled() || !isUserInteractionEnabled()) return nullptr;
  return pointInside(p) ? self() : nullptr;
}
