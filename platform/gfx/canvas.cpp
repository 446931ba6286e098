// Canvas on a cairo image surface.
#include "platform/gfx/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/text_internal.h"

namespace pf {

// ---- Canvas ----

struct Canvas::Impl {
  gfx::SurfacePtr surface;
  // The cairo context for the surface; null when the canvas could not be made. drawShadow points
  // it at a scratch context for a while, so helpers that read cr draw wherever it currently
  // points.
  cairo_t* cr = nullptr;
  // drawShadow multiplies shadow offset and blur by this, so they stay in canvas points whatever
  // transform is current.
  double scale = 1.0;  // pixels a point
  // Offset and blur are kept in points, as passed to setShadow.
  struct Shadow {
    Size offset;
    double blur = 0;
    Color color = Color::clear();
  };
  // Drawing state that cairo's own gstate does not hold. save() pushes a copy and restore() pops
  // it, each paired with cairo_save/cairo_restore, so the two stacks stay in step.
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1.0;
    Interpolation interpolation = Interpolation::Default;
    std::optional<Shadow> shadow;
  };
  // Starts with one default entry and restore() never pops the last, so st() always has an entry
  // to return.
  std::vector<State> stack{State{}};
  State& st() { return stack.back(); }

  // The state alpha multiplies the colour's own alpha: red at a 1.0 with alpha 0.5 is sent as a
  // 0.5.
  void source(Color c) { cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a() * st().alpha); }
  // Replaces cairo's current path with the Path's elements; Curve carries two control points and
  // an end point in p[0..2].
  void path(const Path& p) {
    cairo_new_path(cr);
    for (const auto& e : p.elements()) {
      switch (e.op) {
        case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Curve: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
        case Path::Op::Close: cairo_close_path(cr); break;
      }
    }
  }
  // Pixels `src` of a surface scaled into `dst` (points).
  void paintPart(cairo_surface_t* s, const Rect& src, const Rect& dst) {
    // The empty check on src also keeps the scale below from dividing by a zero width or height.
    if (src.isEmpty() || dst.isEmpty() || !std::isfinite(dst.width()) || !std::isfinite(dst.height())) return;
    // A picture casts the shadow of its opaque pixels, as a shape does.
    if (st().shadow) drawShadow(dst, [&] { paintPart(s, src, dst); });
    // The dst clip keeps the padded edge pixels from spreading past dst; save/restore undo the
    // clip, matrix and source.
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    // Maps source pixels onto dst points; a 2-pixel-wide src in a 16-point dst gives an x factor
    // of 8.
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    // Shifting the source by -src.origin puts the src rectangle's corner at dst's corner.
    cairo_set_source_surface(cr, s, -src.x(), -src.y());
    cairo_pattern_set_filter(cairo_get_source(cr), gfx::cairoFilter(st().interpolation));
    // PAD repeats the edge pixels outward, so filtering at the dst edge samples the picture
    // instead of transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, st().alpha);
    cairo_restore(cr);
  }
  // Draws the shadow of what `draw` paints inside `userBox` (user space), then leaves the real
  // drawing to the caller. `draw` runs once on a scratch surface with this canvas's transform.
  void drawShadow(const Rect& userBox, const std::function<void()>& draw);
};

