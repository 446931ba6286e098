/*
 * Front end of the image kit. It covers resizing, cropping, rotating and flipping, blur and
 * sharpen, the local face edits and vignette, preset choice by number, and passing pictures to and
 * from a photo editor through URLs. The geometric operations share remap, which builds a new RGBA
 * bitmap by asking a mapping for the source pixel of each output pixel. Output pixels that map
 * outside the picture stay zero. Filters go through CommonFilter or SXCPUFilterImplementation, the
 * face edits call the Effect classes, and slim edits are serialised by one process-wide mutex.
 * Outgoing pictures are encoded, base64'd and put in a URL, and incoming URLs are parsed by query
 * key.
 */
#include "imagekit/SXImageProcessingKit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <mutex>
#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/EffectBetterSkin.h"
#include "imagekit/EffectPartialEyeLarger.h"
#include "imagekit/EffectPartialSkinSmooth.h"
#include "imagekit/EffectPartialSlim.h"
#include "imagekit/EffectVignette.h"
#include "imagekit/KitNeighbourhood.h"
#include "imagekit/KitPictures.h"
#include "imagekit/SXCPUFilterImplementation.h"
#include "platform/core/codec.h"
#include "platform/core/log.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"

namespace {

using ImagePtr = SXImageProcessingKit::ImagePtr;

// The stored bitmap's pixels moved to a new ow x oh bitmap: source (x, y) for output (ox, oy).
template <typename From>
ImagePtr remap(const ImagePtr& image, int ow, int oh, From from) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  // A zero-sized output returns null instead of an empty bitmap.
  const std::size_t n = kitPixelCount(ow, oh);
  if (n == 0) return nullptr;
  std::vector<std::uint8_t> out(n * 4, 0);
  const std::uint8_t* in = image->pixels();
  for (int oy = 0; oy < oh; ++oy)
    for (int ox = 0; ox < ow; ++ox) {
      int x, y;
      from(ox, oy, x, y);
      // Sources off the picture are skipped, so those output pixels keep their zero bytes, which
      // is transparent black.
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      // Offsets are computed in size_t so that large bitmaps do not overflow int.
      const std::uint8_t* s = in + (static_cast<std::size_t>(y) * w + x) * 4;
      std::copy(s, s + 4, &out[(static_cast<std::size_t>(oy) * ow + ox) * 4]);
    }
  return pf::Image::fromPixels(ow, oh, std::move(out));
}

std::mutex& slimLock() {
  // A function-local static, which the language initialises once, on first use, even when several
  // threads call at the same moment.
  static std::mutex m;
  return m;
}

}  // namespace

ImagePtr SXImageProcessingKit::imageWithImage_scaledToWidth(const ImagePtr& image, float width) {
  if (!image) return nullptr;
  const pf::Orientation o = image->orientation();
  // For quarter-turn orientations the displayed width is the stored height, so the width limit
  // applies to the side the viewer sees.
  const bool quarter = o == pf::Orientation::Left || o == pf::Orientation::Right || o == pf::Orientation::LeftMirrored ||
                       o == pf::Orientation::RightMirrored;
  const double iw = quarter ? image->pixelHeight() : image->pixelWidth();
  const double ih = quarter ? image->pixelWidth() : image->pixelHeight();
  double w = iw, h = ih;
  // The image only ever shrinks. A width of 0, or one not below the displayed width, keeps the
  // size; 500 on a 1000 x 800 display gives 500 x 400.
  if (width != 0 && width < iw) {
    w = width;
    h = ih * width / iw;
  }
  // Whole pixels, and at least one each way (a negative width, however large, gives one).
  const int wi = static_cast<int>(std::max(1.0, w)), hi = static_cast<int>(std::max(1.0, h));
  // The size is passed in whole pixels, and 3 is the interpolation-quality argument to
  // CommonFilter.
  return CommonFilter::resizedImage_size_interpolationQuality(*image, pf::Size{double(wi), double(hi)}, 3);
}

