// pf::NavigationBar: the bar at the top of a navigation controller, showing the top item's
// title (or title view), its left and right items or a back button, and an optional prompt line
// above them. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/view.h"

namespace pf {

enum class BarMetrics { Default, LandscapePhone };

class NavigationBar : public View {
 public:
  static std::shared_ptr<NavigationBar> create(Rect frame = {});
  static constexpr double kHeight = 44;
  static constexpr double kPromptHeight = 30;

  void setBackgroundImage(std::shared_ptr<const Image> image, BarMetrics metrics = BarMetrics::Default);
  std::shared_ptr<const Image> backgroundImage(BarMetrics metrics = BarMetrics::Default) const;
  Color tintColor() const { return tint_; }
  void setTintColor(Color c) { tint_ = c; setNeedsDisplay(); }

  // The item shown, and the one below it (whose title the back button carries).
  void setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> back);
  const std::shared_ptr<NavigationItem>& topItem() const { return top_; }
  const std::shared_ptr<NavigationItem>& backItem() const { return back_; }
  // Height for the current item: 44, plus the prompt line when it has one.
  double preferredHeight() const;

  // Sent when the back button is tapped.
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
  std::shared_ptr<Button> backButton() const { return backButton_; }
  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  // The title's colour, for this title and every later one (white by default).
  void setTitleTextColor(Color color);
  std::shared_ptr<View> leftView() const { return leftView_; }
  std::shared_ptr<View> rightView() const { return rightView_; }
  std::shared_ptr<View> titleView() const { return titleView_; }

  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  explicit NavigationBar(const Rect& frame);

 private:
  void rebuild();
  std::map<BarMetrics, std::shared_ptr<const Image>> backgrounds_;
  Color tint_ = Color(0xFF4C6B97u);
  Color titleColor_ = Color::white();
  std::shared_ptr<NavigationItem> top_, back_;
  std::shared_ptr<Button> backButton_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> promptLabel_;
  std::shared_ptr<View> leftView_, rightView_, titleView_;
  std::function<void()> backAction_;
};

}  // namespace pf
