/*
 * Checks AppHome against real folders under the test's own home: that setting a root makes the
 * tree and replaces the cached caches path, that resource lookup picks plain or @2x files by
 * screen scale, and that the defaults follow the environment. Tests that change environment
 * variables save them first, restore them afterwards and call reset so later tests see fresh
 * defaults.
 */
#include "platform/core/app_home.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "tests/support/platform_test.h"

namespace {

class AppHomeTest : public kltest::PlatformTest {};

TEST_F(AppHomeTest, SetRootMakesTheFolders) {
  std::string root = pf::files::join(homePath(), "run1");
  // The trailing slash checks that setRoot strips it: root() must equal the path without it.
  ASSERT_TRUE(pf::AppHome::setRoot(root + "/"));
  EXPECT_EQ(pf::AppHome::root(), root);
  EXPECT_EQ(pf::AppHome::preferences(), root + "/library/Preferences");
  for (const std::string& dir : {pf::AppHome::documents(), pf::AppHome::library(),
                                 pf::AppHome::caches(), pf::AppHome::preferences(),
                                 pf::AppHome::temporary()}) {
    EXPECT_TRUE(pf::files::isDirectory(dir)) << dir;
    // rfind with a start of 0 only matches at the beginning, so this checks that every folder lies
    // under the root.
    EXPECT_EQ(dir.rfind(root, 0), 0u) << dir;
  }
  EXPECT_EQ(pf::AppHome::inCaches("cache", "a.png"), root + "/library/Caches/cache/a.png");
  // The caches path is kept; a new root must replace it.
  std::string other = pf::files::join(homePath(), "run2");
  // This is a second root after caches() has already cached the first one. It fails if setRoot
  // leaves the old caches path in place.
  ASSERT_TRUE(pf::AppHome::setRoot(other));
  EXPECT_EQ(pf::AppHome::caches(), other + "/library/Caches");
  EXPECT_EQ(pf::AppHome::inCaches("cache", "a.png"), other + "/library/Caches/cache/a.png");
}

TEST_F(AppHomeTest, PathForResourceFindsPlainAndDoubleScaleNamesThoseForTheScreenFirst) {
  std::string res = pf::files::join(homePath(), "res");
  pf::files::makeDirs(res);
  ASSERT_TRUE(pf::files::writeAtomic(res + "/emoji.plist", "x").ok());
  ASSERT_TRUE(pf::files::writeAtomic(res + "/icon@2x.png", "x").ok());
  ASSERT_TRUE(pf::files::writeAtomic(res + "/both.png", "x").ok());
  ASSERT_TRUE(pf::files::writeAtomic(res + "/both@2x.png", "x").ok());
  ASSERT_TRUE(pf::files::writeAtomic(res + "/README", "x").ok());
  pf::AppHome::setResources(res);
  struct Case {
    const char* name;
    const char* type;
    double scale;  // 0: no scale given
    std::string want;
  } cases[] = {
      {"emoji", "plist", 0, res + "/emoji.plist"},
      {"icon", "png", 0, res + "/icon@2x.png"},
      {"both", "png", 0, res + "/both.png"},
      {"both", ".png", 0, res + "/both.png"},
      {"README", "", 0, res + "/README"},
      {"missing", "png", 0, ""},
      {"../res/emoji", "plist", 0, ""},
      {"", "png", 0, ""},
      // A 2x screen takes the picture drawn for it; a 1x screen the plain one.
      {"both", "png", 2, res + "/both@2x.png"},
      {"both", "png", 3, res + "/both@2x.png"},
      {"both", "png", 1, res + "/both.png"},
      {"icon", "png", 1, res + "/icon@2x.png"},
      {"emoji", "plist", 2, res + "/emoji.plist"},
      {"README", "", 2, res + "/README"},
      {"../res/both", "png", 2, ""},
  };
  for (const auto& c : cases) {
    const std::string got = c.scale > 0 ? pf::AppHome::pathForResource(c.name, c.type, c.scale)
                                        : pf::AppHome::pathForResource(c.name, c.type);
    EXPECT_EQ(got, c.want) << c.name << " at " << c.scale;
  }
}

TEST_F(AppHomeTest, DefaultsComeFromTheEnvironment) {
  std::string base = homePath();
  struct Case {
    const char* home;
    const char* xdg;
    std::string want;
  } cases[] = {
      {"/k", "/x", "/k"},
      {nullptr, "/x", "/x/kalimora"},
  };
  const char* savedHome = std::getenv("KALIMORA_HOME");
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  std::string keepHome = savedHome ? savedHome : "", keepXdg = savedXdg ? savedXdg : "";
  for (const auto& c : cases) {
    // Paths are put under homePath() so the folders made by root() land inside the test's own
    // folder.
    if (c.home) ::setenv("KALIMORA_HOME", (base + c.home).c_str(), 1); else ::unsetenv("KALIMORA_HOME");
    ::setenv("XDG_DATA_HOME", (base + c.xdg).c_str(), 1);
    // reset is needed because root() caches its first answer and would otherwise ignore the new
    // environment.
    pf::AppHome::reset();
    EXPECT_EQ(pf::AppHome::root(), base + c.want);
    EXPECT_TRUE(pf::files::isDirectory(pf::AppHome::caches()));
  }
  ::setenv("KALIMORA_RESOURCES", "/some/where", 1);
  pf::AppHome::reset();
  EXPECT_EQ(pf::AppHome::resources(), "/some/where");
  ::unsetenv("KALIMORA_RESOURCES");
  if (savedHome) ::setenv("KALIMORA_HOME", keepHome.c_str(), 1); else ::unsetenv("KALIMORA_HOME");
  if (savedXdg) ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  pf::AppHome::reset();
}

// Both resource variables are unset, so resources() can only find the folder by walking up from
// the test executable.
TEST(AppHomeResources, FoundInTheRepositoryWithoutAnyEnvironment) {
  const char* src = std::getenv("KL_SOURCE_DIR");
  std::string keep = src ? src : "";
  ::unsetenv("KL_SOURCE_DIR");
  ::unsetenv("KALIMORA_RESOURCES");
  pf::AppHome::reset();
  std::string found = pf::AppHome::resources();
  if (src) ::setenv("KL_SOURCE_DIR", keep.c_str(), 1);
  // This reset comes after KL_SOURCE_DIR is restored, so the next lookup uses the restored
  // environment and not the value found here.
  pf::AppHome::reset();
  // The test runs from the build tree inside the repository.
  EXPECT_TRUE(pf::files::isDirectory(found)) << found;
  // A repository match needs CMakeLists.txt beside resources/, so its presence shows the
  // repository branch of the walk was taken.
  EXPECT_TRUE(pf::files::exists(pf::files::join(found, "../CMakeLists.txt"))) << found;
}

}  // namespace
