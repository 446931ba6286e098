/*
 * Manages one countdown view per host view through static calls. Each show removes any counter
 * already in the view, makes a new one centred in it, makes the lazily created shared instance its
 * delegate, and starts it by type. The shared instance passes the view's end of count on to the
 * delegate last given to a show call; that delegate is held weakly, so it is never kept alive from
 * here. stop and remove act on the view's first counter-typed subview.
 */
#include "camera/CircleDownCounter.h"

#include "platform/ui/view.h"

namespace {

// A function-local static, so the instance is made on first use; after reset() empties it, the
// next circleDownCounter() call makes a fresh one.
std::shared_ptr<CircleDownCounter>& shared() {
  static std::shared_ptr<CircleDownCounter> instance;
  return instance;
}

}  // namespace

std::shared_ptr<CircleDownCounter> CircleDownCounter::circleDownCounter() {
  auto& s = shared();
  if (!s) s = std::shared_ptr<CircleDownCounter>(new CircleDownCounter());
  return s;
}

void CircleDownCounter::reset() { shared().reset(); }

std::shared_ptr<CircleCounterView> CircleDownCounter::showCircleDownWithSeconds_onView(
    float seconds, const std::shared_ptr<pf::View>& view) {
  return showCircleDownWithSeconds_onView_withSize_andType(seconds, view, {200, 200}, 0);
}

std::shared_ptr<CircleCounterView> CircleDownCounter::showCircleDownWithSeconds_onView_withSize(
    float seconds, const std::shared_ptr<pf::View>& view, pf::Size size) {
  return showCircleDownWithSeconds_onView_withSize_andType(seconds, view, size, 0);
}

std::shared_ptr<CircleCounterView> CircleDownCounter::showCircleDownWithSeconds_onView_withSize_andType_withDelegate(
    float seconds, const std::shared_ptr<pf::View>& view, pf::Size size, int type,
    std::weak_ptr<CircleCounterDelegate> delegate) {
  // The delegate is set on the one shared instance, so a later show that passes a delegate
  // replaces it for every counter still running.
  circleDownCounter()->setDelegate(std::move(delegate));
  return showCircleDownWithSeconds_onView_withSize_andType(seconds, view, size, type);
}

std::shared_ptr<CircleCounterView> CircleDownCounter::showCircleDownWithSeconds_onView_center_withDelegate(
    float seconds, const std::shared_ptr<pf::View>& view, pf::Point center, std::weak_ptr<CircleCounterDelegate> delegate) {
  circleDownCounter()->setDelegate(std::move(delegate));
  // Type 2 counts whole seconds; the centre is set after the frame was centred in the view, so the
  // given point wins.
  auto counter = showCircleDownWithSeconds_onView_withSize_andType(seconds, view, {200, 200}, 2);
  if (counter) {
    counter->setCenter(center);
    counter->setNeedPlaySound(true);
  }
  return counter;
}

std::shared_ptr<CircleCounterView> CircleDownCounter::showCircleDownWithSeconds_onView_withSize_andType(
    float seconds, const std::shared_ptr<pf::View>& view, pf::Size size, int type) {
  // With no host view there is no counter, and every show variant passes that null on.
  if (!view) return nullptr;
  removeCircleViewFromView(view);
  auto counter = CircleCounterView::initWithFrame(frameOfCircleViewOfSize_inView(size, view));
  view->addSubview(counter);
  // The view keeps only a weak link to its delegate; the static in shared() is what keeps the
  // instance alive.
  counter->setDelegate(circleDownCounter());
  // Types outside 0 to 3 leave the view showing its defaults with no timer, e.g. type 5 shows 20
  // and never ends.
  switch (type) {
    case 0:
    case 2:
      counter->startWithSeconds(seconds);
      break;
    case 1:
    case 3:
      counter->setNumberFont(pf::Font::named("Courier-Bold", 15));
      // Steps of 0.1 s, printed with one decimal.
      counter->startWithSeconds_andInterval_andTimeFormat(seconds, 0.1f, "%.1f");
      break;
    default:
      break;
  }
  return counter;
}

void CircleDownCounter::stopCircleViewFromView(const std::shared_ptr<pf::View>& view) {
  if (auto counter = circleViewInView(view)) counter->stop();
}

void CircleDownCounter::removeCircleViewFromView(const std::shared_ptr<pf::View>& view) {
  if (auto counter = circleViewInView(view)) counter->removeFromSuperview();
}

std::shared_ptr<CircleCounterView> CircleDownCounter::circleViewInView(const std::shared_ptr<pf::View>& view) {
  if (!view) return nullptr;
  for (const auto& sub : view->subviews())
    if (auto counter = std::dynamic_pointer_cast<CircleCounterView>(sub)) return counter;
  return nullptr;
}

pf::Rect CircleDownCounter::frameOfCircleViewOfSize_inView(pf::Size size, const std::shared_ptr<pf::View>& view) {
  const pf::Rect b = view->bounds();
  // Insets by half the spare room on each side, e.g. bounds 320×480 and size 200×200 inset by 60
  // and 140, giving {60, 140, 200, 200}; a size larger than the bounds gives negative insets and a
  // larger rectangle, still centred.
  return b.insetBy((b.width() - size.width) / 2, (b.height() - size.height) / 2);
}

void CircleDownCounter::counterDownFinished(CircleCounterView&) {
  // The view argument is not read; the end is passed on only if the delegate is still alive.
  if (auto d = delegate_.lock()) d->circleCounterFinished();
}