ImagePtr SXImageProcessingKit::filterImage_filterType(const ImagePtr& image, int filterType) {
  using F = SXCPUFilterImplementation;
  using Preset = ImagePtr (*)(const ImagePtr&);
  // The index is the filter type, and this order must match kNumbered in the tests.
  // F::filterEmission resolves here to the one-argument overload, so each call takes a fresh seed.
  static const Preset kPresets[41] = {
      F::filterWeiMei,         F::filterBluetone,    F::filterQingXin,     F::filterSweety,     F::filterSunny,
      F::filterEmission,       F::filterSketch,      F::filterClassicLomo, F::filterXuanCaiLomo, F::filterBanBo,
      F::filterJiuShiGuang,    F::filterrouguang,    F::filterLaoZhaoPian, F::filterXuanGuang,  F::filterXueHua,
      F::filterNiHong,         F::filterStrongConstract, F::filterYouHua,  F::filterPopStyle,   F::filterYellow,
      F::filterSCRed,          F::filterSCPurple,    F::filterXinGuang,    F::filterSpoondrift, F::filterOldWithFrame,
      F::filterEtoc,           F::filterSCYellow,    F::filterSCGreen,     F::filterSCCyan,     F::filterSCBlue,
      F::filterGray,           F::filterAutumn,      F::filterHDR,         F::filterClassicHDR, F::filterDiana,
      F::filterNashville,      F::filterMemory,      F::filterLake,        F::filterAmaro,      F::filterLightLeak,
      F::filterAnsel,
  };
  // The range is checked before indexing, so no type outside 0..40 reads past the table.
  if (filterType < 0 || filterType > 40) return nullptr;
  return kPresets[filterType](image);
}

ImagePtr SXImageProcessingKit::BetterSkinImage_ratio(const ImagePtr& image, float ratio) {
  // The radius-7 blur is made first, then EffectBetterSkin mixes it with the original by ratio.
  ImagePtr blurred = EffectBetterSkin::blurImage_radius(image, 7);
  return EffectBetterSkin::srcImage_blur_ratio(image, blurred, ratio);
}

ImagePtr SXImageProcessingKit::cropImage_inRect(const ImagePtr& image, const pf::Rect& rect) {
  if (!image) return nullptr;
  // Rounded half away from zero. A NaN origin or side crops nothing; an origin far off (or
  // infinite) is taken at kitCoordinate's limit, off the picture.
  int x = 0, y = 0, cw = 0, ch = 0;
  if (!kitCoordinate(std::round(rect.x()), x) || !kitCoordinate(std::round(rect.y()), y) ||
      !kitCoordinate(std::round(rect.width()), cw) || !kitCoordinate(std::round(rect.height()), ch))
    return nullptr;
  // A side that is zero, negative or too large gives null before any allocation.
  if (cw <= 0 || ch <= 0 || cw > pf::Image::kMaxSide || ch > pf::Image::kMaxSide) return nullptr;
  const long ih = image->pixelHeight();
  // Drawn at (-x, -y) in a y-up bitmap: output row r is picture row ih - ch - y + r.
  return remap(image, cw, ch, [&](int ox, int oy, int& sx, int& sy) {
    // Example: for a picture 100 high, with crop y 10 and height 20, output row 0 is picture row
    // 70 and row 19 is row 89. The arithmetic is done in long, and out-of-range positions become
    // -1 so remap leaves them blank.
    const long px = static_cast<long>(x) + ox, py = ih - ch - y + oy;
    const bool ok = px >= 0 && py >= 0 && px <= pf::Image::kMaxSide && py <= pf::Image::kMaxSide;
    sx = ok ? static_cast<int>(px) : -1;
    sy = ok ? static_cast<int>(py) : -1;
  });
}

ImagePtr SXImageProcessingKit::rotate90(const ImagePtr& image) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  // The output is h wide and w tall, and output (ox, oy) takes source (oy, h - 1 - ox). For a 3 x
  // 2 picture, the 2 x 3 output's (0, 0) comes from (0, 1).
  return remap(image, h, w, [h](int ox, int oy, int& x, int& y) {
    x = oy;
    y = h - 1 - ox;
  });
}

ImagePtr SXImageProcessingKit::rotate270(const ImagePtr& image) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  // This is the inverse of rotate90: output (ox, oy) takes source (w - 1 - oy, ox). For a 3 x 2
  // picture, the output's (0, 0) comes from (2, 0).
  return remap(image, h, w, [w](int ox, int oy, int& x, int& y) {
    x = w - 1 - oy;
    y = ox;
  });
}

