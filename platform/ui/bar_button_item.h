// pf::BarButtonItem: an item of a navigation bar: a custom view, or a title or picture that the
// bar turns into a button sending the item's action. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/image.h"

namespace pf {

class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  using Action = std::function<void(BarButtonItem&)>;
  static std::shared_ptr<BarButtonItem> create(std::shared_ptr<View> customView);
  static std::shared_ptr<BarButtonItem> create(std::string title, BarButtonItemStyle style,
                                               std::weak_ptr<void> owner, Action action);
  static std::shared_ptr<BarButtonItem> create(std::shared_ptr<const Image> image, BarButtonItemStyle style,
                                               std::weak_ptr<void> owner, Action action);

  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::shared_ptr<const Image>& image() const { return image_; }
  BarButtonItemStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  int tag = 0;

  // Sends the action (as a tap on the item does); skipped when disabled or the owner is gone.
  void trigger();
  // The view the bar shows: the custom view, else a button made once for the title or image.
  std::shared_ptr<View> displayView();

 protected:
  BarButtonItem() = default;

 private:
  std::shared_ptr<View> customView_;
  std::shared_ptr<View> made_;
  std::string title_;
  std::shared_ptr<const Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  bool enabled_ = true;
  bool hasOwner_ = false;
  std::weak_ptr<void> owner_;
  Action action_;
};

}  // namespace pf
