// CommonFilter: runs the kit's pixel routines over a picture. The picture's straight-alpha RGBA
// bytes become one premultiplied PixelBuffer, the block works on it, and the result is turned
// back into a new picture once; opaque pictures come back byte for byte.
#pragma once

#include <functional>
#include <memory>

#include "imagekit/PixelBuffer.h"

namespace pf {
class Image;
struct Rect;
struct Size;
}  // namespace pf

// A bitmap in the PixelBuffer layout (bitmap info 8194: alpha first, premultiplied, 32-bit
// little-endian); whoever takes `data` owns the memory.
struct ARGBBitmapContext {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  int bitmapInfo = 8194;
  OwnedPixelBuffer data;
};

class CommonFilter {
 public:
  using Block = std::function<void(PixelBuffer buffer, int width, int height)>;

  // The block runs once, synchronously; the result is width x height, scale 1, orientation up
  // (the stored bitmap, whatever the source's orientation). nullptr for a null image or when
  // the working copy cannot be allocated.
  static std::shared_ptr<pf::Image> FilterImage_withBlock(const std::shared_ptr<pf::Image>& image,
                                                          const Block& block);
  static std::shared_ptr<pf::Image> FilterImage_WithCurve(const std::shared_ptr<pf::Image>& image,
                                                          const std::string& curve);
  // The curve, then the cover (at the picture's size) laid over with blendNormal.
  static std::shared_ptr<pf::Image> FilterImage_WithCurve_coverLayer(const std::shared_ptr<pf::Image>& image,
                                                                     const std::string& curve,
                                                                     const std::string& cover);

  // nullptr (reported on standard error) when the memory cannot be had.
  static std::unique_ptr<ARGBBitmapContext> CreateARGBBitmapContext(const pf::Image& image);
  // The stored bitmap as a premultiplied PixelBuffer; nullptr when no bitmap could be made.
  static OwnedPixelBuffer ManipulateImagePixelData(const pf::Image& image);
  // The part inside `rect` (pixels, clipped to the bitmap); nullptr when nothing is inside.
  static OwnedPixelBuffer ManipulateImagePixelData_inRect(const pf::Image& image, const pf::Rect& rect);

  // The picture upright (its orientation applied) at `size` pixels, scale 1. Quality is the
  // phone's interpolation number: 0 default, 1 none, 2 low, 3 high, 4 medium.
  static std::shared_ptr<pf::Image> resizedImage_size_interpolationQuality(const pf::Image& image,
                                                                           const pf::Size& size, int quality);
};
