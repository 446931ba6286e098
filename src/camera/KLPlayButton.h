// KLPlayButton: the round voice-clip button of the walls, picture pages, contest cells and the
// post screen. Its title is the clip's length with a '"' mark; a tap plays the clip on the shared
// VoicePlayer, or stops it when this button's clip plays. A spinner turns while the clip
// downloads (taps do nothing then), and a red arc grows round the button as the clip plays.
//
// A clip on the player is the button's own when the ids match and the button has no owner or
// handed the player the very same owner object (two buttons of one clip on different pictures
// stay apart).
//
// Main thread only. Cells set audioID and mid first, then the title, each time they show the
// button; setting the title re-syncs the button with the player.
#pragma once

#include <memory>
#include <string>

#include "camera/VoicePlayer.h"
#include "platform/ui/button.h"

namespace pf {
class ActivityIndicator;
class Image;
class Timer;
}  // namespace pf

class KLPlayButton : public pf::Button, public VoicePlayerDelegate {
 public:
  // Made in code: the hall look.
  static std::shared_ptr<KLPlayButton> initWithFrame(const pf::Rect& frame);
  // The interface-file look (the post screen's button): larger arc and gap.
  static std::shared_ptr<KLPlayButton> initWithCoder(const pf::Rect& frame);
  ~KLPlayButton() override;

  void setAudioID(std::string id) { audioID_ = std::move(id); }
  const std::string& audioID() const { return audioID_; }
  // A new owner object for this text, unless the text is the one already held (a cell shown
  // again for the same picture keeps its object).
  void setMid(std::string mid);
  void setMid(std::shared_ptr<const std::string> mid) { mid_ = std::move(mid); }
  const std::string& mid() const;
  const std::shared_ptr<const std::string>& midObject() const { return mid_; }

  double valueArcWidth() const { return valueArcWidth_; }
  void setValueArcWidth(double w) { valueArcWidth_ = w; }
  double edgeWidth() const { return edgeWidth_; }
  void setEdgeWidth(double w) { edgeWidth_ = w; }
  const std::shared_ptr<const pf::Image>& normalBGImage() const { return normalBG_; }
  void setNormalBGImage(std::shared_ptr<const pf::Image> i) { normalBG_ = std::move(i); }
  const std::shared_ptr<const pf::Image>& playingBGImage() const { return playingBG_; }
  void setPlayingBGImage(std::shared_ptr<const pf::Image> i) { playingBG_ = std::move(i); }
  const std::shared_ptr<pf::Timer>& timer() const { return timer_; }
  // An arc was drawn in the last drawing.
  bool pressed() const { return pressed_; }
  const std::shared_ptr<pf::ActivityIndicator>& downloadIndicator() const { return spinner_; }

  // Shows `seconds` followed by '"' and re-syncs with the player.
  void setTitle_forState(const std::string& seconds, unsigned state);
  void startAndStop();
  void startPlaying();
  void stopPlaying();
  void cleanBtn();
  void startDownloadingAnimation();
  void stopDownloadingAnimation();
  // Whether the player's clip is this button's.
  bool isOwnClip() const;
  bool showsPlaying() const { return playing_; }
  // The arc's sweep in degrees for the current play (0 when nothing of this button plays).
  double arcDegrees() const;

  std::shared_ptr<pf::View> hitTest(pf::Point point) override;
  bool pointInside(pf::Point point) const override;
  void draw(pf::Canvas& canvas) override;

  void playerBeginDownloading(VoicePlayer& player) override;
  void playerFinishedDownloading(VoicePlayer& player) override;
  void playerFailedDownloading(VoicePlayer& player) override;
  void playerStarted(VoicePlayer& player) override;
  void playerFinished(VoicePlayer& player) override;

 protected:
  explicit KLPlayButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  static std::shared_ptr<KLPlayButton> make(const pf::Rect& frame, bool fromInterfaceFile);
  void addTapAction();
  void showPlaying();

  std::string audioID_;
  std::shared_ptr<const std::string> mid_;
  double valueArcWidth_ = 3.0;
  double edgeWidth_ = 2.5;
  std::shared_ptr<const pf::Image> normalBG_, playingBG_;
  std::shared_ptr<pf::Timer> timer_;
  std::shared_ptr<pf::ActivityIndicator> spinner_;
  bool pressed_ = false;
  bool playing_ = false;
};