ImagePtr SXImageProcessingKit::flipHorizontal(const ImagePtr& image) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  return remap(image, w, h, [w](int ox, int oy, int& x, int& y) {
    // A mirror across the vertical axis; rows are unchanged.
    x = w - 1 - ox;
    y = oy;
  });
}

ImagePtr SXImageProcessingKit::flipVertical(const ImagePtr& image) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  return remap(image, w, h, [h](int ox, int oy, int& x, int& y) {
    x = ox;
    y = h - 1 - oy;
  });
}

ImagePtr SXImageProcessingKit::blurImage_radius(const ImagePtr& image, int radius) {
  // The radius passes straight to boxBlur; blurImage uses 2.
  return CommonFilter::FilterImage_withBlock(image, [radius](PixelBuffer p, int w, int h) { boxBlur(p, w, h, radius); });
}

ImagePtr SXImageProcessingKit::blurImage(const ImagePtr& image) { return blurImage_radius(image, 2); }

ImagePtr SXImageProcessingKit::sharpenImage_blur_ratio(const ImagePtr& image, const ImagePtr& blurred, float amount) {
  // b stays empty when either picture is null or the sizes differ. In that case the block, after
  // the warning, leaves the pixels unchanged.
  std::vector<std::uint32_t> b;
  if (image && blurred && blurred->pixelWidth() == image->pixelWidth() && blurred->pixelHeight() == image->pixelHeight())
    b = kitpictures::wordsOf(blurred);
  else
    pf::log::warn("imagekit: the blurred picture does not match the picture; sharpening skipped");
  return CommonFilter::FilterImage_withBlock(image, [&b, amount](PixelBuffer p, int w, int h) {
    if (!b.empty()) unsharpMix(p, b.data(), w, h, amount);
  });
}

ImagePtr SXImageProcessingKit::SlimImage_startPoint_endPoint(const ImagePtr& image, const pf::Point& start,
                                                             const pf::Point& end) {
  // The lock is held for the whole edit, so only one slim edit runs at a time in the process; the
  // scale is fixed at 0.5.
  std::lock_guard<std::mutex> lock(slimLock());
  return EffectPartialSlim::editImage_lastPoint_point_scale(image, start, end, 0.5f);
}

ImagePtr SXImageProcessingKit::SkinSmoothImage_point(const ImagePtr& image, const pf::Point& point) {
  // The scale is fixed at 0.5, as in the slim and eye edits, but no lock is taken here.
  return EffectPartialSkinSmooth::editImage_point_scale(image, point, 0.5f);
}

ImagePtr SXImageProcessingKit::EyeLargerImage_point(const ImagePtr& image, const pf::Point& point) {
  // Goes through the instance returned by init().
  return EffectPartialEyeLarger::init()->editImage_point_scale(image, point, 0.5f);
}

ImagePtr SXImageProcessingKit::vignetteImage_vType_center_inner_Outer_rotation(const ImagePtr& image, int type,
                                                                               const pf::Point& center, float inner,
                                                                               float outer, float rotation) {
  if (!image) return nullptr;
  const pf::Size size = image->size();
  // A tiny scale makes the size in points as large as it likes (infinite once squared): a radius
  // past the largest blurs as the largest.
  const double diagonal = std::sqrt(size.width * size.width + size.height * size.height);
  const int r = static_cast<int>(std::min(std::round(diagonal / 180), double(kKitMaxBlurRadius)));
  ImagePtr blurred = blurImage_radius(image, r);
  return EffectVignette::editImage_vignetteImage_vType_center_inner_Outer_rotation(image, blurred, type, center, inner, outer,
                                                                                  rotation);
}

