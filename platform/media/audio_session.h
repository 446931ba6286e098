// pf::AudioSession: the app's one audio session. It keeps the category, whether it is active and
// whether the default output is forced to the built-in speaker, and passes route changes and
// interruptions on to its listeners. Nothing here changes a real device: the recorder and the
// player read it, and a test (or the demo) raises route changes and interruptions itself.
//
// Main thread only; listeners are called on the thread that raises the event.
#pragma once

#include <functional>
#include <map>

namespace pf {

class AudioSession {
 public:
  enum class Category { SoloAmbient, Playback, PlayAndRecord };
  // Why the route changed; the numbers are the ones listeners compare with.
  enum RouteChangeReason : int {
    kRouteChangeUnknown = 0,
    kRouteChangeNewDeviceAvailable = 1,
    kRouteChangeOldDeviceUnavailable = 2,
    kRouteChangeCategoryChange = 3,
  };
  enum class Interruption {
    Began,
    // An end that carries options (the app may resume) and one that carries the older flags.
    EndedWithOptions,
    EndedWithFlags,
    // The bare end report, with neither.
    Ended,
  };

  static AudioSession& shared();

  void setCategory(Category c) { category_ = c; }
  Category category() const { return category_; }
  void setActive(bool active) { active_ = active; }
  bool isActive() const { return active_; }
  // Routes the default output to the built-in speaker instead of the receiver.
  void overrideOutputToSpeaker(bool on) { speaker_ = on; }
  bool outputOverriddenToSpeaker() const { return speaker_; }
  // The output in use: "Speaker", "Receiver" or "Headphones".
  const char* currentRoute() const;

  using RouteListener = std::function<void(int reason)>;
  using InterruptionListener = std::function<void(Interruption)>;
  int addRouteChangeListener(RouteListener listener);
  void removeRouteChangeListener(int id);
  int addInterruptionListener(InterruptionListener listener);
  void removeInterruptionListener(int id);

  // For tests and the demo: headphones go in or out (the route change follows), an
  // interruption begins or ends.
  void setHeadphonesPlugged(bool plugged);
  bool headphonesPlugged() const { return headphones_; }
  void raiseRouteChange(int reason);
  void raiseInterruption(Interruption what);
  // For tests: inactive, solo ambient, no override, no headphones, no listeners.
  void reset();

 private:
  AudioSession() = default;
  Category category_ = Category::SoloAmbient;
  bool active_ = false;
  bool speaker_ = false;
  bool headphones_ = false;
  int nextId_ = 0;
  std::map<int, RouteListener> routeListeners_;
  std::map<int, InterruptionListener> interruptionListeners_;
};

}  // namespace pf
