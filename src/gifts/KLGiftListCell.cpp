/*
 * Extends the follow-list row with a follow button, a private-message button, a gift button, a
 * time label above the name line and a rank label. Creation runs the base setUp and build and then
 * buildGiftParts, so these parts are added to the content view after anything the earlier steps
 * add. The gift button, the top time and the rank start hidden, and each list controller shows
 * what its rows need. layoutSubviews runs the base layout first, then narrows the name label to
 * its text so the top time can follow it, and puts the rank under the avatar.
 */
#include "gifts/KLGiftListCell.h"

#include <algorithm>

#include "app/AppImages.h"
#include "app/HeadView.h"
#include "common/Hex.h"

// The order matters: buildGiftParts runs last, so its subviews stack above any added by setUp and
// build.
std::shared_ptr<KLGiftListCell> KLGiftListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                             std::string reuseIdentifier) {
  auto cell = std::shared_ptr<KLGiftListCell>(new KLGiftListCell(style, reuseIdentifier));
  cell->setUp();
  cell->build();
  cell->buildGiftParts();
  return cell;
}

void KLGiftListCell::buildGiftParts() {
  auto content = contentView();
  auto label = [&](pf::Rect frame, pf::Font font, pf::Color colour) {
    auto l = pf::Label::create(frame);
    l->setFont(font);
    l->setTextColor(colour);
    l->setBackgroundColor(pf::Color::clear());
    return l;
  };
  // The frames overlap: the gift button (x 250–295) covers parts of both the private button
  // (220–260) and the follow button (270–310).
  btnAddFollow = pf::Button::create(pf::ButtonType::Custom, {270, 18, 40, 30});
  btnAddFollow->setBackgroundColor(pf::Color::clear());
  btnPrivate = pf::Button::create(pf::ButtonType::Custom, {220, 18, 40, 30});
  btnPrivate->setBackgroundColor(pf::Color::clear());
  btnPrivate->setImage(AppImages::named("zq_vicinity_button_mail_nomarl"), pf::ControlState::Normal);
  btnPrivate->setImage(AppImages::named("zq_vicinity_button_mail_click"), pf::ControlState::Highlighted);
  btnGift = pf::Button::create(pf::ButtonType::Custom, {250, 15, 45, 40});
  // The gift button only shows an image and takes no touches, even where it overlaps the other
  // buttons.
  btnGift->setUserInteractionEnabled(false);
  btnGift->setHidden(true);
  lTimeTop = label({0, 0, 140, 15}, pf::Font::system(11), pf::Color::fromRGBA(0.78, 0.78, 0.78));
  lTimeTop->setHidden(true);
  lRank = label({0, 0, 35, 20}, pf::Font::boldSystem(11), Hex::colorWithHex(0xFFFB5D41));
  lRank->setTextAlignment(pf::TextAlignment::Center);
  lRank->setHidden(true);
  // The order of addition sets the stacking, so the rank label ends up on top.
  for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{btnAddFollow, btnPrivate, btnGift, lTimeTop, lRank})
    content->addSubview(v);
}

// The base class handles the flag; this override also removes the selection highlight while
// selection is off.
void KLGiftListCell::setSelectionEnable(bool on) {
  KLFollowListCell::setSelectionEnable(on);
  setSelectionStyle(on ? pf::TableViewCellSelectionStyle::Blue : pf::TableViewCellSelectionStyle::None);
}

void KLGiftListCell::layoutSubviews() {
  KLFollowListCell::layoutSubviews();
  // The name takes the width its text needs, so the time above the line can follow it.
  const pf::Rect name = lNickName->frame();
  // The width is the fitted text width, capped at 150. A fitted width of 80 puts the top time at
  // the name's x plus 95 (80 plus a 15 gap).
  const double width = std::min(150.0, lNickName->sizeThatFits({150, name.height()}).width);
  lNickName->setFrame({name.x(), name.y(), width, name.height()});
  lTimeTop->setFrame({name.x() + width + 15, name.y() + 2, 140, 15});
  const pf::Rect head = btnHeadView->frame();
  // The rank sits at x 10, directly under the avatar button's bottom edge, 35 wide to match its
  // built frame.
  lRank->setFrame({10, head.maxY(), 35, 20});
}
