// SXImageProcessingKit: the kit's front. Every operation returns a new picture (nullptr for a
// null one or where said) and leaves its argument alone; all may run off the main thread, and
// slimming calls never overlap.
#pragma once

#include <memory>

namespace pf {
class Image;
struct Point;
struct Rect;
}  // namespace pf

class SXImageProcessingKit {
 public:
  using ImagePtr = std::shared_ptr<pf::Image>;

  // Upright, shrunk to the width when wider (0 keeps the size); scale 1.
  static ImagePtr imageWithImage_scaledToWidth(const ImagePtr& image, float width);
  // The preset numbered 0..40 (the camera's filter strip order); nullptr for any other number,
  // and the caller keeps its unfiltered picture.
  static ImagePtr filterImage_filterType(const ImagePtr& image, int filterType);
  static ImagePtr BetterSkinImage_ratio(const ImagePtr& image, float ratio);
  // The rectangle (rounded) with its origin measured from the bottom-left corner, y upward;
  // what lies outside the picture is clear.
  static ImagePtr cropImage_inRect(const ImagePtr& image, const pf::Rect& rect);
  static ImagePtr rotate90(const ImagePtr& image);   // a quarter turn clockwise
  static ImagePtr rotate270(const ImagePtr& image);  // counter-clockwise: the top edge on the left
  static ImagePtr flipHorizontal(const ImagePtr& image);
  static ImagePtr flipVertical(const ImagePtr& image);
  static ImagePtr blurImage_radius(const ImagePtr& image, int radius);
  static ImagePtr blurImage(const ImagePtr& image);  // radius 2
  // unsharpMix against the blurred copy (same size; otherwise the picture comes back unchanged).
  static ImagePtr sharpenImage_blur_ratio(const ImagePtr& image, const ImagePtr& blurred, float amount);
  static ImagePtr SlimImage_startPoint_endPoint(const ImagePtr& image, const pf::Point& start, const pf::Point& end);
  static ImagePtr SkinSmoothImage_point(const ImagePtr& image, const pf::Point& point);
  static ImagePtr EyeLargerImage_point(const ImagePtr& image, const pf::Point& point);
  // Type 0 round, 1 band; any other type leaves the picture as it is.
  static ImagePtr vignetteImage_vType_center_inner_Outer_rotation(const ImagePtr& image, int type, const pf::Point& center,
                                                                   float inner, float outer, float rotation);
};
