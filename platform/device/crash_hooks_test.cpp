#include "platform/device/crash_hooks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "tests/support/child_process.h"
#include "tests/support/platform_test.h"


namespace pf::device {
namespace {

// The crashing side runs in a fresh copy of this test program, started with KL_DEVICE_CRASH
// naming how to crash. It crashes before main() so no test of this binary runs there, and a
// fresh process keeps the sanitizers' and the test runner's state out of the way.
void crashNow(const std::string& how, const std::string& recordPath) {
  if (how == "removed") {
    CrashHooks::remove();
    raise(SIGILL);
  } else if (how == "exception") {
    throw std::runtime_error("picture list\nwas empty");
  } else if (how == "SIGABRT") {
    std::abort();
  } else if (how == "SIGILL") {
    __builtin_trap();
  } else if (how == "SIGSEGV") {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;  // a real fault: the page is read-only
  } else if (how == "SIGBUS") {
    std::string file = recordPath + ".empty";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    ::unlink(file.c_str());
    (void)*static_cast<volatile char*>(map);  // a real fault: beyond the end of the file
  } else if (how == "worker") {
    // The main thread waits for the worker, as it may wait on a lock: the worker's crash must be
    // recorded without the main thread's help.
    std::thread worker([] {
      void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile int*>(page) = 1;
    });
    worker.join();
  } else if (how == "SIGFPE" || how == "SIGPIPE") {
    raise(how == "SIGFPE" ? SIGFPE : SIGPIPE);
  }
}

[[maybe_unused]] const int kCrashChild = [] {
  const char* how = std::getenv("KL_DEVICE_CRASH");
  const char* path = std::getenv("KL_DEVICE_CRASH_FILE");
  if (!how || !path) return 0;
  if (!CrashHooks::install(path).ok()) _exit(98);
  alarm(30);  // a child that hangs instead of crashing ends by SIGALRM and fails its test
  crashNow(how, path);
  _exit(99);  // did not crash
}();

// Runs this program as a crashing child; returns its wait status.
int runCrashingChild(const std::string& how, const std::string& recordPath) {
  return kltest::runSelfWithEnvironment({"KL_DEVICE_CRASH=" + how, "KL_DEVICE_CRASH_FILE=" + recordPath});
}

class CrashHooksTest : public kltest::PlatformTest {
 protected:
  std::string recordPath() const { return files::join(homePath(), "crash_record"); }
};

class CrashBySignal : public CrashHooksTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashBySignal, LeavesOneRecordAndExitsByTheSameSignal) {
  int sig = GetParam();
  std::string name = CrashHooks::signalName(sig);
  int status = runCrashingChild(name, recordPath());
  ASSERT_TRUE(WIFSIGNALED(status)) << name << " status " << status;
  EXPECT_EQ(WTERMSIG(status), sig) << name;

  auto records = CrashHooks::takePendingCrashRecords(recordPath());
  ASSERT_EQ(records.size(), 1u) << name;
  EXPECT_EQ(records[0].signal, sig);
  EXPECT_EQ(records[0].signalName, name);
  EXPECT_EQ(records[0].exceptionName, "");
  EXPECT_EQ(records[0].reason, "");
  EXPECT_FALSE(records[0].stack.empty());
  EXPECT_GT(records[0].time, 1.6e9);
  EXPECT_FALSE(CrashHooks::pendingCrashRecord(recordPath()).has_value()) << "read once, then cleared";
}

INSTANTIATE_TEST_SUITE_P(EachHandledSignal, CrashBySignal, ::testing::ValuesIn(CrashHooks::handledSignals()),
                         [](const auto& info) { return CrashHooks::signalName(info.param); });

TEST_F(CrashHooksTest, UncaughtExceptionIsRecordedThenAborts) {
  int status = runCrashingChild("exception", recordPath());
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  auto records = CrashHooks::takePendingCrashRecords(recordPath());
  ASSERT_EQ(records.size(), 1u) << "the abort that follows is not a second record";
  EXPECT_EQ(records[0].signal, 0);
  EXPECT_EQ(records[0].exceptionName, "std::runtime_error");
  EXPECT_EQ(records[0].reason, "picture list\nwas empty");
  EXPECT_FALSE(records[0].stack.empty());
}

TEST_F(CrashHooksTest, ACrashOnAWorkerThreadIsRecordedWhileTheMainThreadWaits) {
  int status = runCrashingChild("worker", recordPath());
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto records = CrashHooks::takePendingCrashRecords(recordPath());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].signalName, "SIGSEGV");
  EXPECT_FALSE(records[0].stack.empty());
}

TEST_F(CrashHooksTest, RemovedHooksRecordNothing) {
  int status = runCrashingChild("removed", recordPath());
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGILL);
  EXPECT_TRUE(CrashHooks::takePendingCrashRecords(recordPath()).empty());
}

TEST_F(CrashHooksTest, BrokenSocketWriteIsAnErrorNotACrash) {
  ASSERT_TRUE(CrashHooks::install(recordPath()).ok());
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[1]);
  errno = 0;
  EXPECT_EQ(::write(fds[0], "x", 1), -1);  // plain write(2), no MSG_NOSIGNAL
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[0]);
  CrashHooks::remove();
  EXPECT_TRUE(CrashHooks::takePendingCrashRecords(recordPath()).empty());

  // Without the hooks, ignoreBrokenPipe() does the same for the whole process.
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  CrashHooks::ignoreBrokenPipe();
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[1]);
  EXPECT_EQ(::write(fds[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[0]);
  sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(CrashHooksTest, DamagedRecordFilesGiveNothingAndAreCleared) {
  struct Case {
    const char* content;
    std::size_t records;
  } cases[] = {
      {"garbage\n\x01\x02", 0},
      {"KLCRASH 1\nsignal 11\nname SIGSEGV\ntime_ms 1\nstack\nframe a\n", 1},  // cut short
      {"KLCRASH 1\nsignal 6\nstack\nend\nKLCRASH 1\nsignal 4\nstack\nend\n", 2},
      {"KLCRASH 1\nend\n", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(files::writeAtomic(recordPath(), c.content).ok());
    EXPECT_EQ(CrashHooks::takePendingCrashRecords(recordPath()).size(), c.records) << c.content;
    EXPECT_EQ(files::read(recordPath()).value(), "");
  }
  EXPECT_FALSE(CrashHooks::pendingCrashRecord(recordPath() + ".none").has_value());
  EXPECT_FALSE(CrashHooks::install(homePath() + "/no/such/dir/record").ok());
  EXPECT_FALSE(CrashHooks::isInstalled());
}

}  // namespace
}  // namespace pf::device
