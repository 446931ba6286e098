// Any bytes through both decoders (code page 936 and UTF-8): neither reads past the given length
// or writes past one unit per byte, and UTF-8 decoded, encoded and decoded again is unchanged.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/VInit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  _tolvan_vi::VInit();  // loads the code-page tables for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace _tolvan_vi;
  if (size == 0 || size > (1u << 16)) return 0;
  // Exact-size copies, so AddressSanitizer sees any read past the end.
  std::vector<char> bytes(data, data + size);
  int len = static_cast<int>(size);
  std::vector<char16_t> units(size);
  int n936 = MultiByteToUnicode(0, bytes.data(), len, units.data());
  if (n936 < 0 || n936 > len) std::abort();
  UnicodeToMultiByte(0, units.data(), n936, nullptr);

  int n = MultiByteToUnicode(kVCodePageUtf8, bytes.data(), len, units.data());
  if (n < 0 || n > len) std::abort();
  if (n == 0) return 0;
  int need = UnicodeToMultiByte(kVCodePageUtf8, units.data(), n, nullptr);
  std::vector<char> utf8(static_cast<std::size_t>(need));
  if (UnicodeToMultiByte(kVCodePageUtf8, units.data(), n, utf8.data()) != need) std::abort();
  std::vector<char16_t> again(static_cast<std::size_t>(need));
  int m = MultiByteToUnicode(kVCodePageUtf8, utf8.data(), need - 1, again.data());
  // A zero byte ends the first decoding, so the second sees the same text.
  if (m != n || !std::equal(units.begin(), units.begin() + n, again.begin())) std::abort();
  return 0;
}
