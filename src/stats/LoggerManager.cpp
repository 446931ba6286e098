/*
 * Keeps one process-wide logger record, built lazily under a class-wide lock with a UUID, the app
 * name, the bundle's short version and a channel number read from the resource sourceid.dat.
 * loggerInit starts the statistics kit with that channel and stores the kit's cuid; the event and
 * page-view calls forward straight to the kit. Each string field is read and written under the
 * instance's own mutex, so callers on any thread see whole values.
 */
#include "stats/LoggerManager.h"

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/utf16.h"
#include "platform/device/device_info.h"
#include "stats/UUIDGenerator.h"
#include "stats/kit/TolvanMobStat.h"

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<LoggerManager>& sharedInstance() {
  static std::shared_ptr<LoggerManager> instance;
  return instance;
}

}  // namespace

// Builds the instance at most once while it exists; after releasesharedManager the next call
// builds and fills another.
std::shared_ptr<LoggerManager> LoggerManager::sharedLoggerManager() {
  std::lock_guard<std::mutex> lock(classMutex());
  auto& instance = sharedInstance();
  if (!instance) {
    std::shared_ptr<LoggerManager> made(new LoggerManager());
    made->setUuid(UUIDGenerator::getUUID());
    made->setAppName(kAppName);
    made->setVersion(pf::device::deviceFacts().bundle.shortVersion);
    made->setChannelID(made->getChannelNo());
    instance = made;
  }
  return instance;
}

void LoggerManager::releasesharedManager() {
  std::lock_guard<std::mutex> lock(classMutex());
  sharedInstance().reset();
}

// Exception logging and the channel are set before the kit starts; the cuid is read after it.
void LoggerManager::loggerInit() {
  auto stat = TolvanMobStat::defaultStat();
  stat->setEnableExceptionLog(true);
  stat->setChannelId(channelID());
  stat->startWithAppId(kStatAppKey);
  stat->setLogStrategy(SendAtLaunch);
  setCuid(stat->cuid());
}

void LoggerManager::qtnLogEvent_Label(const std::string& eventId, const std::string& label) {
  TolvanMobStat::defaultStat()->logEvent_eventLabel(eventId, label);
}

void LoggerManager::qtnPageviewStartWithName(const std::string& name) {
  TolvanMobStat::defaultStat()->pageviewStartWithName(name);
}

void LoggerManager::qtnPageviewEndWithName(const std::string& name) {
  TolvanMobStat::defaultStat()->pageviewEndWithName(name);
}

std::optional<std::vector<std::string>> LoggerManager::getChannelInfo() const {
  std::string path = pf::AppHome::pathForResource("sourceid", "dat");
  if (path.empty()) return std::nullopt;
  auto content = pf::files::read(path);
  // A missing or non-UTF-8 file gives nothing, and so an empty channel number.
  if (!content || !pf::isValidUtf8(content.value())) return std::nullopt;
  std::string text;
  // Line breaks and tabs are dropped, then the text is split at each colon. Example: "abc:123\n"
  // gives "abc" and "123"; a trailing colon adds an empty last field.
  for (char c : content.value()) {
    if (c != '\n' && c != '\t' && c != '\r') text += c;
  }
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return fields;
}

std::string LoggerManager::getChannelNo() const {
  auto fields = getChannelInfo();
  // The second field is the channel; fewer than two fields give an empty string.
  if (!fields || fields->size() < 2) return {};
  return (*fields)[1];
}

// Each getter returns a copy taken while the lock is held, so it never sees a half-written value.
#define KL_LOGGER_FIELD(getter, setter, field)              \
  std::string LoggerManager::getter() const {               \
    std::lock_guard<std::mutex> lock(mutex_);               \
    return field;                                           \
  }                                                         \
  void LoggerManager::setter(const std::string& value) {    \
    std::lock_guard<std::mutex> lock(mutex_);               \
    field = value;                                          \
  }

KL_LOGGER_FIELD(uuid, setUuid, uuid_)
KL_LOGGER_FIELD(version, setVersion, version_)
KL_LOGGER_FIELD(channelID, setChannelID, channelID_)
KL_LOGGER_FIELD(appName, setAppName, appName_)
KL_LOGGER_FIELD(cuid, setCuid, cuid_)
KL_LOGGER_FIELD(currentViewName, setCurrentViewName, currentViewName_)

#undef KL_LOGGER_FIELD