namespace {

// Three box blurs in a row approach a Gaussian of deviation `sigma` (pixels); alpha only.
void blurAlpha(std::vector<float>& a, int w, int h, double sigma) {
  // Below half a pixel the blur is skipped and the edge stays hard.
  if (sigma < 0.5 || w <= 0 || h <= 0) return;
  // Box radius from sigma: sigma 3 gives sqrt(37)/2 ≈ 3.04, rounded to r 3, a 7-sample window.
  const int r = std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1) / 2.0 - 0.5 + 0.5)));
  std::vector<float> tmp(a.size());
  // One box blur along every row (horizontal) or column: a running sum over 2r+1 samples, with
  // samples outside the image counted as zero but still divided by the full window, so edges fade.
  auto pass = [&](std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    const int step = horizontal ? 1 : w, lineStep = horizontal ? w : 1;
    const float k = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
      const float* s = src.data() + static_cast<std::ptrdiff_t>(l) * lineStep;
      float* d = dst.data() + static_cast<std::ptrdiff_t>(l) * lineStep;
      // Seeds the sum with the window centred on sample 0, clipped to the line.
      float sum = 0;
      for (int i = -r; i <= r; ++i)
        if (i >= 0 && i < n) sum += s[static_cast<std::ptrdiff_t>(i) * step];
      for (int i = 0; i < n; ++i) {
        d[static_cast<std::ptrdiff_t>(i) * step] = sum * k;
        // Slides the window one step: drops sample i-r and adds i+r+1, ready for i+1.
        const int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= s[static_cast<std::ptrdiff_t>(out) * step];
        if (in < n) sum += s[static_cast<std::ptrdiff_t>(in) * step];
      }
    }
  };
  // Each round blurs a into tmp across, then tmp back into a down, so the result ends in a after
  // three rounds.
  for (int i = 0; i < 3; ++i) {
    pass(a, tmp, true);
    pass(tmp, a, false);
  }
}

}  // namespace

void Canvas::Impl::drawShadow(const Rect& userBox, const std::function<void()>& draw) {
  const auto& sh = st().shadow;
  // A missing shadow, a fully clear shadow colour or an empty or non-finite box draws nothing.
  if (!sh || sh->color.alpha8() == 0 || userBox.isEmpty() || !std::isfinite(userBox.width()) ||
      !std::isfinite(userBox.height()))
    return;
  cairo_matrix_t m;
  // The scratch context reuses this matrix so the shape lands at the same device pixels as on the
  // canvas.
  cairo_get_matrix(cr, &m);
  // The shape's box in device pixels, widened by the blur's reach.
  double xs[4] = {userBox.minX(), userBox.maxX(), userBox.minX(), userBox.maxX()};
  double ys[4] = {userBox.minY(), userBox.minY(), userBox.maxY(), userBox.maxY()};
  // All four corners go through the transform, so a rotated box still gets a bounding box in
  // device pixels.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_user_to_device(cr, &x, &y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  // Offset and blur are in the canvas's points whatever the transform.
  const double density = scale;
  // Blur is twice the deviation: blur 6 at scale 2 gives sigma 6 pixels.
  const double sigma = std::max(0.0, sh->blur) / 2 * density;
  // Three deviations hold nearly all of a Gaussian, plus 2 pixels: sigma 6 gives pad 20.
  const double pad = std::ceil(3 * sigma) + 2;
  // With device x 20..60 and pad 20, left is 0 and w is ceil(80) - 0 = 80.
  const int left = static_cast<int>(std::floor(x0 - pad)), top = static_cast<int>(std::floor(y0 - pad));
  const int w = static_cast<int>(std::ceil(x1 + pad)) - left, h = static_cast<int>(std::ceil(y1 + pad)) - top;
  // Refuses scratch buffers past the image pixel limit, as the constructor does.
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > Image::kMaxPixels) return;
  gfx::SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (cairo_surface_status(scratch.get()) != CAIRO_STATUS_SUCCESS) return;
  // The matrix applies the canvas transform first, then shifts by -left,-top, so device pixel
  // (left, top) becomes the scratch origin.
  cairo_t* sc = cairo_create(scratch.get());
  cairo_translate(sc, -left, -top);
  cairo_transform(sc, &m);
  // Line style is copied so a stroked shape casts the shadow of the same outline.
  cairo_set_line_width(sc, cairo_get_line_width(cr));
  cairo_set_line_cap(sc, cairo_get_line_cap(cr));
  cairo_set_line_join(sc, cairo_get_line_join(cr));
  cairo_set_miter_limit(sc, cairo_get_miter_limit(cr));
  if (int n = cairo_get_dash_count(cr); n > 0) {
    std::vector<double> dashes(static_cast<std::size_t>(n));
    double phase = 0;
    cairo_get_dash(cr, dashes.data(), &phase);
    cairo_set_dash(sc, dashes.data(), n, phase);
  }
  // While draw runs, cr points at scratch, the shadow is off so the shape's own draw call does not
  // shadow again, and alpha is 1 so full coverage is recorded; the canvas alpha goes in later
  // through ca. All three are put back before the scratch context is destroyed.
  cairo_t* saved = cr;
  auto savedShadow = st().shadow;
  st().shadow.reset();
  const double savedAlpha = st().alpha;
  st().alpha = 1.0;
  cr = sc;
  draw();
  cr = saved;
  st().alpha = savedAlpha;
  st().shadow = savedShadow;
  // The context is destroyed and the surface flushed before its pixels are read directly.
  cairo_destroy(sc);
  cairo_surface_flush(scratch.get());

  unsigned char* px = cairo_image_surface_get_data(scratch.get());
  const int stride = cairo_image_surface_get_stride(scratch.get());
  std::vector<float> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // ARGB32 pixels are native 32-bit words, so >> 24 is the alpha byte on any byte order.
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(px + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) a[static_cast<std::size_t>(y) * w + x] = static_cast<float>(row[x] >> 24) / 255.0f;
  }
  blurAlpha(a, w, h, sigma);
  const Color c = sh->color;
  // The shadow colour's alpha times the canvas alpha saved before the draw.
  const double ca = c.a() * savedAlpha;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(px + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const double v = std::clamp(static_cast<double>(a[static_cast<std::size_t>(y) * w + x]), 0.0, 1.0) * ca;
      auto ch = [&](double comp) { return static_cast<std::uint32_t>(std::lround(comp * v * 255)); };
      // Cairo's ARGB32 is premultiplied, so each channel is scaled by v: black at v 0.5 becomes
      // alpha 128 with RGB 0.
      row[x] = (static_cast<std::uint32_t>(std::lround(v * 255)) << 24) | (ch(c.r()) << 16) | (ch(c.g()) << 8) | ch(c.b());
    }
  }
  // Cairo must be told the data was written directly before the surface is used as a source.
  cairo_surface_mark_dirty(scratch.get());
  cairo_save(cr);
  // Identity matrix so the source position is in device pixels: an offset of 10 points at scale 2
  // moves the shadow 20 pixels whatever the transform.
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, scratch.get(), left + sh->offset.width * density, top + sh->offset.height * density);
  cairo_paint(cr);
  cairo_restore(cr);
}

