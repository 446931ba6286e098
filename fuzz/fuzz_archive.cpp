// Any bytes as a whole archive file (nearly always rejected by the checksum), and the same bytes
// framed with a correct header so the body decoder sees them too. Nothing crashes, and what
// decodes encodes and decodes again to the same file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/archive.h"
#include "platform/core/value.h"

namespace {

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : data) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

struct Note : pf::Archivable {
  pf::Value fields;
  std::string archiveClassName() const override { return "Note"; }
  void encode(pf::Value& keyed) const override {
    for (const auto& [k, v] : fields.entries()) keyed.set(k, v);
  }
};

void check(std::string_view file) {
  auto v = pf::archive::decode(file);
  if (!v) return;
  std::string once = pf::archive::encode(*v);
  auto again = pf::archive::decode(once);
  if (!again || pf::archive::encode(*again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool registered = [] {
    pf::archive::registerClass("Note", [](const pf::Value& keyed) {
      auto n = std::make_shared<Note>();
      n->fields = keyed;
      return n;
    });
    return true;
  }();
  (void)registered;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32(bytes));
  check("pfarchive 1 " + std::string(crc) + " " + std::to_string(size) + "\n" + std::string(bytes));
  return 0;
}
