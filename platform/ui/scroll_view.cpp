/*
 * Scrolls by moving the bounds origin: every offset change goes through setBounds, and
 * boundsDidChange turns an origin change into contentOffsetDidChange and then scrollViewDidScroll.
 * The pan recogniser installed by the factory drives handlePan, which follows the finger from
 * dragStart_, picks a momentum or page target on release, lets the delegate change it, and applies
 * it after kSettleDuration. The counter settle_ goes up with each new drag or programmatic scroll,
 * so an overtaken settle timer does nothing. A pinch recogniser is added only once the maximum
 * zoom exceeds the minimum, and it scales the delegate's view about the pinch point.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/run_loop.h"
#include "platform/ui/animation.h"

namespace pf {

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) {
  auto sv = std::shared_ptr<ScrollView>(new ScrollView(frame));
  // Installing the pan needs self(), which works only once a shared owner exists, so the
  // constructor cannot do it.
  sv->didMoveToSuperview();
  return sv;
}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = PanGesture::create();
}

void ScrollView::didMoveToSuperview() {
  if (panInstalled_) return;
  // Installed once shared_from_this() works (the factory calls this).
  panInstalled_ = true;
  addGestureRecognizer(pan_);
  std::weak_ptr<View> weak = self();
  pan_->addTarget([weak](GestureRecognizer& g) {
    if (auto v = weak.lock()) static_cast<ScrollView*>(v.get())->handlePan(static_cast<PanGesture&>(g));
  });
}

void ScrollView::setScrollEnabled(bool on) {
  scrollEnabled_ = on;
  pan_->setEnabled(on);
}

void ScrollView::boundsDidChange(const Rect& old) {
  if (old.origin != bounds().origin) {
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
  }
}

void ScrollView::setContentOffset(Point offset) {
  Rect b = bounds();
  // An unchanged origin returns early, so a no-op sends no scroll callback.
  if (b.origin == offset) return;
  setBounds({offset, b.size});
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Bumping settle_ makes any pending settle from an earlier release a no-op.
  ++settle_;
  decelerating_ = false;
  setContentOffset(offset);
  if (!animated) return;
  std::weak_ptr<View> weak = self();
  // The animation block is null because the offset is already applied; only the completion reports
  // the end.
  Animation::animate(kAnimationDuration, 0, 0, nullptr, [weak](bool) {
    auto v = weak.lock();
    if (!v) return;
    auto sv = static_cast<ScrollView*>(v.get());
    if (auto d = sv->delegate()) d->scrollViewDidEndScrollingAnimation(*sv);
  });
}

Point ScrollView::minimumOffset() const { return {-inset_.left, -inset_.top}; }

Point ScrollView::maximumOffset() const {
  Size b = bounds().size;
  // Example: content 1000 high with no insets in a 568-high view gives a maximum of 432; content
  // 300 high gives max(-268, -top), so short content rests at its top.
  double x = std::max(contentSize_.width + inset_.right - b.width, -inset_.left);
  double y = std::max(contentSize_.height + inset_.bottom - b.height, -inset_.top);
  return {x, y};
}

Point ScrollView::clamp(Point p) const {
  Point lo = minimumOffset(), hi = maximumOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollX() const { return bounceH_ || contentSize_.width > bounds().width(); }
// When neither axis can scroll by size or by bounce flags, vertical still does, so a plain scroll
// view follows vertical drags.
bool ScrollView::canScrollY() const { return bounceV_ || contentSize_.height > bounds().height() || !canScrollX(); }

void ScrollView::handlePan(PanGesture& pan) {
  if (!scrollEnabled_) return;
  switch (pan.state()) {
    case GestureState::Began: {
      ++settle_;
      decelerating_ = false;
      dragging_ = true;
      dragStart_ = contentOffset();
      if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
      [[fallthrough]];
    }
    case GestureState::Changed: {
      Point t = pan.translationInView(superview().get());
      // The offset is the start minus the finger's travel: with a start of 100, a finger moved
      // down 50 gives 50.
      Point p{canScrollX() ? dragStart_.x - t.x : dragStart_.x, canScrollY() ? dragStart_.y - t.y : dragStart_.y};
      if (!bounces_) p = clamp(p);
      setContentOffset(p);
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      Point v = pan.velocityInView(superview().get());
      // Dividing by 1000 and negating gives the delegate's per-millisecond units and direction.
      Point velocity{canScrollX() ? -v.x / 1000 : 0, canScrollY() ? -v.y / 1000 : 0};
      Point now = contentOffset();
      Point target;
      if (paging_) {
        Size page = bounds().size;
        auto snap = [](double off, double size, double vel, double start) {
          if (size <= 0) return off;
          double base = std::round(start / size);
          // Example: pages 320 wide, a drag from 640 (page 2) with velocity 0.2 targets 960; with
          // velocity 0 and an offset of 500 it rounds 1.56 to page 2, 640.
          double idx = vel > 0.05 ? base + 1 : (vel < -0.05 ? base - 1 : std::round(off / size));
          return idx * size;
        };
        target = clamp({snap(now.x, page.width, velocity.x, dragStart_.x), snap(now.y, page.height, velocity.y, dragStart_.y)});
      } else {
        // Momentum carries the content on for about a third of a second.
        target = clamp({now.x + velocity.x * 1000 * 0.3, now.y + velocity.y * 1000 * 0.3});
      }
      Point proposed = target;
      if (auto d = delegate()) d->scrollViewWillEndDragging_withVelocity_targetContentOffset(*this, velocity, &target);
      // Only a target the delegate changed counts as chosen and survives the recomputation below.
      bool chosen = target != proposed;
      dragging_ = false;
      // Content outside its range always springs back; insets may change on the way (a
      // pull-to-refresh header opening), so an unchosen target is worked out again after.
      bool decelerate = target != now || clamp(now) != now;
      if (auto d = delegate()) d->scrollViewDidEndDragging_willDecelerate(*this, decelerate);
      if (!chosen) {
        Point again = clamp(paging_ ? target : Point{now.x + velocity.x * 1000 * 0.3, now.y + velocity.y * 1000 * 0.3});
        // A paging target keeps its page and is only clamped again to the possibly new limits.
        if (!paging_) target = again;
        else target = clamp(target);
      }
      // Already at the target means no settle is scheduled and decelerating_ stays false.
      if (target == contentOffset()) break;
      decelerating_ = true;
      if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
      unsigned token = ++settle_;
      std::weak_ptr<View> weak = self();
      after(kSettleDuration, [weak, token, target] {
        auto v = weak.lock();
        if (!v) return;
        auto sv = static_cast<ScrollView*>(v.get());
        // A later drag or programmatic scroll has raised settle_, so this older timer leaves the
        // offset alone.
        if (sv->settle_ != token) return;
        sv->setContentOffset(target);
        sv->decelerating_ = false;
        if (auto d = sv->delegate()) d->scrollViewDidEndDecelerating(*sv);
      });
      break;
    }
    default:
      break;
  }
}

void ScrollView::setMinimumZoomScale(double scale) {
  minZoom_ = scale;
  installPinch();
}

void ScrollView::setMaximumZoomScale(double scale) {
  maxZoom_ = scale;
  installPinch();
}

void ScrollView::installPinch() {
  // Only scroll views that zoom listen for two fingers.
  if (pinch_ || maxZoom_ <= minZoom_) return;
  pinch_ = PinchGesture::create();
  addGestureRecognizer(pinch_);
  std::weak_ptr<View> weak = self();
  pinch_->addTarget([weak](GestureRecognizer& g) {
    if (auto v = weak.lock()) static_cast<ScrollView*>(v.get())->handlePinch(static_cast<PinchGesture&>(g));
  });
}

void ScrollView::setZoomScale(double scale) {
  const Rect b = bounds();
  zoomAbout(scale, {b.x() + b.width() / 2, b.y() + b.height() / 2});
}

void ScrollView::zoomAbout(double scale, Point anchor) {
  auto d = delegate();
  auto view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!view) return;
  // Using max(min, max) as the upper bound keeps the clamp's bounds ordered when the maximum is
  // below the minimum.
  scale = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
  const double old = zoom_;
  zoom_ = scale;
  const Size base = view->bounds().size;
  const Size scaled{base.width * scale, base.height * scale};
  view->setTransform(AffineTransform::makeScale(scale, scale));
  // Centring at half the scaled size puts the view's top-left at the content origin.
  view->setCenter({scaled.width / 2, scaled.height / 2});
  contentSize_ = scaled;
  const Point offset = contentOffset();
  const Point inView{anchor.x - offset.x, anchor.y - offset.y};
  // Example: zooming from 1 to 2 with the anchor at 100 and offset 0 gives inView 100 and a new
  // offset of 200 - 100 = 100, keeping that content point under the anchor.
  const double k = old > 0 ? scale / old : 1;
  setContentOffset(clamp({anchor.x * k - inView.x, anchor.y * k - inView.y}));
  setNeedsLayout();
  d->scrollViewDidZoom(*this);
}

void ScrollView::handlePinch(PinchGesture& pinch) {
  switch (pinch.state()) {
    case GestureState::Began:
      zooming_ = true;
      pinchStartZoom_ = zoom_;
      [[fallthrough]];
    case GestureState::Changed: {
      const Point at = pinch.locationInView(this);
      // The pinch's scale is relative to the gesture's start, so it multiplies the zoom saved at
      // Began.
      zoomAbout(pinchStartZoom_ * pinch.scale(), at);
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
      zooming_ = false;
      break;
    default:
      break;
  }
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Rect b = bounds();
  Point p = b.origin;
  // When the rect starts before the visible area its leading edge is aligned; otherwise, when it
  // ends past it, its trailing edge is.
  if (r.minX() < b.minX()) p.x = r.minX();
  else if (r.maxX() > b.maxX()) p.x = r.maxX() - b.width();
  if (r.minY() < b.minY()) p.y = r.minY();
  else if (r.maxY() > b.maxY()) p.y = r.maxY() - b.height();
  setContentOffset(clamp(p), animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop_) return;
  if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return;
  // The top is -inset_.top, so a top inset such as an open header stays visible.
  setContentOffset({contentOffset().x, -inset_.top}, true);
  if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
}

}  // namespace pf
