// SXImageProcessingKit: the kit's front. Every operation returns a new picture (nullptr for a
// null one or where said) and leaves its argument alone; all may run off the main thread, and
// slimming calls never overlap.
#pragma once

#include <memory>
#include <string>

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
  // what lies outside the picture is clear. nullptr for an empty rectangle or one with a NaN.
  static ImagePtr cropImage_inRect(const ImagePtr& image, const pf::Rect& rect);
  static ImagePtr rotate90(const ImagePtr& image);   // a quarter turn clockwise
  static ImagePtr rotate270(const ImagePtr& image);  // counter-clockwise: the top edge on the left
  static ImagePtr flipHorizontal(const ImagePtr& image);
  static ImagePtr flipVertical(const ImagePtr& image);
  static ImagePtr blurImage_radius(const ImagePtr& image, int radius);
  static ImagePtr blurImage(const ImagePtr& image);  // radius 2
  // unsharpMix against the blurred copy (same size; otherwise, or for a NaN amount, the picture
  // comes back unchanged).
  static ImagePtr sharpenImage_blur_ratio(const ImagePtr& image, const ImagePtr& blurred, float amount);
  static ImagePtr SlimImage_startPoint_endPoint(const ImagePtr& image, const pf::Point& start, const pf::Point& end);
  static ImagePtr SkinSmoothImage_point(const ImagePtr& image, const pf::Point& point);
  static ImagePtr EyeLargerImage_point(const ImagePtr& image, const pf::Point& point);
  // Type 0 round, 1 band; any other type leaves the picture as it is.
  static ImagePtr vignetteImage_vType_center_inner_Outer_rotation(const ImagePtr& image, int type, const pf::Point& center,
                                                                   float inner, float outer, float rotation);

  // The photo editor's hand-off: the picture (JPEG at full quality, or PNG) as Base64 text in a
  // "sendrix://sendrixinteraction?..." URL opened through the platform. true when it was opened;
  // false when the editor is not installed (or the picture could not be encoded).
  static bool jumpToSendrixEditingWithJPEGRepresentation_callback_appName(const ImagePtr& image, const std::string& callback,
                                                                         const std::string& appName);
  static bool jumpToSendrixEditingWithPNGRepresentation_callback_appName(const ImagePtr& image, const std::string& callback,
                                                                        const std::string& appName);
  static bool jumpToSendrixFilteringWithJPEGRepresentation_callback_appName(const ImagePtr& image, const std::string& callback,
                                                                           const std::string& appName);
  static bool jumpToSendrixFilteringWithPNGRepresentation_callback_appName(const ImagePtr& image, const std::string& callback,
                                                                          const std::string& appName);
  // The editor's answer: true when `url` starts with "<callback>://sendrixinteraction?"; `image`
  // then receives the returned picture when "type" is "confirm" and "img" decodes, else nullptr.
  // The URL comes from another app: bad Base64 or a bad picture gives nullptr, decoded within the
  // platform's size limits. Any other URL gives false and leaves `image` alone.
  static bool retrieveImageFromSendrixURL_callbackURL_image(const std::string& url, const std::string& callback,
                                                           ImagePtr& image);
  static bool openSendrixAtAppStore();
  static constexpr const char* kSendrixAppStoreURL = "https://apps.tolvan.example/sendrix";
};
