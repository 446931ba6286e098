// Any bytes as a gzip body: decoding never reads or writes out of bounds, stays under its output
// limit, ends its output with a zero byte, and hands non-gzip input back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vi/com/util/gzip/GZipHelper.h"
#include "vi/vos/vbase/VMem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  unsigned char* out = nullptr;
  int n = 0;
  int ok = _tolvan_vi::GZipDecompress(data, static_cast<int>(size), &out, &n);
  if (!ok) {
    if (out) std::abort();
    return 0;
  }
  if (n < 0 || out[n] != 0) std::abort();
  bool gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  if (!gzip && (static_cast<std::size_t>(n) != size || std::memcmp(out, data, size) != 0)) std::abort();
  if (gzip && n > _tolvan_vi::kGZipMaxOutput + static_cast<int>(size)) std::abort();
  _tolvan_vi::VMemFree(out);
  return 0;
}
