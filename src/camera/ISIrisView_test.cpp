// The shutter iris: its geometry, and opening, closing and the shutter on the clock.
#include "camera/ISIrisView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/AppTestFixture.h"
#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"
#include "tests/support/platform_test.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The rotation angle from the a and b entries, which holds for rotations.
double angleOf(const pf::AffineTransform& t) { return std::atan2(t.b, t.a); }

// The difference of two angles, folded into (-pi, pi].
double turn(double a, double b) { return std::remainder(a - b, 2 * kPi); }

TEST(ISIrisGeometry, PointsOnTheBladeCircle) {
  struct Case {
    int index;
    pf::Point want;
  };
  const pf::Point c{160, 213};
  // Radius 100 about (160, 213): index 0 is 100 above, 2 to the left, 4 below, 6 to the right.
  for (const Case& k : {Case{0, {160, 113}}, Case{2, {60, 213}}, Case{4, {160, 313}}, Case{6, {260, 213}}}) {
    pf::Point p = ISIrisElementLayer::originAtIndex_withRadius_withCenterPoint_withAngle(k.index, 100, c, kPi / 4);
    EXPECT_NEAR(p.x, k.want.x, 1e-9) << k.index;
    EXPECT_NEAR(p.y, k.want.y, 1e-9) << k.index;
  }
}

TEST(ISIrisGeometry, CircleCentresThroughTwoPoints) {
  const double h = 600, x0 = h * 0.13397458, w = 504.6488;
  struct Case {
    pf::Point p1, p2;
    bool right;
    pf::Point want;
  };
  const Case cases[] = {
      {{x0, h}, {w, h * 0.29289323}, true, {659.94, 755.29}},   // the blade's outer edge
      {{x0, h}, {w, h * 0.29289323}, false, {-74.91, 20.44}},
      {{x0, 0}, {x0, h}, true, {600, 300}},                      // a vertical chord
      {{x0, 0}, {x0, h}, false, {x0 - 519.615, 300}},
      {{0, 100}, {600, 100}, true, {300, 100 + 519.615}},        // a horizontal chord
      {{0, 100}, {600, 100}, false, {300, 100 - 519.615}},
  };
  for (const Case& k : cases) {
    pf::Point c = ISIrisCircleCenter(k.p1, k.p2, static_cast<float>(h), k.right);
    EXPECT_NEAR(c.x, k.want.x, 0.05) << k.p1.x << "," << k.p1.y << " " << k.right;
    EXPECT_NEAR(c.y, k.want.y, 0.05) << k.p1.x << "," << k.p1.y << " " << k.right;
    // In every case the centre must lie h from both points.
    EXPECT_NEAR(std::hypot(c.x - k.p1.x, c.y - k.p1.y), h, 0.01);
    EXPECT_NEAR(std::hypot(c.x - k.p2.x, c.y - k.p2.y), h, 0.01);
  }
}

class ISIrisViewTest : public apptest::AppTest {
 protected:
  // The iris covers the 320 x 426 preview; adding it there also puts the closed-iris picture into
  // the preview.
  ISIrisViewTest() {
    makeWindow()->setBackgroundColor(pf::Color::white());
    preview = pf::View::create({0, 0, 320, 426});
    preview->setBackgroundColor(pf::Color::fromRGBA(0.2, 0.6, 0.3));  // what the camera shows
    window->addSubview(preview);
    iris = ISIrisView::initWithFrame(preview->bounds());
    preview->addSubview(iris);
  }
  // How far blade `i` is turned from closed, as drawn now.
  double opened(std::size_t i) const {
    const auto& blade = iris->blades()[i];
    // The presentation transform is the one drawn at the current clock time, so it shows progress
    // rather than the model value.
    auto drawn = pf::Animation::presentation(*blade).transform;
    return turn(angleOf(drawn), angleOf(ISIrisElementLayer::closedTransform(blade->layerIndex())));
  }
  std::shared_ptr<pf::View> preview;
  std::shared_ptr<ISIrisView> iris;
};

TEST_F(ISIrisViewTest, NineBladesRoundTheMiddleAndThePictureBesideIt) {
  ASSERT_EQ(iris->blades().size(), 9u);
  EXPECT_EQ(iris->statisIrisView()->superview(), preview) << "the closed picture joins the iris's superview";
  EXPECT_EQ(iris->statisIrisView()->frame(), (pf::Rect{0, 0, 320, 426}));
  EXPECT_TRUE(iris->clipsToBounds());
  for (unsigned i = 0; i < 9; ++i) {
    const auto& blade = iris->blades()[i];
    EXPECT_EQ(blade->layerIndex(), i);
    // Blade 8 shares blade 0's slot n = 1.
    const int n = i == 8 ? 1 : static_cast<int>(i) + 1;
    pf::Point want = ISIrisElementLayer::originAtIndex_withRadius_withCenterPoint_withAngle(n, 600, {160, 213}, kPi / 4);
    EXPECT_EQ(blade->position(), want) << i;
    EXPECT_EQ(blade->anchorPoint(), (pf::Point{0.1339746, 0}));
    EXPECT_EQ(blade->bounds().size, (pf::Size{504.6488, 600}));
    // The net angle is -n*pi/4 plus the tilt of 0.02617994.
    EXPECT_NEAR(turn(angleOf(blade->transform()), -n * kPi / 4 + 0.02617994), 0, 1e-9) << i;
  }
  EXPECT_EQ(iris->blades()[8]->transform(), iris->blades()[0]->transform());
}

