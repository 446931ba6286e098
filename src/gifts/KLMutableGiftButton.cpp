/*
 * Builds a gift tile with a picture in its upper part and an attributed caption label below it.
 * The caption shows the kind's name, then its count in kNumberColour. The label is shrunk to fit
 * its text, at most 100 points wide, and centred under the picture at y = 70.
 */
#include "gifts/KLMutableGiftButton.h"

#include <algorithm>

#include "common/Hex.h"
#include "detail/RQAttributedLabel.h"
#include "platform/gfx/attributed_text.h"

std::shared_ptr<KLMutableGiftButton> KLMutableGiftButton::initWithFrame(pf::Rect frame) {
  auto b = std::shared_ptr<KLMutableGiftButton>(new KLMutableGiftButton(frame));
  b->ivType_ = pf::ImageView::create({10, 10, 80, 50});
  b->addSubview(b->ivType_);
  b->lTitle_ = RQAttributedLabel::initWithFrame({0, 60, frame.width(), 20});
  b->lTitle_->setBackgroundColor(pf::Color::clear());
  b->addSubview(b->lTitle_);
  return b;
}

namespace {
// Counts above 9999 are cut to whole 万, so 12345 gives "1万" and 9999 stays "9999".
std::string numberText(long long count) {
  return count > 9999 ? std::to_string(count / 10000) + "万" : std::to_string(count);
}
}  // namespace

std::string KLMutableGiftButton::captionText(const std::string& name, long long count) {
  // A count of -1 gives the name and four spaces. Any other count gives the name, a space, the
  // number and a space, so ("玫瑰", 25000) becomes "玫瑰 2万 ".
  if (count == -1) return name + "    ";
  return name + " " + numberText(count) + " ";
}

void KLMutableGiftButton::setGiftName_num(const std::string& name, long long count) {
  const std::string text = captionText(name, count);
  pf::AttributedText caption(text, pf::Font::boldSystem(13), pf::Color::black());
  if (count != -1) {
    // The number sits between the name and its space; ranges count UTF-16 units.
    const std::size_t start = pf::AttributedText(name + " ").length();
    const std::size_t length = pf::AttributedText(numberText(count)).length();
    // For "玫瑰 2万 " the start is 3 ("玫瑰 ") and the length is 2 ("2万"), so only the number is
    // coloured.
    caption.setColor(Hex::colorWithHex(kNumberColour), {start, length});
  }
  lTitle_->setAttributedText(caption);
  // The fitted width is capped at the 100-point tile. The label is then placed and centred on the
  // tile's horizontal middle.
  const double width = std::min(100.0, lTitle_->sizeThatFits({100, 20}).width);
  lTitle_->setFrame({0, 60, width, 20});
  lTitle_->setCenter({bounds().width() / 2, 70});
  lTitle_->setNeedsDisplay();
}
