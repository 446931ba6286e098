// Helpers of the facade and effects: a picture's premultiplied words, and words back to a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagekit/PixelBuffer.h"

namespace pf {
class Image;
}

namespace kitpictures {

// Straight RGBA picture bytes of w x h words (premultiplied); nullptr on a bad size.
std::shared_ptr<pf::Image> imageFromWords(const std::uint32_t* words, int w, int h);
// Words of the stored bitmap; empty for a null picture.
std::vector<std::uint32_t> wordsOf(const std::shared_ptr<pf::Image>& image);

}  // namespace kitpictures
