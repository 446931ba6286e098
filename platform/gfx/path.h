// pf::Path: a shape in points for drawing, clipping and shadows; light enough for headers that
// keep one without drawing it.
#pragma once

#include <vector>

#include "platform/gfx/geometry.h"

namespace pf {

// A path in points; a value built with the usual pen moves.
class Path {
 public:
  enum class Op { Move, Line, Curve, Close };
  struct Element {
    Op op;
    Point p[3];
  };

  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point c1, Point c2, Point end);  // cubic Bezier
  void quadTo(Point c, Point end);
  // Arc around `center` from angle a0 to a1 (radians; positive turns clockwise on screen).
  void addArc(Point center, double radius, double a0, double a1, bool clockwise = true);
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addEllipse(const Rect& r);
  void close();

  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  // Bounding box of all points, control points included.
  Rect bounds() const;

 private:
  std::vector<Element> elements_;
  Point current_;
  Point start_;
};

}  // namespace pf
