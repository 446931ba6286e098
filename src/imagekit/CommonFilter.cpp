#include "imagekit/CommonFilter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "imagekit/KitBlendModes.h"
#include "imagekit/KitClones.h"
#include "imagekit/KitPixelCore.h"
#include "imagekit/KitResources.h"
#include "imagekit/KitStream.h"
#include "platform/gfx/image.h"

std::size_t kitPixelCount(int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  const auto n = static_cast<std::int64_t>(w) * h;
  return n > pf::Image::kMaxPixels ? 0 : static_cast<std::size_t>(n);
}

OwnedPixelBuffer kitAllocPixels(int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return nullptr;
  OwnedPixelBuffer p(new (std::nothrow) std::uint32_t[n]);
  if (p) kitAdviseLargePages(p.get(), n * 4);
  return p;
}

void kitAdviseLargePages(void* memory, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Smaller blocks come from the heap, where the advice would reach neighbouring allocations.
  constexpr std::size_t kLarge = std::size_t{8} << 20;
  if (!memory || bytes < kLarge) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1), last = (begin + bytes) & ~(page - 1);
  // Only advice: where the system has no large pages the memory stays as it was.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

// The words' bytes are B, G, R, A in memory only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

// Straight RGBA bytes to premultiplied words. Chunks that are wholly opaque (every camera photo)
// only swap R and B, a word at a time, in a loop the compiler vectorises.
KIT_CLONES
void premultiplyInto(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
  constexpr std::size_t kChunk = 1024;
  for (std::size_t start = 0; start < n; start += kChunk) {
    const std::size_t end = std::min(n, start + kChunk);
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = start; i < end; ++i) {
      std::uint32_t v;
      std::memcpy(&v, src + 4 * i, 4);
      all &= v;
    }
    if (all >= 0xFF000000u) {
      for (std::size_t i = start; i < end; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        dst[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
      }
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      const std::uint8_t* s = src + 4 * i;
      const unsigned a = s[3];
      auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
      dst[i] = a << 24 | pm(s[0]) << 16 | pm(s[1]) << 8 | pm(s[2]);
    }
  }
}

// Premultiplied words back to straight RGBA bytes: each word becomes the word whose bytes in
// memory are R, G, B, A (`to` may be `from`). A colour above its alpha (a blend may leave one)
// reads as full.
KIT_CLONES
void unpremultiplyInto(const std::uint32_t* from, std::uint32_t* to, std::size_t n) {
  constexpr std::size_t kChunk = 1024;
  for (std::size_t start = 0; start < n; start += kChunk) {
    const std::size_t end = std::min(n, start + kChunk);
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = start; i < end; ++i) all &= from[i];
    if ((all & 0xFF000000u) == 0xFF000000u) {
      for (std::size_t i = start; i < end; ++i) {
        const std::uint32_t p = from[i];
        to[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      }
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      const std::uint32_t p = from[i];
      const unsigned a = p >> 24;
      if (a == 0) {
        to[i] = 0;
        continue;
      }
      auto um = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
      to[i] = a << 24 | um(p & 0xFF) << 16 | um((p >> 8) & 0xFF) << 8 | um((p >> 16) & 0xFF);
    }
  }
}

// A block larger than the cache is written through streaming stores: each slice is converted in
// a buffer that stays in the first-level cache, then streamed out, so the block's lines are not
// read first only to be overwritten. That cut the pass on a 12-megapixel picture by about a fifth.
// Below kStreamFrom the picture and its result fit in the last-level cache together, where
// ordinary stores keep the result there for the way back and are faster (9 MB: a quarter).
constexpr std::size_t kStreamSlice = 1024;
constexpr std::size_t kStreamFrom = std::size_t{16} << 20;

