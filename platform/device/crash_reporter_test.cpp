/*
 * Checks that malformed keys leave the shared reporter unstarted and that only the first
 * well-formed key is kept.
 */
#include "platform/device/crash_reporter.h"

#include <gtest/gtest.h>

namespace {

using pf::device::CrashReporter;

TEST(CrashReporterTest, StartsOnceWithAWellFormedKey) {
  auto& r = CrashReporter::shared();
  // The reporter is process-wide, so the test resets it before and after.
  r.reset();
  for (const char* bad : {"", "5B8E07C9D2A14F3E6C0B9A8D7E6F5A4B3C2D1E0F", "5b8e07c9", "5b8e07c9d2a14f3e6c0b9a8d7e6f5a4b3c2d1e0g"}) {
    EXPECT_FALSE(r.startWithKey(bad)) << bad;
    EXPECT_FALSE(r.started()) << bad;
  }
  const std::string key = "5b8e07c9d2a14f3e6c0b9a8d7e6f5a4b3c2d1e0f";
  EXPECT_TRUE(r.startWithKey(key));
  EXPECT_TRUE(r.startWithKey("0000000000000000000000000000000000000000"));  // ignored
  EXPECT_EQ(r.key(), key);
  EXPECT_EQ(r.startCount(), 1);
  r.reset();
}

}  // namespace
