// pf::Control: a view that turns touches into events (touch down, touch up inside, value
// changed...) sent to target-actions. Main thread only.
//
// An action is registered with an owner; it is skipped (and dropped) once the owner is gone.
// Actions run in the order they were added. A disabled control takes no touches: they pass to
// the views behind it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace pf {

namespace ControlEvent {
constexpr unsigned TouchDown = 1u << 0;
constexpr unsigned TouchDownRepeat = 1u << 1;
constexpr unsigned TouchDragInside = 1u << 2;
constexpr unsigned TouchDragOutside = 1u << 3;
constexpr unsigned TouchDragEnter = 1u << 4;
constexpr unsigned TouchDragExit = 1u << 5;
constexpr unsigned TouchUpInside = 1u << 6;
constexpr unsigned TouchUpOutside = 1u << 7;
constexpr unsigned TouchCancel = 1u << 8;
constexpr unsigned ValueChanged = 1u << 12;
constexpr unsigned EditingDidBegin = 1u << 16;
constexpr unsigned EditingChanged = 1u << 17;
constexpr unsigned EditingDidEnd = 1u << 18;
constexpr unsigned EditingDidEndOnExit = 1u << 19;
constexpr unsigned AllTouchEvents = 0x0FFFu;
constexpr unsigned AllEvents = 0xFFFFFFFFu;
}  // namespace ControlEvent

// Bits; Normal is 0.
namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1u << 0;
constexpr unsigned Disabled = 1u << 1;
constexpr unsigned Selected = 1u << 2;
}  // namespace ControlState

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control&)>;

  void addTarget(std::weak_ptr<void> owner, Action action, unsigned events);
  void addTarget(std::weak_ptr<void> owner, std::function<void()> action, unsigned events);
  // Without an owner: lives as long as the control.
  void addTarget(std::function<void()> action, unsigned events);
  void removeTargets(const std::weak_ptr<void>& owner, unsigned events = ControlEvent::AllEvents);
  std::size_t targetCount(unsigned events = ControlEvent::AllEvents) const;
  void sendActionsForControlEvents(unsigned events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool on);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool on);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool on);
  unsigned state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

  std::shared_ptr<View> hitTest(Point p) override;
  void touchesBegan(const std::vector<Touch>& touches) override;
  void touchesMoved(const std::vector<Touch>& touches) override;
  void touchesEnded(const std::vector<Touch>& touches) override;
  void touchesCancelled(const std::vector<Touch>& touches) override;

 protected:
  explicit Control(const Rect& frame) : View(frame) {}
  // Hooks for subclasses that act on touches themselves (sliders, segments...).
  virtual bool beginTracking(const Touch& t) { (void)t; return true; }
  virtual bool continueTracking(const Touch& t) { (void)t; return true; }
  virtual void endTracking(const Touch& t) { (void)t; }
  virtual void cancelTracking() {}
  virtual void stateDidChange() { setNeedsLayout(); }

 private:
  bool insideWithSlop(const Touch& t) const;
  struct Target {
    bool owned;
    std::weak_ptr<void> owner;
    Action action;
    unsigned events;
  };
  std::vector<Target> targets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

// Whether a weak pointer was never given an object (as opposed to one that has expired).
bool isEmptyOwner(const std::weak_ptr<void>& owner);

}  // namespace pf
