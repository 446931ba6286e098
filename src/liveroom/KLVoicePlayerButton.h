// KLVoicePlayerButton: the voice-message button of chat cells. Only its frame exists so far; chat
// bubbles keep it hidden. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/button.h"

class KLVoicePlayerButton : public pf::Button {
 public:
  static std::shared_ptr<KLVoicePlayerButton> initWithFrame(pf::Rect frame);

 protected:
  explicit KLVoicePlayerButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}
};
