// Image storage, metadata and pixel transforms. Resampling goes through cairo.
#include "platform/gfx/image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/files.h"
#include "platform/gfx/gfx_internal.h"

namespace pf {

using gfx::SurfacePtr;

// EXIF tag values 2 to 8 map one to one, while 1 and every value outside 1..8 (zero, negative or
// unknown) read as Up, so an unreadable tag leaves the picture unturned.
Orientation orientationFromExif(int v) {
  switch (v) {
    case 2: return Orientation::UpMirrored;
    case 3: return Orientation::Down;
    case 4: return Orientation::DownMirrored;
    case 5: return Orientation::LeftMirrored;
    case 6: return Orientation::Right;
    case 7: return Orientation::RightMirrored;
    case 8: return Orientation::Left;
    default: return Orientation::Up;
  }
}

// Inverse of orientationFromExif for all eight named enumerators, so writing a tag and reading it
// back gives the same Orientation.
int exifFromOrientation(Orientation o) {
  switch (o) {
    case Orientation::Up: return 1;
    case Orientation::UpMirrored: return 2;
    case Orientation::Down: return 3;
    case Orientation::DownMirrored: return 4;
    case Orientation::LeftMirrored: return 5;
    case Orientation::Right: return 6;
    case Orientation::RightMirrored: return 7;
    case Orientation::Left: return 8;
  }
  // Reached only by an int cast into Orientation outside the eight named values; such a value is
  // written as 1, the Up tag.
  return 1;
}

namespace {

// Both sides must lie in 1..kMaxSide and the area must not exceed kMaxPixels, with the product
// taken in 64 bits. For example, 20000 x 20000 passes the side test but has 400,000,000 pixels, so
// it is refused.
bool sideOk(int w, int h) {
  return w > 0 && h > 0 && w <= Image::kMaxSide && h <= Image::kMaxSide &&
         static_cast<std::int64_t>(w) * h <= Image::kMaxPixels;
}

// Zero, negative, NaN and infinite scales become 1, so the divisions by scale_ in size() always
// give finite points.
double sane(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

// These are the quarter-turn orientations, whose displayed width is the stored height.
bool swapsSides(Orientation o) {
  return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
         o == Orientation::RightMirrored;
}

}  // namespace

// The pixel store is adopted as a shared pointer, so several Images can hold one buffer. The scale
// is passed through sane(), so every construction path ends with a usable scale.
Image::Image(int w, int h, double scale, Orientation o, std::shared_ptr<const std::vector<std::uint8_t>> px,
             EdgeInsets caps)
    : width_(w), height_(h), scale_(sane(scale)), orientation_(o), pixels_(std::move(px)), capInsets_(caps) {}

std::shared_ptr<Image> Image::create(int w, int h, double scale, Color fill) {
  if (!sideOk(w, h)) return nullptr;
  // The side check above bounds w * h, so this byte count cannot overflow size_t.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  const std::uint8_t c[4] = {fill.red8(), fill.green8(), fill.blue8(), fill.alpha8()};
  // Copies the fill's four RGBA bytes into every pixel. A clear fill leaves all bytes zero.
  for (std::size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], c, 4);
  return fromPixels(w, h, std::move(px), scale);
}

std::shared_ptr<Image> Image::fromPixels(int w, int h, std::vector<std::uint8_t> rgba, double scale,
                                         Orientation o) {
  // Rows carry no padding, so the buffer must hold exactly w * h * 4 bytes. A short or long buffer
  // gives nullptr instead of a misread bitmap.
  if (!sideOk(w, h) || rgba.size() != static_cast<std::size_t>(w) * h * 4) return nullptr;
  // The const shared store created here is the one that withScale, withOrientation and
  // withCapInsets later share without copying.
  return std::make_shared<Image>(w, h, scale, o, std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba)));
}

