#include "stats/kit/TolvanMobStatExceptionHandler.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/device/crash_hooks.h"
#include "stats/kit/StatKitTestFixture.h"
#include "tests/support/child_process.h"


namespace statkit_test {
namespace {

[[gnu::noinline]] void crashInPictureList(const std::string& how) {
  if (how == "exception") throw std::runtime_error("picture list\nwas empty");
  if (how == "SIGSEGV") {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;  // a real fault: the page is read-only
  }
  if (how == "SIGFPE") raise(SIGFPE);
}

// The crashing side: a fresh copy of this program, started with KL_STATKIT_CRASH, that starts the
// kit's crash capture in the given app home and crashes before any test runs.
[[maybe_unused]] const int kCrashChild = [] {
  const char* how = std::getenv("KL_STATKIT_CRASH");
  const char* home = std::getenv("KL_STATKIT_HOME");
  if (!how || !home) return 0;
  pf::AppHome::setRoot(home);
  TolvanMobStat::defaultStat()->setEnableExceptionLog(true);
  crashInPictureList(how);
  _exit(99);  // did not crash
}();

int runCrashingChild(const std::string& how, const std::string& home) {
  return kltest::runSelfWithEnvironment({"KL_STATKIT_CRASH=" + how, "KL_STATKIT_HOME=" + home});
}

std::string expectedText(const std::string& reason, const std::vector<std::string>& stack, std::size_t skip) {
  std::string text = "Hi \n使用app时发生了崩溃, 详细错误信息如下:\n" + reason + "\n\n详细错误信息:\n ( \n";
  for (std::size_t i = skip; i < stack.size(); ++i) text += stack[i] + "\n";
  return text + ") \n";
}

struct CrashCase {
  const char* how;
  int signal;
  const char* reason;
  std::size_t skip;
};

class CrashCapture : public StatKitTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashCapture, ARealCrashReachesTheNextUploadAsTheKitsText) {
  const auto& c = GetParam();
  int status = runCrashingChild(c.how, homePath());
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);

  // What the crash hook wrote, read from a copy so the kit still finds the original.
  std::string path = TolvanMobStatExceptionHandler::recordPath();
  std::string copy = path + ".copy";
  ASSERT_TRUE(pf::files::writeAtomic(copy, pf::files::read(path).value()).ok());
  auto raw = pf::device::CrashHooks::takePendingCrashRecords(copy);
  ASSERT_EQ(raw.size(), 1u);
  // The lines kept start after c.skip frames of the crash handling; a sanitizer's runtime
  // frames among them (its stack walker, its signal wrappers) do not count.
  // clang links the runtime into the program, where its `backtrace` interceptor shows by name.
  auto sanitizer = [](const std::string& line) {
    return line.find("/libasan.so") != std::string::npos || line.find("/libtsan.so") != std::string::npos ||
           (line.find("(backtrace+") != std::string::npos && line.find("/libc.so") == std::string::npos);
  };
  std::size_t skip = 0;
  for (std::size_t counted = 0; skip < raw[0].stack.size() && counted < c.skip; ++skip) {
    if (!sanitizer(raw[0].stack[skip])) ++counted;
  }
  ASSERT_GT(raw[0].stack.size(), skip);
  if (c.signal == SIGSEGV) {
    // The first line kept is the faulting function, in this program, not the crash handling.
    EXPECT_EQ(raw[0].stack[skip].find("/libc.so"), std::string::npos) << raw[0].stack[skip];
    EXPECT_EQ(raw[0].stack[skip - 1].find("/libc.so") != std::string::npos, true) << "the signal return frame";
  }

  // The next start stores it before anything else, and sends it.
  TolvanMobStat::defaultStat()->setEnableExceptionLog(true);
  startKit();
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  auto ex = sent[0].get("ex");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex.at(0).get("c").asText(), expectedText(c.reason, raw[0].stack, skip));
  EXPECT_EQ(ex.at(0).get("t").asInt(), std::llround(raw[0].time * 1000));
  EXPECT_TRUE(pf::device::CrashHooks::isInstalled());
  TolvanMobStat::defaultStat()->setEnableExceptionLog(false);
  EXPECT_FALSE(pf::device::CrashHooks::isInstalled());

  // Taken once: a later start finds nothing more.
  TolvanMobStat::resetDefaultStat();
  EXPECT_EQ(TolvanMobStatExceptionHandler::storePendingCrashes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashCapture,
                         ::testing::Values(CrashCase{"SIGSEGV", SIGSEGV, "", 3}, CrashCase{"SIGFPE", SIGFPE, "", 3},
                                           CrashCase{"exception", SIGABRT, "picture list\nwas empty", 4}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST(CrashText, ShortExceptionStacksFallBackToTheThreadStackRule) {
  pf::device::CrashRecord record;
  record.exceptionName = "std::logic_error";
  record.reason = "r";
  record.stack = {"0 a", "1 b", "2 c", "3 d"};
  EXPECT_EQ(TolvanMobStatExceptionHandler::crashText(record), expectedText("r", record.stack, 3));
  record.stack.clear();
  EXPECT_EQ(TolvanMobStatExceptionHandler::crashText(record),
            "Hi \n使用app时发生了崩溃, 详细错误信息如下:\nr\n\n详细错误信息:\n ( \n) \n");
}

}  // namespace
}  // namespace statkit_test
