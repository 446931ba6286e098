#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/image_view.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view.h"

namespace pf {
namespace {

class AnimationTest : public testing::UiTest {};

::testing::AssertionResult near(const std::optional<AffineTransform>& got, const AffineTransform& want) {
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
  int id = View::animate(0.5, 0.25, AnimationOption::CurveLinear | AnimationOption::BeginFromCurrentState,
                         [&] { v->setFrame({100, 0, 10, 10}); }, [&](bool ok) { finished += ok ? 1 : 100; });
  EXPECT_EQ(v->frame().x(), 100);
  EXPECT_TRUE(Animation::isRunning(id));
  run(0.74);
  EXPECT_EQ(finished, 0);
  run(0.02);
  EXPECT_EQ(finished, 1);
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
  Animation::transition(v, 0.3, TransitionType::MoveIn, TransitionSubtype::FromRight, 0, nullptr, [&](bool) { done = true; });
  int spin = Animation::addLayerAnimation(v, "spin", 1.0, nullptr, -1);
  run(10);
  EXPECT_TRUE(done);
  EXPECT_TRUE(Animation::isRunning(spin)) << "repeats until removed";
  bool cancelled = false;
  int pulse = Animation::addLayerAnimation(v, "pulse", 1.0, [&](bool ok) { cancelled = !ok; });
  Animation::removeLayerAnimations(v.get(), "pulse");
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(Animation::isRunning(pulse));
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

  auto drawn = [&] { return Animation::presentationTransform(v.get()); };
  auto redAt = [&](double x, double y) { return window->snapshot()->pixel(int(x), int(y)) == Color::red(); };
  EXPECT_TRUE(near(drawn(), AffineTransform::identity()));
  EXPECT_FALSE(redAt(113, 100));
  run(0.125);  // half way to the second key time
  EXPECT_TRUE(near(drawn(), AffineTransform::makeScale(1.5, 1.5)));
  EXPECT_TRUE(redAt(113, 100));
  EXPECT_FALSE(redAt(117, 100));
  run(0.125);
  EXPECT_TRUE(near(drawn(), AffineTransform::makeScale(2, 2)));
  EXPECT_TRUE(redAt(117, 100));
  EXPECT_TRUE(redAt(82, 82));
  run(0.375);  // half way from the scale to the move
  EXPECT_TRUE(near(drawn(), AffineTransform{1.5, 0, 0, 1.5, 20, 0}));
  EXPECT_TRUE(v->transform().isIdentity()) << "the model value stays as it was set";
  EXPECT_FALSE(redAt(95, 100));
  EXPECT_EQ(window->hitTest({95, 100}), v) << "touches follow the model, not the drawing";
  EXPECT_EQ(finished, 0);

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
  a.values = {AffineTransform::makeScale(2, 2)};
  a.duration = 1;
  KeyframeAnimation b = a;
  b.values = {AffineTransform::makeScale(0.5, 0.5), AffineTransform::makeScale(1.5, 1.5)};
  b.timing = AnimationCurve::EaseInOut;
  KeyframeAnimation fade = a;
  fade.keyPath = "opacity";
  Animation::addKeyframeAnimation(v, "a", a);
  Animation::addKeyframeAnimation(v, "b", b);
  Animation::addKeyframeAnimation(v, "fade", fade);
  EXPECT_TRUE(near(Animation::presentationTransform(v.get()), AffineTransform::makeScale(0.5, 0.5)));
  run(0.1);
  double eased = Animation::presentationTransform(v.get())->a;
  EXPECT_GT(eased, 0.5);
  EXPECT_LT(eased, 0.55) << "ease-in starts slowly (linear would be 0.6)";
  run(0.4);
  EXPECT_NEAR(Animation::presentationTransform(v.get())->a, 1.0, 1e-9) << "half the time, half the way";
  Animation::removeLayerAnimations(v.get(), "b");
  EXPECT_TRUE(near(Animation::presentationTransform(v.get()), AffineTransform::makeScale(2, 2)));
  Animation::removeLayerAnimations(v.get());
  EXPECT_FALSE(Animation::presentationTransform(v.get()));
  EXPECT_EQ(v->transform(), AffineTransform::makeScale(3, 3));
}

TEST_F(AnimationTest, ImageViewCyclesItsFramesOnTheClock) {
  std::vector<std::shared_ptr<const Image>> frames;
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
  run(0.35);
  EXPECT_TRUE(v->isAnimating());
  run(0.1);
  EXPECT_FALSE(v->isAnimating()) << "two rounds, then it stops";
  EXPECT_EQ(v->displayedImage(), nullptr);
}

}  // namespace
}  // namespace pf
