// The card stack: its geometry and timing as plain functions, and the real stack inside the
// navigation controller driven by calls, synthetic touches and the manual clock.
#include "app/GBCardStackController.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"

namespace {

using namespace GBCardGeometry;

// Each row traces a 320 by 568 card whose origin is (3, 5). Left opens to x = 320 - 56 = 264 and
// right to -264, keeping y at 5. Top opens to y = 568 - 72 = 496 and bottom to -496, keeping x at
// 3. The durations cover the same distances: 264 / 800 s across and 496 / 950 s up and down.
TEST(GBCardGeometryTest, OpenPositionsAndDurations) {
  pf::Size s{320, 568};
  struct Row {
    int card;
    pf::Point origin;
    double duration;
  } rows[] = {
      {CardIdLeft, {264, 5}, 264.0 / 800},
      {CardIdRight, {-264, 5}, 264.0 / 800},
      {CardIdTop, {3, 496}, 496.0 / 950},
      {CardIdBottom, {3, -496}, 496.0 / 950},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(openOrigin(r.card, {3, 5}, s), r.origin) << r.card;
    EXPECT_DOUBLE_EQ(slideDuration(r.card, s), r.duration) << r.card;
  }
}

// The bounds differ per axis: 500..1200 across and 700..1700 up and down. A speed of 800 lies
// inside the horizontal range and passes unchanged.
TEST(GBCardGeometryTest, ReleaseSpeedIsClampedPerAxis) {
  EXPECT_DOUBLE_EQ(clampedSpeed(Horizontal, 100), 500);
  EXPECT_DOUBLE_EQ(clampedSpeed(Horizontal, 3000), 1200);
  EXPECT_DOUBLE_EQ(clampedSpeed(Horizontal, 800), 800);
  EXPECT_DOUBLE_EQ(clampedSpeed(Vertical, 100), 700);
  EXPECT_DOUBLE_EQ(clampedSpeed(Vertical, 3000), 1700);
  // A release at -100 takes as long as one at the 500 minimum, so 264 points take 264 / 500 s. A
  // vertical restore from y = -350 takes 350 / 700 = 0.5 s.
  EXPECT_DOUBLE_EQ(releaseDuration(Horizontal, 264, -100), 264.0 / 500);
  EXPECT_DOUBLE_EQ(panRestoreDuration(Vertical, {0, -350}), 0.5);
}

// Only the coordinate along the pan axis picks the side, and the other one is ignored. Zero along
// the axis counts as left or top, and -1 counts as right or bottom.
TEST(GBCardGeometryTest, SideDirectionAndPermission) {
  EXPECT_EQ(sideForOrigin(Horizontal, {0, -9}), CardIdLeft);
  EXPECT_EQ(sideForOrigin(Horizontal, {-1, 9}), CardIdRight);
  EXPECT_EQ(sideForOrigin(Vertical, {-9, 0}), CardIdTop);
  EXPECT_EQ(sideForOrigin(Vertical, {9, -1}), CardIdBottom);
  EXPECT_TRUE(releaseOpens(CardIdLeft, {0, -50}));  // zero velocity opens
  // The same leftward velocity of -1 that refuses the left card opens the right card. An upward -1
  // opens the bottom card but not the top card.
  EXPECT_FALSE(releaseOpens(CardIdLeft, {-1, 0}));
  EXPECT_TRUE(releaseOpens(CardIdRight, {-1, 0}));
  EXPECT_TRUE(releaseOpens(CardIdBottom, {0, -1}));
  EXPECT_FALSE(releaseOpens(CardIdTop, {0, -1}));
  // From the main card any axis may act. From the open left card only the horizontal axis may act,
  // and an open top card refuses horizontal pans.
  EXPECT_TRUE(panMayAct(CardIdMain, Vertical));
  EXPECT_TRUE(panMayAct(CardIdLeft, Horizontal));
  EXPECT_FALSE(panMayAct(CardIdLeft, Vertical));
  EXPECT_FALSE(panMayAct(CardIdTop, Horizontal));
  // Five is one past the bottom card's slot, so it falls outside the names and gives an empty
  // string.
  EXPECT_EQ(GBCardStackController::stringForCardId(0), "GBCardViewMainCard");
  EXPECT_EQ(GBCardStackController::stringForCardId(4), "GBCardViewBottomCard");
  EXPECT_EQ(GBCardStackController::stringForCardId(5), "");
}

// The main card is light and holds a blue button at (100, 300, 120, 44), and the left card is
// dark. Both go into a stack that is the navigation controller's root in a window. The snapshot
// test reads these colours back, and run(0) lets the first appearance finish before any check.
class GBCardStackTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    main = GBCardViewController::create();
    main->view()->setBackgroundColor(pf::Color(0xFFEEEEEEu));
    button = pf::Button::create(pf::ButtonType::Custom, {100, 300, 120, 44});
    button->setBackgroundColor(pf::Color(0xFF3377CCu));
    main->view()->addSubview(button);
    left = GBCardViewController::create();
    left->view()->setBackgroundColor(pf::Color(0xFF333333u));
    stack = GBCardStackController::create();
    stack->setMainCard(main);
    stack->setLeftCard(left);
    nav = KLNavigationController::initWithRootViewController(stack);
    makeWindow()->setRootViewController(nav);
    run(0);
  }
  pf::Rect mainFrame() { return main->view()->frame(); }
  double width() { return mainFrame().width(); }

  std::shared_ptr<GBCardViewController> main, left;
  std::shared_ptr<pf::Button> button;
  std::shared_ptr<GBCardStackController> stack;
  std::shared_ptr<KLNavigationController> nav;
};

