// The test programs' watchdog: a test that hangs is stopped with its threads' stacks in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/platform_test.h"

namespace {

// The child's test: a wait that never ends.
[[noreturn]] void waitForEver() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  // The predicate is always false, so the wait never returns; the abort after it only satisfies
  // [[noreturn]].
  never.wait(lock, [] { return false; });
  std::abort();
}

TEST(WatchdogTest, AHungTestIsStoppedWithTheStackOfItsWait) {
  // In the child run, KL_WATCHDOG_CHILD is set and this same test hangs; only the parent run goes
  // on.
  if (std::getenv("KL_WATCHDOG_CHILD")) waitForEver();
  kltest::TempHome home;
  char self[PATH_MAX] = {};
  // readlink does not add a terminator; the zeroed buffer and the size minus one leave one in
  // place.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string log = home.path() + "/hung.log";
  // The shell passes self as $0 and the log as $1, sends stderr to the log and discards stdout;
  // exec makes the returned pid the test program itself. KL_TEST_WATCHDOG=1 sets a 1 s limit.
  const int pid = kltest::startProgram(
      "/bin/sh",
      {"-c", "exec \"$0\" --gtest_filter=WatchdogTest.AHungTestIsStoppedWithTheStackOfItsWait 2>\"$1\" >/dev/null", self,
       log},
      {"KL_TEST_WATCHDOG=1", "KL_WATCHDOG_CHILD=1"});
  ASSERT_GT(pid, 0);
  const auto end = kltest::waitForChild(pid, 60);
  ASSERT_TRUE(end.ended) << "the hung test was not stopped";
  // The watchdog ends with abort, so the child must die by SIGABRT, not by the 60 s wait running
  // out.
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGABRT) << "status " << end.status;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // %.0f of 1 prints "1", which fixes this text.
  EXPECT_NE(text.str().find("watchdog: the test still runs after 1 s"), std::string::npos) << text.str();
  // gdb is among the packages: the stacks name the wait.
  EXPECT_NE(text.str().find("waitForEver"), std::string::npos) << text.str();
}

// A gdb that never ends does not keep the hung test from being stopped.
TEST(WatchdogTest, AGdbThatHangsIsStoppedAndTheTestStillEnds) {
  if (std::getenv("KL_WATCHDOG_CHILD")) waitForEver();
  kltest::TempHome home;
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string bin = home.path() + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  {
    // A fake gdb that only sleeps, put first on PATH below, so the watchdog's search finds it
    // before any real one.
    std::ofstream gdb(bin + "/gdb");
    gdb << "#!/bin/sh\nexec sleep 1000\n";
  }
  ASSERT_EQ(::chmod((bin + "/gdb").c_str(), 0755), 0);
  const std::string log = home.path() + "/hung.log";
  const char* path = std::getenv("PATH");
  const int pid = kltest::startProgram(
      "/bin/sh",
      {"-c", "exec \"$0\" --gtest_filter=WatchdogTest.AGdbThatHangsIsStoppedAndTheTestStillEnds 2>\"$1\" >/dev/null",
       self, log},
      {"KL_TEST_WATCHDOG=1", "KL_WATCHDOG_GDB_SECONDS=1", "KL_WATCHDOG_CHILD=1",
       "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
  ASSERT_GT(pid, 0);
  const auto end = kltest::waitForChild(pid, 60);
  ASSERT_TRUE(end.ended) << "the watchdog waited for gdb for ever";
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGABRT) << "status " << end.status;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("watchdog: gdb did not finish in 1 s"), std::string::npos) << text.str();
}

}  // namespace
