/*
 * Sets up a custom-type button that shows one picture when normal and another for both selected
 * and highlighted. It answers touches in an enlarged rectangle as itself, and carries a number
 * label over its top-right corner. setBadgeNum goes through badgeLabel, so setting a number
 * creates the label when it is still missing.
 */
#include "detail/KLCustomButton.h"

#include <algorithm>
#include <cstdio>

#include "app/AppImages.h"

std::shared_ptr<KLCustomButton> KLCustomButton::initWithFrame(pf::Rect frame) {
  return std::shared_ptr<KLCustomButton>(new KLCustomButton(frame));
}

void KLCustomButton::setImage_selectedImage(std::shared_ptr<const pf::Image> normal,
                                            std::shared_ptr<const pf::Image> selected) {
  // normal is used once and can be moved; selected feeds two states, so it is passed by copy.
  setImage(std::move(normal), pf::ControlState::Normal);
  setImage(selected, pf::ControlState::Selected);
  setImage(selected, pf::ControlState::Highlighted);
}

void KLCustomButton::setBgImage_selectedBgImage(std::shared_ptr<const pf::Image> normal,
                                                std::shared_ptr<const pf::Image> selected) {
  setBackgroundImage(std::move(normal), pf::ControlState::Normal);
  setBackgroundImage(selected, pf::ControlState::Selected);
  setBackgroundImage(selected, pf::ControlState::Highlighted);
}

std::shared_ptr<pf::View> KLCustomButton::hitTest(pf::Point p) {
  // A hidden or disabled button returns nullptr and so takes no touch.
  if (isHidden() || !isEnabled()) return nullptr;
  const pf::Rect b = bounds();
  // A thumb-sized target around a small picture; the button itself, never its badge.
  if (pf::Rect(b.x() - 40, b.y() - 30, b.width() + 60, b.height() + 40).contains(p)) return self();
  return nullptr;
}

const std::shared_ptr<pf::Label>& KLCustomButton::badgeLabel() {
  if (!badge_) {
    // Frame (width - 10, -5, 20, 20) sticks 10 points past the right edge and 5 above the top.
    badge_ = pf::Label::create({bounds().width() - 10, -5, 20, 20});
    badge_->setBackgroundPatternImage(AppImages::named("badge"));
    badge_->setTextColor(pf::Color::white());
    badge_->setTextAlignment(pf::TextAlignment::Center);
    badge_->setFont(pf::Font::system(10));
    addSubview(badge_);
    // badge_ is already set at this point, so setBadgeNum's call to badgeLabel returns at once
    // instead of recursing, and the new label starts hidden.
    setBadgeNum(0);
  }
  return badge_;
}

void KLCustomButton::setBadgeNum(int number) {
  const auto& badge = badgeLabel();
  // Example: 150 writes "  99 "; 0 and negatives hide the label but still write their own text.
  badge->setHidden(number < 1);
  char text[32];
  std::snprintf(text, sizeof text, "  %d ", std::min(number, 99));
  badge->setText(text);
}
