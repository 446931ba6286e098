// pf::Responder: the base of views and view controllers, carrying touches, motion events and
// first-responder status along the responder chain (a view, then its controller when it is that
// controller's root view, then its superview).
//
// Main thread only. Events not handled by a responder go to its next responder, as on the phone.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"

namespace pf {

class View;
class Window;

// One finger. `location` is in window coordinates; `view` is the view hit when it went down.
struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended, Cancelled };
  int id = 0;
  Phase phase = Phase::Began;
  Point location;
  Point previousLocation;
  Point startLocation;
  double timestamp = 0;  // platform clock, monotonic seconds
  int tapCount = 1;
  std::weak_ptr<View> view;
  std::weak_ptr<Window> window;

  // The location in `v`'s coordinates (window coordinates when v is null).
  Point locationInView(const View* v) const;
  Point previousLocationInView(const View* v) const;
};

enum class MotionSubtype { None = 0, Shake = 1 };

class Responder : public std::enable_shared_from_this<Responder> {
 public:
  virtual ~Responder() = default;

  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Returns whether this responder is now the first responder of its window.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // Default: pass the event to the next responder.
  virtual void touchesBegan(const std::vector<Touch>& touches);
  virtual void touchesMoved(const std::vector<Touch>& touches);
  virtual void touchesEnded(const std::vector<Touch>& touches);
  virtual void touchesCancelled(const std::vector<Touch>& touches);

  virtual void motionBegan(MotionSubtype motion);
  virtual void motionEnded(MotionSubtype motion);
  virtual void motionCancelled(MotionSubtype motion);

  // Text inputs answer true: the keyboard shows while they are first responder.
  virtual bool showsKeyboard() const { return false; }

  // The window this responder lives in (through its view), if any.
  virtual std::shared_ptr<Window> responderWindow() const { return nullptr; }

 protected:
  Responder() = default;
  // Called by the window when first-responder status changes.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
  friend class Window;
};

}  // namespace pf
