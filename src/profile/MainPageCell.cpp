/*
 * Builds a row of three photo buttons, each holding tagged subviews that the page later looks up
 * by tag. Taps go to a weakly held delegate, together with the button's zero-based position. build
 * needs shared_from_this, so the factory calls it only after a shared pointer owns the cell.
 */
#include "profile/MainPageCell.h"

#include "app/AppImages.h"
#include "platform/ui/label.h"

std::shared_ptr<MainPageCell> MainPageCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                          const std::string& reuseIdentifier) {
  auto cell = std::shared_ptr<MainPageCell>(new MainPageCell(style, reuseIdentifier));
  cell->setUp();
  cell->build();
  return cell;
}

std::shared_ptr<pf::Button> MainPageCell::button(int tag) const {
  // Tags start at 1 while the array starts at 0, so tag 2 returns buttons_[1]; a tag of 0, 4 or
  // below 0 returns null.
  return tag >= 1 && tag <= 3 ? buttons_[static_cast<std::size_t>(tag - 1)] : nullptr;
}

void MainPageCell::build() {
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::Color::clear());
  contentView()->setBackgroundColor(pf::Color::clear());
  auto strip = AppImages::named("zq_profile_bg_smallpic.png");
  // The strip height comes from its image, or 18 when the image is missing; the strip sits on the
  // button's bottom edge, so a height of 18 puts it at y 82.
  const double stripH = strip ? strip->size().height : 18;
  auto pin = AppImages::named("zq_profile_icon_Position.png");
  const double xs[] = {5, 110, 215};
  // Taken once and copied into each tap handler, so the buttons do not keep the cell alive; if the
  // cell or the delegate is gone, the tap does nothing.
  std::weak_ptr<MainPageCell> weak = std::static_pointer_cast<MainPageCell>(shared_from_this());
  for (int k = 0; k < 3; ++k) {
    auto b = pf::Button::create(pf::ButtonType::Custom, {xs[k], 5, 100, 100});
    b->setTag(k + 1);
    b->setAdjustsImageWhenHighlighted(false);
    auto place = pf::ImageView::create(pf::Rect(0, 100 - stripH, 100, stripH));
    place->setTag(101);
    place->setImage(strip);
    if (pin) {
      auto icon = pf::ImageView::create(pin);
      icon->setFrame({41, 4, pin->size().width, pin->size().height});
      place->addSubview(icon);
    }
    auto placeLabel = pf::Label::create(pf::Rect(50, 1, 100 - 50, stripH));
    placeLabel->setTag(102);
    placeLabel->setTextColor(pf::Color::white());
    placeLabel->setFont(pf::Font::boldSystem(11));
    placeLabel->setBackgroundColor(pf::Color::clear());
    place->addSubview(placeLabel);
    b->addSubview(place);
    auto voice = pf::Button::create(pf::ButtonType::Custom, {2, 83, 25, 15});
    voice->setTag(100);
    voice->setBackgroundImage(AppImages::named("icon_time display.png"), pf::ControlState::Normal);
    voice->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    voice->setFont(pf::Font::system(11));
    voice->setUserInteractionEnabled(false);
    b->addSubview(voice);
    auto marker = pf::ImageView::create(pf::Rect(100 - 34, 0, 34, 33));
    marker->setTag(500);
    marker->setBackgroundColor(pf::Color::clear());
    b->addSubview(marker);
    b->addTarget(weak, [weak, k] {
      auto cell = weak.lock();
      if (!cell) return;
      // The index passed is k, 0 to 2, one less than the button's tag.
      if (auto d = cell->delegate_.lock()) d->clickAction_withIndex(*cell, k);
    }, pf::ControlEvent::TouchUpInside);
    contentView()->addSubview(b);
    buttons_[static_cast<std::size_t>(k)] = b;
    markers_[static_cast<std::size_t>(k)] = marker;
  }
}
