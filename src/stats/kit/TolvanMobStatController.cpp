/*
 * Drives the kit's sessions, page views and events: the facade calls in, records are built here as
 * dictionaries, and the log manager stores and sends them. The controller is a process-wide
 * singleton that observes the background, foreground and send-success notifications through weak
 * pointers, so a released controller stops reacting. Every public path checks the app id first, so
 * setAppId must come before startSession and startSendTimer; otherwise they log an error and
 * return. Timed events wait in eventArray_ until their end, while the current page view is a
 * single dictionary, so only one page is timed at a time.
 */
#include "stats/kit/TolvanMobStatController.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "stats/kit/TolvanMobStat.h"
#include "stats/kit/TolvanMobStatLogManager.h"
#include "stats/kit/TolvanMobStatSession.h"

namespace {

std::shared_ptr<TolvanMobStatController>& sharedInstance() {
  static std::shared_ptr<TolvanMobStatController> instance;
  return instance;
}

std::shared_ptr<TolvanMobStatLogManager> manager() { return TolvanMobStatLogManager::sharedManager(); }

// The fields are: c always 1, l the label, i the id, t the current time in milliseconds, d the
// duration truncated to whole milliseconds, and s the given status text. logEvent passes "0|" and
// fixed-duration events pass "0".
pf::Value eventRecord(const std::string& eventId, const std::string& label, double duration, const char* s) {
  return pf::Value::dict({{"c", 1},
                          {"l", label},
                          {"i", eventId},
                          {"t", pf::Value(static_cast<long long>(TolvanMobStatSession::nowMilliseconds()))},
                          {"d", pf::Value(static_cast<long long>(duration))},
                          {"s", s}});
}

}  // namespace

std::string& TolvanMobStatController::enteredBackgroundNotificationName() {
  static std::string name = "ApplicationDidEnterBackgroundNotification";
  return name;
}

std::string& TolvanMobStatController::enteredForegroundNotificationName() {
  static std::string name = "ApplicationWillEnterForegroundNotification";
  return name;
}

std::shared_ptr<TolvanMobStatController> TolvanMobStatController::sharedController() {
  auto& instance = sharedInstance();
  if (!instance) {
    instance.reset(new TolvanMobStatController());
    // observe needs weak_from_this, which works only once a shared_ptr owns the instance, so it
    // runs after reset and not in the constructor.
    instance->observe();
  }
  return instance;
}

void TolvanMobStatController::resetSharedController() {
  auto& instance = sharedInstance();
  if (!instance) return;
  if (instance->timerSendStats_) instance->timerSendStats_->invalidate();
  // The observers were registered with this instance as owner, so removing by its weak pointer
  // drops those registrations before the instance is released.
  pf::NotificationCenter::shared().removeObserver(std::weak_ptr<void>(instance));
  instance.reset();
}

TolvanMobStatController::TolvanMobStatController() : eventArray_(pf::Value::array()) {}

TolvanMobStatController::~TolvanMobStatController() {
  if (timerSendStats_) timerSendStats_->invalidate();
}

void TolvanMobStatController::observe() {
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<TolvanMobStatController> weak = weak_from_this();
  center.addObserver(enteredBackgroundNotificationName(), weak, [weak](const pf::Notification&) {
    if (auto self = weak.lock()) self->enteredBackground();
  });
  center.addObserver(enteredForegroundNotificationName(), weak, [weak](const pf::Notification&) {
    if (auto self = weak.lock()) self->enteredForeground();
  });
  center.addObserver(TolvanMobStatLogManager::kSuccessSendNotification, weak, [weak](const pf::Notification&) {
    if (auto self = weak.lock()) self->successSendLong();
  });
}

void TolvanMobStatController::setAppId(const std::string& appId) {
  // started_ is set even for an empty id; TolvanMobStat::startWithAppId already rejects empty ids
  // before calling this.
  started_.store(true, std::memory_order_release);
  appId_ = appId;
  checkAppKey();
}

bool TolvanMobStatController::checkAppKey() const {
  if (!appId_.empty()) return true;
  // Used before its start (or started without a key): the call is dropped, the app goes on.
  pf::log::error("statistics: Invalid AppKey: start the kit with the app key given on the maker's statistics site "
                 "before using it; the call is ignored");
  return false;
}

void TolvanMobStatController::startSession() {
  if (!checkAppKey()) return;
  // The old session is released and the manager's per-session sent index is reset before the new
  // session starts, so the manager records the new session's start.
  session_.reset();
  manager()->resetLogSentIndexPerSession();
  session_ = TolvanMobStatSession::create();
  session_->start();
  manager()->setSessionStart(session_->sStart());
}

void TolvanMobStatController::endSession() {
  if (!checkAppKey()) return;
  if (!session_) return;
  session_->end();
  // The ended session is stored and its id marked in progress; enteredForeground later reads that
  // record's e field to decide whether to resume.
  manager()->putSession(*session_);
  manager()->putInprogressSession(session_->Id());
}

void TolvanMobStatController::startPageView(const std::string& name) {
  if (name.empty() || !checkAppKey() || !session_) return;
  currentPageView_ = pf::Value::dict(
      {{"n", name}, {"d", 0}, {"s", pf::Value(static_cast<long long>(TolvanMobStatSession::nowMilliseconds()))}});
}

