// PromptButton: a side-menu counter button with a count bubble at its top right; while it shows
// a count the button is selected, so its selected picture marks that something is new.
// CountBubble: the bubble rule shared with the menu's follower row.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace CountBubble {
// The bubble picture ("button_sidebar_box.png", stretchable) in an image view at `frame` with
// its centred white label inside; hidden.
std::shared_ptr<pf::ImageView> make(const pf::Rect& frame, std::shared_ptr<pf::Label>* labelOut);
// n < 1 hides the bubble (label untouched); 1-9 width 21, 10-99 width 22 (12 pt); 100-999
// width 26 (11 pt); 1000 or more width 29 with "999+" (10 pt). Height 15, origin kept. Returns
// whether the bubble shows.
bool apply(pf::ImageView& bubble, pf::Label& label, long long n);
}  // namespace CountBubble

class PromptButton : public pf::Button {
 public:
  static std::shared_ptr<PromptButton> initWithFrame(const pf::Rect& frame);

  void setPromptNum(long long count);

  const std::shared_ptr<pf::Label>& promptLabel() const { return promptLabel_; }
  const std::shared_ptr<pf::ImageView>& backImageView() const { return backImageView_; }

 protected:
  explicit PromptButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}

 private:
  std::shared_ptr<pf::Label> promptLabel_;
  std::shared_ptr<pf::ImageView> backImageView_;
};