TEST_F(ISIrisViewTest, OpensOnTheClockAndGetsOutOfTheWay) {
  iris->closeIris();
  EXPECT_TRUE(iris->isHidden());
  EXPECT_FALSE(iris->statisIrisView()->isHidden());

  iris->openIris();
  EXPECT_EQ(iris->currentAction(), ISIrisView::kOpen);
  // openIris only queues the animation; the iris appears through animationDidStart once the clock
  // runs.
  EXPECT_TRUE(iris->isHidden()) << "shown when the animation starts, not before";
  run(0.01);
  EXPECT_FALSE(iris->isHidden());
  EXPECT_TRUE(iris->statisIrisView()->isHidden());
  // The basic animation runs evenly: after 0.01 s of 0.4 s, blade 3 has turned 0.01/0.4 of
  // kOpenTurn.
  EXPECT_NEAR(opened(3), ISIrisElementLayer::kOpenTurn * 0.01 / 0.4, 1e-9);
  run(0.19);
  // At 0.2 s, half the duration, every blade is half open.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(opened(i), ISIrisElementLayer::kOpenTurn / 2, 1e-9) << i;
  auto midOpen = window->snapshot();
  kltest::keepSnapshot("camera-iris-mid-open.png", midOpen->encodePNG());
  // (160, 213) is the preview's middle; (160, 60) is still under the blades.
  EXPECT_NE(midOpen->pixel(160, 213), midOpen->pixel(160, 60)) << "the middle is open, the edge is not";
  // The clock reaches 0.4 s: the animations end and the first stop hides the iris.
  run(0.2);
  EXPECT_TRUE(iris->isHidden()) << "hides itself once open";
  EXPECT_NEAR(opened(0), ISIrisElementLayer::kOpenTurn, 1e-9) << "its model is the open one";
  EXPECT_TRUE(pf::Animation::animationKeys(iris->blades()[0].get()).empty());
  // The clock passes 0.6 s, the dismiss timer's delay.
  run(0.25);
  EXPECT_TRUE(iris->statisIrisView()->isHidden());
  // The uncovered edge now shows the preview colour the open middle showed.
  EXPECT_EQ(window->snapshot()->pixel(160, 60), midOpen->pixel(160, 213)) << "the preview, uncovered";
}

TEST_F(ISIrisViewTest, ClosingWhileItOpensShowsThePictureWhenTheBladesStop) {
  iris->openIris();
  // Closing before the clock runs shows the picture at once; the start of the queued animation
  // hides it again.
  iris->closeIris();
  EXPECT_FALSE(iris->statisIrisView()->isHidden());
  run(0.01);
  EXPECT_FALSE(iris->isHidden()) << "the starting blades show the view again";
  // At 0.41 s the blades have finished; the action is still kClose, so the picture returns.
  run(0.4);
  EXPECT_TRUE(iris->isHidden());
  EXPECT_FALSE(iris->statisIrisView()->isHidden()) << "closed: the picture comes back";
}

TEST_F(ISIrisViewTest, ShutterClosesAndReopensOnItsKeyTimes) {
  iris->openIris();
  // One second finishes the opening and the dismiss timer.
  run(1);
  iris->shutterIris();
  EXPECT_EQ(iris->currentAction(), ISIrisView::kShutter);
  run(0);
  EXPECT_FALSE(iris->isHidden());
  const double open = ISIrisElementLayer::kOpenTurn;
  struct Step {
    double advance, want;
  };
  // Steps add up: at 0.0625 s a quarter of the way to closed (0.75 open); at 0.25 s closed; at
  // 0.35 s still closed; at 0.4375 s halfway through the last 0.125 s, so half open.
  for (Step s : {Step{0.0625, open * 0.75}, Step{0.1875, 0}, Step{0.1, 0}, Step{0.0875, open / 2}}) {
    run(s.advance);
    EXPECT_NEAR(opened(5), s.want, 1e-9);
  }
  // At 0.5375 s the shutter is over: the iris hides and the blades are left open.
  run(0.1);
  EXPECT_TRUE(iris->isHidden());
  EXPECT_NEAR(opened(5), open, 1e-9);
}

}  // namespace
