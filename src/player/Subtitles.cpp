/*
 * Turns palette colors from RGBA into studio-range YUVA in fixed point. It also blends a
 * palette-indexed subtitle rectangle into a stacked picture: luma at the buffer's start, U and V
 * at uOffset and vOffset at half width and height, all on one pitch. blendSubtitle clips the
 * rectangle to the picture, blends luma pixel by pixel, then blends each chroma sample from the 2
 * x 2 pixels it covers.
 */
#include "player/Subtitles.h"

#include <algorithm>

namespace ovd {

namespace {

constexpr int kScaleBits = 10;
constexpr int kHalf = 1 << (kScaleBits - 1);
constexpr int fix(double x) { return static_cast<int>(x * (1 << kScaleBits) + 0.5); }

}  // namespace

std::uint32_t rgbaToYuva(std::uint32_t rgba) {
  int a = static_cast<int>(rgba >> 24);
  int r = static_cast<int>((rgba >> 16) & 0xFF);
  int g = static_cast<int>((rgba >> 8) & 0xFF);
  int b = static_cast<int>(rgba & 0xFF);
  // White (255, 255, 255) gives (263 + 516 + 100) * 255 + 512 + 16384 = 241041, which shifts down
  // to 235; black gives 16.
  int y = (fix(0.29900 * 219.0 / 255.0) * r + fix(0.58700 * 219.0 / 255.0) * g +
           fix(0.11400 * 219.0 / 255.0) * b + (kHalf + (16 << kScaleBits))) >>
          kScaleBits;
  // U and V are centered on 128, so any gray gives 128 for both.
  int u = ((-fix(0.16874 * 224.0 / 255.0) * r - fix(0.33126 * 224.0 / 255.0) * g +
            fix(0.50000 * 224.0 / 255.0) * b + kHalf - 1) >>
           kScaleBits) +
          128;
  int v = ((fix(0.50000 * 224.0 / 255.0) * r - fix(0.41869 * 224.0 / 255.0) * g -
            fix(0.08131 * 224.0 / 255.0) * b + kHalf - 1) >>
           kScaleBits) +
          128;
  auto clamp = [](int c) { return static_cast<std::uint32_t>(std::clamp(c, 0, 255)); };
  return (static_cast<std::uint32_t>(a) << 24) | (clamp(y) << 16) | (clamp(u) << 8) | clamp(v);
}

void blendSubtitle(std::uint8_t* planes, const StackedLayout& l, const SubtitleBitmap& b) {
  if (!planes || !b.indices || !b.palette || b.w <= 0 || b.h <= 0) return;
  // Clipped to the picture: x = -5 and w = 20 give columns 0 to 14.
  int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
  int x1 = std::min(b.x + b.w, l.width), y1 = std::min(b.y + b.h, l.height);
  if (x0 >= x1 || y0 >= y1) return;
  // The palette entry of a picture pixel, or none outside the rectangle.
  auto entry = [&](int x, int y, std::uint32_t& out) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    // Rows of indices are linesize apart and counted from the rectangle's own corner; the product
    // is taken in 64 bits.
    int index = b.indices[static_cast<std::int64_t>(y - b.y) * b.linesize + (x - b.x)];
    // Indices past the palette's color count are left undrawn.
    if (index >= b.colors) return false;
    out = b.palette[index];
    return true;
  };
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = planes + static_cast<std::int64_t>(y) * l.pitch;
    for (int x = x0; x < x1; ++x) {
      std::uint32_t e;
      if (!entry(x, y, e)) continue;
      int a = static_cast<int>(e >> 24), luma = static_cast<int>((e >> 16) & 0xFF);
      // Alpha 255 gives the subtitle's luma and alpha 0 keeps the picture's; the +127 rounds the
      // division by 255.
      row[x] = static_cast<std::uint8_t>((row[x] * (255 - a) + luma * a + 127) / 255);
    }
  }
  std::uint8_t* uPlane = planes + l.uOffset;
  std::uint8_t* vPlane = planes + l.vOffset;
  // Every chroma sample touched by the clipped columns is visited: x0 = 3 and x1 = 8 give cx 1 to
  // 3.
  for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
    for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
      int weight = 0, sumA = 0, sumU = 0, sumV = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          int x = cx * 2 + dx, y = cy * 2 + dy;
          if (x >= l.width || y >= l.height) continue;
          // The weight counts every picture pixel of the block, not only covered ones, so one
          // opaque pixel of four moves the sample a quarter of the way.
          weight += 255;
          std::uint32_t e;
          if (!entry(x, y, e)) continue;
          int a = static_cast<int>(e >> 24);
          sumA += a;
          sumU += a * static_cast<int>((e >> 8) & 0xFF);
          sumV += a * static_cast<int>(e & 0xFF);
        }
      }
      if (sumA == 0) continue;
      std::int64_t at = static_cast<std::int64_t>(cy) * l.pitch + cx;
      uPlane[at] = static_cast<std::uint8_t>((uPlane[at] * (weight - sumA) + sumU + weight / 2) / weight);
      vPlane[at] = static_cast<std::uint8_t>((vPlane[at] * (weight - sumA) + sumV + weight / 2) / weight);
    }
  }
}

}  // namespace ovd
