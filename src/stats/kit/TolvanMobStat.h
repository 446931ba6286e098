// TolvanMobStat: the statistics kit's facade, the only part the app calls.
//
// Main thread only. Set it up (crash capture, channel, strategy), then startWithAppId(); events
// and page views logged before the start are logged to the console and dropped, as are calls
// whose texts are empty. Storing and sending happen on the log manager's background queue.
//
// Sends happen when the kit starts and then by the strategy: under SendAtLaunch whenever a new
// session begins after the app spent sessionResumeInterval seconds or more in the background.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum StatLogStrategy : int { SendAtLaunch = 0, SendDaily = 1, SendEveryInterval = 2 };

class TolvanMobStat : public std::enable_shared_from_this<TolvanMobStat> {
 public:
  // Made on first use, with the controller and the log manager; reads the device id once.
  static std::shared_ptr<TolvanMobStat> defaultStat();
  // For tests: removes the crash hooks, waits for the log manager's queue, forgets every
  // singleton of the kit.
  static void resetDefaultStat();

  // Installs (after storing the crashes of earlier runs) or removes the crash capture.
  void setEnableExceptionLog(bool enable);
  bool enableExceptionLog() const { return enableExceptionLog_; }

  // Ignored when the key is empty or the kit has started: otherwise starts a session and applies
  // the send strategy.
  void startWithAppId(const std::string& appId);

  void pageviewStartWithName(const std::string& name);
  void pageviewEndWithName(const std::string& name);
  void logEvent_eventLabel(const std::string& eventId, const std::string& label);
  void eventStart_eventLabel(const std::string& eventId, const std::string& label);
  void eventEnd_eventLabel(const std::string& eventId, const std::string& label);
  void logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId, const std::string& label,
                                                        std::uint64_t milliseconds);

  std::int64_t logSendInterval() const { return logSendInterval_; }
  void setLogSendInterval(std::int64_t hours) { logSendInterval_ = hours; }
  bool logSendWifiOnly() const { return logSendWifiOnly_; }
  void setLogSendWifiOnly(bool wifiOnly);
  int logStrategy() const { return logStrategy_; }
  void setLogStrategy(int strategy) { logStrategy_ = strategy; }
  // Seconds; stored clamped to 0...600 (above 599 gives 600, below 1 gives 0).
  std::int64_t sessionResumeInterval() const { return sessionResumeInterval_; }
  void setSessionResumeInterval(std::int64_t seconds);
  const std::string& channelId() const { return channelId_; }
  void setChannelId(const std::string& channelId);
  const std::string& cuid() const { return cuid_; }
  const std::string& shortAppVersion() const { return shortAppVersion_; }
  void setShortAppVersion(const std::string& version) { shortAppVersion_ = version; }

 protected:
  TolvanMobStat();

 private:
  bool enableExceptionLog_ = false;
  std::int64_t logSendInterval_ = 1;
  bool logSendWifiOnly_ = false;
  int logStrategy_ = SendAtLaunch;
  std::int64_t sessionResumeInterval_ = 30;
  std::string channelId_;
  std::string cuid_;
  std::string shortAppVersion_;
};
