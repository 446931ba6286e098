/*
 * Builds a path as a list of Move, Line, Curve and Close elements. current_ tracks the pen and
 * start_ tracks the start of the subpath. Quadratics and arcs are turned into cubics, and
 * rectangles, rounded rectangles and ellipses are built from those same primitives. bounds() later
 * reads the stored points back out, which is why each element keeps exactly the points its op
 * needs.
 */
#include "platform/gfx/path.h"

#include <algorithm>
#include <cmath>

namespace pf {

void Path::moveTo(Point p) {
  elements_.push_back({Op::Move, {p, {}, {}}});
  current_ = start_ = p;
}
void Path::lineTo(Point p) {
  // With no earlier point, a line just starts a subpath at p instead of storing a Line.
  if (elements_.empty()) return moveTo(p);
  elements_.push_back({Op::Line, {p, {}, {}}});
  current_ = p;
}
void Path::curveTo(Point c1, Point c2, Point end) {
  if (elements_.empty()) moveTo(c1);
  elements_.push_back({Op::Curve, {c1, c2, end}});
  current_ = end;
}
void Path::quadTo(Point c, Point end) {
  if (elements_.empty()) moveTo(c);
  // Read before curveTo moves current_ to end.
  Point p0 = current_;
  // Degree elevation puts each cubic control two thirds of the way from an endpoint toward the
  // quadratic control. For example, p0=(0,0) and c=(3,0) give c1=(2,0).
  Point c1{p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)};
  Point c2{end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y)};
  curveTo(c1, c2, end);
}
void Path::addArc(Point c, double r, double a0, double a1, bool clockwise) {
  if (!(r > 0) || !std::isfinite(a0) || !std::isfinite(a1)) return;
  // Split into pieces of at most a quarter turn, each one cubic.
  double sweep = a1 - a0;
  if (clockwise) { while (sweep < 0) sweep += 2 * M_PI; } else { while (sweep > 0) sweep -= 2 * M_PI; }
  sweep = std::clamp(sweep, -2 * M_PI, 2 * M_PI);
  // The 1e-9 keeps an exact quarter turn as one piece: a sweep of π/2 gives ceil(1-1e-9)=1, and a
  // full turn gives 4.
  int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  double step = sweep / n;
  Point p0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
  // A path that already has points is joined to the arc by a straight line to its start.
  if (elements_.empty()) moveTo(p0); else lineTo(p0);
  // Control length per unit radius for one piece; for a quarter turn, 4/3·tan(π/8) ≈ 0.5523.
  double k = 4.0 / 3 * std::tan(step / 4);
  for (int i = 0; i < n; ++i) {
    double t0 = a0 + step * i, t1 = t0 + step;
    Point e0{c.x + r * std::cos(t0), c.y + r * std::sin(t0)};
    Point e1{c.x + r * std::cos(t1), c.y + r * std::sin(t1)};
    // Control points lie along the circle's tangent (−sin, cos) at each end, k·r away from it.
    curveTo({e0.x - k * r * std::sin(t0), e0.y + k * r * std::cos(t0)},
            {e1.x + k * r * std::sin(t1), e1.y - k * r * std::cos(t1)}, e1);
  }
}
void Path::addRect(const Rect& r) {
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  close();
}
void Path::addRoundedRect(const Rect& rect, double radius) {
  Rect r = rect.standardized();
  // A non-finite radius becomes 0. The radius is capped at half the shorter side so opposite
  // corners can meet, and zero falls back to a plain rectangle.
  double rad = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(r.width(), r.height()) / 2);
  if (rad <= 0) return addRect(r);
  moveTo({r.minX() + rad, r.minY()});
  // Each addArc draws a lineTo to its start point, so the straight edges between the corners come
  // from these calls.
  addArc({r.maxX() - rad, r.minY() + rad}, rad, -M_PI / 2, 0);
  addArc({r.maxX() - rad, r.maxY() - rad}, rad, 0, M_PI / 2);
  addArc({r.minX() + rad, r.maxY() - rad}, rad, M_PI / 2, M_PI);
  addArc({r.minX() + rad, r.minY() + rad}, rad, M_PI, 3 * M_PI / 2);
  close();
}
void Path::addEllipse(const Rect& rect) {
  Rect r = rect.standardized();
  // The same quarter-circle factor that addArc computes as k for a step of π/2.
  const double k = 0.5522847498;
  double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
  curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
  curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
  curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
  close();
}
void Path::close() {
  if (elements_.empty()) return;
  elements_.push_back({Op::Close, {}});
  current_ = start_;
}
Rect Path::bounds() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& e : elements_) {
    // A Curve stores three points, Move and Line store one, and Close stores none.
    int n = e.op == Op::Curve ? 3 : e.op == Op::Close ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      const Point& p = e.p[i];
      if (!any) { x0 = x1 = p.x; y0 = y1 = p.y; any = true; }
      x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
  }
  // A path with no points gives a zero rectangle at the origin.
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace pf
