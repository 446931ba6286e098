// TolvanMobStatExceptionHandler: the kit's crash capture.
//
// The crash itself is recorded by the platform's crash hooks: on the crashing thread, with
// write(2) to a reserved file, without locks, allocation or waiting for the main thread; then the
// crash takes its normal course (the process ends by the same signal, or aborts after an uncaught
// exception). At the next start registerUncaughtExceptionHandler() turns each record left there
// into a crash record of the statistics log ({"t", "c"} with the kit's crash text) before it
// installs the hooks again.
//
// Main thread: register and unregister belong there, before and after other threads run.
#pragma once

#include <string>

#include "platform/core/value_fwd.h"

namespace pf::device {
struct CrashRecord;
}

class TolvanMobStatExceptionHandler {
 public:
  static constexpr const char* kAddressesKey = "UncaughtExceptionHandlerAddressesKey";
  static constexpr const char* kSignalKey = "UncaughtExceptionHandlerSignalKey";
  static constexpr const char* kSignalExceptionName = "UncaughtExceptionHandlerSignalExceptionName";

  // Stores the crashes of earlier runs, then installs the hooks. False when they could not be
  // installed (logged).
  static bool registerUncaughtExceptionHandler();
  static void unregisterUncaughtExceptionHandler();
  // The reserved file under the app home's library folder.
  static std::string recordPath();

  // The kit's crash text of a record: greeting, the reason (empty for a signal), and the stack
  // lines after the crash handling's own frames.
  static std::string crashText(const pf::device::CrashRecord& record);
  // {"t": crash time in whole milliseconds, "c": crashText}.
  static pf::Value exceptionRecord(const pf::device::CrashRecord& record);
  // Hands the crash records of earlier runs to the log manager; returns how many.
  static int storePendingCrashes();

  // A hook for the app's last words before a crash is stored; does nothing.
  void validateAndSaveCriticalApplicationData() {}
};
