/*
 * Reads the kit's bundle files from disk and turns them into curve tables or pixel buffers.
 * readResource loads a whole file, and loadCurveFile copies its first 1,024 bytes into a
 * CurveFile. loadLayerPixels and loadCoverPixels both go through pixelsOfPicture, which for layers
 * first XORs the leading bytes with kLayerKey, then decodes the picture, redraws it at the
 * requested size when needed and copies the pixels out. Each failure along the way is logged by
 * name and gives nothing.
 */
#include "imagekit/KitResources.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "imagekit/CommonFilter.h"
#include "platform/core/app_home.h"
#include "platform/core/log.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace {

// Both restoreLayerBytes and scrambleLayerBytes XOR with this table, so applying either one twice
// gives back the input.
constexpr std::uint8_t kLayerKey[kLayerScrambledBytes] = {
#include "imagekit/KitLayerScheme.inc"
};

// The whole file, or nothing when it cannot be read. Resource files are small (a few hundred
// kilobytes); the decoder's own size limits still apply to what they claim.
std::optional<std::vector<std::uint8_t>> readResource(const std::string& name) {
  std::ifstream in(kitResourcePath(name), std::ios::binary);
  // A file that cannot be opened gives nullopt, which callers treat as missing.
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() reports a read error part-way through. Reaching end of file only sets eof and fail, so a
  // complete read still returns the bytes.
  if (in.bad()) return std::nullopt;
  return bytes;
}

OwnedPixelBuffer pixelsOfPicture(int w, int h, const std::string& name, bool restore) {
  std::optional<std::vector<std::uint8_t>> bytes = readResource(name);
  if (!bytes) {
    pf::log::warn("imagekit: no picture \"" + name + "\" in the bundle; blend skipped");
    return nullptr;
  }
  if (restore) {
    // A file shorter than the XOR span is refused before any bytes are changed.
    if (bytes->size() < kLayerScrambledBytes) {
      pf::log::warn("imagekit: layer \"" + name + "\" is too short; blend skipped");
      return nullptr;
    }
    restoreLayerBytes(bytes->data(), bytes->size());
  }
  std::shared_ptr<pf::Image> image = pf::Image::decode(*bytes);
  if (!image) {
    pf::log::warn("imagekit: picture \"" + name + "\" cannot be decoded; blend skipped");
    return nullptr;
  }
  // A zero side keeps the picture's own size. Otherwise the size is checked first, so an
  // impossible request is refused before a resize allocates anything.
  if (w != 0 && h != 0) {
    if (kitPixelCount(w, h) == 0) {
      pf::log::warn("imagekit: picture \"" + name + "\" asked for at a bad size; blend skipped");
      return nullptr;
    }
    // A picture that already has the right size is still redrawn when its orientation is not Up.
    if (image->pixelWidth() != w || image->pixelHeight() != h || image->orientation() != pf::Orientation::Up)
      image = CommonFilter::resizedImage_size_interpolationQuality(*image, pf::Size{double(w), double(h)}, 3);
    if (!image) return nullptr;
  }
  return CommonFilter::ManipulateImagePixelData(*image);
}

}  // namespace

std::string kitResourcePath(const std::string& name) {
  return pf::AppHome::resources() + "/" + kKitBundleName + "/" + name;
}

std::optional<CurveFile> loadCurveFile(const std::string& name) {
  std::optional<std::vector<std::uint8_t>> bytes = readResource(name);
  // sizeof(CurveFile) is 1,024. Longer files are accepted and the bytes past 1,024 are ignored.
  if (!bytes || bytes->size() < sizeof(CurveFile)) {
    pf::log::warn("imagekit: curve file \"" + name + "\" is missing or shorter than 1024 bytes; curve skipped");
    return std::nullopt;
  }
  CurveFile curve;
  std::memcpy(curve.tables, bytes->data(), sizeof curve.tables);
  return curve;
}

void restoreLayerBytes(std::uint8_t* bytes, std::size_t size) {
  // The loop stops at whichever is shorter, size or kLayerScrambledBytes, so short buffers are
  // changed only as far as they go and later bytes are never touched.
  for (std::size_t i = 0; i < size && i < kLayerScrambledBytes; ++i) bytes[i] ^= kLayerKey[i];
}

void scrambleLayerBytes(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && i < kLayerScrambledBytes; ++i) bytes[i] ^= kLayerKey[i];
}

OwnedPixelBuffer loadLayerPixels(int w, int h, const std::string& name) { return pixelsOfPicture(w, h, name, true); }

OwnedPixelBuffer loadCoverPixels(int w, int h, const std::string& name) { return pixelsOfPicture(w, h, name, false); }
