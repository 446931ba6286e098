// Any bytes as the crash record file: reading never crashes, empties the file, and every record
// becomes a crash text and a stored record that both serialise.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/device/crash_hooks.h"
#include "stats/kit/TolvanMobStatExceptionHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    std::atexit([] { pf::files::remove("/tmp/fuzz_crash_records." + std::to_string(::getpid())); });
    return "/tmp/fuzz_crash_records." + std::to_string(::getpid());
  }();
  if (!pf::files::writeAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size)).ok()) std::abort();
  auto records = pf::device::CrashHooks::takePendingCrashRecords(path);
  auto left = pf::files::read(path);
  if (left && !left.value().empty()) std::abort();  // taken records are never read twice
  for (const auto& record : records) {
    if (record.signal == 0 && record.exceptionName.empty()) std::abort();
    (void)TolvanMobStatExceptionHandler::crashText(record);
    pf::Value stored = TolvanMobStatExceptionHandler::exceptionRecord(record);
    if (!stored.get("t").isNumber() || !stored.get("c").isText()) std::abort();
    (void)pf::json::serialize(stored);
  }
  return 0;
}
