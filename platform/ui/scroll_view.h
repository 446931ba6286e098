// pf::ScrollView: a view whose bounds origin is the content offset. A finger drags the content
// through the view's own pan recogniser; on release the content settles (clamped to the content
// and its insets, or to a page) after kSettleDuration on the platform clock, with the delegate
// told of each step. Programmatic offsets apply at once; animated ones also report the end of
// the scrolling animation after kAnimationDuration. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/pan_gesture.h"
#include "platform/ui/pinch_gesture.h"
#include "platform/ui/view.h"

namespace pf {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& sv) { (void)sv; }
  virtual void scrollViewWillBeginDragging(ScrollView& sv) { (void)sv; }
  // velocity in points per millisecond, positive towards later content; target may be changed.
  virtual void scrollViewWillEndDragging_withVelocity_targetContentOffset(ScrollView& sv, Point velocity,
                                                                          Point* targetContentOffset) {
    (void)sv, (void)velocity, (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDragging_willDecelerate(ScrollView& sv, bool decelerate) { (void)sv, (void)decelerate; }
  virtual void scrollViewWillBeginDecelerating(ScrollView& sv) { (void)sv; }
  virtual void scrollViewDidEndDecelerating(ScrollView& sv) { (void)sv; }
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& sv) { (void)sv; }
  virtual bool scrollViewShouldScrollToTop(ScrollView& sv) { (void)sv; return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& sv) { (void)sv; }
  // The view that zooms (a subview of the scroll view); none, the default, means no zooming.
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& sv) { (void)sv; return nullptr; }
  virtual void scrollViewDidZoom(ScrollView& sv) { (void)sv; }
};

class ScrollView : public View {
 public:
  static std::shared_ptr<ScrollView> create(Rect frame = {});
  static constexpr double kSettleDuration = 0.3;
  static constexpr double kAnimationDuration = 0.3;

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  void setContentOffset(Point offset, bool animated);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s) { contentSize_ = s; }
  EdgeInsets contentInset() const { return inset_; }
  void setContentInset(EdgeInsets e) { inset_ = e; }
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets e) { indicatorInsets_ = e; }

  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool on) { paging_ = on; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on);
  bool bounces() const { return bounces_; }
  void setBounces(bool on) { bounces_ = on; }
  bool alwaysBounceVertical() const { return bounceV_; }
  void setAlwaysBounceVertical(bool on) { bounceV_ = on; }
  bool alwaysBounceHorizontal() const { return bounceH_; }
  void setAlwaysBounceHorizontal(bool on) { bounceH_ = on; }
  bool showsVerticalScrollIndicator() const { return showsV_; }
  void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; setNeedsDisplay(); }
  bool showsHorizontalScrollIndicator() const { return showsH_; }
  void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; setNeedsDisplay(); }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool on) { scrollsToTop_ = on; }

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isTracking() const { return dragging_; }

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<PanGesture> panGestureRecognizer() const { return pan_; }

  // The offsets the content rests between (insets included).
  Point minimumOffset() const;
  Point maximumOffset() const;
  void scrollRectToVisible(const Rect& rect, bool animated);

  // Zooming: the delegate's zoom view is scaled by zoomScale() (its transform) with its top-left
  // at the content's origin, and the content size follows it. Two fingers zoom once the maximum
  // is above the minimum; the scale stays within them.
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double scale);
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double scale);
  double zoomScale() const { return zoom_; }
  // Keeps the middle of what is shown in the middle where the content allows.
  void setZoomScale(double scale);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool on) { bouncesZoom_ = on; }
  bool isZooming() const { return zooming_; }
  std::shared_ptr<PinchGesture> pinchGestureRecognizer() const { return pinch_; }
  // What a tap on the status bar does: back to the top when allowed.
  void scrollToTop();

 protected:
  explicit ScrollView(const Rect& frame);
  void boundsDidChange(const Rect& old) override;
  void didMoveToSuperview() override;
  // Called after every offset change, before the delegate hears of it.
  virtual void contentOffsetDidChange() {}

 private:
  void handlePan(PanGesture& pan);
  void handlePinch(PinchGesture& pinch);
  void installPinch();
  // Zooms so that the content point under `anchor` (in bounds coordinates) stays under it.
  void zoomAbout(double scale, Point anchor);
  Point clamp(Point p) const;
  bool canScrollX() const;
  bool canScrollY() const;
  std::shared_ptr<PanGesture> pan_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets inset_, indicatorInsets_;
  bool paging_ = false, scrollEnabled_ = true, bounces_ = true, bounceV_ = false, bounceH_ = false;
  bool showsV_ = true, showsH_ = true, scrollsToTop_ = true;
  bool dragging_ = false, decelerating_ = false;
  Point dragStart_;
  unsigned settle_ = 0;
  bool panInstalled_ = false;
  std::shared_ptr<PinchGesture> pinch_;
  double minZoom_ = 1, maxZoom_ = 1, zoom_ = 1, pinchStartZoom_ = 1;
  Point pinchAnchor_;
  bool bouncesZoom_ = true, zooming_ = false;
};

}  // namespace pf