namespace {

// Point length to whole pixels, rounded up: 10.3 points at scale 2 is 20.6, giving 21. The small
// epsilon keeps a product like 40.0000001 from becoming 41. Zero, negative, NaN, infinite or
// oversized lengths give 0.
int pixels(double points, double scale) {
  double v = points * scale;
  if (!(v > 0) || !std::isfinite(v) || v > Image::kMaxSide) return 0;
  return static_cast<int>(std::ceil(v - 1e-6));
}

}  // namespace

Canvas::Canvas(Size size, double scale, bool opaque) : impl_(std::make_unique<Impl>()), size_(size) {
  // A zero, negative or non-finite scale falls back to 1.
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  impl_->scale = scale_;
  int w = pixels(size.width, scale_), h = pixels(size.height, scale_);
  // Returning here leaves cr null, so ok() is false and every drawing call does nothing.
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > Image::kMaxPixels) return;
  gfx::SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return;
  impl_->surface = std::move(s);
  impl_->cr = cairo_create(impl_->surface.get());
  // Paint happens before the scale so it covers every pixel; the identity matrix is still in
  // place.
  if (opaque) {
    cairo_set_source_rgb(impl_->cr, 0, 0, 0);
    cairo_paint(impl_->cr);
  }
  // From here on user units are points: one point spans scale_ pixels.
  cairo_scale(impl_->cr, scale_, scale_);
}

// Scale and point size come from the image; a null upright surface leaves the canvas inert.
Canvas::Canvas(const Image& start) : impl_(std::make_unique<Impl>()) {
  scale_ = start.scale();
  size_ = start.size();
  impl_->scale = scale_;
  impl_->surface = gfx::uprightSurface(start);
  if (!impl_->surface) return;
  impl_->cr = cairo_create(impl_->surface.get());
  cairo_scale(impl_->cr, scale_, scale_);
}

Canvas::~Canvas() {
  if (impl_->cr) cairo_destroy(impl_->cr);
}

