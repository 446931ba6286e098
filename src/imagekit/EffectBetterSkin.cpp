/*
 * Three skin passes, each a single run of CommonFilter's block over a premultiplied copy of the
 * picture. blurImage_radius and srcImage prepare pictures, and srcImage_blur_ratio mixes the
 * picture with a blurred one through skinMix.
 */
#include "imagekit/EffectBetterSkin.h"

#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitNeighbourhood.h"
#include "imagekit/KitPictures.h"
#include "imagekit/KitPixelCore.h"
#include "platform/core/log.h"
#include "platform/gfx/image.h"

std::shared_ptr<pf::Image> EffectBetterSkin::blurImage_radius(const std::shared_ptr<pf::Image>& image, int radius) {
  return CommonFilter::FilterImage_withBlock(image, [radius](PixelBuffer p, int w, int h) {
    toneCurve(p, w, h, 70);
    selectiveBoxBlur(p, w, h, radius, 7);
  });
}

std::shared_ptr<pf::Image> EffectBetterSkin::srcImage(const std::shared_ptr<pf::Image>& image) {
  return CommonFilter::FilterImage_withBlock(image, [](PixelBuffer p, int w, int h) {
    toneCurve(p, w, h, 60);
    gaussianSmooth(p, w, h);
  });
}

std::shared_ptr<pf::Image> EffectBetterSkin::srcImage_blur_ratio(const std::shared_ptr<pf::Image>& image,
                                                                 const std::shared_ptr<pf::Image>& blurred, float ratio) {
  // b stays empty when either picture is null or the sizes differ. The block then leaves the
  // buffer as it is, so the result is only CommonFilter's round trip (nullptr for a null image).
  std::vector<std::uint32_t> b;
  if (image && blurred && blurred->pixelWidth() == image->pixelWidth() && blurred->pixelHeight() == image->pixelHeight())
    b = kitpictures::wordsOf(blurred);
  else
    pf::log::warn("imagekit: the blurred picture does not match the picture; skin mix skipped");
  // Capturing b by reference holds because the block runs once, synchronously, inside
  // FilterImage_withBlock.
  return CommonFilter::FilterImage_withBlock(image, [&b, ratio](PixelBuffer p, int w, int h) {
    if (!b.empty()) skinMix(p, b.data(), w, h, ratio);
  });
}
