/*
 * Gives Responder its default behaviour: every touch and motion handler forwards to
 * nextResponder(), so an event climbs the chain until an override keeps it. First-responder status
 * lives in the window, not here; becoming and resigning ask the window to change it, and
 * isFirstResponder compares the window's answer with this object. Touch converts its window
 * locations into a view's coordinates.
 */
#include "platform/ui/responder.h"

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf {

// A null view leaves the window location unchanged.
Point Touch::locationInView(const View* v) const { return v ? v->convertPointFrom(location, nullptr) : location; }

Point Touch::previousLocationInView(const View* v) const {
  return v ? v->convertPointFrom(previousLocation, nullptr) : previousLocation;
}

bool Responder::becomeFirstResponder() {
  // Being first already counts as success without asking the window again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto w = responderWindow();
  if (!w) return false;
  // The window decides; its answer becomes the result, so a refusal there returns false.
  return w->setFirstResponder(shared_from_this());
}

bool Responder::resignFirstResponder() {
  // Resigning when not first always succeeds.
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Without a window there is nothing to clear, yet resigning still reports success.
  if (auto w = responderWindow()) w->clearFirstResponder(this);
  return true;
}

bool Responder::isFirstResponder() const {
  auto w = responderWindow();
  return w && w->firstResponder().get() == this;
}

void Responder::touchesBegan(const std::vector<Touch>& t) {
  if (auto n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const std::vector<Touch>& t) {
  if (auto n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const std::vector<Touch>& t) {
  if (auto n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const std::vector<Touch>& t) {
  if (auto n = nextResponder()) n->touchesCancelled(t);
}
void Responder::motionBegan(MotionSubtype m) {
  if (auto n = nextResponder()) n->motionBegan(m);
}
void Responder::motionEnded(MotionSubtype m) {
  if (auto n = nextResponder()) n->motionEnded(m);
}
void Responder::motionCancelled(MotionSubtype m) {
  if (auto n = nextResponder()) n->motionCancelled(m);
}

}  // namespace pf
