// Any bytes: parsing never crashes, and whatever parses and can be written reads back to the
// same XML.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/plist.h"
#include "platform/core/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = pf::plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v.ok()) return 0;
  auto xml = pf::plist::toXml(*v);
  if (!xml.ok()) return 0;
  auto again = pf::plist::parse(*xml);
  if (!again.ok()) std::abort();
  auto xml2 = pf::plist::toXml(*again);
  if (!xml2.ok() || *xml2 != *xml) std::abort();
  return 0;
}
