// LoggerManager: the app's single entry to usage statistics and the source of the identifiers
// that travel with every app-server request (uuid, channelid, appname, version, cuid).
//
// Made by the app delegate at launch, on the main thread, and started at once with loggerInit();
// events and page views are logged on the main thread and forwarded to the statistics kit, which
// stores and sends them in the background. The identifier readers may be called from any thread
// (they take a lock); cuid() is empty until loggerInit() has run.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LoggerManager {
 public:
  static constexpr const char* kAppName = "rovavozove";
  // The key the statistics collector knows this app by.
  static constexpr const char* kStatAppKey = "5f3a9c1e07";

  static std::shared_ptr<LoggerManager> sharedLoggerManager();
  static void releasesharedManager();

  // Starts the statistics kit: crash capture on, channel, app key, send at launch; then copies
  // the kit's device id into cuid.
  void loggerInit();

  void qtnLogEvent_Label(const std::string& eventId, const std::string& label);
  void qtnPageviewStartWithName(const std::string& name);
  void qtnPageviewEndWithName(const std::string& name);

  // The fields of the channel resource ("sourceid.dat"), line breaks, tabs and carriage returns
  // removed, split at ":"; nothing when the resource is missing or unreadable.
  std::optional<std::vector<std::string>> getChannelInfo() const;
  // Its second field; "" when there is none.
  std::string getChannelNo() const;

  std::string uuid() const;
  std::string version() const;
  std::string channelID() const;
  std::string appName() const;
  std::string cuid() const;
  std::string currentViewName() const;
  void setUuid(const std::string& value);
  void setVersion(const std::string& value);
  void setChannelID(const std::string& value);
  void setAppName(const std::string& value);
  void setCuid(const std::string& value);
  void setCurrentViewName(const std::string& value);

 protected:
  LoggerManager() = default;

 private:
  mutable std::mutex mutex_;
  std::string uuid_;
  std::string version_;
  std::string channelID_;
  std::string appName_;
  std::string cuid_;
  std::string currentViewName_;
};
