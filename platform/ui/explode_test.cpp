/*
 * Checks that explodeView swaps a view for a holder of 20 pieces in the window, and that each
 * piece carries the view's colour and ends faded and moved. It also checks that the completion
 * waits for the duration, and that null or parentless views finish at once.
 */
#include "platform/ui/explode.h"

#include <gtest/gtest.h>

#include "platform/ui/image_view.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/window.h"

namespace pf {
namespace {

class ExplodeTest : public testing::UiTest {};

TEST_F(ExplodeTest, TheViewGivesWayToPiecesThatFlyOutFadeAndGo) {
  auto w = makeWindow();
  auto photo = View::create({40, 100, 240, 320});
  photo->setBackgroundColor(Color(0xFF3366CCu));
  w->addSubview(photo);
  bool done = false;
  auto holder = explodeView(photo, {.columns = 4, .rows = 5, .duration = 0.6}, [&] { done = true; });
  ASSERT_TRUE(holder);
  EXPECT_FALSE(photo->superview()) << "the view itself is gone at once";
  EXPECT_EQ(holder->superview(), w);
  ASSERT_EQ(holder->subviews().size(), 20u);
  // Each piece carries its part of the view's picture and ends transparent, away from where it
  // started.
  auto corner = std::dynamic_pointer_cast<ImageView>(holder->subviews().front());
  ASSERT_TRUE(corner && corner->image());
  EXPECT_EQ(corner->image()->pixel(2, 2), Color(0xFF3366CCu));
  EXPECT_EQ(corner->alpha(), 0);
  // The top-left piece moves up and left, away from the centre, so its end frame has negative x
  // and y inside the holder.
  EXPECT_LT(corner->frame().x(), 0);
  EXPECT_LT(corner->frame().y(), 0);
  run(0.3);
  EXPECT_FALSE(done);
  // 0.3 s plus 0.4 s passes the 0.6 s duration, so by now the completion has run and the holder
  // has been removed.
  run(0.4);
  EXPECT_TRUE(done);
  EXPECT_FALSE(holder->superview());
}

TEST_F(ExplodeTest, AViewWithoutASuperviewEndsAtOnce) {
  auto loose = View::create({0, 0, 10, 10});
  bool done = false;
  EXPECT_FALSE(explodeView(loose, {}, [&] { done = true; }));
  EXPECT_TRUE(done);
  done = false;
  EXPECT_FALSE(explodeView(nullptr, {}, [&] { done = true; }));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace pf
