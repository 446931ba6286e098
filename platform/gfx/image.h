// pf::Image: an immutable RGBA8 bitmap (straight alpha, rows top first, no padding) with a scale
// factor (pixels per point), an orientation that says how the bitmap is turned for display, and
// optional cap insets for stretchable drawing.
//
// Images are shared through std::shared_ptr and never change after creation, so one image may be
// read and drawn from several threads at once. Every operation returns a new image (or new bytes);
// a failure returns nullptr (or empty bytes), never throws and never crashes on bad input.
// Decoding and encoding may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace pf {

// How the stored bitmap must be turned for display (the numbering matches EXIF's order mapped
// onto the phone's: 0 up, 1 down, 2 left, 3 right, 4..7 the mirrored forms).
enum class Orientation : int {
  Up = 0,
  Down = 1,           // turned 180 degrees
  Left = 2,           // turned 90 degrees anticlockwise
  Right = 3,          // turned 90 degrees clockwise
  UpMirrored = 4,
  DownMirrored = 5,
  LeftMirrored = 6,
  RightMirrored = 7,
};

// EXIF orientation tag value (1..8) to Orientation; anything else reads as Up.
Orientation orientationFromExif(int exifValue);
// The other way: the EXIF tag value (1..8) that says the orientation.
int exifFromOrientation(Orientation orientation);

enum class ContentMode {
  ScaleToFill,  // exactly the given size, aspect ignored
  AspectFit,    // the whole picture inside the size, aspect kept
  AspectFill,   // covers the size, aspect kept, the overflow cut off centred
};

enum class Interpolation { Default, None, Low, Medium, High };

// Pictures claiming more pixels than this are refused by decode before any bitmap is made:
// 4096 x 4096, a phone screen many times over (64 MiB of RGBA).
inline constexpr std::int64_t kDecodePixelBudget = 4096 * 4096;

// Error::code of decodeChecked.
enum ImageError : int {
  kNotAPicture = 1,      // neither JPEG nor PNG
  kDamagedPicture = 2,   // truncated or damaged data
  kPictureTooLarge = 3,  // the header claims more pixels than the budget
};

struct DecodeOptions {
  // When above 0, the decoded bitmap's longer side is at most this many pixels (aspect kept).
  // JPEG decodes at a reduced DCT scale first, so a small thumbnail of a big photo is cheap.
  int maxPixelSize = 0;
  // Scale factor given to the image; 0 means 1.
  double scale = 0;
  // When true the EXIF orientation is applied to the pixels and the image reads as Up;
  // otherwise it is kept as orientation() and the pixels stay as stored.
  bool applyOrientation = false;
  // Most pixels (width x height as the header claims) a picture may have to be decoded.
  std::int64_t pixelBudget = kDecodePixelBudget;
};

class Image {
 public:
  // Pictures bigger than this (in pixels) are refused by decode and create.
  static constexpr std::int64_t kMaxPixels = 100'000'000;
  static constexpr int kMaxSide = 32768;

  // A new bitmap filled with one colour. nullptr when a side is not in 1..kMaxSide.
  static std::shared_ptr<Image> create(int pixelWidth, int pixelHeight, double scale = 1.0,
                                       Color fill = Color::clear());
  // Takes RGBA8 straight-alpha pixels, 4 * width bytes a row. nullptr when the size does not match.
  static std::shared_ptr<Image> fromPixels(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> rgba,
                                           double scale = 1.0, Orientation orientation = Orientation::Up);

  // JPEG or PNG, told apart by their signatures. nullptr for anything else, truncated or damaged
  // data, and pictures beyond options.pixelBudget (or kMaxPixels), which are refused from their
  // header alone. decodeChecked says why (ImageError codes).
  static std::shared_ptr<Image> decode(std::string_view bytes, const DecodeOptions& options = {});
  static Result<std::shared_ptr<Image>> decodeChecked(std::string_view bytes, const DecodeOptions& options = {});
  static std::shared_ptr<Image> decode(const std::vector<std::uint8_t>& bytes, const DecodeOptions& options = {});
  // Reads and decodes a file. A name ending in "@2x" or "@3x" before its extension
  // ("star@2x.png") gives scale 2 or 3 unless options.scale says otherwise.
  static std::shared_ptr<Image> load(const std::string& path, const DecodeOptions& options = {});

  // Bytes in the JPEG (quality 0..1; values outside are clamped) or PNG format. Empty on failure.
  // The orientation is not written: encode upright() for a picture that displays the same.
  std::string encodeJPEG(double quality) const;
  // The stored bitmap as it is, with an EXIF block whose orientation tag says `exifOrientation`
  // (a camera's still: the sensor's pixels and how to turn them). Decoding reads it back.
  std::string encodeJPEG(double quality, Orientation exifOrientation) const;
  std::string encodePNG() const;

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  Orientation orientation() const { return orientation_; }
  // Size in points as displayed: the orientation swaps width and height for the quarter turns.
  Size size() const;
  const std::uint8_t* pixels() const { return pixels_->data(); }
  std::size_t byteCount() const { return pixels_->size(); }
  // The stored pixel at (x, y) of the bitmap (orientation not applied); clear outside.
  Color pixel(int x, int y) const;
  bool isOpaque() const;

  const EdgeInsets& capInsets() const { return capInsets_; }
  bool isStretchable() const { return capInsets_ != EdgeInsets{}; }

  // Same pixels, other metadata (pixels are shared, not copied).
  std::shared_ptr<Image> withScale(double scale) const;
  std::shared_ptr<Image> withOrientation(Orientation orientation) const;
  // Insets in points; Canvas::drawImage keeps the caps unscaled and stretches the middle.
  std::shared_ptr<Image> withCapInsets(const EdgeInsets& insets) const;

  // The pixels turned as the orientation says; the result reads as Up, same scale.
  std::shared_ptr<Image> upright() const;
  // A bitmap of the given size in pixels; the source is taken upright. For AspectFit the result
  // is the fitted size (not padded); for AspectFill it is exactly the given size, centred crop.
  std::shared_ptr<Image> scaled(int pixelWidth, int pixelHeight, ContentMode mode = ContentMode::ScaleToFill,
                                Interpolation quality = Interpolation::High) const;
  // The part of the stored bitmap inside `pixelRect` (clipped to the bitmap); keeps scale and
  // orientation. nullptr when nothing of the bitmap is inside.
  std::shared_ptr<Image> cropped(const Rect& pixelRect) const;
  // Quarter turns clockwise (negative: anticlockwise) of the upright picture.
  std::shared_ptr<Image> rotatedQuarterTurns(int turns) const;
  // Turned clockwise (on screen, y down) by an angle about its centre, in a transparent box that
  // just holds it; the result has the same scale.
  std::shared_ptr<Image> rotated(double radians) const;
  // Mirrored left-right (horizontal) or top-bottom.
  std::shared_ptr<Image> flipped(bool horizontal) const;

  // Internal: shares the pixel store. Use the factories above.
  Image(int w, int h, double scale, Orientation o, std::shared_ptr<const std::vector<std::uint8_t>> px,
        EdgeInsets caps = {});

 private:
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1.0;
  Orientation orientation_ = Orientation::Up;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
  EdgeInsets capInsets_;
};

}  // namespace pf
