// IF: the picture operations the app adds to the platform's image: turning upright, resizing,
// cutting, rotating, fitting into a box and JPEG data under a size limit. Each returns a new
// picture (scale 1, orientation up) or new data and leaves its argument alone. Pure functions of
// their arguments, any thread.
//
// The resizing transform is given in the y-up coordinates of a bitmap context (origin at the
// bottom left), as the phone's drawing worked; the pictures made are the ones that gives.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"

namespace pf {
class Image;
enum class Interpolation;
}  // namespace pf

namespace IF {

// The transform that draws the bitmap of a picture with `orientation` (0 up .. 7 right
// mirrored) upright into a y-up context of `newSize`.
pf::AffineTransform transformForOrientation(int orientation, pf::Size newSize);
pf::AffineTransform transformForOrientation(const pf::Image& image, pf::Size newSize);

// The bitmap drawn with `transform` into a y-up context of newSize (rounded outwards), into the
// rectangle of transposed sides when `transposed`.
std::shared_ptr<const pf::Image> resizedImage_transform_drawTransposed_interpolationQuality(
    const std::shared_ptr<const pf::Image>& image, pf::Size newSize, const pf::AffineTransform& transform,
    bool transposed, pf::Interpolation quality);
// The picture upright at newSize.
std::shared_ptr<const pf::Image> resizedImage_interpolationQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   pf::Size newSize, pf::Interpolation quality);

// The part `bounds` (pixels of the upright bitmap; mirroring is not undone) of the picture.
// Bounds reaching past the bitmap are cut to it; bounds wholly outside give nothing.
std::shared_ptr<const pf::Image> cropImageWithBounds(const std::shared_ptr<const pf::Image>& image,
                                                     const pf::Rect& bounds);

// The bitmap turned by `degrees` (clockwise on screen for positive angles) in its bounding box.
std::shared_ptr<const pf::Image> imageRotatedByDegrees(const std::shared_ptr<const pf::Image>& image, float degrees);

// The picture redrawn to fill the box on the side where it is relatively larger (enlarged or
// reduced); the picture itself when it cannot be scaled (no picture, an empty box or picture).
std::shared_ptr<const pf::Image> scaleWithSize(const std::shared_ptr<const pf::Image>& image, double width,
                                               double height);

// JPEG at quality 0.9, lowered by 0.2 while the data reach 501,000 bytes and the quality is
// above 0 (0.9, 0.7, 0.5, 0.3, 0.1, -0.1). Empty for no picture.
std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& image);

// JPEG at `quality`, lowered by 0.2 while the data exceed `maxFileSize` and the quality is above
// 0; if still too large, the picture fitted into 100 x 100 at `quality`. Empty for no picture.
std::string compressedDataFromImage_maxFileSize_compressionQuality(const std::shared_ptr<const pf::Image>& image,
                                                                   float maxFileSize, float quality);

// The quality after `q`: the step of 0.2 taken in double precision, kept in single.
inline float lowerQuality(float q) { return static_cast<float>(static_cast<double>(q) - 0.2); }

}  // namespace IF
