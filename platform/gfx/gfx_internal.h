// Private helpers shared by the pf_gfx sources; not part of the public API.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/image.h"

namespace pf::gfx {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The image's stored bitmap (orientation not applied) as a premultiplied cairo surface.
// Null when cairo cannot allocate it.
SurfacePtr surfaceFromImage(const Image& image);
// The stored bitmap as a source to draw from, without a copy where it can be: then *swapped is
// set, the surface reads the image's pixels in place (keep the image alive while it is used) and
// what is drawn from it has red and blue exchanged; imageFromSurface(..., true) puts them back.
SurfacePtr sourceSurface(const Image& image, bool* swapped);
// Whether every alpha of `count` RGBA pixels is 255.
bool allOpaque(const std::uint8_t* rgba, std::size_t count);
// Straight RGBA to cairo's premultiplied ARGB32.
void premultiplyRow(const std::uint8_t* rgba, int width, std::uint32_t* out);
// The upright picture as a surface.
SurfacePtr uprightSurface(const Image& image);
// Un-premultiplies a cairo ARGB32 surface into a new image; `swapped` exchanges red and blue.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale, bool swapped = false);
cairo_filter_t cairoFilter(Interpolation q);

// Codecs (codec.cpp).
Result<std::shared_ptr<Image>> decodeJPEG(std::string_view bytes, const DecodeOptions& options);
Result<std::shared_ptr<Image>> decodePNG(std::string_view bytes, const DecodeOptions& options);
std::string encodeJPEG(const Image& image, double quality, int exifOrientation = 0);
std::string encodePNG(const Image& image);
// The orientation tag (1..8) of an EXIF block that starts with "Exif\0\0"; 0 when absent or bad.
int exifOrientation(const unsigned char* data, std::size_t size);

// UTF-8 text made valid for Pango: malformed bytes and NULs become U+FFFD.
std::string sanitizeUtf8(std::string_view s);

}  // namespace pf::gfx
