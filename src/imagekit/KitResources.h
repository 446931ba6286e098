// The kit's resource bundle: curve files, layer images (first 30 bytes scrambled by the kit's
// scheme) and cover images, read from "<bundle path>/SXImageProcessingKitBundle.bundle/<name>".
// A missing, short or undecodable file is logged and gives nothing; callers then leave their
// buffer as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imagekit/PixelBuffer.h"

inline constexpr const char* kKitBundleName = "SXImageProcessingKitBundle.bundle";
inline constexpr std::size_t kLayerScrambledBytes = 30;

// "<resources>/SXImageProcessingKitBundle.bundle/<name>".
std::string kitResourcePath(const std::string& name);

// T0 master, T1 red, T2 green, T3 blue: the first 1,024 bytes of the file.
struct CurveFile {
  std::uint8_t tables[4][256];
};
// nullopt (logged) when the file is missing or shorter than 1,024 bytes.
std::optional<CurveFile> loadCurveFile(const std::string& name);

// The scheme both ways; it is its own inverse but is named for each direction.
void restoreLayerBytes(std::uint8_t* bytes, std::size_t size);
void scrambleLayerBytes(std::uint8_t* bytes, std::size_t size);

// A w x h buffer of the decoded picture (its own size when w or h is 0); nullptr when the file
// is missing, short or undecodable.
OwnedPixelBuffer loadLayerPixels(int w, int h, const std::string& name);
OwnedPixelBuffer loadCoverPixels(int w, int h, const std::string& name);
