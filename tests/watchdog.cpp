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

// The first `name` on PATH that may be run, or "".
std::string onPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// How long gdb may take to print the stacks (KL_WATCHDOG_GDB_SECONDS, 15 by default, so the abort
// still comes inside ctest's 120 s): a gdb that hangs must not keep the hung test from ending.
double gdbSeconds() {
  const char* v = std::getenv("KL_WATCHDOG_GDB_SECONDS");
  const double seconds = v ? std::atof(v) : 15;
  return seconds > 0 ? seconds : 15;
}

void printStacks() {
  // gdb, where installed, reads every thread; a child may attach to its parent only when allowed.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // Everything the child needs is made before the fork: between fork and exec a child of a
  // threaded program may make only async-signal-safe calls (another thread may hold the
  // allocator's or stdio's lock for ever).
  const std::string gdb = onPath("gdb");
  const std::string pid = std::to_string(::getpid());
  const char* const argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex",
                              "thread apply all bt 40", nullptr};
  static const char kNoGdb[] = "watchdog: no gdb to print the threads' stacks\n";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(2, 1);
    if (!gdb.empty()) ::execv(gdb.c_str(), const_cast<char* const*>(argv));
    [[maybe_unused]] const ssize_t written = ::write(2, kNoGdb, sizeof kNoGdb - 1);
    ::_exit(127);
  }
  if (child < 0) return;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gdbSeconds()));
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "watchdog: gdb did not finish in %.0f s; stopped it\n", gdbSeconds());
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
