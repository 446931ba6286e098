/*
 * Plays and stops one voice clip through the shared VoicePlayer and mirrors the player's state on
 * the button. A tap runs startAndStop, which stops the player when it is playing this button's
 * voiceId_. Otherwise it tells the delegate and hands the player mid_ and the button itself as
 * player delegate. The player's callbacks then drive the look: downloading removes the tap target,
 * finished or failed downloads restore it, starting adds a looping four-frame animation, and
 * finishing returns the button to idle. tapAction_ records whether the tap target is attached, so
 * it is never added twice.
 */
#include "liveroom/KLVoicePlayerButton.h"

#include "app/AppImages.h"
#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"

namespace {
// mid() returns a reference, so the empty answer must outlive the call; a function-local static
// gives it that.
const std::string& emptyText() {
  static const std::string none;
  return none;
}
}  // namespace

// initButton runs only after the shared_ptr exists, because stopDownloadingAnimation calls
// shared_from_this to build the tap target.
std::shared_ptr<KLVoicePlayerButton> KLVoicePlayerButton::initWithFrame(pf::Rect frame) {
  auto b = std::shared_ptr<KLVoicePlayerButton>(new KLVoicePlayerButton(frame));
  b->initButton();
  return b;
}

void KLVoicePlayerButton::initButton() {
  auto speaker = AppImages::named("zq_show_speak_1");
  // The still speaker icon takes the first frame's size, or 0 by 0 when that image is missing.
  auto icon = pf::ImageView::create(pf::Rect{0, 0, speaker ? speaker->size().width : 0, speaker ? speaker->size().height : 0});
  icon->setImage(speaker);
  addSubview(icon);
  // tapAction_ starts false, so this first call always attaches the tap target.
  stopDownloadingAnimation();
  setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Right);
  setFont(pf::Font::system(12.5));
}

// An empty id clears mid_, so mid() then reads empty; the same id again keeps the existing shared
// string instead of making a new one.
void KLVoicePlayerButton::setMid(std::string mid) {
  if (mid.empty()) {
    mid_.reset();
    return;
  }
  if (mid_ && *mid_ == mid) return;
  mid_ = std::make_shared<const std::string>(std::move(mid));
}

const std::string& KLVoicePlayerButton::mid() const { return mid_ ? *mid_ : emptyText(); }

void KLVoicePlayerButton::startAndStop() {
  auto player = VoicePlayer::instance();
  // Only a clip that is both current and playing is stopped; a download in progress or another
  // clip falls through to a new play.
  if (player->isPlaying() && player->audioID() == voiceId_) return stopPlaying();
  startPlaying();
}

void KLVoicePlayerButton::startPlaying() {
  // self is what the player gets as its delegate; the button's own delegate is told before the
  // player starts.
  auto self = std::static_pointer_cast<KLVoicePlayerButton>(shared_from_this());
  if (auto d = delegate_.lock()) d->klVoicPlayerBtn_voiceStartPlay(*this, voiceId_);
  auto player = VoicePlayer::instance();
  player->setMid(mid_);
  player->beginPlay_withPlayerDelegate(voiceId_, self);
}

void KLVoicePlayerButton::stopPlaying() {
  if (auto d = delegate_.lock()) d->klVoicPlayerBtn_voiceStopPlay(*this, voiceId_);
  VoicePlayer::instance()->stopPlaying();
  cleanBtn();
}

void KLVoicePlayerButton::updatePlayStatus() {
  auto player = VoicePlayer::instance();
  // Another clip in the player means this button shows idle; for its own clip, downloading wins
  // over playing when choosing the look.
  if (player->audioID() != voiceId_) return cleanBtn();
  if (player->isDownloading()) startDownloadingAnimation();
  else if (player->isPlaying()) initPlayAnimation();
  else cleanBtn();
}