// The first appearance hides the navigation bar and lays the main card at the origin. It keeps the
// left card's view out of the hierarchy, links the card back to its stack and gives it a shadow of
// radius 16.
TEST_F(GBCardStackTest, FirstAppearanceShowsTheMainCard) {
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_EQ(stack->currentCardId(), CardIdMain);
  EXPECT_EQ(mainFrame().origin, (pf::Point{0, 0}));
  EXPECT_FALSE(left->view()->superview());
  EXPECT_FALSE(stack->tapGestureRecognizer()->isEnabled());
  EXPECT_TRUE(stack->mainCardUserInteraction());
  EXPECT_TRUE(button->isUserInteractionEnabled());
  EXPECT_EQ(main->cardStackController(), stack);
  EXPECT_DOUBLE_EQ(main->view()->layer().shadowRadius, 16.0);
}

// Clearing the log makes its size count only the slides this test starts. A second call while busy
// and a call for the already open card both leave it at one entry.
TEST_F(GBCardStackTest, SlideAndTapToRestoreWithTheirDurations) {
  pf::Animation::clearLog();
  stack->slideCard_animated(CardIdLeft, true);
  EXPECT_TRUE(stack->busy());
  EXPECT_EQ(left->view()->superview(), stack->view());
  EXPECT_FALSE(button->isUserInteractionEnabled());
  ASSERT_EQ(pf::Animation::log().size(), 1u);
  // For a 320-point window this is 264 / 800 s.
  EXPECT_DOUBLE_EQ(pf::Animation::log()[0].duration, (width() - 56) / 800);
  stack->slideCard_animated(CardIdLeft, true);  // a slide runs: nothing
  EXPECT_EQ(pf::Animation::log().size(), 1u);
  // Advancing the manual clock by exactly the slide's duration lets the completion run. The
  // completion clears busy, makes left the current card and turns the tap recogniser on.
  run((width() - 56) / 800);
  EXPECT_FALSE(stack->busy());
  EXPECT_EQ(stack->currentCardId(), CardIdLeft);
  EXPECT_EQ(mainFrame().origin, (pf::Point{width() - 56, 0}));
  EXPECT_TRUE(stack->tapGestureRecognizer()->isEnabled());
  stack->slideCard_animated(CardIdLeft, true);  // already open: nothing
  EXPECT_EQ(pf::Animation::log().size(), 1u);

  // A tap on the visible strip of the main card covers the side card again.
  window->tap({width() - 20, 300});
  // The tap at x = W - 20 lands on the 56-point strip of the main card that is still visible. It
  // starts a close that lasts as long as the open did.
  EXPECT_TRUE(stack->busy());
  run((width() - 56) / 800);
  EXPECT_EQ(stack->currentCardId(), CardIdMain);
  EXPECT_EQ(mainFrame().origin, (pf::Point{0, 0}));
  EXPECT_FALSE(left->view()->superview());
  EXPECT_TRUE(button->isUserInteractionEnabled());
  // Once the side closes, the list of views that were turned off while it was open is empty again.
  EXPECT_TRUE(stack->mainCardUserInteractionEnabledElements().empty());
}

