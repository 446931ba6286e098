/*
 * Smooths a disc around a touch in one CommonFilter pass. A square of side 2(b + 10) centred on
 * the touch is copied out, smoothCircle works on it about the touch with radius b, and the square
 * is pasted back.
 */
#include "imagekit/EffectPartialSkinSmooth.h"

#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitNeighbourhood.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

std::shared_ptr<pf::Image> EffectPartialSkinSmooth::editImage_point_scale(const std::shared_ptr<pf::Image>& image,
                                                                          const pf::Point& point, float scale) {
  int b = 0, px = 0, py = 0;
  const bool usable = kitBlockRadius(10 / scale, b) && kitCoordinate(point.x, px) && kitCoordinate(point.y, py);
  // The square reaches 10 pixels past the radius. At scale 1, b is 10 and half is 20, so the touch
  // needs px >= 20 and px <= w - 21 (likewise for y).
  const int half = b + 10;
  return CommonFilter::FilterImage_withBlock(image, [=](PixelBuffer p, int w, int h) {
    const int left = px - half, top = py - half;
    if (!usable || left < 0 || top < 0 || px + half >= w || py + half >= h || half <= 0) return;
    const int side = 2 * half;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(side) * side);
    copyBlock(p, w, h, left, top, side, side, block.data());
    smoothCircle(block.data(), side, side, px - left, py - top, b);
    pasteBlock(p, w, h, left, top, side, side, block.data());
  });
}
