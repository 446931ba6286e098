// Any bytes as the statistics kit's stored logs (a property list in the user defaults) and as
// the monitor's log file: reading, merging a new event and a crash record into them, and building
// the monitor's upload never crash, and the current log always comes out as a well-formed log.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/plist.h"
#include "platform/core/user_defaults.h"
#include "stats/PVCMonitorManager.h"
#include "stats/kit/TolvanMobStatLogManager.h"

namespace {

void setUpHome() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string root = "/tmp/fuzz_stat_logs." + std::to_string(::getpid());
  pf::files::makeDirs(root);
  pf::AppHome::setRoot(root);
  static const std::string folder = root;
  std::atexit([] { pf::files::remove(folder); });
}

bool wellFormed(const pf::Value& log) {
  return log.isDict() && log.get("ev").isArray() && log.get("ex").isArray() && log.get("pr").isArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUpHome();
  std::string text(reinterpret_cast<const char*>(data), size);

  // The monitor's file, one record a line.
  (void)PVCMonitorManager::uploadQuery(text);

  auto stored = pf::plist::parse(text);
  if (!stored.ok()) return 0;
  pf::UserDefaults::resetStandard();
  auto& defaults = pf::UserDefaults::standard();
  if (!defaults.set(TolvanMobStatLogManager::kLogKey, stored.value())) return 0;
  (void)defaults.set(TolvanMobStatLogManager::kOldLogKey, pf::Value::array({stored.value()}));
  auto manager = TolvanMobStatLogManager::sharedManager();
  (void)manager->oldLogs();
  (void)manager->logSize();
  if (!wellFormed(manager->log())) std::abort();
  manager->putEvent(pf::Value::dict({{"c", 1}, {"l", "fuzz"}, {"i", "Fuzz"}, {"t", 1700000000000LL}, {"d", 0}}));
  manager->putEventWithDurationTime(pf::Value::dict({{"c", 1}, {"l", "x"}, {"i", "T"}, {"t", 1}, {"d", 5}, {"s", "0"}}));
  manager->putException(pf::Value::dict({{"t", 1700000000000LL}, {"c", "crash"}}));
  manager->waitUntilIdle();
  pf::Value after = manager->log();
  if (!wellFormed(after) || after.get("ev").size() == 0 || after.get("ex").size() == 0) std::abort();
  return 0;
}
