#include "platform/device/crash_hooks.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include "platform/core/app_home.h"
#include "platform/core/files.h"

namespace pf::device {

namespace {

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr int kMaxFrames = 128;

// Shared with the handlers: plain values set before the handlers go in.
std::atomic<int> gRecordFd{-1};
std::atomic<bool> gCrashing{false};
bool gInstalled = false;
struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;

// Its own stack, so a stack overflow on the installing (main) thread can still be recorded.
alignas(16) char gAltStack[256 * 1024];
stack_t gPreviousAltStack{};
bool gAltStackSet = false;

const char* nameOf(int sig) {
  switch (sig) {
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    case SIGSEGV: return "SIGSEGV";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGPIPE: return "SIGPIPE";
    default: return nullptr;
  }
}

// --- async-signal-safe writing ---

void writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void writeNumber(int fd, long long value) {
  char buf[24];
  int i = sizeof buf;
  bool negative = value < 0;
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && i > 1);
  if (negative) buf[--i] = '-';
  writeAll(fd, buf + i, sizeof buf - i);
}

// The text of an exception's name or reason on one line: "\" and line breaks escaped.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// One record. The exception fields are given already escaped (nullptr for a signal).
void writeRecord(int fd, int sig, const char* exceptionName, const char* reason) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  writeText(fd, "KLCRASH 1\nsignal ");
  writeNumber(fd, sig);
  writeText(fd, "\nname ");
  if (const char* name = nameOf(sig)) writeText(fd, name);
  writeText(fd, "\ntime_ms ");
  writeNumber(fd, static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  if (exceptionName) {
    writeText(fd, "\nexception ");
    writeText(fd, exceptionName);
    writeText(fd, "\nreason ");
    writeText(fd, reason ? reason : "");
  }
  writeText(fd, "\nstack\n");
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  if (count > 0) backtrace_symbols_fd(frames, count, fd);
  writeText(fd, "end\n");
  fsync(fd);
}

void raiseWithDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void onSignal(int sig, siginfo_t* info, void*) {
  // The kernel sends SIGPIPE for a write to a closed socket or pipe as if the process had sent
  // it to itself; that is an error for the writer to handle (EPIPE), not a crash. When the
  // kernel had no room to queue the sender's details the signal arrives with si_pid 0; taking
  // that for a broken pipe too errs on the side of staying alive.
  if (sig == SIGPIPE && info && info->si_code == SI_USER && (info->si_pid == getpid() || info->si_pid == 0)) return;
  int saved = errno;
  if (!gCrashing.exchange(true)) {
    int fd = gRecordFd.load();
    if (fd >= 0) writeRecord(fd, sig, nullptr, nullptr);
  }
  raiseWithDefault(sig);
  errno = saved;
}

std::string demangle(const char* mangled) {
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = (status == 0 && readable) ? readable : mangled;
  std::free(readable);
  return out;
}

void onTerminate() {
  if (!gCrashing.exchange(true)) {
    std::string name = "std::terminate";
    std::string reason;
    if (std::exception_ptr current = std::current_exception()) {
      if (const std::type_info* type = abi::__cxa_current_exception_type()) name = demangle(type->name());
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        reason = e.what();
      } catch (...) {
      }
    }
    int fd = gRecordFd.load();
    if (fd >= 0) writeRecord(fd, 0, escape(name).c_str(), escape(reason).c_str());
  }
  std::terminate_handler previous = gPreviousTerminate;
  CrashHooks::remove();
  if (previous && previous != onTerminate) previous();
  std::abort();
}

}  // namespace

const std::vector<int>& CrashHooks::handledSignals() {
  static const std::vector<int> all(std::begin(kSignals), std::end(kSignals));
  return all;
}

std::string CrashHooks::signalName(int signal) {
  if (const char* name = nameOf(signal)) return name;
  return "SIG" + std::to_string(signal);
}

std::string CrashHooks::defaultRecordPath() { return files::join(AppHome::library(), "crash_record"); }

Result<bool> CrashHooks::install(const std::string& recordPath) {
  int fd = ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return Error{errno, "cannot open crash record file " + recordPath + ": " + std::strerror(errno)};
  // Loads the unwinder now: the first backtrace() may allocate, which a handler must not do.
  void* frames[4];
  backtrace(frames, 4);

  if (gInstalled) {
    int old = gRecordFd.exchange(fd);
    if (old >= 0) ::close(old);
    return true;
  }
  gRecordFd.store(fd);
  gCrashing.store(false);

  stack_t alt{};
  alt.ss_sp = gAltStack;
  alt.ss_size = sizeof gAltStack;
  gAltStackSet = sigaltstack(&alt, &gPreviousAltStack) == 0;

  struct sigaction action {};
  action.sa_sigaction = onSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
  gPreviousTerminate = std::set_terminate(onTerminate);
  gInstalled = true;
  return true;
}

void CrashHooks::remove() {
  if (!gInstalled) return;
  gInstalled = false;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  std::set_terminate(gPreviousTerminate);
  gPreviousTerminate = nullptr;
  if (gAltStackSet) {
    // Only when the stack is not the one we run on (remove() from a handler keeps it).
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_ONSTACK)) {
      sigaltstack(&gPreviousAltStack, nullptr);
    }
    gAltStackSet = false;
  }
  int fd = gRecordFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool CrashHooks::isInstalled() { return gInstalled; }

std::vector<CrashRecord> CrashHooks::takePendingCrashRecords(const std::string& recordPath) {
  std::vector<CrashRecord> records;
  auto content = files::read(recordPath);
  if (!content) return records;
  // Emptied in place: an installed hook keeps appending to the same file.
  if (::truncate(recordPath.c_str(), 0) != 0) files::remove(recordPath);

  std::optional<CrashRecord> current;
  bool inStack = false;
  auto finish = [&] {
    if (current && (current->signal != 0 || !current->exceptionName.empty())) records.push_back(std::move(*current));
    current.reset();
    inStack = false;
  };
  std::size_t pos = 0;
  const std::string& text = content.value();
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (line == "KLCRASH 1") {
      finish();  // a record cut short by a second crash still counts
      current = CrashRecord{};
      continue;
    }
    if (!current) continue;
    if (line == "end") {
      finish();
      continue;
    }
    if (inStack) {
      current->stack.push_back(line);
      continue;
    }
    auto space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "signal") current->signal = std::atoi(value.c_str());
    else if (key == "name") current->signalName = value;
    else if (key == "time_ms") current->time = std::strtod(value.c_str(), nullptr) / 1000.0;
    else if (key == "exception") current->exceptionName = unescape(value);
    else if (key == "reason") current->reason = unescape(value);
    else if (key == "stack") inStack = true;
  }
  finish();
  return records;
}

std::optional<CrashRecord> CrashHooks::pendingCrashRecord(const std::string& recordPath) {
  auto records = takePendingCrashRecords(recordPath);
  if (records.empty()) return std::nullopt;
  return std::move(records.back());
}

void CrashHooks::ignoreBrokenPipe() {
  if (gInstalled) {
    // The hook stays; what it puts back on remove() is "ignore".
    for (int i = 0; i < kSignalCount; ++i) {
      if (kSignals[i] != SIGPIPE) continue;
      gPrevious[i] = {};
      gPrevious[i].sa_handler = SIG_IGN;
      sigemptyset(&gPrevious[i].sa_mask);
    }
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace pf::device
