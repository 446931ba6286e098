// Smoothing of a small disc around a touch.
#pragma once

#include <memory>

namespace pf {
class Image;
struct Point;
}  // namespace pf

class EffectPartialSkinSmooth {
 public:
  // Radius trunc(10 / scale); nothing changes when the square around it leaves the picture.
  static std::shared_ptr<pf::Image> editImage_point_scale(const std::shared_ptr<pf::Image>& image, const pf::Point& point,
                                                          float scale);
};
