// SXImageProcessingKit: the kit's front. Presets are chosen by their FilterType number.
#pragma once

#include <memory>

namespace pf {
class Image;
}

class SXImageProcessingKit {
 public:
  // The preset numbered 0..40 (the camera's filter strip order); nullptr for any other number,
  // and the caller keeps its unfiltered picture.
  static std::shared_ptr<pf::Image> filterImage_filterType(const std::shared_ptr<pf::Image>& image, int filterType);
};
