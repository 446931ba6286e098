// KLMutableGiftButton: one tile of the gift-count header: the kind's picture and a caption with
// its name and count. It only shows. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

class RQAttributedLabel;

class KLMutableGiftButton : public pf::Button {
 public:
  static constexpr std::uint32_t kNumberColour = 0xFFB63624;
  static std::shared_ptr<KLMutableGiftButton> initWithFrame(pf::Rect frame);

  // The caption: the name and the count (-1: the name alone); counts above 9999 in whole 万.
  void setGiftName_num(const std::string& name, long long count);
  static std::string captionText(const std::string& name, long long count);

  const std::shared_ptr<pf::ImageView>& ivType() const { return ivType_; }
  const std::shared_ptr<RQAttributedLabel>& lTitle() const { return lTitle_; }

 protected:
  explicit KLMutableGiftButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  std::shared_ptr<pf::ImageView> ivType_;
  std::shared_ptr<RQAttributedLabel> lTitle_;
};
