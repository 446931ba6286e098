// pf::GestureRecognizer: the base of tap, long-press, swipe, pan and pinch recognisers.
//
// Main thread only. The window hands each touch to the recognisers of the hit view and its
// ancestors (those enabled and whose delegate lets them receive it) before the view itself.
// When one recognises, the others on the same touches fail unless a delegate lets them run
// simultaneously, and (cancelsTouchesInView) the hit view's touches are cancelled. Actions run
// on Began, Changed, Ended and Cancelled (discrete recognisers: on Ended only). Disabling a
// recogniser cancels a running gesture and drops its touches.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/responder.h"

namespace pf {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { (void)recognizer; return true; }
  virtual bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
    (void)recognizer, (void)touch;
    return true;
  }
  virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                                    GestureRecognizer& other) {
    (void)recognizer, (void)other;
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  virtual ~GestureRecognizer() = default;

  // An action whose owner is gone is skipped (and dropped).
  void addTarget(std::weak_ptr<void> owner, Action action);
  void addTarget(Action action);  // lives as long as the recogniser
  void removeTargets(const std::weak_ptr<void>& owner);

  GestureState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  bool cancelsTouchesInView() const { return cancelsTouches_; }
  void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
  int tag = 0;

  // Where the gesture is: the centroid of its touches (the last one when none is down).
  Point locationInView(const View* view) const;
  int numberOfTouches() const { return static_cast<int>(touches_.size()); }

  // Fed by the window.
  void handleBegan(const Touch& t);
  void handleMoved(const Touch& t);
  void handleEnded(const Touch& t);
  void handleCancelled(const Touch& t);
  unsigned epoch() const { return epoch_; }
  bool isTracking(int touchId) const;
  virtual bool isDiscrete() const { return false; }
  // Whether this and `other` may both recognise on the same touches.
  bool canRunWith(GestureRecognizer& other);

 protected:
  GestureRecognizer() = default;
  virtual void touchesBegan(const Touch& t) { (void)t; }
  virtual void touchesMoved(const Touch& t) { (void)t; }
  virtual void touchesEnded(const Touch& t) { (void)t; }
  virtual void touchesCancelled(const Touch& t);
  virtual void reset() {}
  // Moves to a state, asking the delegate before leaving Possible, firing the actions and
  // telling the window so that rivals fail.
  void setState(GestureState s);
  const std::vector<Touch>& touches() const { return touches_; }
  Point centroid() const;

 private:
  friend class View;
  friend class Window;
  void attach(const std::shared_ptr<View>& v) { view_ = v; }
  void detach();
  void fire();
  void resetIfDone();
  void resetAll();

  struct Target {
    bool owned;
    std::weak_ptr<void> owner;
    Action action;
  };
  std::vector<Target> targets_;
  GestureState state_ = GestureState::Possible;
  bool enabled_ = true;
  bool cancelsTouches_ = true;
  std::weak_ptr<View> view_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<Touch> touches_;
  std::weak_ptr<Window> window_;
  Point lastLocation_;
  unsigned epoch_ = 0;
};

}  // namespace pf