// dst[0..n) written a slice at a time: convert(start, slice, count) fills the slice, which is
// then streamed out.
template <class Convert>
void streamInSlices(std::uint32_t* dst, std::size_t n, Convert convert) {
  alignas(64) std::uint32_t slice[kStreamSlice];
  for (std::size_t start = 0; start < n; start += kStreamSlice) {
    const std::size_t count = std::min(kStreamSlice, n - start);
    convert(start, slice, count);
    kitStreamWords(slice, dst + start, count);
  }
  kitStreamFence();
}

void premultiplyStreaming(const std::uint8_t* src, std::uint32_t* dst, std::size_t n) {
  streamInSlices(dst, n, [src](std::size_t start, std::uint32_t* slice, std::size_t count) {
    premultiplyInto(src + 4 * start, slice, count);
  });
}

void unpremultiplyStreaming(std::uint32_t* words, std::size_t n) {
  streamInSlices(words, n, [words](std::size_t start, std::uint32_t* slice, std::size_t count) {
    unpremultiplyInto(words + start, slice, count);
  });
}

pf::Interpolation interpolationFor(int quality) {
  switch (quality) {
    case 1: return pf::Interpolation::None;
    case 2: return pf::Interpolation::Low;
    case 3: return pf::Interpolation::High;
    case 4: return pf::Interpolation::Medium;
    default: return pf::Interpolation::Default;
  }
}

}  // namespace

namespace {

// The last large result dropped, kept for the next pass: fresh memory costs a page fault every
// 4 KB (or 2 MB) the first time it is written, which on a 12-megapixel picture took several
// times the pass itself. One block at most, and none beyond kMaxKept, so an idle kit holds no
// more than one photo's worth.
class SpareBlock {
 public:
  static constexpr std::size_t kLarge = std::size_t{8} << 20;
  static constexpr std::size_t kMaxKept = std::size_t{64} << 20;

  // A block of exactly `bytes` bytes (contents unspecified), or nullptr.
  std::unique_ptr<std::vector<std::uint8_t>> take(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_ || spare_->capacity() < bytes) return nullptr;
    auto block = std::move(spare_);
    // Shrinking writes nothing; growing within the capacity writes only the difference.
    block->resize(bytes);
    return block;
  }
  void giveBack(std::vector<std::uint8_t>* block) {
    std::unique_ptr<std::vector<std::uint8_t>> owned(block);
    if (owned->capacity() > kMaxKept) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_ || spare_->capacity() < owned->capacity()) std::swap(spare_, owned);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<std::vector<std::uint8_t>> spare_;
};

// Never destroyed: a picture dropped while the program exits still hands its block back.
SpareBlock& spareBlock() {
  static SpareBlock* spare = new SpareBlock;
  return *spare;
}

}  // namespace

std::shared_ptr<pf::Image> CommonFilter::FilterImage_withBlock(const std::shared_ptr<pf::Image>& image,
                                                               const Block& block) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0) return nullptr;
  // The result's own bytes are the working buffer: a pass touches one picture's worth of memory,
  // not two. A large one reuses the block of a result already dropped when there is one.
  const bool large = n * 4 >= SpareBlock::kLarge;
  std::unique_ptr<std::vector<std::uint8_t>> bytes = large ? spareBlock().take(n * 4) : nullptr;
  const bool stream = n * 4 >= kStreamFrom;
  if (bytes) {
    auto* to = reinterpret_cast<std::uint32_t*>(bytes->data());
    if (stream)
      premultiplyStreaming(image->pixels(), to, n);
    else
      premultiplyInto(image->pixels(), to, n);
  } else {
    // Fresh memory is appended a cache-sized slice at a time, already premultiplied: resizing
    // first would write the whole picture once more with zeros.
    try {
      bytes = std::make_unique<std::vector<std::uint8_t>>();
      bytes->reserve(n * 4);
    } catch (const std::bad_alloc&) {
      std::fputs("Memory not allocated!", stderr);
      return nullptr;
    }
    kitAdviseLargePages(bytes->data(), n * 4);
    constexpr std::size_t kSlice = 4096;
    std::uint32_t slice[kSlice];
    const std::uint8_t* src = image->pixels();
    for (std::size_t start = 0; start < n; start += kSlice) {
      const std::size_t count = std::min(kSlice, n - start);
      premultiplyInto(src + 4 * start, slice, count);
      const auto* sliceBytes = reinterpret_cast<const std::uint8_t*>(slice);
      bytes->insert(bytes->end(), sliceBytes, sliceBytes + 4 * count);
    }
  }
  auto* words = reinterpret_cast<std::uint32_t*>(bytes->data());
  if (block) block(words, w, h);
  if (stream)
    unpremultiplyStreaming(words, n);
  else
    unpremultiplyInto(words, words, n);
  if (!large) return pf::Image::fromPixels(w, h, std::move(*bytes));
  // The picture shares the block and hands it back when the last copy goes.
  std::shared_ptr<const std::vector<std::uint8_t>> store(bytes.release(), [](const std::vector<std::uint8_t>* b) {
    spareBlock().giveBack(const_cast<std::vector<std::uint8_t>*>(b));
  });
  return std::make_shared<pf::Image>(w, h, 1.0, pf::Orientation::Up, std::move(store));
}

