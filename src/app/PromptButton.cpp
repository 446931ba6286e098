/*
 * Puts a count bubble on a button. CountBubble::make builds the hidden bubble and its label, and
 * apply resizes and shows or hides it for a count. PromptButton::setPromptNum ties the button's
 * selected state to whether the bubble shows.
 */
#include "app/PromptButton.h"

#include <string>

#include "app/AppImages.h"

namespace CountBubble {

std::shared_ptr<pf::ImageView> make(const pf::Rect& frame, std::shared_ptr<pf::Label>* labelOut) {
  auto bubble = pf::ImageView::create(frame);
  if (auto picture = AppImages::named("button_sidebar_box.png"))
    bubble->setImage(picture->withCapInsets(pf::EdgeInsets{5, 7, 5, 7}));
  bubble->setHidden(true);
  auto label = pf::Label::create(pf::Rect(0, -1, frame.width(), frame.height()));
  label->setBackgroundColor(pf::Color::clear());
  label->setTextAlignment(pf::TextAlignment::Center);
  label->setTextColor(pf::Color::white());
  label->setFont(pf::Font::system(11));
  label->setAutoresizingMask(pf::Autoresizing::FlexibleLeftMargin | pf::Autoresizing::FlexibleWidth |
                             pf::Autoresizing::FlexibleRightMargin);
  bubble->addSubview(label);
  // labelOut may be null when the caller does not need the label.
  if (labelOut) *labelOut = label;
  return bubble;
}

bool apply(pf::ImageView& bubble, pf::Label& label, long long n) {
  if (n < 1) {
    bubble.setHidden(true);
    return false;
  }
  double width = 21, size = 12;
  std::string text = std::to_string(n);
  // 250 gives width 26, 11 pt and "250"; 1500 gives width 29, 10 pt and "999+"; 7 keeps width 21
  // and 12 pt.
  if (n >= 1000) {
    width = 29, size = 10, text = "999+";
  } else if (n >= 100) {
    width = 26, size = 11;
  } else if (n >= 10) {
    width = 22;
  }
  auto f = bubble.frame();
  bubble.setFrame(pf::Rect(f.x(), f.y(), width, 15));
  label.setFrame(pf::Rect(0, -1, width, 15));
  label.setText(text);
  label.setFont(pf::Font::system(size));
  bubble.setHidden(false);
  return true;
}

}  // namespace CountBubble

std::shared_ptr<PromptButton> PromptButton::initWithFrame(const pf::Rect& frame) {
  auto b = std::shared_ptr<PromptButton>(new PromptButton(frame));
  // Made without pf::Button::create: the picture view exists only once asked for, and the
  // counter's pictures are the button's.
  b->imageView();
  // The bubble starts 2 points right of the button's middle, so a 60-wide button puts it at x 32.
  b->backImageView_ = CountBubble::make(pf::Rect(frame.width() / 2 + 2, 0, 18, 15), &b->promptLabel_);
  b->addSubview(b->backImageView_);
  return b;
}

void PromptButton::setPromptNum(long long count) {
  bool shown = CountBubble::apply(*backImageView_, *promptLabel_, count);
  // A count under 1 hides the bubble and so also unselects the button.
  setSelected(shown);
}