// A canvas is usable exactly when its cairo context exists.
bool Canvas::ok() const { return impl_->cr != nullptr; }
int Canvas::pixelWidth() const { return ok() ? cairo_image_surface_get_width(impl_->surface.get()) : 0; }
int Canvas::pixelHeight() const { return ok() ? cairo_image_surface_get_height(impl_->surface.get()) : 0; }

std::shared_ptr<Image> Canvas::makeImage() const {
  if (!ok()) return nullptr;
  return gfx::imageFromSurface(impl_->surface.get(), scale_);
}

// Every drawing call is a no-op on a canvas that could not be made.
#define CR_OR_RETURN(...) \
  cairo_t* cr = impl_->cr; \
  if (!cr) return __VA_ARGS__

// The state copy lets later setters change the new top while restore() returns the old one.
void Canvas::save() {
  CR_OR_RETURN();
  cairo_save(cr);
  impl_->stack.push_back(impl_->st());
}
void Canvas::restore() {
  CR_OR_RETURN();
  // An unmatched restore is ignored rather than corrupting cairo's state.
  if (impl_->stack.size() <= 1) return;
  impl_->stack.pop_back();
  cairo_restore(cr);
}
void Canvas::translate(double dx, double dy) { CR_OR_RETURN(); cairo_translate(cr, dx, dy); }
void Canvas::scaleBy(double sx, double sy) {
  CR_OR_RETURN();
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return;  // cairo would enter an error state
  cairo_scale(cr, sx, sy);
}
void Canvas::rotate(double radians) { CR_OR_RETURN(); if (std::isfinite(radians)) cairo_rotate(cr, radians); }
// A zero determinant would make cairo's matrix singular, so such transforms are skipped, as are
// non-finite ones.
void Canvas::concat(const AffineTransform& t) {
  CR_OR_RETURN();
  double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det) || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return;
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(cr, &m);
}
AffineTransform Canvas::transform() const {
  CR_OR_RETURN({});
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Dividing by scale_ removes the factor set in the constructor: after translate(5, 0) at scale
  // 2, cairo's x0 is 10 and this returns 5.
  return {m.xx / scale_, m.yx / scale_, m.xy / scale_, m.yy / scale_, m.x0 / scale_, m.y0 / scale_};
}
// Clamped to 0..1; a NaN or infinite alpha resets it to 1.
void Canvas::setAlpha(double a) { impl_->st().alpha = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0; }
void Canvas::setFillColor(Color c) { impl_->st().fill = c; }
void Canvas::setStrokeColor(Color c) { impl_->st().stroke = c; }
// Negative or non-finite widths are ignored and the old width stays.
void Canvas::setLineWidth(double w) { CR_OR_RETURN(); if (w >= 0 && std::isfinite(w)) cairo_set_line_width(cr, w); }
void Canvas::setLineCap(LineCap c) {
  CR_OR_RETURN();
  cairo_set_line_cap(cr, c == LineCap::Round ? CAIRO_LINE_CAP_ROUND : c == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
}
void Canvas::setLineJoin(LineJoin j) {
  CR_OR_RETURN();
  cairo_set_line_join(cr, j == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND : j == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
}
// Any negative or non-finite length drops the whole call, as does a non-empty list of only zeros;
// an empty list turns dashing off.
void Canvas::setLineDash(std::vector<double> lengths, double phase) {
  CR_OR_RETURN();
  bool positive = false;
  for (double l : lengths) {
    if (!(l >= 0) || !std::isfinite(l)) return;
    positive = positive || l > 0;
  }
  if (!lengths.empty() && !positive) return;
  cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), std::isfinite(phase) ? phase : 0);
}
// Any mode not listed draws with cairo's OVER.
void Canvas::setBlendMode(BlendMode m) {
  CR_OR_RETURN();
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  switch (m) {
    case BlendMode::Copy: op = CAIRO_OPERATOR_SOURCE; break;
    case BlendMode::Clear: op = CAIRO_OPERATOR_CLEAR; break;
    case BlendMode::Multiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    case BlendMode::Screen: op = CAIRO_OPERATOR_SCREEN; break;
    case BlendMode::Normal: break;
  }
  cairo_set_operator(cr, op);
}
void Canvas::setInterpolation(Interpolation q) { impl_->st().interpolation = q; }

