// Built once for each of Highway's targets (this file includes itself through foreach_target.h),
// so it stays out of unity batches.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imagekit/KitStream.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "imagekit/KitStream.h"

HWY_BEFORE_NAMESPACE();
namespace kitstream {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void StreamWords(const std::uint32_t* HWY_RESTRICT src, std::uint32_t* HWY_RESTRICT dst, std::size_t n) {
  const hn::ScalableTag<std::uint32_t> d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  // Streaming stores want whole aligned vectors.
  while (i < n && reinterpret_cast<std::uintptr_t>(dst + i) % (lanes * sizeof(std::uint32_t)) != 0) {
    dst[i] = src[i];
    ++i;
  }
  for (; i + lanes <= n; i += lanes) hn::Stream(hn::LoadU(d, src + i), d, dst + i);
  for (; i < n; ++i) dst[i] = src[i];
}

}  // namespace HWY_NAMESPACE
}  // namespace kitstream
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kitstream {
HWY_EXPORT(StreamWords);
}  // namespace kitstream

void kitStreamWords(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  HWY_DYNAMIC_DISPATCH(kitstream::StreamWords)(src, dst, n);
}

void kitStreamFence() { hwy::FlushStream(); }
#endif
