/*
 * Implements the one shared session: a process-wide instance made on first use, a route name taken
 * from the headphone, speaker-override and category flags, and two listener tables keyed by ids
 * drawn from one counter. Raising an event copies the listeners out first and then calls them, so
 * a listener that adds or removes listeners while it is called does not disturb the loop.
 */
#include "platform/media/audio_session.h"

#include <vector>

namespace pf {

AudioSession& AudioSession::shared() {
  // Never destroyed: players held by other statics still leave it as the process exits.
  static AudioSession* session = new AudioSession;
  return *session;
}

const char* AudioSession::currentRoute() const {
  if (headphones_) return "Headphones";
  // Headphones win over everything; otherwise only PlayAndRecord without the speaker override uses
  // the receiver, so Playback gives "Speaker" even with no override.
  if (speaker_ || category_ != Category::PlayAndRecord) return "Speaker";
  return "Receiver";
}

int AudioSession::addRouteChangeListener(RouteListener listener) {
  // Both listener tables draw from nextId_, so a route id and an interruption id never match; the
  // first id handed out is 1.
  routeListeners_[++nextId_] = std::move(listener);
  return nextId_;
}

void AudioSession::removeRouteChangeListener(int id) { routeListeners_.erase(id); }

int AudioSession::addInterruptionListener(InterruptionListener listener) {
  interruptionListeners_[++nextId_] = std::move(listener);
  return nextId_;
}

void AudioSession::removeInterruptionListener(int id) { interruptionListeners_.erase(id); }

void AudioSession::setHeadphonesPlugged(bool plugged) {
  if (plugged == headphones_) return;
  headphones_ = plugged;
  // The early return above means a repeated plug or unplug raises nothing.
  raiseRouteChange(plugged ? kRouteChangeNewDeviceAvailable : kRouteChangeOldDeviceUnavailable);
}

void AudioSession::raiseRouteChange(int reason) {
  // A listener may remove itself (or others) while it is told.
  std::vector<RouteListener> listeners;
  for (auto& [id, l] : routeListeners_) listeners.push_back(l);
  for (auto& l : listeners)
    if (l) l(reason);
}

void AudioSession::raiseInterruption(Interruption what) {
  std::vector<InterruptionListener> listeners;
  for (auto& [id, l] : interruptionListeners_) listeners.push_back(l);
  for (auto& l : listeners)
    if (l) l(what);
}

void AudioSession::reset() {
  category_ = Category::SoloAmbient;
  active_ = false;
  speaker_ = false;
  headphones_ = false;
  routeListeners_.clear();
  // nextId_ is kept, so ids handed out after a reset never repeat earlier ones.
  interruptionListeners_.clear();
}

}  // namespace pf
