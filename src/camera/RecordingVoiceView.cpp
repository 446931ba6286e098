#include "camera/RecordingVoiceView.h"

#include <cmath>

#include "app/AppImages.h"
#include "platform/ui/animation.h"

std::shared_ptr<RecordingVoiceView> RecordingVoiceView::initWithFrame(const pf::Rect& frame) {
  auto v = std::shared_ptr<RecordingVoiceView>(new RecordingVoiceView(frame));
  v->initSubViews();
  return v;
}

void RecordingVoiceView::initSubViews() {
  const pf::Rect b = bounds();
  // The microphone picture stands in for the phone's pattern colour: the view is its size.
  auto back = pf::ImageView::create(b);
  back->setImage(AppImages::named("zq_icon_big_recording.png"));
  addSubview(back);
  voiceProgressPoint_ = pf::ImageView::create(b);
  voiceProgressPoint_->setImage(AppImages::named("zq_icon_big_recording_dian.png"));
  addSubview(voiceProgressPoint_);
  voiceVolumeView_ = pf::ImageView::create(b);
  addSubview(voiceVolumeView_);
  for (const char* name : {"sound-recording_1.png", "sound-recording_2.png", "sound-recording_3.png", "sound-recording_4.png"})
    voiceLevelImageList_.push_back(AppImages::named(name));
}

int RecordingVoiceView::levelFor(float power) {
  return static_cast<int>(std::trunc((static_cast<double>(power) + 2) / 10));
}

void RecordingVoiceView::setVocieVolume_CurrentTime(float power, double currentTime) {
  currentTime_ = currentTime;
  if (!isRecording_) {
    isRecording_ = true;
    startWithSeconds();
  }
  const int level = levelFor(power);
  if (level > 0 || level < -4) return;  // out of range: the picture stays
  if (level == -4) {
    voiceVolumeView_->setImage(nullptr);
    return;
  }
  voiceVolumeView_->setImage(voiceLevelImageList_[static_cast<std::size_t>(3 + level)]);
}

void RecordingVoiceView::startWithSeconds() {
  // One linear turn over the recording limit. Transforms blend entry by entry, so the turn is
  // given in 3-degree steps to stay a rotation on screen.
  pf::KeyframeAnimation turn;
  turn.keyPath = "transform";
  turn.duration = kTurnSeconds;
  turn.timing = pf::AnimationCurve::Linear;
  for (int i = 0; i <= 120; ++i) turn.values.push_back(pf::AffineTransform::makeRotation(6.2831855f * i / 120));
  turn_ = pf::Animation::addKeyframeAnimation(voiceProgressPoint_, "rotationAnimation", turn);
}

bool RecordingVoiceView::isTurning() const { return turn_ && pf::Animation::isRunning(turn_); }

void RecordingVoiceView::stopAnimation() {
  pf::Animation::removeLayerAnimations(voiceProgressPoint_.get());
  turn_ = 0;
}

void RecordingVoiceView::didMoveToSuperview() { isRecording_ = false; }