void TolvanMobStatController::endPageView_syncToCache(const std::string& name, bool syncToCache) {
  if (name.empty() || !checkAppKey() || !session_ || !currentPageView_.isDict()) return;
  // Ending a page other than the current one is ignored and leaves the current one open.
  if (currentPageView_.get("n").asText() != name) return;
  double start = currentPageView_.get("s").asReal();
  double now = TolvanMobStatSession::nowMilliseconds();
  // For example, a session start of 1000, a page start of 5000 and an end at 8000 give d 3000 and
  // ps 4000.
  pf::Value record = pf::Value::dict({{"n", name},
                                      {"d", pf::Value(static_cast<long long>(now - start))},
                                      {"ps", pf::Value(static_cast<long long>(start - session_->sStart()))}});
  session_->addPageView(record);
  session_->end();
  if (syncToCache) manager()->putSession(*session_);
  currentPageView_ = pf::Value();
}

void TolvanMobStatController::logEvent_eventLabel(const std::string& eventId, const std::string& label) {
  if (eventId.empty() || label.empty() || !checkAppKey()) return;
  manager()->putEvent(eventRecord(eventId, label, 0, "0|"));
}

void TolvanMobStatController::logEventStart_eventLabel(const std::string& eventId, const std::string& label) {
  if (eventId.empty() || label.empty() || !checkAppKey()) return;
  // Starting an event that is already open with the same id and label first closes it and sends
  // its duration, so at most one open entry exists per pair.
  for (const auto& open : eventArray_.items()) {
    if (open.get("i").asText() == eventId && open.get("l").asText() == label) {
      logEventEnd_eventLabel(eventId, label);
      break;
    }
  }
  pf::Value record = eventRecord(eventId, label, 0, "");
  // The open entry keeps t as its start time and has no s until it ends.
  record.remove("s");
  eventArray_.push(record);
}

void TolvanMobStatController::logEventEnd_eventLabel(const std::string& eventId, const std::string& label) {
  if (eventId.empty() || label.empty() || !checkAppKey()) return;
  for (std::size_t i = 0; i < eventArray_.size(); ++i) {
    pf::Value open = eventArray_.at(i);
    if (open.get("i").asText() != eventId || open.get("l").asText() != label) continue;
    double now = TolvanMobStatSession::nowMilliseconds();
    // For example, an entry opened at t 20000 and ended at 23500 gets d 3500 and s "0". Only the
    // first matching entry is closed, because the loop returns.
    open.set("d", pf::Value(static_cast<long long>(now - open.get("t").asReal())));
    open.set("s", "0");
    eventArray_.removeAt(i);
    manager()->putEventWithDurationTime(open);
    return;
  }
}

void TolvanMobStatController::logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId,
                                                                              const std::string& label,
                                                                              std::uint64_t milliseconds) {
  if (eventId.empty() || label.empty() || !checkAppKey()) return;
  manager()->putEventWithDurationTime(eventRecord(eventId, label, static_cast<double>(milliseconds), "0"));
}

void TolvanMobStatController::startSendTimer() {
  if (!checkAppKey()) return;
  auto tracker = statTracker();
  if (!tracker) return;
  manager()->setAppId(appId_);
  switch (tracker->logStrategy()) {
    case SendEveryInterval: {
      // Hours are capped at 24, and values below 1 give one hour: 0 gives 3600 s, 5 gives 18000 s
      // and 48 gives 86400 s. A send happens at once, and the timer holds a weak pointer so it
      // stops sending once the controller is gone.
      std::int64_t hours = std::min<std::int64_t>(tracker->logSendInterval(), 24);
      sendLog();
      double interval = hours < 1 ? 3600.0 : static_cast<double>(hours) * 3600.0;
      if (timerSendStats_) timerSendStats_->invalidate();
      std::weak_ptr<TolvanMobStatController> weak = weak_from_this();
      timerSendStats_ = pf::Timer::schedule(interval, true, [weak](pf::Timer&) {
        if (auto self = weak.lock()) self->sendLog();
      });
      break;
    }
    case SendDaily: {
      double last = manager()->lastSendTimestamp();
      double now = TolvanMobStatSession::nowMilliseconds();
      // A negative last timestamp means no send yet. Otherwise a send happens only after 86400
      // seconds or more: a last send 90000 s ago sends, one 3600 s ago does not.
      if (last < 0 || now / 1000.0 - last / 1000.0 >= 86400.0) sendLog();
      break;
    }
    case SendAtLaunch:
      sendLog();
      break;
    default:
      break;
  }
}

void TolvanMobStatController::sendLog() { manager()->sendLog(); }

void TolvanMobStatController::enteredBackground() {
  if (!session_) return;
  // An open page view is closed without its own sync because endSession stores the whole session
  // right after.
  if (currentPageView_.isDict()) endPageView_syncToCache(currentPageView_.get("n").asText(), false);
  endSession();
}

void TolvanMobStatController::enteredForeground() {
  if (!session_) {
    // With no session yet a new one is started, which succeeds only once an app id is set.
    startSession();
    return;
  }
  pf::Value record = manager()->getInprogressSession();
  if (!record.isDict()) return;
  auto tracker = statTracker();
  double resume = tracker ? static_cast<double>(tracker->sessionResumeInterval()) : 30.0;
  // With a resume interval of 30, a background end at 100000 ms and a foreground at 131000 give
  // 31000 ≥ 30000, so a new session starts, plus a send under SendAtLaunch. At 120000 the old
  // session goes on.
  if (TolvanMobStatSession::nowMilliseconds() - record.get("e").asReal() >= resume * 1000.0) {
    startSession();
    if (tracker && tracker->logStrategy() == SendAtLaunch) sendLog();
  }
}

void TolvanMobStatController::successSendLong() {
  // Each send-success notification adds one to the current session's sent count; with no session
  // it is ignored.
  if (session_) session_->setLogSentCount(session_->logSentCount() + 1);
}
