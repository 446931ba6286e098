// pf::Toolbar: a bar of bar-button items laid out from left to right; flexible spaces share the
// width the items leave. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace pf {

enum class BarStyle { Default, Black };
// The toolkit's own items: Done ("完成") and Cancel ("取消") buttons, and a flexible space that
// takes its share of the free width.
enum class BarButtonSystemItem { Done, Cancel, FlexibleSpace };

class Toolbar : public View {
 public:
  static std::shared_ptr<Toolbar> create(Rect frame = {0, 0, 320, 44});
  static std::shared_ptr<BarButtonItem> systemItem(BarButtonSystemItem item, std::weak_ptr<void> owner = {},
                                                   BarButtonItem::Action action = nullptr);
  static bool isFlexibleSpace(const BarButtonItem& item);
  BarStyle barStyle() const { return style_; }
  void setBarStyle(BarStyle s) { style_ = s; setNeedsDisplay(); }
  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  // The item with that tag, null when none.
  std::shared_ptr<BarButtonItem> itemWithTag(int tag) const;

  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  explicit Toolbar(const Rect& frame) : View(frame) {}

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<std::shared_ptr<View>> shown_;
  BarStyle style_ = BarStyle::Default;
};

}  // namespace pf
