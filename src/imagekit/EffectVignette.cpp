/*
 * Mixes a picture with a blurred copy of the same size, either round a centre (type 0) or along a
 * band through it (type 1), using inner and outer distances. The blurred copy's words are read
 * once, before the block filter runs. A size mismatch logs a warning, and the block then does
 * nothing.
 */
#include "imagekit/EffectVignette.h"

#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitNeighbourhood.h"
#include "imagekit/KitPictures.h"
#include "platform/core/log.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

std::shared_ptr<pf::Image> EffectVignette::editImage_vignetteImage_vType_center_inner_Outer_rotation(
    const std::shared_ptr<pf::Image>& image, const std::shared_ptr<pf::Image>& blurred, int type, const pf::Point& center,
    float inner, float outer, float rotation) {
  std::vector<std::uint32_t> b;
  if (image && blurred && blurred->pixelWidth() == image->pixelWidth() && blurred->pixelHeight() == image->pixelHeight())
    b = kitpictures::wordsOf(blurred);
  else
    pf::log::warn("imagekit: the blurred picture does not match the picture; vignette skipped");
  int cx = 0, cy = 0, in = 0, out = 0;
  const bool usable = kitCoordinate(center.x, cx) && kitCoordinate(center.y, cy) && kitCoordinate(inner, in) &&
                      kitCoordinate(outer, out);
  // The block takes b and the converted numbers by reference. That holds only while
  // FilterImage_withBlock runs it before returning.
  return CommonFilter::FilterImage_withBlock(image, [&](PixelBuffer p, int w, int h) {
    if (b.empty() || !usable) return;
    // A type other than 0 or 1 matches neither call and leaves the pixels as they are.
    if (type == 0) radialMix(p, b.data(), w, h, cx, cy, in, out);
    if (type == 1) bandMix(p, b.data(), w, h, cx, cy, in, out, rotation);
  });
}
