/*
 * Tests of the animation layer, driven by the fixture's run(), which advances the clock by the
 * given number of seconds. They cover block animations and when their completion runs, transitions
 * and named layer animations, key-frame and basic animations read back through the presentation
 * values, groups with delegates, replacement under a key, repeats and begin times, image-view
 * frame cycling and anchor points. Most checks compare a presentation value or a snapshot pixel
 * with a number worked out from the timing. Others check that the view's model values stay as they
 * were set.
 */
#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/ui/image_view.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view.h"

namespace pf {
namespace {

// Empty fixture; window, makeWindow() and run() come from testing::UiTest.
class AnimationTest : public testing::UiTest {};

::testing::AssertionResult near(const std::optional<AffineTransform>& got, const AffineTransform& want) {
  // Passes only when a transform is present and each of the six entries is within 1e-9 of the
  // wanted one; the failure names the first differing entry in the order a, b, c, d, tx, ty.
  if (!got) return ::testing::AssertionFailure() << "no key-frame transform";
  const double g[] = {got->a, got->b, got->c, got->d, got->tx, got->ty};
  const double w[] = {want.a, want.b, want.c, want.d, want.tx, want.ty};
  for (int i = 0; i < 6; ++i)
    if (std::abs(g[i] - w[i]) > 1e-9)
      return ::testing::AssertionFailure() << "entry " << i << " is " << g[i] << ", not " << w[i];
  return ::testing::AssertionSuccess();
}

TEST_F(AnimationTest, ChangesApplyAtOnceAndCompletionWaitsForTheClock) {
  auto v = View::create({0, 0, 10, 10});
  int finished = 0;
  // Duration 0.5 after a delay of 0.25 puts completion at 0.75: after 0.74 it has not run, after
  // 0.76 it has. The completion adds 1 on success and 100 on cancel, so a value of exactly 1 shows
  // one uncancelled call.
  int id = View::animate(0.5, 0.25, AnimationOption::CurveLinear | AnimationOption::BeginFromCurrentState,
                         [&] { v->setFrame({100, 0, 10, 10}); }, [&](bool ok) { finished += ok ? 1 : 100; });
  // The frame set inside the block is the model value at once; only the completion waits for the
  // clock.
  EXPECT_EQ(v->frame().x(), 100);
  EXPECT_TRUE(Animation::isRunning(id));
  run(0.74);
  EXPECT_EQ(finished, 0);
  run(0.02);
  EXPECT_EQ(finished, 1);
  // The record stays findable after finishing, with the option flags split into separate fields.
  const AnimationRecord* r = Animation::find(id);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r->duration, 0.5);
  EXPECT_DOUBLE_EQ(r->delay, 0.25);
  EXPECT_EQ(r->curve, AnimationCurve::Linear);
  EXPECT_TRUE(r->beginFromCurrentState);
  EXPECT_TRUE(r->finished);
}

TEST_F(AnimationTest, TransitionsAndLayerEffectsAreRecorded) {
  auto v = View::create();
  bool done = false;
  // The 0.3 s transition and its completion end well inside the ten seconds run below.
  Animation::transition(v, 0.3, TransitionType::MoveIn, TransitionSubtype::FromRight, 0, nullptr, [&](bool) { done = true; });
  // A repeat count of -1 keeps the spin running through run(10).
  int spin = Animation::addLayerAnimation(v, "spin", 1.0, nullptr, -1);
  run(10);
  EXPECT_TRUE(done);
  EXPECT_TRUE(Animation::isRunning(spin)) << "repeats until removed";
  bool cancelled = false;
  int pulse = Animation::addLayerAnimation(v, "pulse", 1.0, [&](bool ok) { cancelled = !ok; });
  // Removing by name ends pulse early and calls its completion with false.
  Animation::removeLayerAnimations(v.get(), "pulse");
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(Animation::isRunning(pulse));
  // At least the transition, spin and pulse are logged, the transition first.
  ASSERT_GE(Animation::log().size(), 3u);
  EXPECT_EQ(Animation::log()[0].transition, TransitionType::MoveIn);
  Animation::clearLog();
  EXPECT_TRUE(Animation::log().empty());
}

TEST_F(AnimationTest, KeyframeTransformIsDrawnOnTheClockAndEndsAtTheModelValue) {
  makeWindow()->setBackgroundColor(Color::white());
  auto v = View::create({90, 90, 20, 20});
  v->setBackgroundColor(Color::red());
  window->addSubview(v);
  KeyframeAnimation grow;
  grow.keyPath = "transform";
  // With key times 0, 0.25 and 1 of one second, the view doubles in the first quarter second, then
  // blends toward a 40-point shift over the remaining 0.75 s.
  grow.values = {AffineTransform::identity(), AffineTransform::makeScale(2, 2), AffineTransform::makeTranslation(40, 0)};
  grow.keyTimes = {0, 0.25, 1};
  grow.duration = 1;
  int finished = 0;
  int id = Animation::addKeyframeAnimation(v, "grow", grow, [&](bool ok) { finished += ok ? 1 : 100; });

  const AnimationRecord* r = Animation::find(id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, AnimationRecord::Kind::Layer);
  EXPECT_EQ(r->name, "grow");
  EXPECT_EQ(r->keyPath, "transform");
  EXPECT_EQ(r->values, grow.values);
  EXPECT_EQ(r->keyTimes, grow.keyTimes);
  EXPECT_EQ(r->curve, AnimationCurve::Linear);

  // drawn reads the transform the clock puts on screen, and redAt samples the window snapshot. The
  // square spans 90 to 110 and scales about its centre (100,100).
  auto drawn = [&] { return Animation::presentationTransform(v.get()); };
  auto redAt = [&](double x, double y) { return window->snapshot()->pixel(int(x), int(y)) == Color::red(); };
  EXPECT_TRUE(near(drawn(), AffineTransform::identity()));
  EXPECT_FALSE(redAt(113, 100));
  run(0.125);  // half way to the second key time
  // At 0.125 s the scale is 1.5, so the square spans 85 to 115: 113 is red and 117 is not.
  EXPECT_TRUE(near(drawn(), AffineTransform::makeScale(1.5, 1.5)));
  EXPECT_TRUE(redAt(113, 100));
  EXPECT_FALSE(redAt(117, 100));
  run(0.125);
  // At 0.25 s the scale is 2 and the square spans 80 to 120.
  EXPECT_TRUE(near(drawn(), AffineTransform::makeScale(2, 2)));
  EXPECT_TRUE(redAt(117, 100));
  EXPECT_TRUE(redAt(82, 82));
  run(0.375);  // half way from the scale to the move
  // At 0.625 s the last segment is (0.625 - 0.25) / 0.75 = 0.5 done, so each entry is midway:
  // scale 1.5, tx 20. The centre moves to 120 and the square spans 105 to 135, leaving 95 white.
  EXPECT_TRUE(near(drawn(), AffineTransform{1.5, 0, 0, 1.5, 20, 0}));
  EXPECT_TRUE(v->transform().isIdentity()) << "the model value stays as it was set";
  EXPECT_FALSE(redAt(95, 100));
  EXPECT_EQ(window->hitTest({95, 100}), v) << "touches follow the model, not the drawing";
  EXPECT_EQ(finished, 0);

  // The total of 1.025 s passes the one-second duration, so the completion runs with true and no
  // presentation transform is left.
  run(0.4);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(Animation::presentationTransform(v.get()));
  EXPECT_TRUE(redAt(100, 100));
  EXPECT_FALSE(redAt(113, 100)) << "drawn with its own transform again";
}

TEST_F(AnimationTest, NewestKeyframeAnimationIsDrawnAndRemovingEndsIt) {
  auto v = View::create({0, 0, 10, 10});
  v->setTransform(AffineTransform::makeScale(3, 3));
  KeyframeAnimation a;
  a.keyPath = "transform";
  // a holds a single value, drawn for its whole duration.
  a.values = {AffineTransform::makeScale(2, 2)};
  a.duration = 1;
  KeyframeAnimation b = a;
  b.values = {AffineTransform::makeScale(0.5, 0.5), AffineTransform::makeScale(1.5, 1.5)};
  b.timing = AnimationCurve::EaseInOut;
  KeyframeAnimation fade = a;
  // fade animates opacity, so although it is added last it is not the newest transform animation.
  fade.keyPath = "opacity";
  Animation::addKeyframeAnimation(v, "a", a);
  Animation::addKeyframeAnimation(v, "b", b);
  Animation::addKeyframeAnimation(v, "fade", fade);
  // b is the newest transform animation, so its first value is drawn, not the model scale 3.
  EXPECT_TRUE(near(Animation::presentationTransform(v.get()), AffineTransform::makeScale(0.5, 0.5)));
  run(0.1);
  // After 0.1 s linear timing would give 0.5 + 0.1 × (1.5 - 0.5) = 0.6; ease-in-out stays below
  // 0.55.
  double eased = Animation::presentationTransform(v.get())->a;
  EXPECT_GT(eased, 0.5);
  EXPECT_LT(eased, 0.55) << "ease-in starts slowly (linear would be 0.6)";
  // At 0.5 s ease-in-out is symmetric, so the value is midway between 0.5 and 1.5.
  run(0.4);
  EXPECT_NEAR(Animation::presentationTransform(v.get())->a, 1.0, 1e-9) << "half the time, half the way";
  // With b gone the older a is drawn again; removing without a name ends the rest, and the model
  // scale 3 was never touched.
  Animation::removeLayerAnimations(v.get(), "b");
  EXPECT_TRUE(near(Animation::presentationTransform(v.get()), AffineTransform::makeScale(2, 2)));
  Animation::removeLayerAnimations(v.get());
  EXPECT_FALSE(Animation::presentationTransform(v.get()));
  EXPECT_EQ(v->transform(), AffineTransform::makeScale(3, 3));
}

TEST_F(AnimationTest, ImageViewCyclesItsFramesOnTheClock) {
  std::vector<std::shared_ptr<const Image>> frames;
  // Three frames over 0.3 s show for 0.1 s each, and two repeats last 0.6 s in all.
  for (auto c : {Color::red(), Color::green(), Color::blue()}) frames.push_back(Image::create(2, 2, 1.0, c));
  auto v = ImageView::create(Rect{0, 0, 2, 2});
  v->setAnimationImages(frames);
  v->setAnimationDuration(0.3);
  v->setAnimationRepeatCount(2);
  v->startAnimating();
  EXPECT_EQ(v->displayedImage(), frames[0]);
  run(0.1);
  EXPECT_EQ(v->displayedImage(), frames[1]);
  run(0.1);
  EXPECT_EQ(v->displayedImage(), frames[2]);
  // At 0.55 s the second round is still going; at 0.65 s it has ended and displayedImage() is
  // null.
  run(0.35);
  EXPECT_TRUE(v->isAnimating());
  run(0.1);
  EXPECT_FALSE(v->isAnimating()) << "two rounds, then it stops";
  EXPECT_EQ(v->displayedImage(), nullptr);
}

// --- layer animations added with addAnimation ---------------------------------------------------

struct Reports : AnimationDelegate {
  // Records each delegate call as text: "start", or "stop" when finished and "cut" when not,
  // followed by the key path. A group's key path is empty, which gives a bare "start " and "stop
  // ".
  std::vector<std::string> said;
  void animationDidStart(const LayerAnimation& a) override { said.push_back("start " + a.keyPath); }
  void animationDidStop(const LayerAnimation& a, bool finished) override {
    said.push_back(std::string(finished ? "stop " : "cut ") + a.keyPath);
  }
};

// Rotation angle in radians, from -π to π, of a transform that turns and scales uniformly, read
// from its first column.
double angleOf(const AffineTransform& t) { return std::atan2(t.b, t.a); }

TEST_F(AnimationTest, BasicAnimationsOfEachKeyPathAreDrawnOnTheClock) {
  auto v = View::create({0, 0, 20, 10});
  // read picks one number from the presentation values; atHalf is what it must be half way through
  // the one-second animation.
  struct Case {
    LayerAnimation animation;
    std::function<double(const PresentationValues&)> read;
    double atHalf;
  };
  constexpr double pi = std::numbers::pi;
  // Worked halves: position (10,5) to (110,25) is at (60,15), summed 75; position.y with no from
  // value starts at the model 5 and is half way to 45 at 25; 20π is at 10π, 0 modulo 2π; a turn of
  // π is at π/2, where blending matrix entries would give a zero matrix; scale 2 gives a + d = 4;
  // width 20 to 60 gives 40.
  std::vector<Case> cases = {
      {LayerAnimation::basic("opacity", 1.0, 0.0, 1), [](auto& p) { return p.opacity; }, 0.5},
      {LayerAnimation::basic("position", Point{10, 5}, Point{110, 25}, 1), [](auto& p) { return p.position.x + p.position.y; }, 60 + 15},
      {LayerAnimation::basic("position.y", std::nullopt, 45.0, 1), [](auto& p) { return p.position.y; }, 25},
      {LayerAnimation::basic("transform.rotation.z", 0.0, 20 * pi, 1), [](auto& p) { return std::remainder(angleOf(p.transform), 2 * pi); }, 0},
      {LayerAnimation::basic("transform.rotation.z", 0.0, pi, 1), [](auto& p) { return angleOf(p.transform); }, pi / 2},
      {LayerAnimation::basic("transform.scale", 1.0, 3.0, 1), [](auto& p) { return p.transform.a + p.transform.d; }, 4},
      {LayerAnimation::basic("transform", AffineTransform::identity(), AffineTransform::makeRotation(pi / 2), 1),
       [](auto& p) { return std::hypot(p.transform.a, p.transform.b); }, 1},  // turns, not shrinks
      {LayerAnimation::basic("bounds", Rect{0, 0, 20, 10}, Rect{0, 0, 60, 30}, 1), [](auto& p) { return p.bounds.width(); }, 40},
  };
  // Every case reuses the key k, and each has ended and been removed before the next is added, so
  // nothing is replaced.
  for (auto& c : cases) {
    SCOPED_TRACE(c.animation.keyPath);
    int id = Animation::addAnimation(v, c.animation, "k");
    run(0.5);
    EXPECT_NEAR(c.read(Animation::presentation(*v)), c.atHalf, 1e-9);
    EXPECT_TRUE(Animation::isRunning(id));
    run(0.5);
    EXPECT_FALSE(Animation::isRunning(id));
    EXPECT_EQ(Animation::animationForKey(v.get(), "k"), nullptr) << "removed on completion";
  }
  // After all cases the model values are as created: alpha 1, centre (10,5), identity transform.
  EXPECT_EQ(v->alpha(), 1);
  EXPECT_EQ(v->center(), (Point{10, 5}));
  EXPECT_TRUE(v->transform().isIdentity()) << "model values never change";
  auto p = Animation::presentation(*v);
  EXPECT_EQ(p.position, v->center());
  EXPECT_TRUE(p.transform.isIdentity());
}

TEST_F(AnimationTest, GroupHoldsItsEndWhenKeptAndReportsOnTheClock) {
  makeWindow()->setBackgroundColor(Color::white());
  auto v = View::create({100, 100, 20, 20});
  v->setBackgroundColor(Color::red());
  window->addSubview(v);
  auto reports = std::make_shared<Reports>();
  // The children's own durations are 0; the midpoint values at 2 s show that they span the group's
  // whole 4 s.
  auto grow = LayerAnimation::basic("transform", AffineTransform::identity(), AffineTransform::makeScale(2, 2), 0);
  auto fade = LayerAnimation::basic("opacity", 1.0, 0.0, 0);
  auto gift = LayerAnimation::group({grow, fade}, 4.0);
  gift.timing = TimingFunction::easeInEaseOut();
  // Kept after completion and filled forwards, so the end values stay drawn after the 4 s.
  gift.removedOnCompletion = false;
  gift.fillMode = FillMode::Forwards;
  gift.delegate = reports;
  Animation::addAnimation(v, gift, "GiftAnimation");
  EXPECT_TRUE(reports->said.empty()) << "reports come through the run loop";
  // The start report arrives on the first turn of the clock.
  run(0.01);
  EXPECT_EQ(reports->said, (std::vector<std::string>{"start "}));
  run(1.99);
  auto half = Animation::presentation(*v);
  EXPECT_NEAR(half.transform.a, 1.5, 1e-6) << "eased, half the time is half the way";
  EXPECT_NEAR(half.opacity, 0.5, 1e-6);
  // The square spans 100 to 120 about centre 110; at scale 1.5 it reaches 125, so x 123 is drawn,
  // and at opacity 0.5 over white the green channel is about half.
  auto px = window->snapshot()->pixel(123, 110);
  EXPECT_GT(px.red8(), 200) << "grown past its own bounds";
  EXPECT_GT(px.green8(), 90) << "and half faded";
  // At 4.01 s the group has ended: stop is reported once, scale 2 and opacity 0 stay drawn, and
  // the animation is still listed under its key but not counted as running.
  run(2.01);
  EXPECT_EQ(reports->said, (std::vector<std::string>{"start ", "stop "}));
  auto end = Animation::presentation(*v);
  EXPECT_DOUBLE_EQ(end.transform.a, 2);
  EXPECT_DOUBLE_EQ(end.opacity, 0);
  EXPECT_NE(Animation::animationForKey(v.get(), "GiftAnimation"), nullptr);
  EXPECT_EQ(Animation::runningCount(), 0u) << "a kept animation no longer runs";
  EXPECT_EQ(window->snapshot()->pixel(110, 110), Color::white()) << "held invisible";
  EXPECT_EQ(v->alpha(), 1);
  // Removing the held animation brings back the model drawing without another report.
  Animation::removeLayerAnimations(v.get());
  run(0.01);
  EXPECT_EQ(reports->said.size(), 2u) << "an ended animation does not report again";
  EXPECT_EQ(window->snapshot()->pixel(110, 110), Color::red());
}

TEST_F(AnimationTest, KeyframesFollowKeyTimesAndSegmentTimings) {
  auto v = View::create({0, 0, 10, 10});
  const auto open = AffineTransform::makeRotation(0.6), closed = AffineTransform::identity();
  // The key times of a 0.5 s animation put the values at 0, 0.25, 0.375 and 0.5 s: closing from
  // 0.6 rad, held closed, then opening with ease-in on the last segment.
  auto shutter = LayerAnimation::keyframes("transform", {open, closed, closed, open}, 0.5, {0, 0.5, 0.75, 1});
  shutter.timingFunctions = {TimingFunction::linear(), TimingFunction::linear(), TimingFunction::easeIn()};
  shutter.fillMode = FillMode::Forwards;
  Animation::addAnimation(v, shutter, "shutter");
  auto angle = [&] { return angleOf(Animation::presentation(*v).transform); };
  EXPECT_NEAR(angle(), 0.6, 1e-9);
  // 0.125 s is half the first segment, giving 0.3; at 0.225 s the segment is 0.9 done, giving 0.6
  // × 0.1 = 0.06; 0.325 s falls in the hold.
  run(0.125);
  EXPECT_NEAR(angle(), 0.3, 1e-9);
  run(0.1);
  EXPECT_NEAR(angle(), 0.06, 1e-9);
  run(0.1);
  EXPECT_NEAR(angle(), 0, 1e-9) << "held closed from 0.5 to 0.75";
  // 0.4375 s is the middle of the last segment, where linear timing would give 0.3.
  run(0.1125);
  double eased = angle();
  EXPECT_GT(eased, 0.05);
  EXPECT_LT(eased, 0.3) << "ease-in starts slowly (linear would be 0.3)";
  // At 0.5375 s it has ended; removedOnCompletion was left set, so it is removed and the forward
  // fill has nothing to hold.
  run(0.1);
  EXPECT_EQ(Animation::animationForKey(v.get(), "shutter"), nullptr) << "fill forwards alone does not keep it";
  EXPECT_TRUE(Animation::presentation(*v).transform.isIdentity());
}

TEST_F(AnimationTest, AddingUnderAKeyInUseReplacesAndReportsTheOldOneCut) {
  auto v = View::create({0, 0, 10, 10});
  auto reports = std::make_shared<Reports>();
  auto first = LayerAnimation::basic("opacity", 1.0, 0.0, 4);
  first.delegate = reports;
  auto second = LayerAnimation::basic("transform.scale", 1.0, 2.0, 1);
  second.delegate = reports;
  second.userInfo["MyAnimationType"] = "rotationAnimation";
  Animation::addAnimation(v, first, "k");
  // first runs for 4 s; one second in, second is added under the same key.
  run(1);
  // The replaced animation stops drawing at once, but its cut report and the new start wait for
  // run(0).
  int id = Animation::addAnimation(v, second, "k");
  EXPECT_EQ(reports->said, (std::vector<std::string>{"start opacity"})) << "not from inside the call";
  EXPECT_DOUBLE_EQ(Animation::presentation(*v).opacity, 1) << "the old one no longer draws";
  run(0);
  EXPECT_EQ(reports->said, (std::vector<std::string>{"start opacity", "cut opacity", "start transform.scale"}));
  // Only one animation remains under k, and it is the new one with its userInfo.
  EXPECT_EQ(Animation::animationKeys(v.get()), (std::vector<std::string>{"k"}));
  EXPECT_EQ(Animation::animationForKey(v.get(), "k")->userInfo.at("MyAnimationType"), "rotationAnimation");
  auto other = LayerAnimation::basic("position.x", 0.0, 1.0, 1);
  other.delegate = reports;
  // An empty key replaces nothing, so both copies run.
  Animation::addAnimation(v, other, "");
  Animation::addAnimation(v, other, "");
  run(1);
  // 3 earlier reports, 2 starts of the unkeyed copies, the stop of second (1 s after it was added)
  // and 2 stops of the copies.
  EXPECT_EQ(reports->said.size(), 3u + 2 + 1 + 2) << "two unkeyed animations run side by side";
  EXPECT_TRUE(Animation::find(id)->finished);
  // The earliest log record is marked cancelled, as the cut animation was.
  EXPECT_TRUE(Animation::log().front().cancelled);
}

TEST_F(AnimationTest, RepeatsReversesDelaysAndRemoval) {
  auto v = View::create({0, 0, 10, 10});
  bool stopped = false, cut = false;
  // 0.3 s out and 0.3 s back puts the stop at 0.6 s: at 0.45 s it is half way back at opacity 0.5,
  // at 0.55 s not stopped, at 0.61 s stopped with finished true.
  auto pulse = LayerAnimation::basic("opacity", 1.0, 0.0, 0.3);
  pulse.repeatCount = 1;
  pulse.autoreverses = true;
  pulse.onStop = [&](bool finished) { stopped = finished; };
  Animation::addAnimation(v, pulse, "animateOpacity");
  run(0.45);
  EXPECT_NEAR(Animation::presentation(*v).opacity, 0.5, 1e-9) << "on its way back";
  run(0.1);
  EXPECT_FALSE(stopped);
  run(0.06);
  EXPECT_TRUE(stopped);

  auto spin = LayerAnimation::basic("transform.rotation.z", std::nullopt, AnimatedValue{2 * std::numbers::pi}, 1);
  // spin repeats without end from its begin time 0.5; onStart clears stopped, so stopped still
  // being true at 0.25 shows it has not begun.
  spin.repeatCount = std::numeric_limits<double>::infinity();
  spin.beginTime = 0.5;
  spin.fillMode = FillMode::Backwards;
  spin.onStart = [&] { stopped = false; };
  spin.onStop = [&](bool finished) { cut = !finished; };
  auto drift = LayerAnimation::basic("position", std::nullopt, std::nullopt, 1);
  // drift has no from or to, only by: 10 points right of the model x 5 over one second from 0.5 s.
  drift.by = Point{10, 0};
  drift.beginTime = 0.5;
  Animation::addAnimation(v, spin, "spin");
  Animation::addAnimation(v, drift, "drift");
  run(0.25);
  EXPECT_TRUE(stopped) << "not started before its begin time";
  EXPECT_DOUBLE_EQ(Animation::presentation(*v).position.x, 5) << "no backwards fill: the model value";
  // At 0.75 s both are 0.25 s in: drift at 5 + 2.5 = 7.5, spin at a quarter turn.
  run(0.5);
  EXPECT_FALSE(stopped);
  EXPECT_NEAR(Animation::presentation(*v).position.x, 7.5, 1e-9);
  EXPECT_NEAR(angleOf(Animation::presentation(*v).transform), std::numbers::pi / 2, 1e-9);
  run(100);
  EXPECT_FALSE(cut);
  // The cut report for the removal waits for the next clock turn.
  Animation::removeLayerAnimations(v.get(), "spin");
  EXPECT_FALSE(cut);
  run(0);
  EXPECT_TRUE(cut);
  EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST_F(AnimationTest, AnchorPointPlacesTurnsAndHitsTheView) {
  makeWindow()->setBackgroundColor(Color::white());
  auto v = View::create({0, 0, 20, 10});
  v->setBackgroundColor(Color::red());
  window->addSubview(v);
  // With anchor {0,0} the position is the frame's top-left corner, whichever of the two is set.
  v->setAnchorPoint({0, 0});
  v->setPosition({50, 50});
  EXPECT_EQ(v->frame(), (Rect{50, 50, 20, 10}));
  v->setFrame({60, 60, 20, 10});
  EXPECT_EQ(v->position(), (Point{60, 60}));
  v->setPosition({50, 50});
  // A quarter turn about the top-left anchor swings the 20-by-10 view over: it now covers (45,65),
  // left of and below the anchor, and no longer (60,55), which the unturned frame covered. Hit
  // tests and drawing agree on this.
  v->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));  // about its top-left corner
  EXPECT_EQ(window->hitTest({45, 65}), v);
  EXPECT_NE(window->hitTest({60, 55}), v);
  auto shot = window->snapshot();
  EXPECT_EQ(shot->pixel(45, 65), Color::red());
  EXPECT_EQ(shot->pixel(60, 55), Color::white());
  // The anchor corner does not move under the turn, so local (0,0) still converts to (50,50).
  EXPECT_EQ(v->convertPointTo({0, 0}, nullptr), (Point{50, 50}));
}

}  // namespace
}  // namespace pf
