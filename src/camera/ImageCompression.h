// IF: what the app adds to pictures for sending them: fitting into a size and JPEG data under a
// size limit. Pure functions of the picture; any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace pf {
class Image;
}

namespace IF {

// The picture redrawn to fit inside width x height (points), aspect ratio kept; the picture
// itself when it cannot be scaled (no size, or an empty target).
std::shared_ptr<const pf::Image> scaleWithSize(const std::shared_ptr<const pf::Image>& image, double width,
                                               double height);

// JPEG at quality 0.9, lowered by 0.2 while the data hold more than 500 whole thousands of bytes
// and the quality is above 0. Empty for no picture.
std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image);

// JPEG at `quality`, lowered by 0.2 while the data exceed `maxFileSize` and the quality is above
// 0; still too large: the picture scaled to 100 x 100 at the start quality.
std::string compressedDataFromImage_maxFileSize_compressionQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   std::size_t maxFileSize, double quality);

}  // namespace IF
