/*
 * Pushes the picture inside a square around the drag's start toward its end. The radius comes from
 * 80 / scale through kitBlockRadius, and the two points come through kitCoordinate. The block
 * filter copies a 2R-wide square centred on the start and warps it. It then pastes the square back
 * whole, or pixel by pixel where the square crosses the picture's edge.
 */
#include "imagekit/EffectPartialSlim.h"

#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitNeighbourhood.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

std::shared_ptr<pf::Image> EffectPartialSlim::editImage_lastPoint_point_scale(const std::shared_ptr<pf::Image>& image,
                                                                              const pf::Point& start, const pf::Point& end,
                                                                              float scale) {
  int R = 0, sx = 0, sy = 0, ex = 0, ey = 0;
  // If any conversion fails, usable is false and the block leaves the pixels alone. The ten added
  // to R below does not change that.
  const bool usable = kitBlockRadius(80 / scale, R) && kitCoordinate(start.x, sx) && kitCoordinate(start.y, sy) &&
                      kitCoordinate(end.x, ex) && kitCoordinate(end.y, ey);
  R += 10;
  return CommonFilter::FilterImage_withBlock(image, [=](PixelBuffer p, int w, int h) {
    if (!usable || R <= 0) return;
    const int left = sx - R, top = sy - R, side = 2 * R;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(side) * side);
    copyBlock(p, w, h, left, top, side, side, block.data());
    // The end is moved into block coordinates. For example, with a start of (100, 100), R = 50 and
    // an end of (120, 100), left is 50, so the end becomes (70, 50) and the centre is (50, 50).
    pushWarp(block.data(), side, side, R, R, ex - left, ey - top, R, 0.3);
    const bool inside = left >= 0 && top >= 0 && left + side <= w && top + side <= h;
    if (inside) {
      pasteBlock(p, w, h, left, top, side, side, block.data());
      return;
    }
    // Partly outside: only the warped pixels that are picture (not the zero fill) go back.
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::uint32_t v = block[static_cast<std::size_t>(y) * side + x];
        const int X = left + x, Y = top + y;
        if (v != 0 && X >= 0 && Y >= 0 && X < w && Y < h) p[static_cast<std::size_t>(Y) * w + X] = v;
      }
  });
}
