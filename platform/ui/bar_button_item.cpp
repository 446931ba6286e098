/*
 * Builds bar items in three forms: around a custom view, or from a title or a picture with an
 * optional owner and an action. For the title and picture forms, displayView() lazily makes one
 * Button and keeps it in made_; its TouchUpInside calls trigger(), which runs the action only
 * while the item is enabled and any owner is still alive. setEnabled() forwards to whichever view
 * is shown, provided it is a Button.
 */
#include "platform/ui/bar_button_item.h"

#include "platform/ui/button.h"

namespace pf {

std::shared_ptr<BarButtonItem> BarButtonItem::create(std::shared_ptr<View> customView) {
  auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
  item->customView_ = std::move(customView);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(std::string title, BarButtonItemStyle style,
                                                     std::weak_ptr<void> owner, Action action) {
  auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
  item->title_ = std::move(title);
  item->style_ = style;
  // hasOwner_ separates an item given no owner, whose action always runs, from one whose owner has
  // expired; an expired weak_ptr fails lock() just like an empty one, so the empty check has to be
  // made here.
  item->hasOwner_ = !isEmptyOwner(owner);
  item->owner_ = std::move(owner);
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                                                     std::weak_ptr<void> owner, Action action) {
  // The picture form reuses the title form with an empty title and then sets the image.
  auto item = create(std::string(), style, std::move(owner), std::move(action));
  item->image_ = std::move(image);
  return item;
}

void BarButtonItem::setEnabled(bool on) {
  enabled_ = on;
  if (auto b = std::dynamic_pointer_cast<Button>(customView_ ? customView_ : made_)) b->setEnabled(on);
}

void BarButtonItem::trigger() {
  if (!enabled_ || !action_) return;
  // Holds the item alive while the action runs, in case the action drops the last outside
  // reference.
  auto keep = shared_from_this();
  if (hasOwner_) {
    // The locked owner stays alive for the whole call.
    auto o = owner_.lock();
    if (!o) return;
    action_(*this);
  } else {
    action_(*this);
  }
}

std::shared_ptr<View> BarButtonItem::displayView() {
  if (customView_) return customView_;
  if (!made_) {
    auto b = Button::create(ButtonType::Custom);
    b->setTitle(title_, ControlState::Normal);
    b->setTitleColor(Color::white(), ControlState::Normal);
    if (image_) b->setImage(image_, ControlState::Normal);
    Size s = b->sizeThatFits({200, 44});
    // The width is at least 44 and otherwise 12 points wider than the fitted content: a fitted
    // width of 60 gives 72, and 20 gives 44. The height is fixed at 30.
    b->setFrame({0, 0, std::max(44.0, s.width + 12), 30});
    b->setEnabled(enabled_);
    // A weak capture prevents a cycle, because the item holds the button and the button holds this
    // closure.
    std::weak_ptr<BarButtonItem> weak = weak_from_this();
    b->addTarget(
        [weak] {
          if (auto self = weak.lock()) self->trigger();
        },
        ControlEvent::TouchUpInside);
    made_ = b;
  }
  return made_;
}

}  // namespace pf
