/*
 * Holds the kit's facade as a lazily created process-wide instance and forwards its calls to the
 * controller singleton. Creating the facade also hands it to the controller as stat tracker and
 * passes its cuid to the log manager. Channel and Wi-Fi-only settings are written both here and to
 * the log manager. The strategy, send interval and resume interval are only stored here; the
 * controller reads them when it starts its send timer or returns to the foreground.
 */
#include "stats/kit/TolvanMobStat.h"

#include "stats/kit/TolvanMobStatController.h"
#include "stats/kit/TolvanMobStatExceptionHandler.h"
#include "stats/kit/TolvanMobStatLogManager.h"
#include "stats/kit/TolvanUDID.h"

namespace {

std::shared_ptr<TolvanMobStat>& sharedInstance() {
  static std::shared_ptr<TolvanMobStat> instance;
  return instance;
}

std::shared_ptr<TolvanMobStatController> controller() { return TolvanMobStatController::sharedController(); }

}  // namespace

std::shared_ptr<TolvanMobStat> TolvanMobStat::defaultStat() {
  auto& instance = sharedInstance();
  if (!instance) {
    instance.reset(new TolvanMobStat());
    controller()->setStatTracker(instance);
    TolvanMobStatLogManager::sharedManager()->setCuid(instance->cuid_);
  }
  return instance;
}

void TolvanMobStat::resetDefaultStat() {
  auto& instance = sharedInstance();
  // The crash hooks are removed only if this instance enabled them. The controller and manager are
  // reset before the instance, so their next shared accessor builds fresh objects.
  if (instance && instance->enableExceptionLog_) TolvanMobStatExceptionHandler::unregisterUncaughtExceptionHandler();
  TolvanMobStatController::resetSharedController();
  TolvanMobStatLogManager::resetSharedManager();
  instance.reset();
}

TolvanMobStat::TolvanMobStat() : cuid_(TolvanUDID::value()) {}

void TolvanMobStat::setEnableExceptionLog(bool enable) {
  if (enable) TolvanMobStatExceptionHandler::registerUncaughtExceptionHandler();
  else TolvanMobStatExceptionHandler::unregisterUncaughtExceptionHandler();
  enableExceptionLog_ = enable;
}

void TolvanMobStat::startWithAppId(const std::string& appId) {
  auto c = controller();
  // A second start is ignored because the controller's started flag is set by setAppId. The order
  // matters: the app id first, then a session, then startSendTimer, which hands the id on to the
  // manager.
  if (appId.empty() || c->started()) return;
  c->setAppId(appId);
  c->startSession();
  c->startSendTimer();
}

void TolvanMobStat::pageviewStartWithName(const std::string& name) {
  if (name.empty()) return;
  controller()->startPageView(name);
}

void TolvanMobStat::pageviewEndWithName(const std::string& name) {
  if (name.empty()) return;
  controller()->endPageView_syncToCache(name, true);
}

void TolvanMobStat::logEvent_eventLabel(const std::string& eventId, const std::string& label) {
  controller()->logEvent_eventLabel(eventId, label);
}

void TolvanMobStat::eventStart_eventLabel(const std::string& eventId, const std::string& label) {
  controller()->logEventStart_eventLabel(eventId, label);
}

void TolvanMobStat::eventEnd_eventLabel(const std::string& eventId, const std::string& label) {
  controller()->logEventEnd_eventLabel(eventId, label);
}

void TolvanMobStat::logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId,
                                                                     const std::string& label,
                                                                     std::uint64_t milliseconds) {
  controller()->logEventWithDurationTime_eventLabel_durationTime(eventId, label, milliseconds);
}

void TolvanMobStat::setLogSendWifiOnly(bool wifiOnly) {
  logSendWifiOnly_ = wifiOnly;
  TolvanMobStatLogManager::sharedManager()->setSendWifiOnly(wifiOnly);
}

void TolvanMobStat::setSessionResumeInterval(std::int64_t seconds) {
  // For example, 1000 becomes 600, 0 or -5 becomes 0, and 45 stays 45.
  if (seconds > 599) seconds = 600;
  if (seconds < 1) seconds = 0;
  sessionResumeInterval_ = seconds;
}

void TolvanMobStat::setChannelId(const std::string& channelId) {
  channelId_ = channelId;
  TolvanMobStatLogManager::sharedManager()->setChannelId(channelId);
}
