/*
 * Tests the shared keychain by storing items, then calling resetShared so that later reads must
 * come from the file. They cover a full round trip including the file's 0600 mode, a damaged file
 * kept aside at the first change, and a failed write that leaves memory unchanged.
 */
#include "platform/core/keychain.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "tests/support/platform_test.h"

namespace {

class KeychainTest : public kltest::PlatformTest {
 protected:
  pf::Keychain& k() { return pf::Keychain::shared(); }
};

TEST_F(KeychainTest, ItemsSurviveAReloadInAnOwnerOnlyFile) {
  ASSERT_TRUE(k().setText("login", "alice", "s3cret").ok());
  ASSERT_TRUE(k().set("login", "bob", pf::Bytes{0, 200, 7}, "always").ok());
  // The alice login item is stored without an accessibility, so it gets the default checked later.
  ASSERT_TRUE(k().setText("token", "alice", "t").ok());

  struct stat st {};
  ASSERT_EQ(::stat(k().path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(k().path(), pf::AppHome::library() + "/keychain.plist");

  pf::Keychain::resetShared();
  EXPECT_EQ(k().getText("login", "alice"), "s3cret");
  EXPECT_EQ(k().get("login", "bob"), (pf::Bytes{0, 200, 7}));
  EXPECT_EQ(k().accessibility("login", "bob"), "always");
  EXPECT_EQ(k().accessibility("login", "alice"), pf::Keychain::kDefaultAccessibility);
  EXPECT_EQ(k().getText("token", "alice"), "t");
  EXPECT_FALSE(k().get("login", "carol").has_value());

  auto removed = k().remove("login", "alice");
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed.value());
  // A second remove succeeds but reports that nothing was there.
  EXPECT_FALSE(k().remove("login", "alice").value());
  pf::Keychain::resetShared();
  EXPECT_FALSE(k().get("login", "alice").has_value());
  EXPECT_TRUE(k().get("login", "bob").has_value());
  // The mode is checked again because remove rewrote the file.
  ASSERT_EQ(::stat(k().path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KeychainTest, DamagedFileReadsEmptyAndIsKeptAside) {
  std::string path = k().path();
  // Unparsable content reads as an empty keychain.
  ASSERT_TRUE(pf::files::writeAtomic(path, "garbage", 0600).ok());
  pf::Keychain::resetShared();
  EXPECT_FALSE(k().get("a", "b").has_value());
  // Reading alone leaves the damaged file in place.
  EXPECT_EQ(pf::files::read(path).value(), "garbage");
  ASSERT_TRUE(k().setText("a", "b", "c").ok());
  EXPECT_EQ(pf::files::read(path + ".damaged").value(), "garbage");
  pf::Keychain::resetShared();
  EXPECT_EQ(k().getText("a", "b"), "c");
}

TEST_F(KeychainTest, FailedWriteIsReportedAndNotKeptInMemory) {
  std::string path = k().path();
  // A folder where the file should be: the rename cannot replace it.
  ASSERT_TRUE(pf::files::makeDirs(path));
  EXPECT_FALSE(k().setText("a", "b", "c").ok());
  // Nothing is found, because set adopts its new map only after a successful save.
  EXPECT_FALSE(k().get("a", "b").has_value());
}

}  // namespace
