#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/platform_test.h"

namespace {

// Routes every line into `lines` for the length of one test, then restores standard error and the
// level that was in force before.
class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    pf::log::setSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogTest() override {
    pf::log::setSink(nullptr);
    pf::log::setLevel(saved);
  }
  // Every stamp in these tests carries this fixed time, hence the .250Z ending.
  kltest::ManualClockScope clock_{1700000000.25};
  pf::log::Level saved = pf::log::level();
  std::vector<std::string> lines;
};

TEST_F(LogTest, OneStampedLinePerCallAboveTheThreshold) {
  pf::log::setLevel(pf::log::Level::Info);
  pf::log::debug("hidden");
  pf::log::info("hello");
  pf::log::warn("two\nlines");
  // Raising the threshold to Error drops the warning that follows.
  pf::log::setLevel(pf::log::Level::Error);
  pf::log::warn("hidden too");
  pf::log::error("bad");
  EXPECT_EQ(lines, (std::vector<std::string>{"2023-11-14T22:13:20.250Z I hello",
                                             "2023-11-14T22:13:20.250Z W two\\nlines",
                                             "2023-11-14T22:13:20.250Z E bad"}));
}

}  // namespace
