/*
 * Drives the recognisers through the fixture's window, with one 320×400 card view, and records
 * what the target actions see. It covers pan translation and velocity, cancelling on disable,
 * long-press timing, and an ancestor tap taking a button's touch. It also covers double tap, swipe
 * direction and pinch scale.
 */
#include "platform/ui/gesture_recognizer.h"

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/long_press_gesture.h"
#include "platform/ui/pan_gesture.h"
#include "platform/ui/pinch_gesture.h"
#include "platform/ui/swipe_gesture.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

class GestureTest : public testing::UiTest {
 protected:
  void SetUp() override {
    makeWindow();
    card = View::create({0, 0, 320, 400});
    window->addSubview(card);
  }
  std::shared_ptr<View> card;
};

TEST_F(GestureTest, PanMovesAViewByItsTranslation) {
  auto pan = PanGesture::create();
  std::vector<GestureState> states;
  Point velocity;
  pan->addTarget([&](GestureRecognizer& g) {
    auto& p = static_cast<PanGesture&>(g);
    states.push_back(p.state());
    Point t = p.translationInView(window.get());
    Point c = card->center();
    card->setCenter({c.x + t.x, c.y + t.y});
    // Zeroing the translation after each callback makes the next one report only the new step. The
    // steps add up to the whole drag from (100,100) to (220,130), which is 120 right and 30 down.
    p.setTranslation({0, 0}, window.get());
    velocity = p.velocityInView(window.get());
  });
  card->addGestureRecognizer(pan);
  Point before = card->center();
  window->pan(card, {100, 100}, {220, 130}, 12, 0.24);
  EXPECT_EQ(card->center(), (Point{before.x + 120, before.y + 30}));
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), GestureState::Began);
  EXPECT_EQ(states.back(), GestureState::Ended);
  EXPECT_NEAR(velocity.x, 500, 1);  // 10 points each 0.02 s
  EXPECT_EQ(pan->state(), GestureState::Possible) << "reset once the finger is up";

  // Dragged, then held still before lifting: no fling.
  window->touchDown({200, 200}, 0, 10.0);
  window->touchMove({230, 200}, 0, 10.02);
  window->touchMove({260, 200}, 0, 10.04);
  // The finger rests for nearly a second before lifting, so the velocity reported on Ended is
  // zero.
  window->touchUp({260, 200}, 0, 11.0);
  EXPECT_EQ(states.back(), GestureState::Ended);
  EXPECT_EQ(velocity, (Point{0, 0}));
}

TEST_F(GestureTest, DisablingCancelsARunningPan) {
  auto pan = PanGesture::create();
  std::vector<GestureState> states;
  pan->addTarget([&](GestureRecognizer& g) { states.push_back(g.state()); });
  card->addGestureRecognizer(pan);
  window->touchDown({10, 10});
  window->touchMove({40, 10});
  // Disabling mid-pan fires Cancelled and drops the touches. After re-enabling, the later move and
  // lift add no further states.
  pan->setEnabled(false);
  pan->setEnabled(true);
  window->touchMove({80, 10});
  window->touchUp({80, 10});
  EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Cancelled}));
}

TEST_F(GestureTest, LongPressNeedsTheClockToPass) {
  auto press = LongPressGesture::create(0.5);
  int began = 0;
  press->addTarget([&](GestureRecognizer& g) { began += g.state() == GestureState::Began; });
  card->addGestureRecognizer(press);
  // A 0.4 s hold is below the 0.5 s minimum, so nothing begins. The 0.6 s hold passes the minimum.
  window->press({50, 50}, 0.4);
  EXPECT_EQ(began, 0);
  window->press({50, 50}, 0.6);
  EXPECT_EQ(began, 1);
}

TEST_F(GestureTest, TapOnAncestorTakesTheTouchUnlessItsDelegateRefusesButtons) {
  auto button = Button::create(ButtonType::Custom, {10, 10, 80, 40});
  card->addSubview(button);
  int buttonTaps = 0, viewTaps = 0;
  button->addTarget([&] { ++buttonTaps; }, ControlEvent::TouchUpInside);
  auto tap = TapGesture::create();
  tap->addTarget([&](GestureRecognizer&) { ++viewTaps; });
  card->addGestureRecognizer(tap);

  window->tapView(button);
  EXPECT_EQ(viewTaps, 1);
  EXPECT_EQ(buttonTaps, 0) << "the recogniser cancels the button's touch";

  struct NoButtons : GestureRecognizerDelegate {
    bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, const Touch& t) override {
      // Refuses any touch whose hit view is a Button, so the button's tap reaches the button and
      // not the recogniser.
      return !std::dynamic_pointer_cast<Button>(t.view.lock());
    }
  };
  auto d = std::make_shared<NoButtons>();
  tap->setDelegate(d);
  window->tapView(button);
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_EQ(viewTaps, 1);
  // A tap on the card away from the button still reaches the recogniser.
  window->tap({200, 200});
  EXPECT_EQ(viewTaps, 2);
}

TEST_F(GestureTest, DoubleTapSwipeAndPinch) {
  auto twice = TapGesture::create(2);
  int doubles = 0;
  twice->addTarget([&](GestureRecognizer&) { ++doubles; });
  card->addGestureRecognizer(twice);
  window->tap({30, 30});
  EXPECT_EQ(doubles, 0);
  window->tap({30, 30});
  EXPECT_EQ(doubles, 1);
  window->tap({30, 30});
  // The third tap starts a pair that never completes, so no double tap is counted.
  run(1);  // the lone tap times out
  EXPECT_EQ(doubles, 1);

  auto swipe = SwipeGesture::create(SwipeDirection::Right);
  int swipes = 0;
  swipe->addTarget([&](GestureRecognizer&) { ++swipes; });
  card->removeGestureRecognizer(twice);
  card->addGestureRecognizer(swipe);
  window->pan(card, {20, 100}, {200, 110});
  // A right-to-left drag does not match a Right swipe.
  window->pan(card, {200, 100}, {20, 100});
  EXPECT_EQ(swipes, 1) << "only towards its direction";

  auto pinch = PinchGesture::create();
  double scale = 0;
  pinch->addTarget([&](GestureRecognizer& g) { scale = static_cast<PinchGesture&>(g).scale(); });
  card->addGestureRecognizer(pinch);
  // The fingers spread from 100 to 200 apart, which gives a scale of 2.
  window->pinch(card, {160, 200}, 100, 200);
  EXPECT_NEAR(scale, 2.0, 1e-9);
}

}  // namespace
}  // namespace pf
