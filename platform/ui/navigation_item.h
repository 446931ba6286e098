// pf::NavigationItem: what a controller shows in the navigation bar while it is on top: title or
// title view, left and right items, the back item it gives the controller above it, whether the
// back button is hidden, and an optional prompt line. Changes tell the bar to lay out again.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/bar_button_item.h"

namespace pf {

class View;

class NavigationItem {
 public:
  static std::shared_ptr<NavigationItem> create(std::string title = "");

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); changed(); }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }
  const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); changed(); }
  const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item); changed(); }
  const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); changed(); }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool hide) { hidesBack_ = hide; changed(); }
  const std::optional<std::string>& prompt() const { return prompt_; }
  void setPrompt(std::optional<std::string> p) { prompt_ = std::move(p); changed(); }

  // The bar showing this item listens here.
  void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }

 protected:
  NavigationItem() = default;

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_, back_;
  bool hidesBack_ = false;
  std::optional<std::string> prompt_;
  std::function<void()> onChange_;
};

}  // namespace pf
