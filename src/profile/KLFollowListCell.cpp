/*
 * Builds the user row's views once, places the fixed ones in initFrame, and re-places the
 * size-dependent ones on every layout pass. The factory creates the cell, runs setUp and then
 * build, which adds the views and ends by calling initFrame. layoutSubviews later sizes the
 * nickname to its text and positions the gender icon, fans badge and time label relative to it.
 * The follow button is made only on request, and setSelected keeps a flag so the custom selected
 * background is made once.
 */
#include "profile/KLFollowListCell.h"

#include "app/AppImages.h"
#include "app/HeadView.h"
#include "common/Hex.h"
#include "platform/gfx/text.h"

std::shared_ptr<KLFollowListCell> KLFollowListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                                  const std::string& reuseIdentifier) {
  // The constructor is protected, so the factory creates the cell with new itself; build runs only
  // after the shared pointer owns the cell and after setUp.
  auto cell = std::shared_ptr<KLFollowListCell>(new KLFollowListCell(style, reuseIdentifier));
  cell->setUp();
  cell->build();
  return cell;
}

void KLFollowListCell::build() {
  auto content = contentView();
  ivBackground = pf::ImageView::create();
  ivBackground->setBackgroundColor(pf::Color::clear());
  btnHeadView = HeadView::initWithFrame({10, 10, 35, 35});
  lNickName = pf::Label::create();
  lNickName->setBackgroundColor(pf::Color::clear());
  lNickName->setFont(pf::Font::boldSystem(14));
  lNickName->setNumberOfLines(0);
  lNickName->setLineBreakMode(pf::LineBreakMode::WordWrap);
  lSign = pf::Label::create();
  lSign->setBackgroundColor(pf::Color::clear());
  lSign->setFont(pf::Font::boldSystem(12));
  lSign->setTextColor(pf::Color::fromWhite(142 / 255.0));
  ivGender = pf::ImageView::create();
  ivGender->setBackgroundColor(pf::Color::clear());
  lTime = pf::Label::create();
  lTime->setBackgroundColor(pf::Color::clear());
  lTime->setFont(pf::Font::system(11));
  lTime->setTextColor(pf::Color::fromWhite(0.78));
  lTime->setHidden(true);
  btnFansLevel = pf::Button::create(pf::ButtonType::Custom, {70, 10, 35, 13});
  btnFansLevel->setBackgroundImage(AppImages::named("zq_profile_icon_fans"), pf::ControlState::Normal);
  btnFansLevel->setFont(pf::Font::boldSystem(10));
  btnFansLevel->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnFansLevel->setUserInteractionEnabled(false);
  btnFansLevel->setHidden(true);
  // The order of adding is the drawing order, so the background image goes first and sits behind
  // the head view and the labels.
  for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{ivBackground, btnHeadView, lNickName, lSign,
                                                                        ivGender, lTime, btnFansLevel})
    content->addSubview(v);
  auto line = AppImages::named("zq_line_1px.png");
  // Without the line image the separator still gets a 320 by 1 frame, so layoutSubviews can pin it
  // to the bottom.
  seperateLine = pf::ImageView::create(pf::Rect(0, 0, line ? line->size().width : 320, line ? line->size().height : 1));
  seperateLine->setImage(line);
  // Added to the cell itself rather than to its content view, so it is laid out against the cell's
  // own bounds.
  addSubview(seperateLine);
  selectionEnable_ = true;
  initFrame();
}

void KLFollowListCell::initFrame() {
  // Reads the cell's frame at call time: a 320 by 60 frame gives a background at x 45, 260 wide
  // and 50 high.
  const auto f = frame();
  ivBackground->setFrame({45, 5, f.width() - 60, f.height() - 10});
  const auto head = btnHeadView->frame();
  lNickName->setFrame({head.maxX() + 10, 7, 140, 20});
  lSign->setFrame({lNickName->frame().x(), lNickName->frame().maxY() + 3, 190, 15});
}

void KLFollowListCell::generateFollowBtn() {
  // Calling it again does nothing, so the button is never added twice.
  if (btnFollow) return;
  btnFollow = pf::Button::create(pf::ButtonType::Custom, {245, 12, 65, 30});
  btnFollow->setBackgroundColor(pf::Color::clear());
  btnFollow->setFont(pf::Font::boldSystem(14));
  btnFollow->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnFollow->setTitleColor(Hex::colorWithHex(0xFFA6807C), pf::ControlState::Selected);
  // Cap insets keep the image corners fixed while the middle stretches to 65 by 30; a missing
  // image gives a null background for that state.
  const pf::EdgeInsets caps{10, 5, 10, 5};
  auto stretch = [&](const char* name) {
    auto image = AppImages::named(name);
    return image ? image->withCapInsets(caps) : nullptr;
  };
  btnFollow->setBackgroundImage(stretch("button_red_normal.png"), pf::ControlState::Normal);
  btnFollow->setBackgroundImage(stretch("button_white_click.png"), pf::ControlState::Highlighted);
  btnFollow->setBackgroundImage(stretch("button_white_normal.png"), pf::ControlState::Selected);
  contentView()->addSubview(btnFollow);
}

void KLFollowListCell::setSelected(bool selected, bool animated) {
  // With selection disabled the base class is never told, so the row shows no selected state at
  // all.
  if (!selectionEnable_) return;
  pf::TableViewCell::setSelected(selected, animated);
  if (selected && !selectedBackgroundSet_) {
    // Setting the background view asks for the selection again: once is enough.
    selectedBackgroundSet_ = true;
    auto back = pf::View::create(bounds());
    back->setBackgroundColor(Hex::colorWithHex(0xFFE7DCD9));
    setSelectedBackgroundView(back);
  }
}

void KLFollowListCell::layoutSubviews() {
  pf::TableViewCell::layoutSubviews();
  auto line = seperateLine->frame();
  // The separator keeps its height and moves to the bottom edge on every layout, whatever height
  // the row is given.
  seperateLine->setFrame({line.x(), bounds().height() - line.height(), line.width(), line.height()});
  // Measured within at most 140 by 20 in the same bold 14 font, so a short name shrinks the label
  // and the icons after it sit right next to the text.
  const pf::Size measured = pf::measureText(lNickName->text(), pf::Font::boldSystem(14), {140, 20});
  const auto nick = lNickName->frame();
  lNickName->setFrame({nick.x(), nick.y(), measured.width, measured.height});
  const auto n = lNickName->frame();
  // The gender icon and the fans badge share one origin, five points past the name and two below
  // its top.
  ivGender->setFrame({n.maxX() + 5, n.y() + 2, 15, 15});
  btnFansLevel->setFrame({n.maxX() + 5, n.y() + 2, 35, 15});
  const auto s = lSign->frame();
  lTime->setFrame({s.x(), s.maxY() + 3, 250, 15});
}
