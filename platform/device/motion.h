// Motion events and vibration.
//
// A shake is delivered to the one registered handler (the UI routes it to its first responder):
// shake() sends Began and then Ended, at once, on the calling thread. Vibrations are only
// recorded, with the platform clock's time, so tests and the demo can see them.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

namespace pf::device {

enum class MotionSubtype { None = 0, Shake = 1 };
enum class MotionPhase { Began, Ended, Cancelled };

struct MotionEvent {
  MotionSubtype subtype = MotionSubtype::Shake;
  double timestamp = 0;  // seconds since 1970
};

class Motion {
 public:
  using Handler = std::function<void(MotionPhase, const MotionEvent&)>;

  static Motion& shared();

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  bool hasHandler() const { return static_cast<bool>(handler_); }

  // Returns false when no handler took it.
  bool shake();
  // A shake interrupted after it began (Began, then Cancelled).
  bool cancelledShake();

  void vibrate();
  int vibrationCount() const { return static_cast<int>(vibrations_.size()); }
  const std::vector<double>& vibrationTimes() const { return vibrations_; }

  // For tests: no handler, no vibrations.
  void reset();

 private:
  Motion() = default;
  bool deliver(MotionPhase last);
  Handler handler_;
  std::vector<double> vibrations_;
};

}  // namespace pf::device
