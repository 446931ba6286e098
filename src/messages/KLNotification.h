// KLNotification: the notification-counter poller. While somebody is signed in it asks the app
// server for the counters at once and then every `frequency` seconds, stores each good answer
// (a JSON object whose "status" is the integer 0) through the message store and posts
// "kShowNotification" with the stored record as object; any other answer changes nothing.
//
// Main thread only (the timer runs on the main run loop, answers arrive there). sharedInstance()
// creates the poller on first use under a lock; at creation it follows "SUCCESFORLOGIN" (start)
// and "SUCCESFORLOGOUT" (stop). States: idle (no timer) and polling; every start passes through
// idle, so at most one timer ever runs.
#pragma once

#include <memory>

#include "net/RequestCallback.h"
#include "platform/core/notification_object.h"

namespace pf {
class Timer;
}

inline constexpr char kNotificationRequestCode[] = "notificaiton";
// A notification's object travels in its user info under the platform's key.
inline constexpr const char* kNotificationObject = pf::kNotificationObjectKey;

class KLNotification : public RequestCallback, public std::enable_shared_from_this<KLNotification> {
 public:
  static std::shared_ptr<KLNotification> sharedInstance();
  // For tests: stops and forgets the poller.
  static void releaseInstance();
  ~KLNotification() override;

  void pollNotification();
  void cancelPollNotification();
  void refreshPollNotification(double seconds);
  // One tick: one counter request for the current uid.
  void getNotification();

  void requestSucces(RequestInfo info) override;

  double frequency() const { return frequency_; }
  bool isPolling() const { return timer_ != nullptr; }

 protected:
  KLNotification() = default;

 private:
  double frequency_ = 60.0;
  std::shared_ptr<pf::Timer> timer_;
};
