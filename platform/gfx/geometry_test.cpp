/*
 * Checks that AffineTransform operations prepend, that inversion and bounding boxes hold, and that
 * Rect's helpers agree on half-open edges, empty rectangles and negative sizes.
 */
#include "platform/gfx/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pf {
namespace {

void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(AffineTransformTest, OperationsPrependAsOnThePhone) {
  // translate then rotate: a point is rotated first, then moved.
  AffineTransform t = AffineTransform::identity().translated(300, 0).rotated(M_PI / 2);
  expectNear(t.apply(Point{0, 0}), {300, 0});
  // The quarter turn maps (10, 0) to (0, 10), and the translation then moves it to (300, 10).
  expectNear(t.apply(Point{10, 0}), {300, 10});
  AffineTransform m = AffineTransform::identity().translated(400, 0).scaled(-1, 1);
  expectNear(m.apply(Point{0, 5}), {400, 5});
  // Scaling x by -1 and then moving by 400 mirrors about x = 200, so 400 maps to 0.
  expectNear(m.apply(Point{400, 5}), {0, 5});
  expectNear(t.concat(t.inverted()).apply(Point{7, 9}), {7, 9});
  EXPECT_TRUE(AffineTransform::makeScale(0, 1).inverted().isIdentity());
  Rect box = AffineTransform::makeRotation(M_PI / 2).apply(Rect(0, 0, 40, 20));
  EXPECT_NEAR(box.width(), 20, 1e-9);
  EXPECT_NEAR(box.height(), 40, 1e-9);
}

TEST(RectTest, HelpersAgreeOnEdges) {
  Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.maxX(), 40);
  EXPECT_EQ(r.midY(), 40);
  EXPECT_TRUE(r.contains(Point{10, 20}));
  EXPECT_FALSE(r.contains(Point{40, 30}));  // max edge is outside
  EXPECT_FALSE(r.intersects(Rect(40, 20, 5, 5)));
  // r covers x 10..40 and y 20..60, and the other covers 30..130 and 50..150, which leaves 30..40
  // by 50..60.
  EXPECT_EQ(r.intersection(Rect(30, 50, 100, 100)), Rect(30, 50, 10, 10));
  EXPECT_EQ(r.intersection(Rect(100, 100, 1, 1)), Rect());
  EXPECT_EQ(r.unionWith(Rect()), r);
  EXPECT_EQ(r.unionWith(Rect(0, 0, 1, 1)), Rect(0, 0, 40, 60));
  EXPECT_EQ(Rect(10, 20, -10, -20).standardized(), Rect(0, 0, 10, 20));
  EXPECT_EQ(Rect(0.5, 0.2, 1, 1).integral(), Rect(0, 0, 2, 2));
  EXPECT_EQ(r.inset({1, 2, 3, 4}), Rect(12, 21, 24, 36));
}

}  // namespace
}  // namespace pf
