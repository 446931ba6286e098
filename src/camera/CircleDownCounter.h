// CircleDownCounter: the class-level face of the countdown. It puts a CircleCounterView in a
// view (one at a time), starts it by type, and passes the end of a count on to its delegate.
// Its one shared instance is the delegate of every counter view it makes.
//
// Types: 0 and 2 count whole seconds; 1 and 3 count tenths in a small font; any other type shows
// the counter without starting it.
//
// Main thread only.
#pragma once

#include <memory>

#include "camera/CircleCounterView.h"
#include "platform/gfx/geometry.h"

namespace pf {
class View;
}

class CircleCounterDelegate {
 public:
  virtual ~CircleCounterDelegate() = default;
  virtual void circleCounterFinished() {}
};

class CircleDownCounter : public CircleCounterViewDelegate {
 public:
  static std::shared_ptr<CircleDownCounter> circleDownCounter();

  static std::shared_ptr<CircleCounterView> showCircleDownWithSeconds_onView(float seconds,
                                                                             const std::shared_ptr<pf::View>& view);
  static std::shared_ptr<CircleCounterView> showCircleDownWithSeconds_onView_withSize(
      float seconds, const std::shared_ptr<pf::View>& view, pf::Size size);
  static std::shared_ptr<CircleCounterView> showCircleDownWithSeconds_onView_withSize_andType(
      float seconds, const std::shared_ptr<pf::View>& view, pf::Size size, int type);
  static std::shared_ptr<CircleCounterView> showCircleDownWithSeconds_onView_withSize_andType_withDelegate(
      float seconds, const std::shared_ptr<pf::View>& view, pf::Size size, int type,
      std::weak_ptr<CircleCounterDelegate> delegate);
  static std::shared_ptr<CircleCounterView> showCircleDownWithSeconds_onView_center_withDelegate(
      float seconds, const std::shared_ptr<pf::View>& view, pf::Point center,
      std::weak_ptr<CircleCounterDelegate> delegate);

  static void stopCircleViewFromView(const std::shared_ptr<pf::View>& view);
  static void removeCircleViewFromView(const std::shared_ptr<pf::View>& view);
  // The view's first subview that is a counter, or nullptr.
  static std::shared_ptr<CircleCounterView> circleViewInView(const std::shared_ptr<pf::View>& view);
  // A rectangle of `size` centred in the view's bounds.
  static pf::Rect frameOfCircleViewOfSize_inView(pf::Size size, const std::shared_ptr<pf::View>& view);

  void counterDownFinished(CircleCounterView& view) override;

  std::shared_ptr<CircleCounterDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CircleCounterDelegate> d) { delegate_ = std::move(d); }
  // For tests: a fresh shared instance.
  static void reset();

 private:
  CircleDownCounter() = default;
  std::weak_ptr<CircleCounterDelegate> delegate_;
};
