// KLVoicePlayerButton: the small voice-message button of chat bubbles. A tap plays its clip
// through the app-wide VoicePlayer (or stops it when its clip plays); a four-frame speaking
// animation runs while its clip plays, and taps do nothing while the clip downloads. The live
// room, as its delegate, hears when a clip starts, is stopped and finishes.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "camera/VoicePlayer.h"
#include "platform/ui/button.h"

class KLVoicePlayerButton;

class KLVoicePlayerButtonDelegate {
 public:
  virtual ~KLVoicePlayerButtonDelegate() = default;
  virtual void klVoicPlayerBtn_voiceStartPlay(KLVoicePlayerButton& button, const std::string& voiceId) {
    (void)button;
    (void)voiceId;
  }
  virtual void klVoicPlayerBtn_voiceStopPlay(KLVoicePlayerButton& button, const std::string& voiceId) {
    (void)button;
    (void)voiceId;
  }
  // `voiceId` is the player's current clip.
  virtual void klVoicPlayerBtn_voiceFinishedPlay(KLVoicePlayerButton& button, const std::string& voiceId) {
    (void)button;
    (void)voiceId;
  }
};

class KLVoicePlayerButton : public pf::Button, public VoicePlayerDelegate {
 public:
  static constexpr int kAnimationTag = 1010;

  static std::shared_ptr<KLVoicePlayerButton> initWithFrame(pf::Rect frame);

  void setVoiceId(std::string id) { voiceId_ = std::move(id); }
  const std::string& voiceId() const { return voiceId_; }
  // The owner handed to the player before a play (tells two buttons of one clip apart).
  void setMid(std::string mid);
  const std::string& mid() const;
  void setDelegate(std::weak_ptr<KLVoicePlayerButtonDelegate> d) { delegate_ = std::move(d); }

  void startAndStop();
  void startPlaying();
  void stopPlaying();
  // Brings the button in line with the player.
  void updatePlayStatus();
  void initPlayAnimation();
  void removePlayAnimation();
  void playingAnimate();
  void startDownloadingAnimation();
  void stopDownloadingAnimation();
  void cleanBtn();
  // The running speaking animation (tag 1010), or null.
  std::shared_ptr<pf::View> playAnimationView() { return viewWithTag(kAnimationTag); }
  bool acceptsTaps() const { return tapAction_; }

  std::shared_ptr<pf::View> hitTest(pf::Point point) override;
  bool pointInside(pf::Point point) const override;

  void playerBeginDownloading(VoicePlayer& player) override;
  void playerFinishedDownloading(VoicePlayer& player) override;
  void playerFailedDownloading(VoicePlayer& player) override;
  void playerFailed(VoicePlayer& player) override;
  void playerStarted(VoicePlayer& player) override;
  void playerFinished(VoicePlayer& player) override;

 protected:
  explicit KLVoicePlayerButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  void initButton();
  void addAnimation(double seconds);

  std::string voiceId_;
  std::shared_ptr<const std::string> mid_;
  std::weak_ptr<KLVoicePlayerButtonDelegate> delegate_;
  bool tapAction_ = false;
};
