// PixelBuffer: the kit's working picture. width x height 32-bit words 0xAARRGGBB (bytes B, G, R, A
// in memory), colour premultiplied by alpha, row-major, top row first, no row padding.
//
// Routines work in place on buffers their caller owns. Buffers the kit allocates for a caller
// (loaded layers and covers, pixel copies) come as OwnedPixelBuffer and are freed when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

using PixelBuffer = std::uint32_t*;
using OwnedPixelBuffer = std::unique_ptr<std::uint32_t[]>;

// Pixels of a w x h buffer; 0 when a side is not positive or the count is beyond what the
// platform lets a picture have (so no size product can overflow).
std::size_t kitPixelCount(int w, int h);

// An uninitialised buffer of w x h words; nullptr for a bad size or when memory runs out.
OwnedPixelBuffer kitAllocPixels(int w, int h);
// Asks the system to back a large fresh block with large pages: first touching a 12-megapixel
// picture 4 KB at a time costs more than any pass over it. Smaller blocks are left alone.
void kitAdviseLargePages(void* memory, std::size_t bytes);

inline int kitA(std::uint32_t p) { return static_cast<int>(p >> 24); }
inline int kitR(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int kitG(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int kitB(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
inline std::uint32_t kitWord(int a, int r, int g, int b) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
         static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}
inline int kitClamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
