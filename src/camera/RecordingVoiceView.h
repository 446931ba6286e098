// RecordingVoiceView: the square overlay shown while a record button is held: a microphone, a
// level picture that follows the recorder's average power, and a dot that turns once round the
// microphone over the 120-second limit. It records nothing; its owner feeds it level and time
// about twenty times a second and removes it at the end (which readies the next showing).
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace pf {
class Image;
}

class RecordingVoiceView : public pf::View {
 public:
  static constexpr double kTurnSeconds = 120;

  static std::shared_ptr<RecordingVoiceView> initWithFrame(const pf::Rect& frame);
  static std::shared_ptr<RecordingVoiceView> initWithCoder(const pf::Rect& frame) { return initWithFrame(frame); }

  // Average power in dB (0 full scale) and the recording time in seconds.
  void setVocieVolume_CurrentTime(float power, double currentTime);
  void startWithSeconds();
  void stopAnimation();
  void didMoveToSuperview() override;

  // The level for a power: (power + 2) / 10 cut towards zero.
  static int levelFor(float power);

  std::weak_ptr<void> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<void> d) { delegate_ = std::move(d); }
  double currentTime() const { return currentTime_; }
  bool isRecording() const { return isRecording_; }
  const std::shared_ptr<pf::ImageView>& voiceProgressPoint() const { return voiceProgressPoint_; }
  const std::shared_ptr<pf::ImageView>& voiceVolumeView() const { return voiceVolumeView_; }
  const std::vector<std::shared_ptr<const pf::Image>>& voiceLevelImageList() const { return voiceLevelImageList_; }
  // Whether the dot's turn is running.
  bool isTurning() const;

 protected:
  explicit RecordingVoiceView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void initSubViews();

  std::shared_ptr<pf::ImageView> voiceProgressPoint_;
  std::shared_ptr<pf::ImageView> voiceVolumeView_;
  std::vector<std::shared_ptr<const pf::Image>> voiceLevelImageList_;
  double currentTime_ = 0;
  bool isRecording_ = false;
  int turn_ = 0;
  std::weak_ptr<void> delegate_;
};
