/*
 * Implements the window at the root of the view tree: it swaps the root controller with appearance
 * calls, keeps the first responder weakly, routes synthetic touches to gesture recognisers and hit
 * views, and draws the tree into snapshots. A touch goes touchDown, then touchMove, then touchUp
 * or touchCancel, each through deliver; touches_ keeps, per id, the hit view, the recognisers
 * found from it up through its superviews with their epochs, and whether the view side was
 * cancelled. While a text input holds the keyboard, touches inside its frame become key taps typed
 * into the first responder, except over alerts and sheets. snapshot and noteNeedsDisplay share
 * drawing_ and treeNeedsDisplay_ so that marks made while drawing never wake the display observer.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/keyboard_picture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace pf {

// The constructor is protected, so create calls new itself; the window must live in a shared_ptr
// for selfWindow to work.
std::shared_ptr<Window> Window::create(Rect frame) { return std::shared_ptr<Window>(new Window(frame)); }
std::shared_ptr<Window> Window::create() { return create(Screen::bounds()); }

Window::Window(const Rect& frame) : View(frame) { setBackgroundColor(Color::black()); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  // Setting the current controller again changes nothing and sends no appearance calls.
  if (controller == root_) return;
  auto old = root_;
  // Appearance calls go out only while the window is visible: both controllers begin before either
  // ends, the old one first.
  if (visible_ && old) old->beginAppearanceTransition(false, false);
  root_ = controller;
  if (controller) {
    auto v = controller->view();
    v->setFrame(bounds());
    // Index 0 puts the root's view under every overlay already added.
    insertSubview(v, 0);
  }
  if (visible_ && controller) controller->beginAppearanceTransition(true, false);
  // The old view is removed only when it is loaded and still a direct subview of this window; a
  // view moved elsewhere keeps its new place.
  if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
  if (visible_ && old) old->endAppearanceTransition();
  if (visible_ && controller) controller->endAppearanceTransition();
}

// The key window and unhiding happen on every call, but the root's appearance calls only on the
// first.
void Window::makeKeyAndVisible() {
  Application::shared().setKeyWindow(selfWindow());
  setHidden(false);
  if (visible_) return;
  visible_ = true;
  if (root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
}

// Compares raw pointers.
bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::addOverlay(std::shared_ptr<View> view) { addSubview(std::move(view)); }

std::vector<std::shared_ptr<View>> Window::overlays() const {
  std::vector<std::shared_ptr<View>> out;
  for (auto& v : subviews()) {
    // A subview with a view controller is a controller's screen, not an overlay.
    if (v->viewController()) continue;  // controllers' screens
    out.push_back(v);
  }
  return out;
}

// Walks down from the root: a presented controller first, then a navigation stack's top, until
// neither leads further. Example: root nav with top A, A presenting B, returns B.
std::shared_ptr<ViewController> Window::visibleViewController() const {
  auto vc = root_;
  while (vc) {
    if (auto p = vc->presentedViewController()) {
      vc = p;
      continue;
    }
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
      auto top = nav->topViewController();
      // The top != vc check stops a navigation controller that reports itself from looping.
      if (top && top != vc) {
        vc = top;
        continue;
      }
    }
    break;
  }
  return vc;
}

void Window::layoutSubviews() {
  // Keeps the root view filling the window only while it is still a direct subview.
  if (root_ && root_->isViewLoaded() && root_->view()->superview().get() == this) root_->view()->setFrame(bounds());
}

// --- first responder -------------------------------------------------------------------------

bool Window::setFirstResponder(const std::shared_ptr<Responder>& responder) {
  auto current = firstResponder_.lock();
  if (current == responder) return true;
  // Returns true when the responder already has the role, false when the current one refuses to
  // resign.
  if (current && !current->canResignFirstResponder()) return false;
  // The new responder is in place before the old one hears it lost the role, so a keyboard
  // that moves from one input to another does not hide in between.
  firstResponder_ = responder;
  if (current) current->didResignFirstResponder();
  // didResignFirstResponder may hand the role elsewhere; the new responder hears
  // didBecomeFirstResponder only if it still holds it.
  if (responder && firstResponder_.lock() == responder) responder->didBecomeFirstResponder();
  return true;
}

void Window::clearFirstResponder(const Responder* responder) {
  auto current = firstResponder_.lock();
  // A call for a responder that no longer has the role does nothing.
  if (!current || current.get() != responder) return;
  // Cleared before the callback, so the old responder sees no first responder while it resigns.
  firstResponder_.reset();
  current->didResignFirstResponder();
}

void Window::viewWillLeaveWindow(View* view) {
  auto current = firstResponder_.lock();
  if (!current) return;
  // A first responder inside the leaving subtree loses the role.
  if (auto v = std::dynamic_pointer_cast<View>(current); v && v->isDescendantOf(view)) {
    firstResponder_.reset();
    current->didResignFirstResponder();
  }
  // Touches on views that leave are cancelled.
  for (auto& [id, at] : touches_) {
    // viewCancelled stops a second cancel and stops deliver sending later phases to the view; the
    // touch stays in touches_ so its recognisers keep receiving it.
    if (at.view && !at.viewCancelled && at.view->isDescendantOf(view)) {
      at.viewCancelled = true;
      Touch t = at.touch;
      t.phase = Touch::Phase::Cancelled;
      at.view->touchesCancelled({t});
    }
  }
}

// --- touches ---------------------------------------------------------------------------------

void Window::recognizerDidRecognize(GestureRecognizer& g) {
  // The first recogniser to win a touch keeps it; a later rival fails.
  for (auto& [id, at] : touches_) {
    // First pass: if a rival on any shared touch already began or changed and cannot run with g, g
    // fails and nothing else happens.
    if (!g.isTracking(id)) continue;
    for (auto& [r, epoch] : at.recognizers) {
      // An epoch that no longer matches means the recogniser was reset after the touch listed it,
      // so it no longer counts.
      if (r.get() == &g || r->epoch() != epoch) continue;
      auto s = r->state();
      if ((s == GestureState::Began || s == GestureState::Changed) && !g.canRunWith(*r)) {
        g.state_ = GestureState::Failed;
        return;
      }
    }
  }
  for (auto& [id, at] : touches_) {
    if (!g.isTracking(id)) continue;
    for (auto& [r, epoch] : at.recognizers) {
      // Second pass: rivals that cannot run with g fail only while still Possible; ones already
      // running are left alone.
      if (r.get() == &g || r->epoch() != epoch || g.canRunWith(*r)) continue;
      if (r->state() == GestureState::Possible) r->setState(GestureState::Failed);
    }
    // The hit view hears one cancel per touch when g cancels touches in view.
    if (g.cancelsTouchesInView() && at.view && !at.viewCancelled) {
      at.viewCancelled = true;
      Touch t = at.touch;
      t.phase = Touch::Phase::Cancelled;
      at.view->touchesCancelled({t});
    }
  }
}

void Window::deliver(ActiveTouch& at, Touch::Phase phase) {
  at.touch.phase = phase;
  // Works on a copy, which also keeps the recognisers alive, so changes to at.recognizers from a
  // handler do not disturb the loop.
  auto recognizers = at.recognizers;
  for (auto& [r, epoch] : recognizers) {
    // Skips recognisers reset since this touch began, and disabled ones.
    if (r->epoch() != epoch || !r->isEnabled()) continue;
    switch (phase) {
      case Touch::Phase::Began: r->handleBegan(at.touch); break;
      case Touch::Phase::Moved: r->handleMoved(at.touch); break;
      case Touch::Phase::Ended: r->handleEnded(at.touch); break;
      default: r->handleCancelled(at.touch); break;
    }
  }
  // No view when the hit found none or the keyboard took the touch.
  if (at.viewCancelled || !at.view) return;
  std::vector<Touch> ts{at.touch};
  auto v = at.view;
  switch (phase) {
    case Touch::Phase::Began: v->touchesBegan(ts); break;
    case Touch::Phase::Moved: v->touchesMoved(ts); break;
    case Touch::Phase::Ended: v->touchesEnded(ts); break;
    default: v->touchesCancelled(ts); break;
  }
}

void Window::touchDown(Point p, int id, double timestamp) {
  // keep holds the window alive until delivery returns.
  auto keep = selfWindow();
  // A reused id cancels the old touch first.
  if (touches_.count(id)) touchCancel(id);
  // Lays out before hitTest so frames are current.
  layoutIfNeeded();
  double now = timestamp < 0 ? monotonicNow() : timestamp;
  ActiveTouch at;
  at.touch.id = id;
  at.touch.location = at.touch.previousLocation = at.touch.startLocation = p;
  at.touch.timestamp = now;
  // A second tap needs at most 0.35 s and 20 points from the last ended tap; lastTapTime_ starts
  // at -1e9, so the first touch counts 1. Example: last tap at (100,100), t=1.0, count 1; down at
  // (110,105), t=1.2, is about 11.2 points and 0.2 s away, so tapCount is 2.
  bool again = now - lastTapTime_ <= 0.35 && std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) <= 20;
  at.touch.tapCount = again ? lastTapCount_ + 1 : 1;
  at.touch.window = keep;
  at.view = hitTest(convertPointFrom(p, nullptr));
  if (keyboardTakesTouch(p, at.view)) {
    at.view.reset();
    at.onKeyboard = true;
  }
  at.touch.view = at.view;
  // A keyboard touch has no view, so no recogniser is gathered; a recogniser's delegate can refuse
  // the touch.
  for (auto v = at.view; v; v = v->superview()) {
    for (auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled()) continue;
      if (auto d = r->delegate(); d && !d->gestureRecognizer_shouldReceiveTouch(*r, at.touch)) continue;
      at.recognizers.emplace_back(r, r->epoch());
    }
  }
  // std::map nodes never move, so slot stays valid while deliver runs.
  auto& slot = touches_[id] = std::move(at);
  deliver(slot, Touch::Phase::Began);
}

void Window::touchMove(Point p, int id, double timestamp) {
  auto keep = selfWindow();
  auto it = touches_.find(id);
  // Unknown ids are ignored.
  if (it == touches_.end()) return;
  auto& at = it->second;
  at.touch.previousLocation = at.touch.location;
  at.touch.location = p;
  at.touch.timestamp = timestamp < 0 ? monotonicNow() : timestamp;
  deliver(at, Touch::Phase::Moved);
}

void Window::touchUp(Point p, int id, double timestamp) {
  auto keep = selfWindow();
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  ActiveTouch at = std::move(it->second);
  // Taking the touch out first lets a keyboard touch leave without any delivery.
  touches_.erase(it);
  at.touch.previousLocation = at.touch.location;
  at.touch.location = p;
  at.touch.timestamp = timestamp < 0 ? monotonicNow() : timestamp;
  if (at.onKeyboard) {
    keyboardTapped(at.touch.startLocation, p);
    return;
  }
  // Recognisers look up the touch while deciding, so it stays listed during delivery.
  auto& slot = touches_[id] = std::move(at);
  deliver(slot, Touch::Phase::Ended);
  auto done = touches_.find(id);
  // A handler may have cancelled the touch; it then sets no tap for counting.
  if (done == touches_.end()) return;
  // Start point and end time are what the next touchDown measures against.
  lastTapPoint_ = done->second.touch.startLocation;
  lastTapTime_ = done->second.touch.timestamp;
  lastTapCount_ = done->second.touch.tapCount;
  touches_.erase(done);
}

void Window::touchCancel(int id) {
  auto keep = selfWindow();
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  deliver(it->second, Touch::Phase::Cancelled);
  touches_.erase(id);
}

std::shared_ptr<View> Window::tap(Point p) {
  // The comma lays out before hit-testing; the hit is found as touchDown finds it, and touch id 0
  // is used, cancelling any touch 0 already down.
  auto hit = (layoutIfNeeded(), hitTest(convertPointFrom(p, nullptr)));
  if (keyboardTakesTouch(p, hit)) hit.reset();
  touchDown(p);
  touchUp(p);
  return hit;
}

bool Window::tapView(const std::shared_ptr<View>& view) {
  if (!view || view->window().get() != this) return false;
  layoutIfNeeded();
  // The visible part is the view's bounds in window coordinates clipped to the window. Example: a
  // view at (300,10,40,40) in a 320-point window gives (300,10,20,40), tapped at (310,30).
  Rect r = view->convertRectTo(view->bounds(), nullptr).intersection(bounds());
  if (r.isEmpty()) return false;
  Point p = r.center();
  auto hit = tap(p);
  // A covering view or the keyboard gives false.
  return hit && hit->isDescendantOf(view.get());
}

void Window::pan(const std::shared_ptr<View>& view, Point from, Point to, int steps, double duration) {
  if (!view) return;
  // Fewer than one step counts as one.
  steps = std::max(1, steps);
  Point a = view->convertPointTo(from, nullptr), b = view->convertPointTo(to, nullptr);
  double t0 = monotonicNow();
  touchDown(a, 0, t0);
  for (int i = 1; i <= steps; ++i) {
    double f = static_cast<double>(i) / steps;
    // Times are t0 + duration × i/steps, not the clock. Example: (0,0) to (100,0), 4 steps, 0.25
    // s: moves at x 25, 50, 75, 100 at 0.0625 s apart.
    touchMove({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}, 0, t0 + duration * f);
  }
  touchUp(b, 0, t0 + duration);
}

void Window::pinch(const std::shared_ptr<View>& view, Point center, double startSpan, double endSpan, int steps,
                   double duration) {
  if (!view) return;
  steps = std::max(1, steps);
  Point c = view->convertPointTo(center, nullptr);
  double t0 = monotonicNow();
  // Finger 0 sits half the span left of the centre, finger 1 half right. Example: span 100 about
  // (160,200) gives x 110 and 210.
  auto at = [&](double span, int finger) { return Point{c.x + (finger ? span / 2 : -span / 2), c.y}; };
  touchDown(at(startSpan, 0), 0, t0);
  touchDown(at(startSpan, 1), 1, t0);
  for (int i = 1; i <= steps; ++i) {
    double f = static_cast<double>(i) / steps;
    double span = startSpan + (endSpan - startSpan) * f;
    touchMove(at(span, 0), 0, t0 + duration * f);
    touchMove(at(span, 1), 1, t0 + duration * f);
  }
  touchUp(at(endSpan, 0), 0, t0 + duration);
  touchUp(at(endSpan, 1), 1, t0 + duration);
}

void Window::press(Point p, double seconds) {
  touchDown(p);
  // The finger stays down while the run loop runs.
  RunLoop::main().runFor(seconds);
  touchUp(p);
}

namespace {

// Default type and return key stay when the responder is neither TextField nor TextView.
struct ShownKeyboard {
  Rect frame;
  KeyboardType type = KeyboardType::Default;
  ReturnKeyType returnKey = ReturnKeyType::Default;
};

// The keyboard as this window shows it: up for its first responder, a text input.
std::optional<ShownKeyboard> shownKeyboard(const Window& window) {
  Keyboard& keyboard = Keyboard::shared();
  auto responder = window.firstResponder();
  // Nothing is shown when the keyboard is hidden, nothing has the focus, the responder shows no
  // keyboard, or the window is hidden.
  if (!keyboard.isVisible() || !responder || !responder->showsKeyboard() || window.isHidden()) return std::nullopt;
  ShownKeyboard shown{keyboard.frame()};
  if (auto* field = dynamic_cast<TextField*>(responder.get())) {
    shown.type = field->keyboardType();
    shown.returnKey = field->returnKeyType();
  } else if (auto* text = dynamic_cast<TextView*>(responder.get())) {
    shown.type = text->keyboardType();
    shown.returnKey = text->returnKeyType();
  }
  return shown;
}

bool isAlertOrSheet(const View* v) { return dynamic_cast<const AlertView*>(v) || dynamic_cast<const ActionSheet*>(v); }

// While this window's first responder has the keyboard up, the picture shows it as the phone
// does: over the screens, under alerts and sheets (drawn again where the keyboard covers them).
void drawKeyboardOf(Window& window, Canvas& canvas) {
  const auto shown = shownKeyboard(window);
  if (!shown) return;
  drawKeyboard(canvas, shown->frame, shown->type, shown->returnKey);
  // Only direct subviews that are alerts or sheets are redrawn, each clipped to the keyboard
  // frame, with the window's alpha.
  for (auto& sub : std::vector<std::shared_ptr<View>>(window.subviews())) {
    if (!isAlertOrSheet(sub.get())) continue;
    canvas.save();
    canvas.clipToRect(shown->frame);
    sub->drawHierarchy(canvas, window.alpha());
    canvas.restore();
  }
}

}  // namespace

bool Window::keyboardTakesTouch(Point p, const std::shared_ptr<View>& hit) const {
  const auto shown = shownKeyboard(*this);
  // Inside the shown keyboard the keyboard wins unless the hit view or an ancestor is an alert or
  // sheet.
  if (!shown || !shown->frame.contains(p)) return false;
  for (auto v = hit; v; v = v->superview())
    if (isAlertOrSheet(v.get())) return false;
  return true;
}

// A key types when the finger goes up on the key it went down on, as on the phone; the board
// between the keys takes the touch and does nothing.
void Window::keyboardTapped(Point down, Point up) {
  const auto shown = shownKeyboard(*this);
  if (!shown) return;
  const auto keys = keyboardKeys(shown->frame, shown->type, shown->returnKey);
  const KeyboardKey* key = keyboardKeyAt(keys, up);
  // Keys compare by address in the same keys vector; a touch that ends on no key or another key
  // types nothing.
  if (!key || key != keyboardKeyAt(keys, down)) return;
  switch (key->action) {
    case KeyboardKey::Action::Type: typeText(key->text); break;
    case KeyboardKey::Action::Delete: typeBackspace(); break;
    case KeyboardKey::Action::Return: typeReturn(); break;
    case KeyboardKey::Action::None: break;
  }
}

bool Window::typeText(const std::string& text) {
  auto r = firstResponder();
  // Only text fields and text views take typing; any other responder gives false.
  if (auto* f = dynamic_cast<TextField*>(r.get())) return f->insertText(text);
  if (auto* t = dynamic_cast<TextView*>(r.get())) return t->insertText(text);
  return false;
}

bool Window::typeBackspace() {
  auto r = firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r.get())) return f->deleteBackward();
  if (auto* t = dynamic_cast<TextView*>(r.get())) return t->deleteBackward();
  return false;
}

bool Window::typeReturn() {
  auto r = firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r.get())) return f->pressReturn();
  if (auto* t = dynamic_cast<TextView*>(r.get())) return t->pressReturn();
  return false;
}

std::shared_ptr<Image> Window::snapshot(double scale) {
  // Marks made while laying out and drawing are in this picture.
  drawing_ = true;
  layoutIfNeeded();
  Canvas canvas(bounds().size, scale, true);
  if (!canvas.ok()) {
    // The failure path resets drawing_ as well.
    drawing_ = false;
    return nullptr;
  }
  canvas.clear(Color::black());
  drawHierarchy(canvas);
  drawKeyboardOf(*this, canvas);
  drawing_ = false;
  // Marks made while drawing are cleared with it, as they are in this picture.
  treeNeedsDisplay_ = false;
  return canvas.makeImage();
}

void Window::noteNeedsDisplay() {
  // The observer hears only the change from drawn to marked, and never while drawing.
  if (treeNeedsDisplay_ || drawing_) return;
  treeNeedsDisplay_ = true;
  if (displayObserver_) displayObserver_();
}

}  // namespace pf
