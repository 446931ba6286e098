// pf::Canvas: 2-D drawing into a bitmap with cairo, in points, y down, origin top-left.
//
// A canvas belongs to the thread that uses it (not synchronised); different canvases may draw on
// different threads at once. Drawing state (transform, clip, colours, alpha, line style) is saved
// and restored with save()/restore() in matching pairs. makeImage() snapshots the pixels at any
// time; the canvas stays usable afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/attributed_text.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"
#include "platform/gfx/text.h"

namespace pf {

struct GradientStop {
  double location;  // 0..1
  Color color;
};

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class BlendMode { Normal, Copy, Clear, Multiply, Screen };

class Canvas {
 public:
  // A transparent (or, when opaque, black) canvas of `size` points at `scale` pixels a point,
  // the pixel size rounded up. ok() is false when the size is empty or too big.
  Canvas(Size size, double scale = 1.0, bool opaque = false);
  // A canvas that starts with a copy of the image's pixels (its scale and point size; the
  // orientation is applied first).
  explicit Canvas(const Image& start);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool ok() const;
  Size size() const { return size_; }
  double scale() const { return scale_; }
  int pixelWidth() const;
  int pixelHeight() const;

  // The pixels now, as an image of the canvas's scale (orientation Up). nullptr when !ok().
  std::shared_ptr<Image> makeImage() const;

  // State.
  void save();
  void restore();
  void translate(double dx, double dy);
  void scaleBy(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);  // t applies to drawing before the current transform
  // The current transform in points (the scale factor not included).
  AffineTransform transform() const;
  void setAlpha(double alpha);  // multiplies every colour and image drawn from now on
  void setFillColor(Color c);
  void setStrokeColor(Color c);
  void setLineWidth(double w);
  void setLineCap(LineCap c);
  void setLineJoin(LineJoin j);
  void setLineDash(std::vector<double> lengths, double phase = 0);
  void setBlendMode(BlendMode m);
  void setInterpolation(Interpolation q);
  // A shadow under every shape, text and picture drawn from now on: the coverage in `color`,
  // moved by `offset` points (not turned by the transform) and blurred by `blur` points (a
  // Gaussian of deviation blur / 2; 0 keeps its edge hard). A clear colour draws none.
  void setShadow(Size offset, double blur, Color color);
  void clearShadow();

  // Clipping narrows the drawable area until the matching restore().
  void clipToRect(const Rect& r);
  void clipToPath(const Path& p, FillRule rule = FillRule::NonZero);
  void clipToRoundedRect(const Rect& r, double radius);

  // Shapes.
  void clear(Color c = Color::clear());  // the whole canvas, ignoring clip and transform
  void clearRect(const Rect& r);         // to transparent, within the clip
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillRoundedRect(const Rect& r, double radius);
  void strokeRoundedRect(const Rect& r, double radius);
  void fillEllipse(const Rect& r);
  void strokeEllipse(const Rect& r);
  void fillPath(const Path& p, FillRule rule = FillRule::NonZero);
  void strokePath(const Path& p);
  void strokeLine(Point a, Point b);

  // Gradients fill the current clip (narrow it first).
  void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end);
  void drawRadialGradient(const std::vector<GradientStop>& stops, Point center, double radius);

  // Images: the upright picture scaled into `dst` (points). A stretchable image keeps its caps
  // unscaled and stretches its middle.
  void drawImage(const Image& image, const Rect& dst);
  // Only the part `srcPoints` (in the picture's points, upright) of the picture, scaled into dst.
  void drawImage(const Image& image, const Rect& srcPoints, const Rect& dst);
  // The picture placed in `bounds` as a view's content mode would: fit, fill (clipped to
  // bounds) or stretched.
  void drawImage(const Image& image, const Rect& bounds, ContentMode mode);
  // The picture repeated at its own size from the rectangle's origin, filling it.
  void drawPattern(const Image& image, const Rect& r);

  // Text. drawText lays `text` out in `rect` (from its top-left, wrapped at its width, lines that
  // do not fit in its height left out) and returns the size drawn.
  Size drawText(std::string_view text, const Rect& rect, const Font& font, Color color,
                const ParagraphStyle& style = {});
  // Draws the text and its inline pictures in `rect` (laid out at the rect's width).
  Size drawAttributedText(const AttributedText& text, const Rect& rect);
  // Draws a ready layout with its top-left at `origin`; attachment pictures are drawn into their
  // boxes unless `drawAttachments` is false (the caller then paints them from layout.attachments()).
  void drawTextLayout(const TextLayout& layout, Point origin, bool drawAttachments = true);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Size size_;
  double scale_ = 1.0;
};

}  // namespace pf
