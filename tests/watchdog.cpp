// Built into every test program: a test still running KL_TEST_WATCHDOG seconds after it began
// (100 by default, inside ctest's 120 s limit; 0 turns it off) prints the stack of each of the
// program's threads and aborts. A hang then fails with the wait that never ended in the log,
// where ctest's own time-out would kill the program without a word.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// When the running test began, in the steady clock's ticks.
std::atomic<Clock::rep> testBegan{Clock::now().time_since_epoch().count()};

class TestStarts : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testBegan = Clock::now().time_since_epoch().count(); }
};

void printStacks() {
  // gdb, where installed, reads every thread; a child may attach to its parent only when allowed.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(::getpid());
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(2, 1);
    ::execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex",
             "thread apply all bt 40", static_cast<char*>(nullptr));
    std::fprintf(stderr, "watchdog: no gdb to print the threads' stacks\n");
    ::_exit(127);
  }
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
}

const bool kWatchdog = [] {
  double seconds = 100;
  if (const char* v = std::getenv("KL_TEST_WATCHDOG")) seconds = std::atof(v);
  if (!(seconds > 0)) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestStarts);
  const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::thread([limit, seconds] {
    for (;;) {
      const Clock::time_point began{Clock::duration{testBegan.load()}};
      if (Clock::now() < began + limit) {
        std::this_thread::sleep_until(began + limit);
        continue;
      }
      std::fprintf(stderr, "watchdog: the test still runs after %.0f s; its threads:\n", seconds);
      printStacks();
      std::abort();
    }
  }).detach();
  return true;
}();

}  // namespace
