// pf::RadialMenu: a pop-out menu of item buttons that fly out of an "add" button into a row
// above it, and back in. The menu covers the screen but takes only the touches that land on an
// open item; its add button stays wherever its owner put it. Main thread only.
//
// Touching the add button first tells the delegate (menuMoreButtonTouched), which may move the
// items' points, then opens or closes the menu. Choosing an item closes the menu and reports the
// item's index (its tag minus kTagBase).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace pf {

class RadialMenu;

class RadialMenuItem : public Button {
 public:
  static std::shared_ptr<RadialMenuItem> create(std::shared_ptr<const Image> background,
                                                std::shared_ptr<const Image> highlightedBackground,
                                                std::shared_ptr<const Image> content);
  // Where the item rests closed, where it lands open, and the two points of its overshoot.
  Point startPoint, endPoint, nearPoint, farPoint;

 protected:
  RadialMenuItem() : Button(ButtonType::Custom, {}) {}
};

class RadialMenuDelegate {
 public:
  virtual ~RadialMenuDelegate() = default;
  virtual void menuMoreButtonTouched(RadialMenu& menu) { (void)menu; }
  virtual void radialMenu_didSelectIndex(RadialMenu& menu, int index) { (void)menu, (void)index; }
};

class RadialMenu : public View {
 public:
  static constexpr int kTagBase = 1000;
  static constexpr double kOpenDuration = 0.25;
  static constexpr double kSettleDuration = 0.1;

  // Items are placed at their start points, hidden (alpha 0); the add button gets the toggle.
  static std::shared_ptr<RadialMenu> create(Rect frame, std::vector<std::shared_ptr<RadialMenuItem>> items,
                                            std::shared_ptr<Button> addButton);

  const std::vector<std::shared_ptr<RadialMenuItem>>& items() const { return items_; }
  const std::shared_ptr<Button>& addButton() const { return addButton_; }
  std::shared_ptr<RadialMenuDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<RadialMenuDelegate> d) { delegate_ = std::move(d); }

  bool isExpanding() const { return expanding_; }
  void open();
  void close();
  // The add button's touch: the delegate first, then open or close.
  void addButtonTouched();
  void itemChosen(RadialMenuItem& item);

  std::shared_ptr<View> hitTest(Point point) override;

 protected:
  explicit RadialMenu(const Rect& frame) : View(frame) {}

 private:
  std::vector<std::shared_ptr<RadialMenuItem>> items_;
  std::shared_ptr<Button> addButton_;
  std::weak_ptr<RadialMenuDelegate> delegate_;
  bool expanding_ = false;
};

}  // namespace pf