std::shared_ptr<pf::Image> CommonFilter::FilterImage_WithCurve(const std::shared_ptr<pf::Image>& image,
                                                               const std::string& curve) {
  return FilterImage_withBlock(image, [&](PixelBuffer p, int w, int h) { applyCurveFile(p, w, h, curve); });
}

std::shared_ptr<pf::Image> CommonFilter::FilterImage_WithCurve_coverLayer(const std::shared_ptr<pf::Image>& image,
                                                                          const std::string& curve,
                                                                          const std::string& cover) {
  return FilterImage_withBlock(image, [&](PixelBuffer p, int w, int h) {
    applyCurveFile(p, w, h, curve);
    if (OwnedPixelBuffer layer = loadCoverPixels(w, h, cover)) blendNormal(p, layer.get(), w, h);
  });
}

std::unique_ptr<ARGBBitmapContext> CommonFilter::CreateARGBBitmapContext(const pf::Image& image) {
  auto context = std::make_unique<ARGBBitmapContext>();
  context->width = image.pixelWidth();
  context->height = image.pixelHeight();
  context->bytesPerRow = 4 * context->width;
  context->data = kitAllocPixels(context->width, context->height);
  if (!context->data) {
    std::fputs("Memory not allocated!", stderr);
    return nullptr;
  }
  return context;
}

OwnedPixelBuffer CommonFilter::ManipulateImagePixelData(const pf::Image& image) {
  std::unique_ptr<ARGBBitmapContext> context = CreateARGBBitmapContext(image);
  if (!context) return nullptr;
  premultiplyInto(image.pixels(), context->data.get(), kitPixelCount(context->width, context->height));
  return std::move(context->data);
}

OwnedPixelBuffer CommonFilter::ManipulateImagePixelData_inRect(const pf::Image& image, const pf::Rect& rect) {
  std::shared_ptr<pf::Image> part = image.cropped(rect);
  if (!part) return nullptr;
  return ManipulateImagePixelData(*part);
}

std::shared_ptr<pf::Image> CommonFilter::resizedImage_size_interpolationQuality(const pf::Image& image,
                                                                                const pf::Size& size, int quality) {
  // The integral rectangle of the size: whole pixels, rounded outward.
  const double wd = std::ceil(size.width), hd = std::ceil(size.height);
  if (!(wd >= 1 && hd >= 1 && wd <= pf::Image::kMaxSide && hd <= pf::Image::kMaxSide)) return nullptr;
  const int w = static_cast<int>(wd), h = static_cast<int>(hd);
  std::shared_ptr<pf::Image> upright = image.upright();
  if (!upright) return nullptr;
  if (upright->pixelWidth() == w && upright->pixelHeight() == h) return upright->withScale(1);
  std::shared_ptr<pf::Image> out = upright->scaled(w, h, pf::ContentMode::ScaleToFill, interpolationFor(quality));
  return out ? out->withScale(1) : nullptr;
}
