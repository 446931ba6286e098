/*
 * Keeps one process-wide reporter that accepts a key only in the expected form and records a
 * single start until reset().
 */
#include "platform/device/crash_reporter.h"

#include <algorithm>

#include "platform/core/log.h"

namespace pf::device {

CrashReporter& CrashReporter::shared() {
  static CrashReporter reporter;
  return reporter;
}

bool CrashReporter::startWithKey(const std::string& key) {
  // Already started: answers true without looking at the new key.
  if (started_) return true;
  // Exactly 40 characters, each 0-9 or a-f; any upper-case digit fails.
  const bool wellFormed = key.size() == 40 && std::all_of(key.begin(), key.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                          });
  if (!wellFormed) {
    pf::log::warn("crash reporter: refused a malformed key");
    return false;
  }
  started_ = true;
  key_ = key;
  ++starts_;
  pf::log::info("crash reporter: started");
  return true;
}

void CrashReporter::reset() {
  started_ = false;
  key_.clear();
  starts_ = 0;
}

}  // namespace pf::device