// Stored in the state entry, so restore() brings back the shadow setting that was current at
// save().
void Canvas::setShadow(Size offset, double blur, Color color) {
  if (!std::isfinite(offset.width) || !std::isfinite(offset.height)) offset = {0, 0};
  impl_->st().shadow = Impl::Shadow{offset, std::isfinite(blur) ? std::max(0.0, blur) : 0.0, color};
}

void Canvas::clearShadow() { impl_->st().shadow.reset(); }

// new_path keeps any leftover path out of the clip.
void Canvas::clipToRect(const Rect& r) {
  CR_OR_RETURN();
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
}
void Canvas::clipToPath(const Path& p, FillRule rule) {
  CR_OR_RETURN();
  impl_->path(p);
  cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr);
}
void Canvas::clipToRoundedRect(const Rect& r, double radius) {
  Path p;
  p.addRoundedRect(r, radius);
  clipToPath(p);
}

// SOURCE replaces pixels, alpha included, and the clip is reset only inside this save/restore; the
// state alpha is not applied.
void Canvas::clear(Color c) {
  CR_OR_RETURN();
  cairo_save(cr);
  cairo_reset_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
  cairo_paint(cr);
  cairo_restore(cr);
}
// CLEAR makes the rectangle transparent, honouring the current clip and transform.
void Canvas::clearRect(const Rect& r) {
  CR_OR_RETURN();
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_fill(cr);
  cairo_restore(cr);
}
// The shape helpers build a Path and go through fillPath or strokePath, so they get shadows too.
void Canvas::fillRect(const Rect& r) {
  Path p;
  p.addRect(r);
  fillPath(p);
}
void Canvas::strokeRect(const Rect& r) {
  Path p;
  p.addRect(r);
  strokePath(p);
}
void Canvas::fillRoundedRect(const Rect& r, double radius) {
  Path p;
  p.addRoundedRect(r, radius);
  fillPath(p);
}
void Canvas::strokeRoundedRect(const Rect& r, double radius) {
  Path p;
  p.addRoundedRect(r, radius);
  strokePath(p);
}
void Canvas::fillEllipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  fillPath(p);
}
void Canvas::strokeEllipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  strokePath(p);
}
void Canvas::fillPath(const Path& p, FillRule rule) {
  CR_OR_RETURN();
  // The shadow is painted first so the shape lands on top; the lambda reads impl_->cr because
  // drawShadow swaps it to the scratch context.
  if (impl_->st().shadow && !p.isEmpty()) impl_->drawShadow(p.bounds(), [&] {
    impl_->path(p);
    cairo_set_fill_rule(impl_->cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    impl_->source(impl_->st().fill);
    cairo_fill(impl_->cr);
  });
  impl_->path(p);
  cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  impl_->source(impl_->st().fill);
  cairo_fill(cr);
}
void Canvas::strokePath(const Path& p) {
  CR_OR_RETURN();
  if (impl_->st().shadow && !p.isEmpty()) {
    // Widens the shadow box by half the line width plus the miter limit so the stroke's outside
    // edge falls within it.
    const double half = cairo_get_line_width(cr) / 2 + cairo_get_miter_limit(cr);
    impl_->drawShadow(p.bounds().insetBy(-half, -half), [&] {
      impl_->path(p);
      impl_->source(impl_->st().stroke);
      cairo_stroke(impl_->cr);
    });
  }
  impl_->path(p);
  impl_->source(impl_->st().stroke);
  cairo_stroke(cr);
}
void Canvas::strokeLine(Point a, Point b) {
  Path p;
  p.moveTo(a);
  p.lineTo(b);
  strokePath(p);
}

namespace {

// Stop locations are clamped to 0..1 and each stop's alpha is multiplied by the canvas alpha.
void addStops(cairo_pattern_t* pat, const std::vector<GradientStop>& stops, double alpha) {
  for (const auto& s : stops)
    cairo_pattern_add_color_stop_rgba(pat, std::clamp(s.location, 0.0, 1.0), s.color.r(), s.color.g(),
                                      s.color.b(), s.color.a() * alpha);
}

}  // namespace

void Canvas::drawLinearGradient(const std::vector<GradientStop>& stops, Point a, Point b) {
  CR_OR_RETURN();
  if (stops.empty()) return;
  cairo_pattern_t* pat = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
  addStops(pat, stops, impl_->st().alpha);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pat);
  // Paint fills the whole current clip with the gradient; PAD keeps the end colours beyond the two
  // ends.
  cairo_paint(cr);
  cairo_pattern_destroy(pat);
}
void Canvas::drawRadialGradient(const std::vector<GradientStop>& stops, Point c, double radius) {
  CR_OR_RETURN();
  // A zero, negative or NaN radius draws nothing.
  if (stops.empty() || !(radius > 0)) return;
  cairo_pattern_t* pat = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, radius);
  addStops(pat, stops, impl_->st().alpha);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pat);
  cairo_paint(cr);
  cairo_pattern_destroy(pat);
}

