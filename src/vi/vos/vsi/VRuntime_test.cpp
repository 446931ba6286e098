/*
 * Exercises the runtime layer with GoogleTest: nested and concurrent starts, error recording and
 * its printed line, log level filtering, mutex recursion and time-outs, thread creation and
 * termination, and CVFile modes, seeking and UTF-8 paths. The Framework fixture starts the
 * framework and makes a fresh temporary directory for each file test, then removes both
 * afterwards. The other tests call VInit and VUnInit themselves and expect the framework to be
 * stopped when they begin.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/VFile.h"
#include "vi/vos/vsi/VInit.h"
#include "vi/vos/vsi/VLog.h"
#include "vi/vos/vsi/VMutex.h"
#include "vi/vos/vsi/VThread.h"

using namespace _tolvan_vi;
namespace fs = std::filesystem;

namespace {

// Gives an empty string when no error was recorded or the framework is stopped, so tests can
// compare it against "".
std::string LastError() {
  CVErrorInfo e;
  if (!VGetLastError(e) || e.m_strDescription.IsEmpty()) return "";
  char* n = CVStringToNarrow(e.m_strDescription);
  std::string s = n ? n : "";
  VMemFree(n);
  return s;
}

// Turns UTF-8 bytes into the 16-bit CVString that CVFile takes; the buffer has one spare slot and
// is cut back to the converted count.
CVString Utf8Path(const std::string& p) {
  std::u16string out(p.size() + 1, u'\0');
  int n = MultiByteToUnicode(kVCodePageUtf8, p.data(), static_cast<int>(p.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return CVString(out.c_str());
}

class Framework : public ::testing::Test {
 protected:
  // VInit must succeed before any CVFile call, so that file errors are recorded and LastError can
  // read them.
  void SetUp() override {
    ASSERT_EQ(VInit(), 1);
    char tmpl[] = "/tmp/vi-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    VUnInit();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Contents(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string dir_;
};

TEST(VInit, NestsAndOnlyTheLastShutDownReleases) {
  ASSERT_FALSE(VIsStarted());
  EXPECT_EQ(VInit(), 1);
  EXPECT_EQ(VInit(), 1);
  VUnInit();
  EXPECT_TRUE(VIsStarted());
  // While one start is still outstanding the code-page tables stay loaded, so this two-byte string
  // converts to one character; after the last stop it converts to nothing.
  EXPECT_EQ(CVString("\xB0\xA1").GetLength(), 1);  // tables still loaded
  VUnInit();
  EXPECT_FALSE(VIsStarted());
  EXPECT_TRUE(CVString("\xB0\xA1").IsEmpty());
  // An unmatched VUnInit must leave the count at zero, otherwise the next VInit would not be
  // treated as a first start.
  VUnInit();  // beyond the matching number: nothing further
  EXPECT_EQ(VInit(), 1);
  EXPECT_TRUE(VIsStarted());
  VUnInit();
  EXPECT_FALSE(VIsStarted());
}

// Four threads race the first start twenty times. Each must find the tables loaded as soon as its
// own VInit returns, which depends on the whole first start running under the start lock.
TEST(VInit, ConcurrentFirstStartsAreSafe) {
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        if (VInit() == 1 && CVString("\xB0\xA1").GetLength() == 1) ++ok;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 4);
    for (int i = 0; i < 4; ++i) VUnInit();
    ASSERT_FALSE(VIsStarted());
  }
}

TEST(VReportError, RecordsOnlyWhileStarted) {
  // Before any start no record exists, so this report is dropped and VGetLastError returns 0.
  VReportError(CVString("early"), "m", "f", 1);
  CVErrorInfo e;
  EXPECT_EQ(VGetLastError(e), 0);
  ASSERT_EQ(VInit(), 1);
  testing::internal::CaptureStdout();
  VReportError(CVString("boom"), "vi/x", "x.cpp", 12);
  VReportError(CVString("ignored"), nullptr, "x.cpp", 13);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Module : vi/x,desc : boom, source file : x.cpp, line number : 12\r\n");
  ASSERT_EQ(VGetLastError(e), 1);
  EXPECT_EQ(e.m_nLine, 12u);
  VUnInit();
}

TEST(CVLog, PrintsInfoAndAboveWithoutPrefix) {
  testing::internal::CaptureStdout();
  // Levels 0 and 1 and the empty format print nothing, and no prefix or line end is added, so the
  // output is only "5\r\n" followed by "err".
  CVLog::Log(1, "%d\r\n", 4);
  CVLog::Log(0, CVString(u"%d"), 3);
  CVLog::Log(2, "%d\r\n", 5);
  CVLog::Log(4, CVString(u"e%s"), "rr");
  CVLog::Log(2, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "5\r\nerr");
}

TEST(CVMutex, TimedLocksGiveUpWhileAnotherThreadHoldsIt) {
  CVMutex m;
  // Locking a mutex that was never created fails at once.
  EXPECT_EQ(m.Lock(0), 0);  // not created
  ASSERT_EQ(m.Create(u"test"), 1);
  EXPECT_TRUE(m.IsCreated());
  EXPECT_EQ(m.Lock(0), 1);
  // The same thread locks twice because the mutex is recursive; both Unlocks are needed before
  // another thread can take it.
  EXPECT_EQ(m.Lock(5), 1);  // recursive
  m.Unlock();
  m.Unlock();

  std::mutex gate;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread holder([&] {
    m.Lock(-1);
    std::unique_lock<std::mutex> lk(gate);
    held = true;
    cv.notify_all();
    cv.wait(lk, [&] { return release; });
    m.Unlock();
  });
  {
    std::unique_lock<std::mutex> lk(gate);
    cv.wait(lk, [&] { return held; });
  }
  // While the holder thread owns the mutex, both a single try and a 25 ms poll give up.
  EXPECT_EQ(m.Lock(0), 0);
  EXPECT_EQ(m.Lock(25), 0);
  {
    std::lock_guard<std::mutex> lk(gate);
    release = true;
  }
  cv.notify_all();
  holder.join();
  // Once the holder has unlocked, the same timed lock succeeds.
  EXPECT_EQ(m.Lock(25), 1);
  m.Unlock();
}

// Loops forever, so only TerminateThread can end it.
void* Spin(void* arg) {
  static_cast<std::atomic<int>*>(arg)->store(1);
  for (;;) usleep(1000);
  return nullptr;
}

void* Quick(void*) { return nullptr; }

TEST(CVThread, OneThreadAtATimeAndTerminateEndsIt) {
  CVThread t;
  // Terminating when no thread exists returns 0.
  EXPECT_EQ(t.TerminateThread(), 0);
  std::atomic<int> started{0};
  ASSERT_EQ(t.CreateThread(Spin, &started), 1);
  EXPECT_NE(t.GetHandle(), nullptr);
  // A second CreateThread fails while the first thread is alive: each object runs one thread at a
  // time.
  EXPECT_EQ(t.CreateThread(Quick, nullptr), 0);
  EXPECT_EQ(t.TerminateThread(), 1);
  EXPECT_EQ(t.GetHandle(), nullptr);
  // After a terminate the object accepts a new thread, and terminating one that may already have
  // returned still gives 1.
  ASSERT_EQ(t.CreateThread(Quick, nullptr), 1);
  EXPECT_EQ(t.TerminateThread(), 1);
}

TEST_F(Framework, FileModes) {
  std::string p = Path("f.bin");
  CVFile f;
  // Mode 1 opens with "rb", which fails on the missing file and records the open error.
  EXPECT_EQ(f.Open(Utf8Path(p), 1), 0);
  EXPECT_EQ(LastError(), "m_hHandle is invalid");
  EXPECT_FALSE(f.IsOpen());
  // Bits other than the low three and 0x1000 are ignored: 2 | 0x8000 is read-write without create,
  // so the missing file fails, while 0x9002 adds 0x1000 and creates it.
  EXPECT_EQ(f.Open(Utf8Path(p), 2 | 0x8000), 0);  // read-write of a missing file
  ASSERT_EQ(f.Open(Utf8Path(p), 0x9002), 1);      // creates
  EXPECT_EQ(f.Write("hello world", 11), 11);
  f.Close();
  EXPECT_EQ(Contents(p), "hello world");

  // An unknown mode fails and keeps the file instead of truncating it.
  EXPECT_EQ(f.Open(Utf8Path(p), 3), 0);
  EXPECT_EQ(LastError(), "invalid share mode");
  // Mode 0 is unknown as well.
  EXPECT_EQ(f.Open(Utf8Path(p), 0), 0);
  EXPECT_EQ(Contents(p), "hello world");

  // Mode 4 maps to "r+b", so the write lands at offset 0 and replaces a single byte.
  ASSERT_EQ(f.Open(Utf8Path(p), 4), 1);  // read-write, existing, not truncated
  EXPECT_EQ(f.Write("J", 1), 1);
  f.Close();
  EXPECT_EQ(Contents(p), "Jello world");
}

TEST_F(Framework, ReadSeekAndLength) {
  std::string p = Path("r.bin");
  std::ofstream(p, std::ios::binary) << "0123456789";
  std::string backslashed = p;
  for (auto& c : backslashed)
    if (c == '/') c = '\\';
  CVFile f;
  // Every slash was turned into a backslash; Open turns them back before converting.
  ASSERT_EQ(f.Open(Utf8Path(backslashed), 1), 1);  // backslashes are separators too
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 0), 0);
  // A zero length returns 0 without reporting, so no error is recorded yet.
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(f.Read(nullptr, 10), 0);
  EXPECT_EQ(LastError(), "pBuffer is null");
  EXPECT_EQ(f.Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "012");
  // GetLength seeks to the end and back, so the next read continues at offset 3.
  EXPECT_EQ(f.GetLength(), 10);
  EXPECT_EQ(f.Read(buf, 2), 2);  // the position stayed
  EXPECT_EQ(std::string(buf, 2), "34");
  // Position 5 plus 1 gives 6; 2 back from the end of 10 gives 8.
  EXPECT_EQ(f.Seek(1, 1), 6);
  EXPECT_EQ(f.Seek(-2, 2), 8);
  EXPECT_EQ(f.SeekToEnd(), 10);
  // At the end nothing is left to read, so the result is 0.
  EXPECT_EQ(f.Read(buf, 5), 0);
  f.Close();
  // Once closed, Seek gives -1, while SeekToEnd, GetLength and Write give 0.
  EXPECT_EQ(f.Seek(0, 0), -1);
  EXPECT_EQ(f.SeekToEnd(), 0);
  EXPECT_EQ(f.GetLength(), 0);
  EXPECT_EQ(f.Write("x", 1), 0);
}

TEST_F(Framework, Utf8PathsOpenAndRemove) {
  std::string p = Path("\xE4\xB8\xAD-\xF0\x9F\x98\x80.txt");  // an ideograph and an emoji
  CVString wide = Utf8Path(p);
  CVFile f;
  ASSERT_EQ(f.Open(wide, 0x9002), 1);
  f.Close();
  EXPECT_TRUE(fs::exists(p));
  EXPECT_EQ(CVFile::Remove(wide.GetBuffer(0)), 1);
  EXPECT_FALSE(fs::exists(p));
  // The second remove finds no file and returns 0.
  EXPECT_EQ(CVFile::Remove(wide.GetBuffer(0)), 0);
  // A 300-character file name must make Open fail.
  std::string tooLong = Path(std::string(300, 'a'));
  EXPECT_EQ(f.Open(Utf8Path(tooLong), 0x9002), 0);
}

}  // namespace