void KLVoicePlayerButton::addAnimation(double seconds) {
  // Missing frame images are skipped; the view takes the first loaded frame's size, or zero when
  // none load.
  std::vector<std::shared_ptr<const pf::Image>> frames;
  for (const char* name : {"zq_show_speak_1", "zq_show_speak_2", "zq_show_speak_3", "zq_show_speak_4"})
    if (auto image = AppImages::named(name)) frames.push_back(image);
  const pf::Size size = frames.empty() ? pf::Size{} : frames.front()->size();
  auto view = pf::ImageView::create(pf::Rect{0, 0, size.width, size.height});
  view->setTag(kAnimationTag);
  view->setAnimationImages(std::move(frames));
  view->setAnimationDuration(seconds);
  // A repeat count of 0 loops until removePlayAnimation stops it.
  view->setAnimationRepeatCount(0);
  addSubview(view);
  view->startAnimating();
}

void KLVoicePlayerButton::initPlayAnimation() {
  removePlayAnimation();
  addAnimation(1.5);
}

void KLVoicePlayerButton::removePlayAnimation() {
  // Loops until no view with the tag remains, so every stacked animation view is stopped and
  // removed, not just the first found.
  while (auto view = viewWithTag(kAnimationTag)) {
    if (auto iv = std::dynamic_pointer_cast<pf::ImageView>(view)) iv->stopAnimating();
    view->removeFromSuperview();
  }
}

void KLVoicePlayerButton::playingAnimate() {
  // Adds the 1-second loop only when this button's clip is current and no animation view is shown
  // yet.
  if (VoicePlayer::instance()->audioID() != voiceId_ || viewWithTag(kAnimationTag)) return;
  addAnimation(1.0);
}

void KLVoicePlayerButton::startDownloadingAnimation() {
  // With the target gone, taps do nothing while the clip downloads.
  removeTargets(weak_from_this(), pf::ControlEvent::TouchUpInside);
  tapAction_ = false;
}

void KLVoicePlayerButton::stopDownloadingAnimation() {
  // Several callbacks can restore taps in a row; the flag keeps a second identical target from
  // being added.
  if (tapAction_) return;
  std::weak_ptr<KLVoicePlayerButton> weak = std::static_pointer_cast<KLVoicePlayerButton>(shared_from_this());
  addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->startAndStop();
  }, pf::ControlEvent::TouchUpInside);
  tapAction_ = true;
}

// Returns the button to idle: no animation, taps attached, black title.
void KLVoicePlayerButton::cleanBtn() {
  removePlayAnimation();
  stopDownloadingAnimation();
  setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  setNeedsDisplay();
}

bool KLVoicePlayerButton::pointInside(pf::Point p) const {
  const pf::Rect b = bounds();
  // The touch area reaches 40 points left, 30 above, 20 right and 10 below the bounds; with 50 by
  // 30 bounds, x runs from -40 to 70 and y from -30 to 40.
  return p.x >= -40 && p.y >= -30 && p.x < b.width() + 20 && p.y < b.height() + 10;
}

std::shared_ptr<pf::View> KLVoicePlayerButton::hitTest(pf::Point p) {
  // A hidden, disabled or non-interactive button takes no touches; otherwise the enlarged area
  // decides, and the button itself is returned, never a subview.
  if (isHidden() || !isEnabled() || !isUserInteractionEnabled()) return nullptr;
  return pointInside(p) ? self() : nullptr;
}

void KLVoicePlayerButton::playerBeginDownloading(VoicePlayer&) { startDownloadingAnimation(); }
void KLVoicePlayerButton::playerFinishedDownloading(VoicePlayer&) { stopDownloadingAnimation(); }
void KLVoicePlayerButton::playerFailedDownloading(VoicePlayer&) { stopDownloadingAnimation(); }
// A failed play only removes the animation; the tap target is left as it is.
void KLVoicePlayerButton::playerFailed(VoicePlayer&) { removePlayAnimation(); }

void KLVoicePlayerButton::playerStarted(VoicePlayer& player) {
  // The button registers again as the player's delegate before its animation starts.
  player.setDelegate(std::static_pointer_cast<KLVoicePlayerButton>(shared_from_this()));
  initPlayAnimation();
}

void KLVoicePlayerButton::playerFinished(VoicePlayer& player) {
  // Keeps the button alive for the rest of the call even if the delegate lets go of it; the id
  // passed is the player's current clip.
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->klVoicPlayerBtn_voiceFinishedPlay(*this, player.audioID());
  cleanBtn();
}