void Canvas::drawImage(const Image& image, const Rect& dst) {
  CR_OR_RETURN();
  gfx::SurfacePtr s = gfx::uprightSurface(image);
  if (!s) return;
  const double W = cairo_image_surface_get_width(s.get()), H = cairo_image_surface_get_height(s.get());
  // A picture without caps is one part covering the whole surface.
  if (!image.isStretchable()) return impl_->paintPart(s.get(), Rect(0, 0, W, H), dst);
  // Nine pieces: the caps keep their size (shrunk in proportion when dst is too small), the
  // middle stretches.
  Rect d = dst.standardized();
  const EdgeInsets c = image.capInsets();
  const double k = image.scale();
  // Shrinks two caps in proportion when together they exceed total: caps 8 and 4 in 10 points
  // become about 6.67 and 3.33.
  auto split = [](double total, double a, double b) {
    double sum = a + b;
    if (sum > total && sum > 0) { a = a * total / sum; b = b * total / sum; }
    return std::pair<double, double>{a, b};
  };
  auto [dl, dr] = split(d.width(), c.left, c.right);
  auto [dt, db] = split(d.height(), c.top, c.bottom);
  // Cap insets are in points; k turns them into source pixels, and each cap is limited to what
  // remains of the picture.
  const double sl = std::min(c.left * k, W), sr = std::min(c.right * k, W - sl);
  const double st = std::min(c.top * k, H), sb = std::min(c.bottom * k, H - st);
  const double sx[4] = {0, sl, W - sr, W}, sy[4] = {0, st, H - sb, H};
  const double dx[4] = {d.minX(), d.minX() + dl, d.maxX() - dr, d.maxX()};
  const double dy[4] = {d.minY(), d.minY() + dt, d.maxY() - db, d.maxY()};
  // Nine calls, row by row; pieces with no width or height are dropped by paintPart's empty check.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      impl_->paintPart(s.get(), Rect(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]),
                       Rect(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]));
}

void Canvas::drawImage(const Image& image, const Rect& srcPoints, const Rect& dst) {
  CR_OR_RETURN();
  gfx::SurfacePtr s = gfx::uprightSurface(image);
  if (!s) return;
  const double k = image.scale();
  // Source points become picture pixels: at image scale 2 a source x of 3 points is pixel 6.
  impl_->paintPart(s.get(), Rect(srcPoints.x() * k, srcPoints.y() * k, srcPoints.width() * k, srcPoints.height() * k),
                   dst);
}

void Canvas::drawImage(const Image& image, const Rect& bounds, ContentMode mode) {
  CR_OR_RETURN();
  Size s = image.size();
  if (mode == ContentMode::ScaleToFill || s.isEmpty()) return drawImage(image, bounds);
  // A 20 x 10 picture in 40 x 40 bounds: fit uses f 2 (40 x 20, centred vertically), fill uses f 4
  // (80 x 40, clipped to bounds).
  double f = mode == ContentMode::AspectFit ? std::min(bounds.width() / s.width, bounds.height() / s.height)
                                            : std::max(bounds.width() / s.width, bounds.height() / s.height);
  Rect dst(bounds.midX() - s.width * f / 2, bounds.midY() - s.height * f / 2, s.width * f, s.height * f);
  cairo_save(cr);
  cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  cairo_clip(cr);
  drawImage(image, dst);
  cairo_restore(cr);
}