Result<std::shared_ptr<Image>> Image::decodeChecked(std::string_view b, const DecodeOptions& o) {
  // The format is chosen by signature only. A JPEG starts with its SOI marker followed by the
  // first byte of the next marker, and a PNG starts with its fixed eight-byte signature.
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return gfx::decodeJPEG(b, o);
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return gfx::decodePNG(b, o);
  // Input that is too short or has any other signature is refused here, before any decoder sees
  // it.
  return Error{kNotAPicture, "neither JPEG nor PNG"};
}

std::shared_ptr<Image> Image::decode(std::string_view b, const DecodeOptions& o) {
  auto decoded = decodeChecked(b, o);
  // The Result's error is dropped here; callers that need the ImageError code call decodeChecked.
  return decoded ? decoded.value() : nullptr;
}

std::shared_ptr<Image> Image::decode(const std::vector<std::uint8_t>& b, const DecodeOptions& o) {
  // Views the vector's bytes as a string_view for the sniffing decode, without copying them.
  return decode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), o);
}

std::shared_ptr<Image> Image::load(const std::string& path, const DecodeOptions& options) {
  auto bytes = files::read(path);
  // An unreadable or missing file gives nullptr, the same as undecodable bytes.
  if (!bytes.ok()) return nullptr;
  DecodeOptions o = options;
  // The negated test also catches negative and NaN scales, so only a positive scale from the
  // caller overrides the file name.
  if (!(o.scale > 0)) {
    // Only '/' is treated as a separator. Both the name after the last '/' and the stem before the
    // last '.' are computed.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) o.scale = 2;
    else if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) o.scale = 3;
  }
  return decode(bytes.value(), o);
}

std::string Image::encodeJPEG(double quality) const { return gfx::encodeJPEG(*this, quality); }

std::string Image::encodeJPEG(double quality, Orientation exifOrientation) const {
  // The tag comes from the argument, not from orientation_; the bitmap is written as stored.
  return gfx::encodeJPEG(*this, quality, exifFromOrientation(exifOrientation));
}
std::string Image::encodePNG() const { return gfx::encodePNG(*this); }