TEST_F(GBCardStackTest, PanOpensByReleaseDirectionOnly) {
  // Dragged right and released moving right: opens.
  window->pan(main->view(), {20, 300}, {150, 300});
  EXPECT_TRUE(stack->busy());
  // One second outlasts any release slide, since the slowest one covers at most W - 56 points at
  // 500 points a second.
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdLeft);
  EXPECT_EQ(mainFrame().origin, (pf::Point{width() - 56, 0}));

  // Back to the main card with a drag to the left.
  window->pan(stack->view(), {300, 300}, {100, 300});
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdMain);

  // Dragged far right but released moving left: closes.
  double t = 1000;
  // A hand-built drag moves 20 points each 0.01 s, so the card follows the finger past x = 200.
  // The final move steps back 10 points, so the release velocity points left and releaseOpens
  // refuses the left card.
  window->touchDown({10, 300}, 0, t);
  for (int x = 30; x <= 250; x += 20) window->touchMove({double(x), 300}, 0, t += 0.01);
  window->touchMove({240, 300}, 0, t += 0.01);
  // This proves the card had travelled far before the release, so the close comes from the
  // velocity and not from the distance.
  EXPECT_GT(mainFrame().x(), 200);
  window->touchUp({240, 300}, 0, t += 0.01);
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdMain);
  EXPECT_EQ(mainFrame().origin, (pf::Point{0, 0}));
  EXPECT_FALSE(left->view()->superview());
}

// Only a left card is set. A leftward drag heads for the right slot and a downward drag for the
// top slot, both empty, so the main card stays at the origin. The pan recogniser stays enabled
// afterwards.
TEST_F(GBCardStackTest, PanTowardsAnEmptySideMovesNothing) {
  window->pan(main->view(), {250, 300}, {60, 300});
  run(1);
  EXPECT_EQ(mainFrame().origin, (pf::Point{0, 0}));
  EXPECT_EQ(stack->currentCardId(), CardIdMain);
  window->pan(main->view(), {160, 100}, {160, 400});
  run(1);
  EXPECT_EQ(mainFrame().origin, (pf::Point{0, 0}));
  EXPECT_TRUE(stack->panGestureRecognizer()->isEnabled());
}

// A drag that starts on the button, a subview of the main card, is ignored. Once the button is
// listed in slideableViews, the same drag opens the left card.
TEST_F(GBCardStackTest, PanStartsOnlyOnTheCardOrItsSlideableViews) {
  window->pan(main->view(), {150, 320}, {300, 320});  // on the button
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdMain);
  main->slideableViews().push_back(button);
  window->pan(main->view(), {150, 320}, {300, 320});
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdLeft);
}

// With the side menu open, a screen is pushed and the guide notification is posted, and the pop
// that follows leaves the left card open. A second push and pop without the notification brings
// back the main card, so the notification holds for one pop only.
TEST_F(GBCardStackTest, GuideNotificationKeepsTheSideMenuOpenOnce) {
  stack->slideCard_animated(CardIdLeft, false);
  auto pushed = pf::ViewController::create();
  nav->pushViewController(pushed, true);
  pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
  run(1);
  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdLeft);

  nav->pushViewController(pf::ViewController::create(), true);
  run(1);
  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(stack->currentCardId(), CardIdMain);
}

// The snapshot is written atomically under the home path, kept, and loaded back from the file. A
// pixel at x = 20 must show the dark left card, and one 10 points from the right edge must show
// the light strip of the main card.
TEST_F(GBCardStackTest, SnapshotWithTheSideCardUncovered) {
  stack->slideCard_animated(CardIdLeft, true);
  run(1);
  auto png = window->snapshot()->encodePNG();
  std::string path = homePath() + "/card_stack_left_open.png";
  ASSERT_TRUE(pf::files::writeAtomic(path, png).ok());
  kltest::keepSnapshot("card_stack_left_open.png", png);
  auto back = pf::Image::load(path);
  ASSERT_TRUE(back);
  // The side card shows at the left, the main card's strip at the right.
  EXPECT_EQ(back->pixel(20, 300), pf::Color(0xFF333333u));
  EXPECT_EQ(back->pixel(static_cast<int>(width()) - 10, 100), pf::Color(0xFFEEEEEEu));
}

}  // namespace
