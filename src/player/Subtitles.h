// Bitmap subtitles on a stacked picture: palettes turned from RGBA into YUVA, and a subtitle's
// rectangle blended into the picture's planes.
#pragma once

#include <cstdint>

#include "player/Clocks.h"

namespace ovd {

// 0xAARRGGBB to 0xAAYYUUVV with BT.601 studio-range coefficients.
std::uint32_t rgbaToYuva(std::uint32_t rgba);

// One rectangle of palette indices; the palette holds YUVA entries (rgbaToYuva).
struct SubtitleBitmap {
  int x = 0, y = 0, w = 0, h = 0;
  const std::uint8_t* indices = nullptr;
  int linesize = 0;
  const std::uint32_t* palette = nullptr;
  int colors = 0;
};

// Blends the rectangle over the planes at `planes` (laid out as `layout`) by each pixel's alpha;
// what lies outside the picture is left out. Each chroma sample takes the average of the 2 x 2
// pixels it covers.
void blendSubtitle(std::uint8_t* planes, const StackedLayout& layout, const SubtitleBitmap& b);

}  // namespace ovd
