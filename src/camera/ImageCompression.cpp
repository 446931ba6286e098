/*
 * Fits pictures into a box and makes JPEG data under a size limit by encoding again at lower
 * qualities, each call working only on the picture it is given.
 */
#include "camera/ImageCompression.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/image.h"

namespace IF {

std::shared_ptr<const pf::Image> scaleWithSize(const std::shared_ptr<const pf::Image>& image, double width,
                                               double height) {
  if (!image) return image;
  const pf::Size size = image->size();
  if (size.width <= 0 || size.height <= 0 || width <= 0 || height <= 0) return image;
  const double ratio = std::min(width / size.width, height / size.height);
  // Pixel sides are points times ratio times scale, rounded and at least 1, so a very thin picture
  // keeps a one-pixel side.
  const int w = std::max(1, static_cast<int>(std::lround(size.width * ratio * image->scale())));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * ratio * image->scale())));
  auto scaled = image->scaled(w, h);
  return scaled ? std::shared_ptr<const pf::Image>(scaled->withScale(image->scale())) : image;
}

std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image) {
  if (!image) return {};
  double quality = 0.9;
  std::string data = image->encodeJPEG(quality);
  // Integer division makes the loop run from 501,000 bytes up; the last step's negative quality is
  // encoded at 0.
  while (data.size() / 1000 > 500 && quality > 0) {
    quality -= 0.2;
    data = image->encodeJPEG(std::max(0.0, quality));
  }
  return data;
}

std::string compressedDataFromImage_maxFileSize_compressionQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   std::size_t maxFileSize, double quality) {
  if (!image) return {};
  const double start = quality;
  std::string data = image->encodeJPEG(quality);
  while (data.size() > maxFileSize && quality > 0) {
    quality -= 0.2;
    data = image->encodeJPEG(std::max(0.0, quality));
  }
  if (data.size() > maxFileSize) {
    // The fallback is 100 x 100 pixels whatever the aspect ratio, at the starting quality, and is
    // not checked against the limit again.
    if (auto small = image->scaled(100, 100)) data = small->encodeJPEG(start);
  }
  return data;
}

}  // namespace IF
