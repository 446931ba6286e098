// The vignettes: sharp near a centre (type 0) or a band through it (type 1), turning into the
// blurred copy beyond the outer distance.
#pragma once

#include <memory>

namespace pf {
class Image;
struct Point;
}  // namespace pf

class EffectVignette {
 public:
  static std::shared_ptr<pf::Image> editImage_vignetteImage_vType_center_inner_Outer_rotation(
      const std::shared_ptr<pf::Image>& image, const std::shared_ptr<pf::Image>& blurred, int type, const pf::Point& center,
      float inner, float outer, float rotation);
};
