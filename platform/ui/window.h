// pf::Window: the root of the view tree, holding the root view controller, the overlays put on
// top of it (alerts, sheets, heads-up views, the keyboard's place), the first responder, and the
// synthetic touches a test or the demo sends.
//
// Main thread only. A touch goes down on the deepest view that hitTest() finds; the recognisers
// of that view and its ancestors see it first, then the view (and, unhandled, its responder
// chain). Helpers: tap(), tapView(), pan(), pinch(), press(). Touch timestamps come from the
// platform clock; the multi-step helpers spread theirs over the given duration without moving
// the clock, so velocities are real while tests stay instant. snapshot() lays out and draws the
// whole tree into an image.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/view.h"

namespace pf {

class GestureRecognizer;
class ViewController;

class Window : public View {
 public:
  static std::shared_ptr<Window> create(Rect frame);
  static std::shared_ptr<Window> create();  // the screen's bounds
  std::shared_ptr<Window> selfWindow() { return std::static_pointer_cast<Window>(shared_from_this()); }

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // The root controller's view fills the window; when the window is visible the old root gets
  // its disappearance calls and the new one its appearance calls.
  void setRootViewController(std::shared_ptr<ViewController> controller);
  // Makes this the application's key window and shows it (the root controller appears).
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  bool isVisible() const { return visible_; }

  // Views put above the root controller's view (heads-up views, alerts, sheets).
  void addOverlay(std::shared_ptr<View> view);
  std::vector<std::shared_ptr<View>> overlays() const;

  bool statusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }

  std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
  // The controller whose screen is on top: the root, through presented controllers and the
  // top of navigation stacks.
  std::shared_ptr<ViewController> visibleViewController() const;

  // Synthetic touches, in window coordinates. `timestamp` < 0 takes the platform clock's time.
  void touchDown(Point p, int id = 0, double timestamp = -1);
  void touchMove(Point p, int id = 0, double timestamp = -1);
  void touchUp(Point p, int id = 0, double timestamp = -1);
  void touchCancel(int id = 0);
  bool isTouchDown(int id = 0) const { return touches_.count(id) != 0; }

  // Typing into the first responder (a text field or a text view), as the drawn keyboard's keys
  // and a display's keys type; false when no text input has the focus.
  bool typeText(const std::string& text);
  bool typeBackspace();
  bool typeReturn();

  // A tap at a point; returns the view that was hit (null when none, or when the drawn keyboard
  // took it).
  std::shared_ptr<View> tap(Point p);
  // A tap at the centre of the visible part of a view; returns whether the touch reached it
  // (the hit view is the view or inside it).
  bool tapView(const std::shared_ptr<View>& view);
  // A drag in `view`'s coordinates from `from` to `to`, in `steps` moves over `duration` seconds.
  void pan(const std::shared_ptr<View>& view, Point from, Point to, int steps = 10, double duration = 0.25);
  // Two fingers about `center` (view coordinates) going from one span to another.
  void pinch(const std::shared_ptr<View>& view, Point center, double startSpan, double endSpan, int steps = 10,
             double duration = 0.25);
  // Finger down at p, the run loop run for `seconds` (advancing a manual clock), finger up.
  void press(Point p, double seconds);

  // The whole tree drawn at `scale` pixels a point (after a layout pass).
  std::shared_ptr<Image> snapshot(double scale = 1.0);

  // Whether a view of the tree was marked (View::setNeedsDisplay) since snapshot() last drew it.
  bool needsDisplayInTree() const { return treeNeedsDisplay_; }
  // Called on the main thread when the tree goes from drawn to marked, so that a window on a
  // real display redraws only when something changed. Null to stop.
  void setDisplayObserver(std::function<void()> observer) { displayObserver_ = std::move(observer); }

  // Internal: called by the tree and by recognisers.
  void viewWillLeaveWindow(View* view);
  void recognizerDidRecognize(GestureRecognizer& recognizer);
  bool setFirstResponder(const std::shared_ptr<Responder>& responder);
  void clearFirstResponder(const Responder* responder);
  void layoutSubviews() override;
  void noteNeedsDisplay();

 protected:
  explicit Window(const Rect& frame);

 private:
  struct ActiveTouch {
    Touch touch;
    std::shared_ptr<View> view;
    std::vector<std::pair<std::shared_ptr<GestureRecognizer>, unsigned>> recognizers;
    bool viewCancelled = false;
    bool onKeyboard = false;  // the drawn keyboard has it: no view or recogniser sees it
  };
  // Whether a touch at `p` that hit `hit` lands on the drawn keyboard rather than the views
  // under it (alerts and sheets lie over the keyboard and keep their touches).
  bool keyboardTakesTouch(Point p, const std::shared_ptr<View>& hit) const;
  void keyboardTapped(Point down, Point up);
  void deliver(ActiveTouch& at, Touch::Phase phase);
  std::shared_ptr<ViewController> root_;
  std::map<int, ActiveTouch> touches_;
  std::weak_ptr<Responder> firstResponder_;
  bool visible_ = false;
  bool treeNeedsDisplay_ = true;
  bool drawing_ = false;
  std::function<void()> displayObserver_;
  bool statusBarHidden_ = false;
  Point lastTapPoint_;
  double lastTapTime_ = -1e9;
  int lastTapCount_ = 0;
};

}  // namespace pf
