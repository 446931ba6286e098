// TolvanMobStatController: keeps the current session, the open page view and the open timed
// events, and decides when the stored logs are sent.
//
// Main thread only: the facade calls it there, the app's background and foreground events and the
// send timer arrive there, and the send-success notice is posted there by the log manager.
// Every operation but the set-up ones needs the kit started with a non-empty key; before that the
// call is logged and ignored.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/value.h"

namespace pf {
class Timer;
}

class TolvanMobStat;
class TolvanMobStatSession;

class TolvanMobStatController : public std::enable_shared_from_this<TolvanMobStatController> {
 public:
  // The application object's notifications that the controller follows (the kit does not link
  // the UI library, so it knows them by name). Change them before the first sharedController().
  static std::string& enteredBackgroundNotificationName();
  static std::string& enteredForegroundNotificationName();

  // Made on first use; it then observes the app's background and foreground events and
  // "VodraMobStatSuccessSendLong".
  static std::shared_ptr<TolvanMobStatController> sharedController();
  // For tests: stops the timer and observers and forgets the instance.
  static void resetSharedController();

  // Marks the kit started and keeps the key; then checks it.
  void setAppId(const std::string& appId);
  // False (and a console message) when the key is missing or empty.
  bool checkAppKey() const;

  void startSession();
  void endSession();
  void startPageView(const std::string& name);
  void endPageView_syncToCache(const std::string& name, bool syncToCache);
  void logEvent_eventLabel(const std::string& eventId, const std::string& label);
  void logEventStart_eventLabel(const std::string& eventId, const std::string& label);
  void logEventEnd_eventLabel(const std::string& eventId, const std::string& label);
  void logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId, const std::string& label,
                                                        std::uint64_t milliseconds);
  void startSendTimer();
  void sendLog();
  void enteredBackground();
  void enteredForeground();
  void successSendLong();

  const std::shared_ptr<TolvanMobStatSession>& session() const { return session_; }
  const pf::Value& currentPageView() const { return currentPageView_; }  // null when none is open
  const pf::Value& eventArray() const { return eventArray_; }
  const std::shared_ptr<pf::Timer>& timerSendStats() const { return timerSendStats_; }
  std::shared_ptr<TolvanMobStat> statTracker() const { return statTracker_.lock(); }
  void setStatTracker(const std::shared_ptr<TolvanMobStat>& tracker) { statTracker_ = tracker; }
  const std::string& appId() const { return appId_; }
  bool started() const { return started_.load(std::memory_order_acquire); }

  ~TolvanMobStatController();

 protected:
  TolvanMobStatController();

 private:
  void observe();

  std::shared_ptr<pf::Timer> timerSendStats_;
  std::shared_ptr<TolvanMobStatSession> session_;
  pf::Value currentPageView_;
  pf::Value eventArray_;
  std::weak_ptr<TolvanMobStat> statTracker_;
  std::string appId_;
  std::atomic<bool> started_{false};
};
