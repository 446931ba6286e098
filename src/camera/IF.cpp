/*
 * Image helpers for the camera code: resizing that takes the orientation into account, turning by
 * any angle, cropping the turned picture, fitting inside a size, and JPEG encoding that lowers
 * quality until the data fits a limit. Most start from the stored bitmap and draw it into a new
 * canvas at scale 1. The resize path puts a y-flip, the orientation transform and a second flip
 * together in drawYUp, so transformForOrientation works in y-up coordinates. Null inputs give null
 * or empty data, except in scaleWithSize, which hands its input back.
 */
#include "camera/IF.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"

namespace IF {

namespace {

constexpr double kPi = 3.141592653589793;

// The picture's bitmap as it is stored: scale 1, no turn.
std::shared_ptr<const pf::Image> bitmapOf(const pf::Image& image) {
  // The orientation is reset first, then the scale, so the result's size is the pixel size with no
  // turn applied.
  return image.withOrientation(pf::Orientation::Up)->withScale(1.0);
}

// The orientation is not written into JPEG data, so the picture is encoded as it displays.
std::string jpeg(const pf::Image& image, float quality) {
  // Pictures that are already Up are encoded as they are; others are redrawn upright first, and a
  // failed redraw gives empty data.
  if (image.orientation() == pf::Orientation::Up) return image.encodeJPEG(quality);
  auto upright = image.upright();
  return upright ? upright->encodeJPEG(quality) : std::string();
}

// Draws `bitmap` into `rect` of a y-up context whose user transform is `ctm`, on a y-down canvas
// of height h.
void drawYUp(pf::Canvas& canvas, double h, const pf::AffineTransform& ctm, const pf::Image& bitmap, const pf::Rect& rect) {
  canvas.save();
  // These two steps make the canvas y-up with its origin at the bottom left, so ctm acts as it
  // would in a y-up context.
  canvas.translate(0, h);
  canvas.scaleBy(1, -1);
  canvas.concat(ctm);
  // A y-up context draws a picture with its top row at the rectangle's top (largest y).
  canvas.translate(0, rect.minY() + rect.maxY());
  canvas.scaleBy(1, -1);
  canvas.drawImage(bitmap, rect);
  canvas.restore();
}

}  // namespace

// Values 1 and 5 turn by half a circle, 2 and 6 by a quarter one way, 3 and 7 by a quarter the
// other way; 4 to 7 are then also mirrored. Each turn comes with a shift that keeps the turned
// picture on the canvas.
pf::AffineTransform transformForOrientation(int orientation, pf::Size size) {
  pf::AffineTransform t = pf::AffineTransform::identity();
  switch (orientation) {
    case 1:
    case 5:
      t = t.translated(size.width, size.height).rotated(kPi);
      break;
    case 2:
    case 6:
      t = t.translated(size.width, 0).rotated(kPi / 2);
      break;
    case 3:
    case 7:
      t = t.translated(0, size.height).rotated(-kPi / 2);
      break;
    default:
      break;
  }
  switch (orientation) {
    case 4:
    case 5:
      t = t.translated(size.width, 0).scaled(-1, 1);
      break;
    case 6:
    case 7:
      // After a quarter turn the drawn width is the size's height, so the mirror shifts by
      // size.height.
      t = t.translated(size.height, 0).scaled(-1, 1);
      break;
    default:
      break;
  }
  return t;
}

pf::AffineTransform transformForOrientation(const pf::Image& image, pf::Size newSize) {
  return transformForOrientation(static_cast<int>(image.orientation()), newSize);
}

std::shared_ptr<const pf::Image> resizedImage_transform_drawTransposed_interpolationQuality(
    const std::shared_ptr<const pf::Image>& image, pf::Size newSize, const pf::AffineTransform& transform,
    bool transposed, pf::Interpolation quality) {
  if (!image) return nullptr;
  // Sizes round up to whole pixels; NaN or anything under one pixel fails the test and gives null.
  const double w = std::ceil(newSize.width), h = std::ceil(newSize.height);
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  pf::Canvas canvas({w, h}, 1.0);
  if (!canvas.ok()) return nullptr;
  canvas.setInterpolation(quality);
  const pf::Rect target{0, 0, w, h};
  // Quarter-turn orientations draw into an h×w rectangle, which the turn stands up as w×h.
  const pf::Rect flipped{0, 0, h, w};
  drawYUp(canvas, h, transform, *bitmapOf(*image), transposed ? flipped : target);
  return canvas.makeImage();
}

std::shared_ptr<const pf::Image> resizedImage_interpolationQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   pf::Size newSize, pf::Interpolation quality) {
  if (!image) return nullptr;
  const int o = static_cast<int>(image->orientation());
  // The same values that get a quarter turn in transformForOrientation.
  const bool transposed = o == 2 || o == 3 || o == 6 || o == 7;
  return resizedImage_transform_drawTransposed_interpolationQuality(image, newSize, transformForOrientation(o, newSize),
                                                                    transposed, quality);
}

