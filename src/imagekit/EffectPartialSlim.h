// Slimming: the picture pushed along a drag inside a square around its start.
#pragma once

#include <memory>

namespace pf {
class Image;
struct Point;
}  // namespace pf

class EffectPartialSlim {
 public:
  static std::shared_ptr<pf::Image> editImage_lastPoint_point_scale(const std::shared_ptr<pf::Image>& image,
                                                                    const pf::Point& start, const pf::Point& end, float scale);
};