namespace {

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (UTF-8 bytes as they are).
std::string percentEscape(const std::string& text) {
  // For example, a space becomes %20, and the two UTF-8 bytes of é become %C3%A9.
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first, then the low one, in uppercase hex.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// %XX back to bytes; a % not followed by two hex digits stays as it is.
std::string percentUnescape(const std::string& text) {
  // This lambda is correct only for hex digits, which the caller checks first; a-f and A-F both
  // map to 10 to 15.
  auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10); };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 2 < size ensures both digits exist. "%41" becomes "A", while "%4" at the end and "%zz"
    // are copied unchanged, and "+" is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool jump(const ImagePtr& image, const std::string& callback, const std::string& appName, const char* action, bool jpeg) {
  if (!image) return false;
  // Encodes as JPEG at quality 1.0 or as PNG; an empty encoding makes the jump fail.
  const std::string bytes = jpeg ? image->encodeJPEG(1.0) : image->encodePNG();
  pf::log::info("lenth = " + std::to_string(bytes.size()));
  if (bytes.empty()) return false;
  const std::string text = pf::base64::encode(pf::Bytes(bytes.begin(), bytes.end()));
  // The app name and callback are escaped. The action is a literal, and the base64 text is
  // appended as is.
  const std::string url = std::string("sendrix://sendrixinteraction?app=") + percentEscape(appName) + "&action=" + action +
                          "&callback=" + percentEscape(callback) + "&imagetype=" + (jpeg ? "jpg" : "png") + "&img=" + text;
  pf::Application& app = pf::Application::shared();
  // Returns false without opening when the URL cannot be opened; otherwise returns openURL's
  // result.
  if (!app.canOpenURL(url)) return false;
  return app.openURL(url);
}

}  // namespace

bool SXImageProcessingKit::jumpToSendrixEditingWithJPEGRepresentation_callback_appName(const ImagePtr& image,
                                                                                       const std::string& callback,
                                                                                       const std::string& appName) {
  // The four public jumps differ only in the action ("edit" or "filter") and the encoding.
  return jump(image, callback, appName, "edit", true);
}

bool SXImageProcessingKit::jumpToSendrixEditingWithPNGRepresentation_callback_appName(const ImagePtr& image,
                                                                                      const std::string& callback,
                                                                                      const std::string& appName) {
  return jump(image, callback, appName, "edit", false);
}

bool SXImageProcessingKit::jumpToSendrixFilteringWithJPEGRepresentation_callback_appName(const ImagePtr& image,
                                                                                         const std::string& callback,
                                                                                         const std::string& appName) {
  return jump(image, callback, appName, "filter", true);
}

bool SXImageProcessingKit::jumpToSendrixFilteringWithPNGRepresentation_callback_appName(const ImagePtr& image,
                                                                                        const std::string& callback,
                                                                                        const std::string& appName) {
  return jump(image, callback, appName, "filter", false);
}

bool SXImageProcessingKit::retrieveImageFromSendrixURL_callbackURL_image(const std::string& url, const std::string& callback,
                                                                         ImagePtr& image) {
  const std::string prefix = callback + "://sendrixinteraction?";
  // The URL must begin with the callback scheme followed by the fixed interaction host and its
  // '?'. Otherwise the method returns false and leaves image untouched.
  if (url.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string query = url.substr(url.find('?') + 1);
  std::string type, img;
  bool haveImg = false;
  std::size_t start = 0;
  // The query is split on '&'. start <= size lets an empty query, or one ending in '&', yield a
  // last empty part, which is skipped for lacking '='. A repeated key keeps its last value.
  while (start <= query.size()) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string part = query.substr(start, end - start);
    const std::size_t eq = part.find('=');
    if (eq != std::string::npos) {
      // The split is at the first '=', so a value may itself contain '='. Only the value is
      // unescaped.
      const std::string key = part.substr(0, eq), value = percentUnescape(part.substr(eq + 1));
      if (key == "type") type = value;
      if (key == "img") {
        img = value;
        haveImg = true;
      }
    }
    start = end + 1;
  }
  // image is reset to null first, so anything short of a confirmed, readable picture leaves it
  // null.
  image = nullptr;
  if (type == "confirm" && haveImg) {
    std::optional<pf::Bytes> bytes = pf::base64::decode(img);
    if (bytes) image = pf::Image::decode(*bytes);
    if (!image) pf::log::warn("imagekit: the photo editor's picture could not be read");
  }
  // True means the URL matched the callback prefix, even when no picture was read, so callers must
  // check image.
  return true;
}

bool SXImageProcessingKit::openSendrixAtAppStore() {
  pf::Application& app = pf::Application::shared();
  // Opens the store URL only when canOpenURL accepts it.
  return app.canOpenURL(kSendrixAppStoreURL) && app.openURL(kSendrixAppStoreURL);
}