std::shared_ptr<const pf::Image> imageRotatedByDegrees(const std::shared_ptr<const pf::Image>& image, float degrees) {
  if (!image) return nullptr;
  const float radians = static_cast<float>(degrees * kPi / 180);
  const pf::Size size = image->size();
  // The canvas takes the bounding box of the turned rectangle, e.g. 100×50 turned 90° gives
  // 50×100, and turned 45° gives about 106×106.
  const pf::Rect box = pf::AffineTransform::makeRotation(radians).apply(pf::Rect{0, 0, size.width, size.height});
  // At least one pixel each way, so even an empty picture gets a canvas.
  const double bw = std::max(1.0, std::round(box.width())), bh = std::max(1.0, std::round(box.height()));
  pf::Canvas canvas({bw, bh}, 1.0);
  if (!canvas.ok()) return nullptr;
  // An image context is y-down: a positive angle turns clockwise on screen, and the picture is
  // drawn upright within its turn.
  canvas.translate(bw / 2, bh / 2);
  canvas.rotate(radians);
  // Centring the picture on the origin makes the turn happen about its middle.
  canvas.drawImage(*bitmapOf(*image), {-size.width / 2, -size.height / 2, size.width, size.height});
  return canvas.makeImage();
}

std::shared_ptr<const pf::Image> cropImageWithBounds(const std::shared_ptr<const pf::Image>& image,
                                                     const pf::Rect& bounds) {
  if (!image) return nullptr;
  std::shared_ptr<const pf::Image> upright = bitmapOf(*image);
  // Orientation values that include a turn are undone by drawing the bitmap turned, so bounds are
  // read in the pixels of the turned picture.
  switch (static_cast<int>(image->orientation())) {
    case 2:
    case 6:
      upright = imageRotatedByDegrees(upright, -90);
      break;
    case 3:
    case 7:
      upright = imageRotatedByDegrees(upright, 90);
      break;
    case 1:
    case 5:
      upright = imageRotatedByDegrees(upright, 180);
      break;
    default:
      break;
  }
  if (!upright) return nullptr;
  // Only what lies on the bitmap is cut: bounds outside it give nothing rather than a
  // picture of undefined pixels.
  const pf::Rect whole{0, 0, static_cast<double>(upright->pixelWidth()), static_cast<double>(upright->pixelHeight())};
  // Bounds are widened to whole pixels, then clamped, e.g. {−5.5, 10.2, 50, 20} on a 40×40 bitmap
  // gives x 0 to 40 and y 10 to 31, a 40×21 cut.
  const double x0 = std::max(whole.minX(), std::floor(bounds.minX())), y0 = std::max(whole.minY(), std::floor(bounds.minY()));
  const double x1 = std::min(whole.maxX(), std::ceil(bounds.maxX())), y1 = std::min(whole.maxY(), std::ceil(bounds.maxY()));
  if (!(x1 > x0) || !(y1 > y0)) return nullptr;
  return upright->cropped({x0, y0, x1 - x0, y1 - y0});
}

std::shared_ptr<const pf::Image> scaleWithSize(const std::shared_ptr<const pf::Image>& image, double width,
                                               double height) {
  // Non-positive or NaN targets hand the input back unchanged rather than null.
  if (!image || !(width > 0) || !(height > 0)) return image;
  const pf::Size size = image->size();
  const double rw = size.width / width, rh = size.height / height;
  pf::Size fitted;
  // The larger ratio decides which side meets the target, so the result fits inside width×height
  // and keeps its shape, e.g. 400×300 into 100×100 gives ratios 4 and 3, so 100×75.
  if (rw >= rh && rw > 0) fitted = {width, size.height / rw};
  else if (rh > rw && rh > 0) fitted = {size.width / rh, height};
  else return image;
  const int w = std::max(1, static_cast<int>(std::lround(fitted.width)));
  const int h = std::max(1, static_cast<int>(std::lround(fitted.height)));
  // Scaling to fill is enough here, since the fitted size already has the picture's proportions.
  auto scaled = image->scaled(w, h, pf::ContentMode::ScaleToFill);
  if (!scaled) return image;
  return scaled->withScale(1.0);
}

std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image) {
  if (!image) return {};
  float quality = 0.9f;
  std::string data = jpeg(*image, quality);
  // The limit is counted in whole thousands of bytes by integer division, so 500999 bytes still
  // passes (500999 / 1000 = 500).
  while (data.size() / 1000 > 500 && quality > 0) {
    quality = lowerQuality(quality);
    data = jpeg(*image, quality);
  }
  return data;
}

std::string compressedDataFromImage_maxFileSize_compressionQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   float maxFileSize, float quality) {
  if (!image) return {};
  float q = quality;
  std::string data = jpeg(*image, q);
  // The same lowering, against a byte limit given as a float.
  while (static_cast<float>(data.size()) > maxFileSize && q > 0) {
    q = lowerQuality(q);
    data = jpeg(*image, q);
  }
  // If the data is still too large at the lowest quality tried, a copy fitted inside 100×100 is
  // encoded at the starting quality, and its size is not checked again.
  if (!(static_cast<float>(data.size()) > maxFileSize)) return data;
  auto small = scaleWithSize(image, 100, 100);
  return small ? jpeg(*small, quality) : data;
}

}  // namespace IF
