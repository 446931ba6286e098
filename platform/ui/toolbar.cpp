/*
 * Lays out bar-button items left to right and paints the bar. setItems() adds each non-space
 * item's display view as a subview and records it in shown_, so the next call can remove it.
 * Flexible spaces are items whose custom view is a FlexibleSpaceView. They never become subviews;
 * layoutSubviews() gives them equal shares of the width the other items leave.
 */
#include "platform/ui/toolbar.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace pf {

namespace {

constexpr double kMargin = 6;

// The view that marks a flexible space: never shown.
class FlexibleSpaceView : public View {
 public:
  FlexibleSpaceView() : View(Rect{}) {}
};

}  // namespace

std::shared_ptr<BarButtonItem> Toolbar::systemItem(BarButtonSystemItem item, std::weak_ptr<void> owner,
                                                   BarButtonItem::Action action) {
  switch (item) {
    case BarButtonSystemItem::Done:
      return BarButtonItem::create("完成", BarButtonItemStyle::Done, std::move(owner), std::move(action));
    case BarButtonSystemItem::Cancel:
      return BarButtonItem::create("取消", BarButtonItemStyle::Plain, std::move(owner), std::move(action));
    // FlexibleSpace leaves the switch and reaches the final return, which ignores owner and
    // action.
    case BarButtonSystemItem::FlexibleSpace: break;
  }
  return BarButtonItem::create(std::make_shared<FlexibleSpaceView>());
}

bool Toolbar::isFlexibleSpace(const BarButtonItem& item) {
  return dynamic_cast<const FlexibleSpaceView*>(item.customView().get()) != nullptr;
}

std::shared_ptr<Toolbar> Toolbar::create(Rect frame) { return std::shared_ptr<Toolbar>(new Toolbar(frame)); }

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  // Removes the views the previous call added rather than the current items' views, since an
  // item's display view may have changed since then.
  for (auto& v : shown_) v->removeFromSuperview();
  shown_.clear();
  items_ = std::move(items);
  for (auto& item : items_)
    if (auto v = item && !isFlexibleSpace(*item) ? item->displayView() : nullptr) {
      addSubview(v);
      shown_.push_back(v);
    }
  setNeedsLayout();
  setNeedsDisplay();
}

std::shared_ptr<BarButtonItem> Toolbar::itemWithTag(int tag) const {
  for (auto& item : items_)
    if (item && item->tag == tag) return item;
  return nullptr;
}

void Toolbar::layoutSubviews() {
  const Rect b = bounds();
  double fixed = 0;
  int flexible = 0;
  for (auto& item : items_) {
    if (!item) continue;
    if (isFlexibleSpace(*item)) ++flexible;
    else if (auto v = item->displayView()) fixed += v->frame().width() + kMargin;
  }
  // Clamped at 0, so items wider than the bar get zero-width spaces. Example: a 320-wide bar with
  // items 60 and 80 wide and one space between them gives fixed = 152 and spare = 320 - 12 - 152 =
  // 156, placing the items at x = 6 and x = 228.
  const double spare = std::max(0.0, b.width() - 2 * kMargin - fixed);
  double x = kMargin;
  for (auto& item : items_) {
    if (!item) continue;
    if (isFlexibleSpace(*item)) {
      // flexible is at least 1 here because the first loop counted this same item.
      x += spare / flexible;
      continue;
    }
    auto v = item->displayView();
    if (!v) continue;
    const Rect f = v->frame();
    v->setFrame({x, (b.height() - f.height()) / 2, f.width(), f.height()});
    x += f.width() + kMargin;
  }
}

void Toolbar::draw(Canvas& canvas) {
  canvas.setFillColor(style_ == BarStyle::Black ? Color(0xFF1A1A1Au) : Color(0xFFB8C2CCu));
  canvas.fillRect(bounds());
}

}  // namespace pf
