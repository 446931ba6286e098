/*
 * Gives each test a fresh temporary app home and puts shared state back around it. TempHome
 * creates a unique folder, points AppHome's root there while keeping the repository's resources,
 * and resets the shared user defaults and keychain, both when the home is made and before it is
 * removed. ManualClockScope installs a manual clock and puts back the one it replaced.
 * PlatformTest resets the notification center around each test.
 */
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/keychain.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "tests/support/platform_test.h"

namespace kltest {

namespace {

// KL_SOURCE_DIR counts only when it is set and not empty.
std::string repoResources() {
  if (const char* src = std::getenv("KL_SOURCE_DIR"); src && *src)
    return pf::files::join(src, "resources");
  // Outside ctest: whatever the app home finds by itself (walking up from the executable).
  pf::AppHome::reset();
  return pf::AppHome::resources();
}

void resetStores() {
  pf::UserDefaults::resetStandard();
  pf::Keychain::resetShared();
}

}  // namespace

TempHome::TempHome() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "kltest-XXXXXX").string();
  // If the system temp folder cannot be found, the template falls back to /tmp.
  if (ec) pattern = "/tmp/kltest-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX of the string in place, so path_ below takes the folder's
  // actual name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
  }
  path_ = pattern;
  // Resources are looked up before the reset below, because repoResources itself may reset AppHome
  // and ask it to search.
  std::string resources = repoResources();
  pf::AppHome::reset();
  pf::AppHome::setRoot(path_);
  pf::AppHome::setResources(resources);
  resetStores();
}

TempHome::~TempHome() {
  resetStores();
  pf::AppHome::reset();
  pf::files::remove(path_);
}

ManualClockScope::ManualClockScope(double start)
    : clock_(std::make_shared<pf::ManualClock>(start)), previous_(pf::Clock::currentShared()) {
  pf::Clock::install(clock_);
  // The main run loop is reset after the manual clock is installed.
  pf::RunLoop::resetMain();
}

ManualClockScope::~ManualClockScope() {
  // Tasks and timers left behind may point into the finished test.
  pf::RunLoop::resetMain();
  pf::Clock::install(previous_);
}

void keepSnapshot(const std::string& name, const std::string& png) {
  const char* dir = std::getenv("KL_SNAPSHOT_DIR");
  // A snapshot is kept only when KL_SNAPSHOT_DIR is set, not empty and can be created; a failed
  // write is ignored.
  if (!dir || !*dir || !pf::files::makeDirs(dir)) return;
  (void)pf::files::writeAtomic(std::string(dir) + "/" + name, png);
}

bool runUntil(const std::function<bool()>& pred, double seconds) {
  return pf::RunLoop::main().runUntil(pred, seconds);
}

PlatformTest::PlatformTest() { pf::NotificationCenter::resetShared(); }
PlatformTest::~PlatformTest() { pf::NotificationCenter::resetShared(); }

}  // namespace kltest
