/*
 * Keeps one settings object for the whole process, made lazily on first request; releasing it
 * means the next request rebuilds the defaults.
 */
#include "account/PelkoSettings.h"

namespace {
std::shared_ptr<PelkoSettings>& shared() {
  static std::shared_ptr<PelkoSettings> settings;
  return settings;
}
}  // namespace

std::shared_ptr<PelkoSettings> PelkoSettings::sharedSettings() {
  auto& s = shared();
  if (!s) s.reset(new PelkoSettings());
  return s;
}

void PelkoSettings::releaseSharedSettings() { shared().reset(); }
