// pf::View: a rectangle in a tree of views, drawn through draw(Canvas&) and hit by touches.
//
// Main thread only. Geometry follows the phone: a view keeps centre, bounds and transform; frame
// is derived (and only meaningful with the identity transform). Subviews are kept in order, later
// ones above earlier ones; a view holds its subviews strongly and its superview weakly.
// setNeedsLayout() marks a view; layoutIfNeeded() (run by the window before drawing and before
// each touch, and on the next run-loop turn for views in a window) calls layoutSubviews() on the
// marked views, parents first. setNeedsDisplay() marks what must be drawn again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/path.h"
#include "platform/ui/responder.h"

namespace pf {

class Canvas;
class GestureRecognizer;
class Image;
class ViewController;
class Window;

enum class ViewContentMode {
  ScaleToFill, AspectFit, AspectFill, Redraw, Center, Top, Bottom, Left, Right,
  TopLeft, TopRight, BottomLeft, BottomRight,
};

// Bits of View::autoresizingMask(): which margins and sizes follow the superview's size.
namespace Autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1 << 0;
constexpr unsigned FlexibleWidth = 1 << 1;
constexpr unsigned FlexibleRightMargin = 1 << 2;
constexpr unsigned FlexibleTopMargin = 1 << 3;
constexpr unsigned FlexibleHeight = 1 << 4;
constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

// The drawing properties the app sets on a view's layer.
struct Layer {
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::black();
  Color shadowColor = Color::black();
  double shadowOpacity = 0;  // 0 draws no shadow
  double shadowRadius = 3;
  Size shadowOffset{0, -3};
  std::optional<Path> shadowPath;  // in the view's bounds coordinates; the bounds when absent
  bool masksToBounds = false;      // the same flag as View::clipsToBounds
  std::shared_ptr<const Image> contents;  // drawn scaled into the bounds, under the content
};

class View : public Responder {
 public:
  static std::shared_ptr<View> create(Rect frame = {});
  ~View() override;

  std::shared_ptr<View> self() { return std::static_pointer_cast<View>(shared_from_this()); }

  // Geometry.
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point c);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t);
  // The layer's names for the same geometry. Changing the anchor point keeps the position, so
  // the frame moves.
  Point position() const { return center_; }
  void setPosition(Point p) { setCenter(p); }
  Point anchorPoint() const { return anchor_; }
  void setAnchorPoint(Point anchor);

  // The tree.
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  void insertSubview(std::shared_ptr<View> view, std::size_t index);
  void insertSubviewBelow(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
  void insertSubviewAbove(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  void exchangeSubviews(std::size_t a, std::size_t b);
  bool isDescendantOf(const View* ancestor) const;  // true for the view itself
  std::shared_ptr<Window> window() const;
  // The root of the tree this view is in (itself when it has no superview).
  const View* root() const;

  // Depth first, the view itself first; nullptr when none.
  std::shared_ptr<View> viewWithTag(int tag);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // Appearance.
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  Color backgroundColor() const { return background_; }
  virtual void setBackgroundColor(Color c);
  // A background colour made of a picture repeated from the view's top-left (the phone's pattern
  // colour); drawn over backgroundColor() while set.
  const std::shared_ptr<const Image>& backgroundPatternImage() const { return backgroundPattern_; }
  void setBackgroundPatternImage(std::shared_ptr<const Image> image);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool c);
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode m);
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  // Touches.
  bool isUserInteractionEnabled() const { return userInteraction_; }
  virtual void setUserInteractionEnabled(bool on) { userInteraction_ = on; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
  // The deepest visible, interactive view under `point` (in this view's bounds coordinates).
  // Hidden views, views with alpha below 0.01 and views that take no touches are skipped along
  // with their subviews; a point outside a view's bounds misses it and its subviews.
  virtual std::shared_ptr<View> hitTest(Point point);
  virtual bool pointInside(Point point) const;

  // Sizing and layout.
  unsigned autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  // Marks the view as changed in what it draws; the setters of drawn properties call it. Its
  // window then knows that its tree needs drawing again (Window::needsDisplayInTree()).
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  int displayRequests() const { return displayRequests_; }

  // Drawing. draw() paints the view's own content in its bounds coordinates, after the
  // background and before the subviews. drawHierarchy() paints the view and its subtree, placed
  // by the canvas's current transform as the view's superview would place it, with the values its
  // running layer animations give (Animation::presentation) in place of its model values.
  virtual void draw(Canvas& canvas);
  void drawHierarchy(Canvas& canvas, double parentAlpha = 1.0);

  // Coordinates. A null view stands for the window coordinates (the tree's root).
  Point convertPointTo(Point p, const View* to) const;
  Point convertPointFrom(Point p, const View* from) const;
  Rect convertRectTo(const Rect& r, const View* to) const;
  Rect convertRectFrom(const Rect& r, const View* from) const;

  // Gestures.
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

  // Tree events, for subclasses.
  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) { (void)subview; }
  virtual void willRemoveSubview(View* subview) { (void)subview; }

  // Responder chain: the controller whose root view this is, else the superview.
  std::shared_ptr<Responder> nextResponder() const override;
  std::shared_ptr<Window> responderWindow() const override { return window(); }
  std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }

  // Animations: see platform/ui/animation.h. Changes apply at once; the completion runs on the
  // platform clock after delay + duration. Returns the animation's id in Animation::log().
  static int animate(double duration, double delay, unsigned options, std::function<void()> changes,
                     std::function<void(bool)> completion = nullptr);
  static int animate(double duration, std::function<void()> changes,
                     std::function<void(bool)> completion = nullptr);

 protected:
  explicit View(const Rect& frame);
  // Called after the bounds' size or origin changed (before autoresizing of subviews).
  virtual void boundsDidChange(const Rect& old) { (void)old; }

 private:
  friend class ViewController;
  void resizeSubviews(Size oldSize);
  void notifyMovedToWindow();
  AffineTransform toSuperview() const;  // bounds coordinates -> superview's bounds coordinates
  AffineTransform toSuperview(const AffineTransform& transform) const;  // with another transform
  AffineTransform placement(const AffineTransform& transform, Point position, const Rect& bounds) const;
  AffineTransform toRoot() const;
  void scheduleLayout();

  Point center_;
  Rect bounds_;
  Point anchor_{0.5, 0.5};
  AffineTransform transform_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::weak_ptr<ViewController> controller_;
  int tag_ = 0;
  bool hidden_ = false;
  double alpha_ = 1;
  Color background_ = Color::clear();
  std::shared_ptr<const Image> backgroundPattern_;
  bool opaque_ = true;
  ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
  Layer layer_;
  bool userInteraction_ = true;
  bool exclusiveTouch_ = false;
  bool multipleTouch_ = false;
  unsigned autoresizing_ = Autoresizing::None;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  int displayRequests_ = 0;
  bool needsDisplay_ = true;
};

}  // namespace pf
