/*
 * Implements View's geometry, tree, touches, layout and drawing. A view stores centre, bounds,
 * anchor and transform, and placement() turns these into the matrix behind frame(), hit testing,
 * coordinate conversion and drawing. setNeedsLayout() queues the view's window root in a shared
 * pending list. One posted run-loop task then lays out every queued root top-down. drawHierarchy()
 * paints a subtree with the values running animations give.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace pf {
namespace {

// Roots that asked for a layout pass on the next run-loop turn. Never destroyed, so that a pass
// dropped at exit (or by a test's loop reset) can still clear it.
std::vector<std::weak_ptr<View>>& pendingRoots() {
  static auto* roots = new std::vector<std::weak_ptr<View>>();
  return *roots;
}

// Clears the pending list when its pass is dropped without running, so the next request posts
// a new one.
struct LayoutPass {
  bool ran = false;
  // Also runs after a normal pass, when ran is true, so roots queued during that pass stay queued
  // for the pass they posted.
  ~LayoutPass() {
    if (!ran) pendingRoots().clear();
  }
};

}  // namespace

std::shared_ptr<View> View::create(Rect frame) { return std::shared_ptr<View>(new View(frame)); }

// Uses the default anchor of 0.5. Example: frame {10, 20, 100, 40} gives centre (60, 40) and
// bounds {0, 0, 100, 40}.
View::View(const Rect& frame) {
  center_ = {frame.x() + frame.width() / 2, frame.y() + frame.height() / 2};
  bounds_ = {0, 0, frame.width(), frame.height()};
}

// Passes the raw address because shared_from_this() can no longer be used during destruction.
View::~View() { Animation::forgetView(this); }

// Example: centre (60, 40), a 100x40 bounds and anchor 0.5 give the origin (10, 20).
Rect View::frame() const {
  if (transform_.isIdentity())
    return {center_.x - bounds_.width() * anchor_.x, center_.y - bounds_.height() * anchor_.y, bounds_.width(),
            bounds_.height()};
  return toSuperview().apply(bounds_);
}

// The anchor, not the transform, sets the new centre, and the bounds origin is kept. Only a size
// change notifies boundsDidChange(), autoresizes subviews and requests layout.
void View::setFrame(const Rect& f) {
  Rect old = bounds_;
  Point c{f.x() + f.width() * anchor_.x, f.y() + f.height() * anchor_.y};
  bool moved = c != center_ || bounds_.size != f.size;
  center_ = c;
  if (bounds_.size != f.size) {
    bounds_.size = f.size;
    boundsDidChange(old);
    resizeSubviews(old.size);
    setNeedsLayout();
  }
  if (moved) setNeedsDisplay();
}

void View::setBounds(const Rect& b) {
  Rect old = bounds_;
  if (old == b) return;
  bounds_ = b;
  setNeedsDisplay();
  boundsDidChange(old);
  // A change of origin alone scrolls the content: subviews are neither resized nor laid out again.
  if (old.size != b.size) {
    resizeSubviews(old.size);
    setNeedsLayout();
  }
}

void View::setCenter(Point c) {
  if (center_ == c) return;
  center_ = c;
  setNeedsDisplay();
}

void View::setTransform(const AffineTransform& t) {
  transform_ = t;
  setNeedsDisplay();
}

void View::setAnchorPoint(Point anchor) {
  if (anchor_ == anchor) return;
  anchor_ = anchor;
  setNeedsDisplay();
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  setNeedsDisplay();
}

void View::setAlpha(double a) {
  // Clamped to 0..1, so 1.5 is stored as 1.
  a = a < 0 ? 0 : (a > 1 ? 1 : a);
  if (alpha_ == a) return;
  alpha_ = a;
  setNeedsDisplay();
}

void View::setBackgroundColor(Color c) {
  background_ = c;
  setNeedsDisplay();
}

void View::setBackgroundPatternImage(std::shared_ptr<const Image> image) {
  backgroundPattern_ = std::move(image);
  setNeedsDisplay();
}

void View::setClipsToBounds(bool c) {
  layer_.masksToBounds = c;
  setNeedsDisplay();
}

void View::setContentMode(ViewContentMode m) {
  contentMode_ = m;
  setNeedsDisplay();
}

void View::resizeSubviews(Size oldSize) {
  if (!autoresizesSubviews_) return;
  double dw = bounds_.width() - oldSize.width, dh = bounds_.height() - oldSize.height;
  if (dw == 0 && dh == 0) return;
  // Iterates a copy so that subview callbacks which add or remove subviews cannot invalidate the
  // loop.
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
    unsigned m = sub->autoresizing_;
    if (m == Autoresizing::None) continue;
    Rect f = sub->frame();
    // Only the shares of the leading margin and the size are returned; the trailing margin absorbs
    // the rest. Example: delta 100, a width of 60 and a right margin of 120, both flexible, give
    // the width 100 * 60 / 180 ≈ 33.3.
    auto share = [](double delta, double a, double b, double c, bool fa, bool fb, bool fc, double& ra, double& rb) {
      // Spreads `delta` over the flexible parts in proportion to their sizes (equally when all are 0).
      double total = (fa ? a : 0) + (fb ? b : 0) + (fc ? c : 0);
      int n = int(fa) + int(fb) + int(fc);
      ra = rb = 0;
      if (n == 0) return;
      auto part = [&](bool f, double v) { return !f ? 0.0 : (total > 0 ? delta * v / total : delta / n); };
      ra = part(fa, a);
      rb = part(fb, b);
    };
    double dl, dwid, dt, dhei;
    share(dw, f.x(), f.width(), oldSize.width - f.x() - f.width(), m & Autoresizing::FlexibleLeftMargin,
          m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin, dl, dwid);
    share(dh, f.y(), f.height(), oldSize.height - f.y() - f.height(), m & Autoresizing::FlexibleTopMargin,
          m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin, dt, dhei);
    sub->setFrame({f.x() + dl, f.y() + dt, f.width() + dwid, f.height() + dhei});
  }
}

// --- tree ------------------------------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
  // isDescendantOf() also matches the view itself, so this rejects adding any ancestor of this
  // view, including this view.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;  // no cycles
  auto oldWindow = view->window();
  if (view->superview().get() == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    std::size_t at = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // Erasing shifts later indices down. Example: moving index 1 to index 3 inserts at 2, in front
    // of the view that was at 3.
    if (index > at) --index;
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
    setNeedsDisplay();
    return;
  }
  // Captured before detaching so that didMoveToWindow() runs only when the window really changes.
  // The callback order is willMoveToSuperview, the old parent's willRemoveSubview,
  // didMoveToSuperview, then didAddSubview.
  view->willMoveToSuperview(this);
  if (auto old = view->superview()) {
    old->willRemoveSubview(view.get());
    auto& s = old->subviews_;
    s.erase(std::remove(s.begin(), s.end(), view), s.end());
  }
  // shared_from_this() requires this view to be owned by a shared_ptr, as create() ensures.
  view->superview_ = std::static_pointer_cast<View>(shared_from_this());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
  view->didMoveToSuperview();
  didAddSubview(view.get());
  if (view->window() != oldWindow) view->notifyMovedToWindow();
  view->setNeedsLayout();
  view->setNeedsDisplay();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // An unknown sibling puts the view on top.
  if (it == subviews_.end()) return addSubview(std::move(view));
  std::size_t at = static_cast<std::size_t>(it - subviews_.begin());
  insertSubview(std::move(view), at);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return addSubview(std::move(view));
  std::size_t at = static_cast<std::size_t>(it - subviews_.begin());
  insertSubview(std::move(view), at + 1);
}

void View::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  // Holds the view alive while it is erased from the parent's list. The window hears of the
  // removal while the view is still in its tree.
  auto keep = self();
  auto w = window();
  if (w) w->viewWillLeaveWindow(this);
  parent->setNeedsDisplay();
  willMoveToSuperview(nullptr);
  parent->willRemoveSubview(this);
  auto& s = parent->subviews_;
  s.erase(std::remove(s.begin(), s.end(), keep), s.end());
  superview_.reset();
  didMoveToSuperview();
  if (w) notifyMovedToWindow();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.push_back(view);
  setNeedsDisplay();
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
  setNeedsDisplay();
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
  // Out-of-range indices swap nothing but still request a redraw.
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
  setNeedsDisplay();
}

bool View::isDescendantOf(const View* ancestor) const {
  if (!ancestor) return false;
  for (const View* v = this; v; v = v->superview_.lock().get())
    if (v == ancestor) return true;
  return false;
}

const View* View::root() const {
  const View* v = this;
  while (auto p = v->superview_.lock()) v = p.get();
  return v;
}

std::shared_ptr<Window> View::window() const {
  const View* r = root();
  auto w = dynamic_cast<const Window*>(r);
  if (!w) return nullptr;
  // const_cast is needed because root() returns a const pointer; the window is owned by a
  // shared_ptr like any view.
  return std::static_pointer_cast<Window>(const_cast<Window*>(w)->shared_from_this());
}

void View::notifyMovedToWindow() {
  didMoveToWindow();
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->notifyMovedToWindow();
}

std::shared_ptr<View> View::viewWithTag(int tag) {
  // Tag 0 matches any view left at the default tag.
  if (tag_ == tag) return self();
  for (auto& sub : subviews_)
    if (auto found = sub->viewWithTag(tag)) return found;
  return nullptr;
}

// --- touches ---------------------------------------------------------------------------------

std::shared_ptr<View> View::hitTest(Point p) {
  if (hidden_ || alpha_ < 0.01 || !userInteraction_) return nullptr;
  if (!pointInside(p)) return nullptr;
  // Subviews are tested last-first, because later ones are drawn above. The point is mapped into
  // each subview's bounds coordinates by inverting that subview's placement.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto sub = *it;
    Point q = sub->toSuperview().inverted().apply(p);
    if (auto hit = sub->hitTest(q)) return hit;
  }
  return self();
}

bool View::pointInside(Point p) const { return bounds_.contains(p); }

std::shared_ptr<Responder> View::nextResponder() const {
  // The view controller comes before the superview in the responder chain.
  if (auto vc = controller_.lock()) return vc;
  return superview_.lock();
}

// --- layout ----------------------------------------------------------------------------------

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame({f.x(), f.y(), s.width, s.height});
}

void View::setNeedsLayout() {
  needsLayout_ = true;
  scheduleLayout();
}

void View::setNeedsDisplay() {
  ++displayRequests_;
  needsDisplay_ = true;
  // Only views in a window reach a Window. displayRequests_ still counts every call.
  if (auto* w = dynamic_cast<const Window*>(root())) const_cast<Window*>(w)->noteNeedsDisplay();
}

void View::scheduleLayout() {
  const View* r = root();
  if (!dynamic_cast<const Window*>(r)) return;
  auto& roots = pendingRoots();
  // Only the first request posts a task; later roots join the same list, and a root already listed
  // is skipped. The task moves the list out and clears it, so a root that asks again during the
  // pass starts a new pass. Roots that have since died are skipped by lock().
  bool first = roots.empty();
  for (auto& w : roots)
    if (w.lock().get() == r) return;
  roots.push_back(std::static_pointer_cast<View>(const_cast<View*>(r)->shared_from_this()));
  if (first) {
    auto pass = std::make_shared<LayoutPass>();
    RunLoop::main().post([pass] {
      pass->ran = true;
      auto list = std::move(pendingRoots());
      pendingRoots().clear();
      for (auto& w : list)
        if (auto v = w.lock()) v->layoutIfNeeded();
    });
  }
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared before layoutSubviews() so that a setNeedsLayout() call inside it marks the view
    // again.
    needsLayout_ = false;
    auto vc = controller_.lock();
    if (vc) vc->viewWillLayoutSubviews();
    layoutSubviews();
    if (vc) vc->viewDidLayoutSubviews();
  }
  // Recurses whether or not this view was marked, so parents always lay out before their children.
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->layoutIfNeeded();
}

// --- drawing ---------------------------------------------------------------------------------

void View::draw(Canvas&) {}

void View::drawHierarchy(Canvas& canvas, double parentAlpha) {
  // Cleared even for hidden views, whose subtree is then skipped.
  needsDisplay_ = false;
  if (hidden_) return;
  // Running animations decide how the view is drawn, not how it is hit.
  const PresentationValues shown = Animation::presentation(*this);
  if (shown.opacity < 0.01) return;
  // Opacities multiply down the tree: a parent at 0.5 and an opacity of 0.4 draw at 0.2.
  double a = parentAlpha * shown.opacity;
  canvas.save();
  canvas.concat(placement(shown.transform, shown.position, shown.bounds));
  canvas.setAlpha(a);
  Rect b = shown.bounds;
  if (layer_.shadowOpacity > 0 && layer_.shadowColor.alpha8() > 0) {
    canvas.save();
    canvas.translate(layer_.shadowOffset.width, layer_.shadowOffset.height);
    // The colour's own alpha is scaled by the opacity, capped at 1. Example: alpha 255 and opacity
    // 0.5 give half alpha.
    Color c = layer_.shadowColor.withAlpha((layer_.shadowColor.alpha8() / 255.0) * std::min(1.0, layer_.shadowOpacity));
    canvas.setFillColor(c);
    if (layer_.shadowPath) canvas.fillPath(*layer_.shadowPath);
    else if (layer_.cornerRadius > 0) canvas.fillRoundedRect(b, layer_.cornerRadius);
    else canvas.fillRect(b);
    canvas.restore();
  }
  if (background_.alpha8() > 0) {
    canvas.setFillColor(background_);
    if (layer_.cornerRadius > 0) canvas.fillRoundedRect(b, layer_.cornerRadius);
    else canvas.fillRect(b);
  }
  if (backgroundPattern_) {
    canvas.save();
    if (layer_.cornerRadius > 0) canvas.clipToRoundedRect(b, layer_.cornerRadius);
    canvas.drawPattern(*backgroundPattern_, b);
    canvas.restore();
  }
  // The clip stays until the final restore(), so it also limits contents, draw(), subviews and
  // border.
  if (layer_.masksToBounds) {
    if (layer_.cornerRadius > 0) canvas.clipToRoundedRect(b, layer_.cornerRadius);
    else canvas.clipToRect(b);
  }
  if (layer_.contents) canvas.drawImage(*layer_.contents, b);
  draw(canvas);
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->drawHierarchy(canvas, a);
  if (layer_.borderWidth > 0) {
    canvas.setStrokeColor(layer_.borderColor);
    canvas.setLineWidth(layer_.borderWidth);
    // Insetting by half the line width keeps the stroke inside the bounds. Example: width 2 on {0,
    // 0, 100, 40} strokes {1, 1, 98, 38}.
    Rect r = b.insetBy(layer_.borderWidth / 2, layer_.borderWidth / 2);
    if (layer_.cornerRadius > 0) canvas.strokeRoundedRect(r, layer_.cornerRadius);
    else canvas.strokeRect(r);
  }
  canvas.restore();
}

// --- coordinates -----------------------------------------------------------------------------

AffineTransform View::toSuperview() const { return toSuperview(transform_); }

AffineTransform View::toSuperview(const AffineTransform& transform) const {
  return placement(transform, center_, bounds_);
}

AffineTransform View::placement(const AffineTransform& transform, Point position, const Rect& bounds) const {
  // The anchor point in bounds coordinates lands on position. With the identity transform, bounds
  // {0, 0, 100, 40} at anchor 0.5 and position (60, 40) map (0, 0) to (10, 20), agreeing with
  // frame().
  double ax = bounds.x() + bounds.width() * anchor_.x, ay = bounds.y() + bounds.height() * anchor_.y;
  return AffineTransform::makeTranslation(-ax, -ay).concat(transform).concat(
      AffineTransform::makeTranslation(position.x, position.y));
}

AffineTransform View::toRoot() const {
  AffineTransform m;
  for (const View* v = this; v; v = v->superview_.lock().get()) {
    // The root has no placement of its own, so only its bounds origin offset applies.
    if (!v->superview_.lock()) {
      // The root's bounds coordinates are the window coordinates; only its bounds origin counts.
      m = m.concat(AffineTransform::makeTranslation(-v->bounds_.x(), -v->bounds_.y()));
      break;
    }
    m = m.concat(v->toSuperview());
  }
  return m;
}

Point View::convertPointTo(Point p, const View* to) const {
  Point q = toRoot().apply(p);
  // Both views pass through the root's coordinates; a null target leaves them there.
  return to ? to->toRoot().inverted().apply(q) : q;
}

Point View::convertPointFrom(Point p, const View* from) const {
  Point q = from ? from->toRoot().apply(p) : p;
  return toRoot().inverted().apply(q);
}

Rect View::convertRectTo(const Rect& r, const View* to) const {
  AffineTransform m = toRoot();
  if (to) m = m.concat(to->toRoot().inverted());
  return m.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  AffineTransform m = from ? from->toRoot() : AffineTransform{};
  m = m.concat(toRoot().inverted());
  return m.apply(r);
}

// --- gestures --------------------------------------------------------------------------------

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // A recognizer can belong to only one view, so it is first taken from its old view. Adding it
  // twice to the same view does nothing.
  if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
  if (std::find(gestures_.begin(), gestures_.end(), recognizer) != gestures_.end()) return;
  recognizer->attach(self());
  gestures_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  auto it = std::find(gestures_.begin(), gestures_.end(), recognizer);
  if (it == gestures_.end()) return;
  // Detached before erasing, while this vector still holds a reference to it.
  recognizer->detach();
  gestures_.erase(it);
}

// --- animations ------------------------------------------------------------------------------

int View::animate(double duration, double delay, unsigned options, std::function<void()> changes,
                  std::function<void(bool)> completion) {
  return Animation::animate(duration, delay, options, changes, std::move(completion));
}

int View::animate(double duration, std::function<void()> changes, std::function<void(bool)> completion) {
  // Same as the full form with no delay and no options.
  return Animation::animate(duration, 0, 0, changes, std::move(completion));
}

}  // namespace pf
