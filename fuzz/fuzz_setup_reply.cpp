// Any bytes as the set-up reply: reading never crashes, a refused reply leaves the settings as
// they were, and an accepted one gives a clock offset that is a real number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/UTCSync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  UTCSync::Config config;
  config.imageUrl = "unchanged";
  bool ok = UTCSync::parseSetupReply(body, 1.7e9, config);
  if (!ok && (config.imageUrl != "unchanged" || config.deltaTime != 0)) std::abort();
  if (ok && !std::isfinite(config.deltaTime)) std::abort();
  return 0;
}
