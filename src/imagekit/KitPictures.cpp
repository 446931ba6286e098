/*
 * Converts between the kit's premultiplied ARGB words and platform pictures: imageFromWords
 * unpremultiplies each word into straight RGBA bytes for pf::Image::fromPixels, and wordsOf copies
 * w x h words out of CommonFilter's pixel buffer.
 */
#include "imagekit/KitPictures.h"

#include <algorithm>

#include "imagekit/CommonFilter.h"
#include "platform/gfx/image.h"

namespace kitpictures {

std::shared_ptr<pf::Image> imageFromWords(const std::uint32_t* words, int w, int h) {
  const std::size_t n = kitPixelCount(w, h);
  if (n == 0 || !words) return nullptr;
  std::vector<std::uint8_t> rgba(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = words[i];
    const unsigned a = p >> 24;
    std::uint8_t* d = &rgba[4 * i];
    // Alpha 0 has no colour to recover, so its four bytes stay zero.
    if (a == 0) continue;
    // Rounds c x 255 / a to nearest and caps at 255; c 50, a 128: (12750 + 64) / 128 = 100.
    auto um = [a](unsigned c) { return static_cast<std::uint8_t>(a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a)); };
    d[0] = um((p >> 16) & 0xFF);
    d[1] = um((p >> 8) & 0xFF);
    d[2] = um(p & 0xFF);
    d[3] = static_cast<std::uint8_t>(a);
  }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

std::vector<std::uint32_t> wordsOf(const std::shared_ptr<pf::Image>& image) {
  if (!image) return {};
  OwnedPixelBuffer px = CommonFilter::ManipulateImagePixelData(*image);
  if (!px) return {};
  return std::vector<std::uint32_t>(px.get(), px.get() + kitPixelCount(image->pixelWidth(), image->pixelHeight()));
}

}  // namespace kitpictures
