#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include "platform/ui/image_view.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view.h"

namespace pf {
namespace {

class AnimationTest : public testing::UiTest {};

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
