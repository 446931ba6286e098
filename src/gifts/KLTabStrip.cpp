/*
 * build lays a non-scrolling scroll view over the bounds, with an optional picture under it, and
 * adds two tab buttons. Each tap reaches the subclass's btnTabClickWithIndex through btnTabClick,
 * with the button's tag as the index. setButtonSelected and setButtonNormalWithSelectedIndex work
 * as a pair. The first paints the chosen tab and records selected_, and the second repaints every
 * other tab in the normal look.
 */
#include "gifts/KLTabStrip.h"

#include "app/AppImages.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"

void KLTabStrip::build() {
  const pf::Rect b = bounds();
  auto scroll = pf::ScrollView::create(b);
  scroll->setScrollEnabled(false);
  scroll->setShowsHorizontalScrollIndicator(false);
  scroll->setShowsVerticalScrollIndicator(false);
  scroll->setBackgroundColor(pf::Color::clear());
  if (look_.background) {
    auto back = pf::ImageView::create(b);
    back->setImage(AppImages::named(look_.background));
    scroll->addSubview(back);
  }
  addSubview(scroll);
  // Weak pointers stop each button's action from owning the strip, since the strip owns the
  // buttons through tabArray_.
  std::weak_ptr<KLTabStrip> weak = std::static_pointer_cast<KLTabStrip>(self());
  for (int i = 0; i < 2; ++i) {
    const pf::Rect& f = look_.first;
    // With the navigation look {10, 6, 101, 30}, tab 1's frame is {111, 6, 101, 30}.
    auto button = pf::Button::create(pf::ButtonType::Custom, {f.x() + 101.0 * i, f.y(), f.width(), f.height()});
    if (look_.showsTouch) button->setShowsTouchWhenHighlighted(true);
    button->setExclusiveTouch(true);
    // The tag equals the tab's index, and the selection methods and subclasses all key on it.
    button->setTag(i);
    button->setTitle(look_.titles[i], pf::ControlState::Normal);
    button->setTitleColor(look_.title, pf::ControlState::Normal);
    button->setFont(pf::Font::boldSystem(15));
    button->setBackgroundImage(AppImages::named(look_.normal[i]), pf::ControlState::Normal);
    std::weak_ptr<pf::Button> weakButton = button;
    button->addTarget(weak, [weak, weakButton] {
      auto s = weak.lock();
      auto b = weakButton.lock();
      // A tap that arrives after the strip or the button has gone does nothing.
      if (s && b) s->btnTabClick(b);
    }, pf::ControlEvent::TouchUpInside);
    scroll->addSubview(button);
    tabArray_.push_back(button);
  }
}

void KLTabStrip::setButtonSelected(const std::shared_ptr<pf::Button>& button) {
  selected_ = button->tag();
  // Tag 0 takes the first picture, and any other tag takes the second.
  button->setBackgroundImage(AppImages::named(look_.selected[button->tag() == 0 ? 0 : 1]), pf::ControlState::Normal);
  button->setTitleColor(look_.selectedTitle, pf::ControlState::Normal);
}

void KLTabStrip::setButtonNormalWithSelectedIndex(int index) {
  for (const auto& button : tabArray_) {
    // The chosen tab is skipped, so this can run before or after setButtonSelected without undoing
    // it.
    if (button->tag() == index) continue;
    button->setBackgroundImage(AppImages::named(look_.normal[button->tag() == 0 ? 0 : 1]), pf::ControlState::Normal);
    button->setTitleColor(look_.title, pf::ControlState::Normal);
  }
}
