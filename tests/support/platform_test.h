// Test support for code on the platform: a temporary app home, a manual clock bound to the main
// run loop, and a helper that pumps the main loop until a condition holds.
// Use from the test's own thread (which becomes the main thread).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/clock.h"

namespace kltest {

// Makes a unique temporary folder, points the app home at it (resources at <repo>/resources),
// and resets the user defaults and keychain singletons; on destruction resets them again,
// restores the default app home and removes the folder.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Installs a ManualClock and binds a fresh main run loop to the calling thread; on destruction
// drops the loop's tasks and timers again and restores the previous clock.
class ManualClockScope {
 public:
  explicit ManualClockScope(double start = 1700000000.0);
  ~ManualClockScope();
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;
  pf::ManualClock& clock() { return *clock_; }
  void advance(double seconds) { clock_->advance(seconds); }

 private:
  std::shared_ptr<pf::ManualClock> clock_;
  std::shared_ptr<pf::Clock> previous_;
};

// Keeps a picture a test drew for a person to look at: written as `name` into the folder
// KL_SNAPSHOT_DIR names (scripts/test --snapshots DIR sets it); nothing when it is not set.
void keepSnapshot(const std::string& name, const std::string& png);

// Pumps the main run loop until pred() holds or `seconds` have passed (real seconds under a
// manual clock, which it does not advance). Returns whether pred() held. The default is generous:
// a condition that holds returns at once, and a loaded machine must not fail a test.
bool runUntil(const std::function<bool()>& pred, double seconds = 30);

// Both of the above, plus an empty notification centre.
class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest();
  ~PlatformTest() override;
  pf::ManualClock& clock() { return clock_.clock(); }
  const std::string& homePath() const { return home_.path(); }

  TempHome home_;
  ManualClockScope clock_;
};

}  // namespace kltest
