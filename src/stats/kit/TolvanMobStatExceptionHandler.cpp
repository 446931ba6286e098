#include "stats/kit/TolvanMobStatExceptionHandler.h"

#include <cmath>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/device/crash_hooks.h"
#include "stats/kit/TolvanMobStatLogManager.h"

namespace {

// Frames of the crash handling itself at the top of a recorded stack: for an exception the
// record writer, the terminate hook and the runtime's two terminate frames; for a signal the
// record writer, the signal handler and the kernel's return trampoline.
constexpr std::size_t kExceptionSkip = 4;
constexpr std::size_t kSignalSkip = 3;

bool isSanitizerFrame(const std::string& line) {
  for (const char* runtime : {"/libasan.so", "/libtsan.so", "/libubsan.so"}) {
    if (line.find(runtime) != std::string::npos) return true;
  }
  // clang links the runtime into the program, where its `backtrace` interceptor shows by name.
  return line.find("(backtrace+") != std::string::npos && line.find("/libc.so") == std::string::npos;
}

}  // namespace

std::string TolvanMobStatExceptionHandler::recordPath() {
  return pf::files::join(pf::AppHome::library(), "TolvanMobStatCrash.record");
}

std::string TolvanMobStatExceptionHandler::crashText(const pf::device::CrashRecord& record) {
  bool exception = record.signal == 0;
  std::string text = "Hi \n";
  text += "使用app时发生了崩溃, 详细错误信息如下:\n";
  if (exception) text += record.reason;
  text += "\n\n";
  text += "详细错误信息:\n ( \n";
  // Frames of a sanitizer's runtime (its stack walker, its signal wrappers) are not counted.
  std::size_t frames = 0;
  for (const auto& line : record.stack) frames += isSanitizerFrame(line) ? 0 : 1;
  std::size_t skip = exception && frames > kExceptionSkip ? kExceptionSkip : kSignalSkip;
  std::size_t from = 0;
  for (std::size_t counted = 0; from < record.stack.size() && counted < skip; ++from) {
    if (!isSanitizerFrame(record.stack[from])) ++counted;
  }
  for (std::size_t i = from; i < record.stack.size(); ++i) {
    text += record.stack[i];
    text += '\n';
  }
  text += ") \n";
  return text;
}

pf::Value TolvanMobStatExceptionHandler::exceptionRecord(const pf::device::CrashRecord& record) {
  return pf::Value::dict({{"t", pf::Value(static_cast<long long>(std::llround(record.time * 1000.0)))},
                          {"c", crashText(record)}});
}

int TolvanMobStatExceptionHandler::storePendingCrashes() {
  auto records = pf::device::CrashHooks::takePendingCrashRecords(recordPath());
  if (records.empty()) return 0;
  TolvanMobStatExceptionHandler handler;
  handler.validateAndSaveCriticalApplicationData();
  auto manager = TolvanMobStatLogManager::sharedManager();
  for (const auto& record : records) manager->putException(exceptionRecord(record));
  return static_cast<int>(records.size());
}

bool TolvanMobStatExceptionHandler::registerUncaughtExceptionHandler() {
  storePendingCrashes();
  auto installed = pf::device::CrashHooks::install(recordPath());
  if (!installed) {
    pf::log::warn("statistics: crash capture not installed: " + installed.error().message);
    return false;
  }
  return true;
}

void TolvanMobStatExceptionHandler::unregisterUncaughtExceptionHandler() { pf::device::CrashHooks::remove(); }
