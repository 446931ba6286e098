#include "liveroom/KLVoicePlayerButton.h"

std::shared_ptr<KLVoicePlayerButton> KLVoicePlayerButton::initWithFrame(pf::Rect frame) {
  return std::shared_ptr<KLVoicePlayerButton>(new KLVoicePlayerButton(frame));
}
