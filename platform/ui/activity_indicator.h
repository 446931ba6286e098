// pf::ActivityIndicator: a spinner. Hidden while stopped when hidesWhenStopped (the default).
// Its turning is a layer animation in the animation log while it runs. Main thread only.
#pragma once

#include "platform/ui/view.h"

namespace pf {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  static std::shared_ptr<ActivityIndicator> create(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  ~ActivityIndicator() override;
  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle s);
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; setNeedsDisplay(); }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool on);
  void draw(Canvas& canvas) override;

 protected:
  explicit ActivityIndicator(ActivityIndicatorStyle style);

 private:
  ActivityIndicatorStyle style_;
  Color color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

}  // namespace pf
