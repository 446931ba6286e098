#include "camera/IF.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/image.h"

namespace IF {

namespace {

// The orientation is not written into JPEG data, so the picture is encoded as it displays.
std::string jpeg(const pf::Image& image, double quality) {
  if (image.orientation() == pf::Orientation::Up) return image.encodeJPEG(quality);
  auto upright = image.upright();
  return upright ? upright->encodeJPEG(quality) : std::string();
}

}  // namespace

std::shared_ptr<const pf::Image> scaleWithSize(const std::shared_ptr<const pf::Image>& image, double width,
                                               double height) {
  if (!image || !(width > 0) || !(height > 0)) return image;
  const pf::Size size = image->size();
  if (!(size.width > 0) || !(size.height > 0)) return image;
  const double ratio = std::min(width / size.width, height / size.height);
  const double scale = image->scale();
  const int w = std::max(1, static_cast<int>(std::lround(size.width * ratio * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * ratio * scale)));
  auto scaled = image->scaled(w, h, pf::ContentMode::ScaleToFill);
  if (!scaled) return image;
  return scaled->withScale(scale);
}

std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image) {
  if (!image) return {};
  double quality = 0.9;
  std::string data = jpeg(*image, quality);
  while (data.size() / 1000 > 500 && quality > 0) {
    quality -= 0.2;
    data = jpeg(*image, quality);
  }
  return data;
}

std::string compressedDataFromImage_maxFileSize_compressionQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   std::size_t maxFileSize, double quality) {
  if (!image) return {};
  double q = quality;
  std::string data = jpeg(*image, q);
  while (data.size() > maxFileSize && q > 0) {
    q -= 0.2;
    data = jpeg(*image, q);
  }
  if (data.size() <= maxFileSize) return data;
  auto small = scaleWithSize(image, 100, 100);
  return small ? jpeg(*small, quality) : data;
}

}  // namespace IF
