// KLPlayButton: the round voice-clip button of the walls and picture grids. Its title is the
// clip's length in seconds with a '"' mark; a tap plays the clip on the shared VoicePlayer, or
// stops it when it is this button's clip that plays. While its clip plays it shows the playing
// background without the seconds. (Only this much exists so far: no progress arc, no spinner.)
//
// Main thread only. Cells set audioID and mid first, then the title, each time they show the
// button; setting the title re-syncs the button with the player.
#pragma once

#include <memory>
#include <string>

#include "camera/VoicePlayer.h"
#include "platform/ui/button.h"

class KLPlayButton : public pf::Button, public VoicePlayerDelegate {
 public:
  static std::shared_ptr<KLPlayButton> initWithFrame(const pf::Rect& frame);

  void setAudioID(std::string id) { audioID_ = std::move(id); }
  const std::string& audioID() const { return audioID_; }
  void setMid(std::string mid) { mid_ = std::move(mid); }
  const std::string& mid() const { return mid_; }

  // Shows `seconds` followed by '"' and re-syncs with the player.
  void setTitle_forState(const std::string& seconds, unsigned state);
  void startAndStop();
  // Whether the player's clip is this button's.
  bool isOwnClip() const;
  bool showsPlaying() const { return playing_; }

  void playerStarted(VoicePlayer& player) override;
  void playerFinished(VoicePlayer& player) override;

 protected:
  explicit KLPlayButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  void cleanBtn();
  void showPlaying();

  std::string audioID_;
  std::string mid_;
  bool playing_ = false;
};
