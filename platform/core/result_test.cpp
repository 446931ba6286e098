/*
 * Checks that reading a failed Result aborts with its code and message, and that a successful one
 * reads normally.
 */
#include "platform/core/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ResultTest, ValueOfAnErrorStopsWithTheErrorsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  pf::Result<std::string> failed(pf::Error{7, "disk full"});
  // EXPECT_DEATH matches stderr as a regular expression, hence the escaped parentheses.
  EXPECT_DEATH((void)failed.value(), "value\\(\\) of an error \\(7: disk full\\)");
  EXPECT_DEATH((void)*failed, "disk full");
  EXPECT_DEATH((void)failed->size(), "disk full");
  EXPECT_DEATH((void)std::move(failed).value(), "disk full");

  pf::Result<std::string> fine(std::string("text"));
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine.value(), "text");
  EXPECT_EQ(fine->size(), 4u);
}

}  // namespace
