// Eye enlarging at a touch: finds the dark eye near the touch, then magnifies around it. One
// instance per call; it carries the search's settings and results.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagekit/PixelBuffer.h"

namespace pf {
class Image;
struct Point;
}  // namespace pf

class EffectPartialEyeLarger {
 public:
  std::int32_t RADIUS = 40;
  std::int32_t FIX_BOUND = 2;
  std::int32_t eyePixelMaxNum = 2000;
  std::int32_t binaryThreshold = 0;
  std::int32_t eyePixelNum = 0;
  std::int32_t eyeLeftSide = 0;
  std::int32_t eyeRightSide = 0;
  std::int32_t eyeUpSide = 0;
  std::int32_t eyeDownSide = 0;

  static std::shared_ptr<EffectPartialEyeLarger> init() { return std::shared_ptr<EffectPartialEyeLarger>(new EffectPartialEyeLarger); }

  std::shared_ptr<pf::Image> editImage_point_scale(const std::shared_ptr<pf::Image>& image, const pf::Point& point, float scale);

  // The mean of the dark pixels (below 0.6 of the mean luma; sets binaryThreshold), or the middle.
  void findCenterOfEyeIn_width_height(const std::uint32_t* buffer, int width, int height, int& cx, int& cy);
  // The dark region's box diameter around the centre, 0 when none or too large.
  float getDiameterOfEye_width_height_center(const std::uint32_t* buffer, int width, int height, int cx, int cy);
  // Flood fill of dark (0) map cells from the seed, widening the box; stops past eyePixelMaxNum.
  void findMaxRegion_x_y_width_height(const std::vector<std::uint8_t>& map, int x, int y, int width, int height);

 protected:
  EffectPartialEyeLarger() = default;
};
