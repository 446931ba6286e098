// Crash hooks: an uncaught-exception hook and handlers for the fatal signals, which write a crash
// record to a reserved file and let the crash take its course; the next start reads the record.
//
// install() and remove() belong to the main thread, before and after other threads run crash-prone
// work. The handlers run on whichever thread crashed. A signal handler only does what is safe in
// a signal handler: it writes to a file opened by install() with write(2) and the stack with
// backtrace_symbols_fd() (backtrace() is warmed up by install()), takes no lock, allocates nothing
// and waits for no other thread. Then it restores the signal's default action and raises it
// again, so the process ends by the same signal. Only the first crash of a process is recorded.
//
// The exception hook (std::set_terminate) records the type and what() of the exception that was
// not caught, then hands over to the terminate handler that was there before, which aborts.
//
// Broken pipes: a SIGPIPE that the kernel sends for a write to a closed socket or pipe is not a
// crash. While the hooks are installed it is ignored (the write fails with EPIPE); only a SIGPIPE
// raised on purpose (raise(), or from another process) is recorded and ends the process.
// ignoreBrokenPipe() makes the same true without the hooks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace pf::device {

struct CrashRecord {
  int signal = 0;              // 0 for an uncaught exception
  std::string signalName;      // "SIGSEGV"; "" for an exception
  std::string exceptionName;   // the exception's type, e.g. "std::runtime_error"; "" for a signal
  std::string reason;          // the exception's what(); "" for a signal
  double time = 0;             // seconds since 1970 when it crashed
  std::vector<std::string> stack;  // as backtrace_symbols_fd() wrote it, innermost first
};

class CrashHooks {
 public:
  // SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE.
  static const std::vector<int>& handledSignals();
  static std::string signalName(int signal);  // "SIGABRT"...; "SIG<n>" for others

  // The record file under the app home's library folder.
  static std::string defaultRecordPath();

  // Opens (creating it) the record file and installs the handlers. Installing again moves the
  // hooks to the new file.
  static Result<bool> install(const std::string& recordPath);
  // Puts back the signal actions and the terminate handler that were there before install().
  static void remove();
  static bool isInstalled();

  // The crash records left in the file by earlier runs, oldest first; the file is emptied.
  // A file that holds no whole record gives nothing (and is emptied too).
  static std::vector<CrashRecord> takePendingCrashRecords(const std::string& recordPath);
  // The newest of them.
  static std::optional<CrashRecord> pendingCrashRecord(const std::string& recordPath);

  // SIGPIPE ignored for the whole process (writes to closed sockets fail with EPIPE).
  static void ignoreBrokenPipe();
};

}  // namespace pf::device
