// The player kit's HLS playlist parser on arbitrary text: no crash, no overflow, and every
// segment it accepts has a finite, non-negative duration and a start in order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "player/proto/HlsPlaylist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ovd::proto::HlsPlaylist p;
  ovd::proto::probeHls(text);
  if (ovd::proto::parseHlsPlaylist(text, "http://media.example/a/list.m3u8", &p) != 0) return 0;
  std::int64_t last = -1;
  for (const auto& s : p.segments) {
    if (!std::isfinite(s.duration) || s.duration < 0 || s.start < last) std::abort();
    last = s.start;
  }
  ovd::proto::chooseVariant(p.variants);
  ovd::proto::locateSegment(p, p.totalDuration / 2);
  if (ovd::proto::hlsReloadInterval(p, true, false) < ovd::proto::kHlsMinReloadUs) std::abort();
  return 0;
}
