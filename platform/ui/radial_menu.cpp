/*
 * A menu of item buttons that spring out from their start points when its add button is tapped.
 * `open()` chains three animations through completions: to `farPoint`, back to `nearPoint`, then
 * to rest at `endPoint`. `close()` fades items back to `startPoint`. Choosing an item closes the
 * menu and tells the delegate the item's tag less `kTagBase`. While closed the menu takes no
 * touches.
 */
#include "platform/ui/radial_menu.h"

#include "platform/gfx/image.h"
#include "platform/ui/animation.h"

namespace pf {

std::shared_ptr<RadialMenuItem> RadialMenuItem::create(std::shared_ptr<const Image> background,
                                                      std::shared_ptr<const Image> highlightedBackground,
                                                      std::shared_ptr<const Image> content) {
  auto item = std::shared_ptr<RadialMenuItem>(new RadialMenuItem());
  // Item size comes from the background image, else the content image, else 40×40.
  Size size = background ? background->size() : (content ? content->size() : Size{40, 40});
  item->setFrame({0, 0, size.width, size.height});
  item->setBackgroundImage(std::move(background), ControlState::Normal);
  item->setBackgroundImage(std::move(highlightedBackground), ControlState::Highlighted);
  item->setImage(std::move(content), ControlState::Normal);
  return item;
}

std::shared_ptr<RadialMenu> RadialMenu::create(Rect frame, std::vector<std::shared_ptr<RadialMenuItem>> items,
                                               std::shared_ptr<Button> addButton) {
  auto menu = std::shared_ptr<RadialMenu>(new RadialMenu(frame));
  menu->setBackgroundColor(Color::clear());
  menu->items_ = std::move(items);
  menu->addButton_ = std::move(addButton);
  // Tap handlers hold only weak pointers, so they own neither the menu nor the item, and a tap
  // after either is gone does nothing.
  std::weak_ptr<RadialMenu> weak = menu;
  for (const auto& item : menu->items_) {
    // Items wait hidden at their start point until the first `open()`.
    item->setCenter(item->startPoint);
    item->setAlpha(0);
    std::weak_ptr<RadialMenuItem> weakItem = item;
    item->addTarget(weak, [weak, weakItem] {
      auto m = weak.lock();
      auto i = weakItem.lock();
      if (m && i) m->itemChosen(*i);
    }, ControlEvent::TouchUpInside);
    menu->addSubview(item);
  }
  if (menu->addButton_)
    menu->addButton_->addTarget(weak, [weak] {
      if (auto m = weak.lock()) m->addButtonTouched();
    }, ControlEvent::TouchUpInside);
  return menu;
}

void RadialMenu::addButtonTouched() {
  // The delegate hears of the tap before the menu toggles.
  if (auto d = delegate()) d->menuMoreButtonTouched(*this);
  if (expanding_) close();
  else open();
}

void RadialMenu::open() {
  expanding_ = true;
  for (const auto& item : items_) {
    // Every opening starts from the start point, wherever an interrupted close left the item.
    item->setCenter(item->startPoint);
    std::weak_ptr<RadialMenuItem> weak = item;
    // Out past the far point, back through the near one, to rest at the end point.
    Animation::animate(kOpenDuration, 0, AnimationOption::CurveEaseOut, [weak] {
      if (auto i = weak.lock()) i->setAlpha(1), i->setCenter(i->farPoint);
    }, [weak](bool) {
      Animation::animate(kSettleDuration, 0, AnimationOption::BeginFromCurrentState, [weak] {
        if (auto i = weak.lock()) i->setCenter(i->nearPoint);
      }, [weak](bool) {
        Animation::animate(kSettleDuration, 0, AnimationOption::BeginFromCurrentState, [weak] {
          if (auto i = weak.lock()) i->setCenter(i->endPoint);
        }, {});
      });
    });
  }
}

void RadialMenu::close() {
  expanding_ = false;
  for (const auto& item : items_) {
    std::weak_ptr<RadialMenuItem> weak = item;
    Animation::animate(kOpenDuration, 0, AnimationOption::CurveEaseIn | AnimationOption::BeginFromCurrentState, [weak] {
      // Fading to alpha 0 while moving back to the start leaves items as `create` placed them.
      if (auto i = weak.lock()) i->setAlpha(0), i->setCenter(i->startPoint);
    }, {});
  }
}

void RadialMenu::itemChosen(RadialMenuItem& item) {
  close();
  // Tags are not set here, so an item with tag `kTagBase + 2` reports index 2 only if the app gave
  // it that tag.
  if (auto d = delegate()) d->radialMenu_didSelectIndex(*this, item.tag() - kTagBase);
}

std::shared_ptr<View> RadialMenu::hitTest(Point point) {
  // A closed menu returns no view, letting touches reach views behind it. An open one keeps only
  // hits on its subviews, so its own empty area passes touches through too.
  if (!expanding_) return nullptr;
  auto hit = View::hitTest(point);
  return hit && hit.get() != this ? hit : nullptr;
}

}  // namespace pf
