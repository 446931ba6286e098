// Any bytes: parsing never crashes, and whatever parses prints to text that parses back to the
// same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/json.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = pf::json::parse(text);
  if (!v.ok()) {
    if (v.error().offset > size) std::abort();
    return 0;
  }
  std::string once = pf::json::serialize(*v);
  auto again = pf::json::parse(once);
  if (!again.ok() || pf::json::serialize(*again) != once) std::abort();
  if (!(*again == *v)) std::abort();
  if (!pf::isValidUtf8(once)) std::abort();
  (void)pf::json::serialize(*v, true);
  (void)v->description();
  return 0;
}
