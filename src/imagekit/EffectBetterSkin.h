// Whole-picture skin smoothing: a softened, edge-keeping blur mixed back into the picture.
#pragma once

#include <memory>

namespace pf {
class Image;
}

class EffectBetterSkin {
 public:
  // toneCurve(70) then selectiveBoxBlur(radius, 7), in one pass.
  static std::shared_ptr<pf::Image> blurImage_radius(const std::shared_ptr<pf::Image>& image, int radius);
  // toneCurve(60) then gaussianSmooth.
  static std::shared_ptr<pf::Image> srcImage(const std::shared_ptr<pf::Image>& image);
  // skinMix against the blurred picture (same size; otherwise, or for a NaN ratio, the picture
  // comes back unchanged).
  static std::shared_ptr<pf::Image> srcImage_blur_ratio(const std::shared_ptr<pf::Image>& image,
                                                        const std::shared_ptr<pf::Image>& blurred, float ratio);
};