Size Image::size() const {
  // Points are pixels divided by scale. For example, a 40 x 20 bitmap at scale 2 is 20 x 10, and
  // with Right it is reported as 10 x 20.
  Size s{width_ / scale_, height_ / scale_};
  return swapsSides(orientation_) ? Size{s.height, s.width} : s;
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
  // The offset is computed in size_t because y * width_ * 4 can exceed int for large bitmaps.
  const std::uint8_t* p = pixels() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  // Repacks the RGBA bytes into the Color word with alpha in the top byte, then red, green and
  // blue.
  return Color((std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
}

// byteCount() / 4 is the pixel count, since fromPixels guarantees four bytes per pixel.
bool Image::isOpaque() const { return gfx::allOpaque(pixels(), byteCount() / 4); }

std::shared_ptr<Image> Image::withScale(double scale) const {
  // The new Image shares pixels_ and keeps every other field. The new scale still goes through the
  // constructor's sane().
  return std::make_shared<Image>(width_, height_, scale, orientation_, pixels_, capInsets_);
}
std::shared_ptr<Image> Image::withOrientation(Orientation o) const {
  return std::make_shared<Image>(width_, height_, scale_, o, pixels_, capInsets_);
}
std::shared_ptr<Image> Image::withCapInsets(const EdgeInsets& insets) const {
  return std::make_shared<Image>(width_, height_, scale_, orientation_, pixels_, insets);
}

std::shared_ptr<Image> Image::upright() const {
  const int w = width_, h = height_;
  // An Up image needs no turning, so it gets a fresh Image that shares the same pixel store.
  if (orientation_ == Orientation::Up) return std::make_shared<Image>(w, h, scale_, Orientation::Up, pixels_, capInsets_);
  const bool swap = swapsSides(orientation_);
  const int ow = swap ? h : w, oh = swap ? w : h;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * oh * 4);
  // Whole pixels are moved as 32-bit words, so the channel order inside them never matters here.
  const auto* src = reinterpret_cast<const std::uint32_t*>(pixels());
  auto* dst = reinterpret_cast<std::uint32_t*>(out.data());
  // This is a gather: for each destination pixel (X, Y) the matching source pixel is computed, so
  // every output word is written exactly once.
  for (int Y = 0; Y < oh; ++Y) {
    for (int X = 0; X < ow; ++X) {
      int x = X, y = Y;
      switch (orientation_) {
        case Orientation::Up: break;
        case Orientation::UpMirrored: x = w - 1 - X; break;
        case Orientation::Down: x = w - 1 - X; y = h - 1 - Y; break;
        case Orientation::DownMirrored: y = h - 1 - Y; break;
        // For example, Right on a 40 x 20 bitmap gives a 20 x 40 result whose (0, 0) reads source
        // (0, 19), the bottom-left pixel, so the picture turns clockwise.
        case Orientation::Right: x = Y; y = h - 1 - X; break;
        case Orientation::Left: x = w - 1 - Y; y = X; break;
        case Orientation::LeftMirrored: x = Y; y = X; break;
        case Orientation::RightMirrored: x = w - 1 - Y; y = h - 1 - X; break;
      }
      dst[static_cast<std::size_t>(Y) * ow + X] = src[static_cast<std::size_t>(y) * w + x];
    }
  }
  // fromPixels labels the result Up and re-checks its size.
  auto img = fromPixels(ow, oh, std::move(out), scale_);
  // The cap insets are carried over as given; they are not turned with the pixels.
  return img ? img->withCapInsets(capInsets_) : nullptr;
}

std::shared_ptr<Image> Image::scaled(int pw, int ph, ContentMode mode, Interpolation quality) const {
  // The target size is validated before any upright copy or surface is made.
  if (!sideOk(pw, ph)) return nullptr;
  std::shared_ptr<Image> turned;  // outlives the surface, which may read its pixels in place
  const Image* up = this;
  if (orientation_ != Orientation::Up) {
    turned = upright();
    if (!turned) return nullptr;
    up = turned.get();
  }
  bool swapped = false;
  // swapped comes back true when the surface is the in-place view of opaque pixels, in which cairo
  // sees red and blue exchanged. imageFromSurface needs the flag to put them back.
  SurfacePtr src = gfx::sourceSurface(*up, &swapped);
  if (!src) return nullptr;
  const double sw = cairo_image_surface_get_width(src.get()), sh = cairo_image_surface_get_height(src.get());
  double fx = pw / sw, fy = ph / sh;
  int ow = pw, oh = ph;
  // AspectFit uses the smaller factor and shrinks the output to the fitted size. The clamp keeps
  // each side between 1 and the target despite rounding. For example, 640 x 480 into 100 x 100
  // gives f = 0.15625 and a 100 x 75 result.
  if (mode == ContentMode::AspectFit) {
    double f = std::min(fx, fy);
    fx = fy = f;
    ow = std::clamp(static_cast<int>(std::lround(sw * f)), 1, pw);
    oh = std::clamp(static_cast<int>(std::lround(sh * f)), 1, ph);
  } else if (mode == ContentMode::AspectFill) {
    fx = fy = std::max(fx, fy);
  }
  SurfacePtr dst(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh));
  if (cairo_surface_status(dst.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(dst.get());
  // This centres the scaled picture. For example, 400 x 100 filled into 100 x 100 gives factor 1
  // and an x offset of -150, so source columns 150 to 249 are kept.
  cairo_translate(cr, (ow - sw * fx) / 2, (oh - sh * fy) / 2);
  cairo_scale(cr, fx, fy);
  cairo_set_source_surface(cr, src.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), gfx::cairoFilter(quality));
  // PAD makes the filter sample edge pixels rather than transparent space past the border, so the
  // edges of an opaque picture stay opaque.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Fills only the source rectangle in scaled user space; the surface clips whatever lies outside
  // the output.
  cairo_rectangle(cr, 0, 0, sw, sh);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The scale is kept while the pixel size changes, so the point size follows the new pixel size.
  return gfx::imageFromSurface(dst.get(), scale_, swapped);
}

std::shared_ptr<Image> Image::cropped(const Rect& r) const {
  // Non-finite coordinates are refused before integral() and the int casts below can see them.
  if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
    return nullptr;
  // Works in stored-bitmap coordinates, with orientation not applied. The rectangle is rounded to
  // whole pixels and then clipped to the bitmap.
  Rect c = r.integral().intersection(Rect(0, 0, width_, height_));
  if (c.isEmpty()) return nullptr;
  const int x0 = static_cast<int>(c.x()), y0 = static_cast<int>(c.y());
  const int cw = static_cast<int>(c.width()), ch = static_cast<int>(c.height());
  std::vector<std::uint8_t> out(static_cast<std::size_t>(cw) * ch * 4);
  // Copies row by row because source rows are width_ * 4 bytes apart while output rows are cw * 4
  // bytes apart.
  for (int y = 0; y < ch; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * cw * 4],
                pixels() + (static_cast<std::size_t>(y0 + y) * width_ + x0) * 4, static_cast<std::size_t>(cw) * 4);
  // The orientation is kept, so the crop displays turned like its source.
  return fromPixels(cw, ch, std::move(out), scale_, orientation_);
}