void Canvas::drawPattern(const Image& image, const Rect& r) {
  CR_OR_RETURN();
  gfx::SurfacePtr s = gfx::uprightSurface(image);
  if (!s) return;
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(s.get());
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, gfx::cairoFilter(impl_->st().interpolation));
  cairo_matrix_t m;
  // The pattern matrix maps user points to picture pixels as scale times (point - r.origin), so
  // tiles start at r's corner and a picture of W pixels repeats every W / scale points.
  cairo_matrix_init_scale(&m, image.scale(), image.scale());
  cairo_matrix_translate(&m, -r.x(), -r.y());
  cairo_pattern_set_matrix(pat, &m);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  cairo_set_source(cr, pat);
  cairo_paint_with_alpha(cr, impl_->st().alpha);
  cairo_restore(cr);
  cairo_pattern_destroy(pat);
}

Size Canvas::drawText(std::string_view text, const Rect& rect, const Font& font, Color color,
                      const ParagraphStyle& style) {
  // Plain text becomes a one-style AttributedText and takes the same path as attributed drawing.
  AttributedText t{std::string(text)};
  t.setDefaultFont(font);
  t.setDefaultColor(color);
  t.setParagraphStyle(style);
  return drawAttributedText(t, rect);
}

Size Canvas::drawAttributedText(const AttributedText& text, const Rect& rect) {
  // Empty text returns a zero size without building a layout.
  if (!ok() || text.string().empty()) return {0, 0};
  auto layout = TextLayout::create(text, rect.width(), rect.height());
  drawTextLayout(*layout, rect.origin);
  Size s = layout->fittingSize();
  // The fitting width is capped at the rect's width rounded up.
  if (rect.width() > 0) s.width = std::min(s.width, std::ceil(rect.width()));
  return s;
}

void Canvas::drawTextLayout(const TextLayout& layout, Point origin, bool drawAttachments) {
  CR_OR_RETURN();
  TextLayout::Impl* li = layout.impl();
  if (!li || !li->layout) return;
  // Text shadows use a box padded by 4 points; the recursive call draws no attachments, and
  // drawShadow has turned the shadow off, so it does not recurse further.
  if (impl_->st().shadow) {
    // The glyphs may reach a little beyond the layout's box (italics, accents).
    const Size s = layout.size();
    const double slack = 4;
    impl_->drawShadow(Rect(origin.x - slack, origin.y - slack, std::max(layout.width(), s.width) + 2 * slack,
                           s.height + 2 * slack),
                      [&] { drawTextLayout(layout, origin, false); });
  }
  const double alpha = impl_->st().alpha;
  cairo_save(cr);
  if (li->clip) {
    cairo_new_path(cr);
    cairo_rectangle(cr, origin.x, origin.y, layout.width(), layout.size().height);
    cairo_clip(cr);
  }
  // With alpha below 1 the lines are drawn into a group and painted once with that alpha, since
  // Pango-coloured runs do not go through source().
  if (alpha < 1) cairo_push_group(cr);
  {
    // Pango work happens under the shared lock from gfx::pangoLock.
    std::lock_guard<std::mutex> lock(gfx::pangoLock());
    Color c = li->defaultColor;
    for (const auto& dl : li->drawLines) {
      // Runs with their own colour set it through Pango; the rest take the source colour.
      cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
      // Each line is placed by its left edge and baseline, offset from the layout origin.
      cairo_move_to(cr, origin.x + dl.x, origin.y + dl.baseline);
      pango_cairo_show_layout_line(cr, dl.line);
    }
  }
  if (alpha < 1) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  // Attachments are drawn after the group, so drawImage applies alpha itself, and before
  // cairo_restore, so the layout clip still holds.
  if (drawAttachments) {
    for (const auto& a : layout.attachments())
      if (a.attachment.image) drawImage(*a.attachment.image, a.rect.offsetBy(origin.x, origin.y));
  }
  cairo_restore(cr);
  // cairo_restore does not reset the path, so the point left by move_to is cleared here before the
  // next drawing call.
  cairo_new_path(cr);
}

}  // namespace pf
