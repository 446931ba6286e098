// IF: the picture operations the app adds to the platform's image: scaling to fit a size and JPEG
// data under a size limit. Pure functions of their arguments, any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace pf {
class Image;
}

namespace IF {

// The picture redrawn to fit inside width x height points, its aspect ratio unchanged (same
// scale); the picture itself when it cannot be scaled (no picture, an empty size).
std::shared_ptr<const pf::Image> scaleWithSize(const std::shared_ptr<const pf::Image>& image, double width,
                                               double height);

// JPEG at quality 0.9, lowered by 0.2 while the data reach 501,000 bytes and the quality is
// above 0. Empty for no picture.
std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image);

// JPEG at `quality`, lowered by 0.2 while the data exceed `maxFileSize` and the quality is above
// 0; if still too large, the picture fitted into 100 x 100 at `quality`. Empty for no picture.
std::string compressedDataFromImage_maxFileSize_compressionQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   std::size_t maxFileSize, double quality);

}  // namespace IF