std::shared_ptr<Image> Image::rotatedQuarterTurns(int turns) const {
  auto up = upright();
  if (!up) return nullptr;
  // Normalises any int to 0..3, so -1 becomes 3 and 5 becomes 1.
  switch (((turns % 4) + 4) % 4) {
    // The upright copy is relabelled and uprighted again, which costs two pixel passes per turn.
    case 1: return up->withOrientation(Orientation::Right)->upright();
    case 2: return up->withOrientation(Orientation::Down)->upright();
    case 3: return up->withOrientation(Orientation::Left)->upright();
    default: return up;
  }
}

std::shared_ptr<Image> Image::flipped(bool horizontal) const {
  auto up = upright();
  if (!up) return nullptr;
  // Horizontal mirroring uses UpMirrored (x reversed), and vertical uses DownMirrored (y
  // reversed).
  return up->withOrientation(horizontal ? Orientation::UpMirrored : Orientation::DownMirrored)->upright();
}

std::shared_ptr<Image> Image::rotated(double radians) const {
  // A NaN or infinite angle would give a meaningless box, so it gives nullptr instead.
  if (!std::isfinite(radians)) return nullptr;
  // The orientation is applied first; this surface comes from surfaceFromImage, premultiplied and
  // in cairo's own channel order.
  SurfacePtr src = gfx::uprightSurface(*this);
  if (!src) return nullptr;
  const double sw = cairo_image_surface_get_width(src.get()), sh = cairo_image_surface_get_height(src.get());
  Rect box = AffineTransform::makeRotation(radians).apply(Rect(0, 0, sw, sh));
  // Keep exact quarter turns exact: sin/cos leave 1e-16 residues that would add a pixel.
  const int ow = static_cast<int>(std::ceil(box.width() - 1e-6)), oh = static_cast<int>(std::ceil(box.height() - 1e-6));
  // The grown box is checked again because a diagonal turn of a large bitmap can exceed the side
  // or area limits.
  if (!sideOk(ow, oh)) return nullptr;
  SurfacePtr dst(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh));
  if (cairo_surface_status(dst.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(dst.get());
  // Rotates about the centre: the origin moves to the box centre, the rotation is applied, and the
  // source is placed centred on that origin.
  cairo_translate(cr, ow / 2.0, oh / 2.0);
  cairo_rotate(cr, radians);
  cairo_set_source_surface(cr, src.get(), -sw / 2, -sh / 2);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // The source is not extended, so the corners of the box outside the turned picture stay
  // transparent.
  cairo_paint(cr);
  cairo_destroy(cr);
  // The result reads as Up and keeps this image's scale.
  return gfx::imageFromSurface(dst.get(), scale_);
}

namespace gfx {

bool allOpaque(const std::uint8_t* rgba, std::size_t count) {
  // Eight bytes at a time in blocks without an early exit, so a big photo is read at memory speed.
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000u;
  // One block of 512 pairs is 4 KiB of pixels between the checks for a non-opaque alpha.
  constexpr std::size_t kBlock = 512;  // pixel pairs
  const std::size_t pairs = count / 2;
  for (std::size_t i = 0; i < pairs; i += kBlock) {
    const std::size_t end = std::min(pairs, i + kBlock);
    // The AND keeps an alpha byte's bits only when every pixel in the block has alpha 255 there.
    std::uint64_t all = kAlphas;
    for (std::size_t k = i; k < end; ++k) {
      std::uint64_t v;
      std::memcpy(&v, rgba + k * 8, 8);
      all &= v;
    }
    if ((all & kAlphas) != kAlphas) return false;
  }
  // With an odd count, the last pixel is left out of the pair loop, so its alpha is tested alone.
  // A count of 0 reads nothing and returns true.
  return count % 2 == 0 || rgba[count * 4 - 1] == 255;
}

// Writes cairo ARGB32 words: premultiplied, native order, with alpha in the top byte.
void premultiplyRow(const std::uint8_t* rgba, int width, std::uint32_t* out) {
  for (int x = 0; x < width; ++x, rgba += 4) {
    const std::uint32_t a = rgba[3];
    // Opaque pixels need no multiply; they are only repacked.
    if (a == 255) {
      out[x] = 0xFF000000u | (std::uint32_t(rgba[0]) << 16) | (std::uint32_t(rgba[1]) << 8) | rgba[2];
      continue;
    }
    // c * a / 255 rounded to nearest, as (c * a + 127) / 255 without the division.
    auto mul = [a](std::uint32_t c) {
      // For example, c = 200 and a = 100 give t = 20128 and t >> 8 = 78, and (20128 + 78) >> 8 =
      // 78, which is 20000 / 255 = 78.43 rounded.
      std::uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    out[x] = (a << 24) | (mul(rgba[0]) << 16) | (mul(rgba[1]) << 8) | mul(rgba[2]);
  }
}

SurfacePtr surfaceFromImage(const Image& img) {
  const int w = img.pixelWidth(), h = img.pixelHeight();
  // cairo may pad rows, so the stride is read back below and each row is converted at its own
  // offset.
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // The surface is flushed before its memory is written directly, and marked dirty afterwards so
  // cairo rereads the changed pixels.
  cairo_surface_flush(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  const std::uint8_t* px = img.pixels();
  for (int y = 0; y < h; ++y)
    premultiplyRow(px + static_cast<std::size_t>(y) * w * 4, w,
                   reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride));
  cairo_surface_mark_dirty(s.get());
  return s;
}

SurfacePtr sourceSurface(const Image& img, bool* swapped) {
  *swapped = false;
  // An opaque picture needs no premultiplying, and scaling treats the channels alike: cairo reads
  // the RGBA bytes in place as its native-endian xRGB, which on a little-endian machine is the
  // picture with red and blue exchanged. Copying a 12-megapixel photo first costs as much as
  // scaling it.
  if constexpr (std::endian::native == std::endian::little) {
    const int w = img.pixelWidth(), h = img.pixelHeight();
    // The in-place view is used only when RGB24 rows need no padding and every pixel is opaque.
    // RGB24 ignores the top byte, so the alpha bytes are never read.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w) == w * 4 && img.isOpaque()) {
      // The surface points into the image's own pixels, so the image must outlive it; scaled()
      // keeps `turned` alive for this.
      SurfacePtr s(cairo_image_surface_create_for_data(const_cast<unsigned char*>(img.pixels()), CAIRO_FORMAT_RGB24,
                                                       w, h, w * 4));
      if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
      *swapped = true;
      return s;
    }
  }
  return surfaceFromImage(img);
}

SurfacePtr uprightSurface(const Image& img) {
  // An Up image is converted directly. Any other image is first turned by upright(), and a failure
  // there gives nullptr.
  if (img.orientation() == Orientation::Up) return surfaceFromImage(img);
  auto up = img.upright();
  return up ? surfaceFromImage(*up) : nullptr;
}

// c * 255 / a rounded, at [a * 256 + c]: the edges of drawn text are all partly covered pixels,
// and three divisions each cost more than the rest of the conversion.
const std::uint8_t* unpremultiplyTable() {
  // The table is built once, on first use; initialising a function-local static is thread-safe in
  // C++11. It takes 64 KiB.
  static const std::unique_ptr<std::uint8_t[]> table = [] {
    std::unique_ptr<std::uint8_t[]> t(new std::uint8_t[256 * 256]);
    for (std::uint32_t a = 0; a < 256; ++a)
      for (std::uint32_t c = 0; c < 256; ++c)
        t[a << 8 | c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    return t;
  }();
  return table.get();
}

std::shared_ptr<Image> imageFromSurface(cairo_surface_t* s, double scale, bool swapped) {
  const std::uint8_t* const unpremultiplied = unpremultiplyTable();
  // The surface is flushed so pending drawing reaches the memory read below.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // A surface in an error state has no data, so it gives nullptr.
  if (!data) return nullptr;
  // These are the bit positions of red and blue in each word. A swapped source exchanges them so
  // the output is RGBA again.
  const int r = swapped ? 0 : 16, b = swapped ? 16 : 0;
  // The output is zero-initialised, so skipped and fully transparent pixels need no writes.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* p = &out[static_cast<std::size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x, p += 4) {
      // The output starts cleared: clear ground (most of a text line) is skipped eight pixels at
      // a time, at block boundaries only, so the branch seldom guesses wrong.
      if ((x & 7) == 0 && x + 8 <= w) {
        std::uint64_t block[4];
        std::memcpy(block, row + x, 32);
        if ((block[0] | block[1] | block[2] | block[3]) == 0) {
          // Together with the loop's own increments this advances 8 pixels and 32 output bytes.
          x += 7;
          p += 28;
          continue;
        }
      }
      std::uint32_t v = row[x], a = v >> 24;
      if (a == 255) {
        p[0] = static_cast<std::uint8_t>(v >> r);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> b);
        p[3] = 255;
        continue;
      }
      // With alpha 0 the pixel stays all zeros, whatever its colour bits.
      if (a == 0) continue;
      // Selects the table row for this alpha, so each channel needs one lookup instead of a
      // division.
      const std::uint8_t* un = &unpremultiplied[a << 8];
      p[0] = un[(v >> r) & 0xFF];
      p[1] = un[(v >> 8) & 0xFF];
      p[2] = un[(v >> b) & 0xFF];
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  // fromPixels labels the result Up. The caller's scale is kept.
  return Image::fromPixels(w, h, std::move(out), scale);
}

// None maps to nearest-neighbour and Low to FAST; Default, Medium and High all share GOOD.
cairo_filter_t cairoFilter(Interpolation q) {
  switch (q) {
    case Interpolation::None: return CAIRO_FILTER_NEAREST;
    case Interpolation::Low: return CAIRO_FILTER_FAST;
    // GOOD box-filters on the way down; BEST is many times slower for no visible gain.
    default: return CAIRO_FILTER_GOOD;
  }
}

}  // namespace gfx
}  // namespace pf
