/*
 * Drives the overlay views on the UiTest fixture's window and manual clock. The tests cover the
 * Hud's touch mask and delayed hide, a pull-to-refresh header on a scroll view, a Label drawing
 * into a rectangle of another canvas, and the load-more footer's spinner and disabled state. Each
 * test acts through taps, pans or direct calls and checks state after advancing the clock with
 * run.
 */
#include "platform/ui/hud.h"

#include <gtest/gtest.h>

#include "platform/core/date_format.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/load_more_footer.h"
#include "platform/ui/refresh_header.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

class OverlayTest : public testing::UiTest {};

TEST_F(OverlayTest, HudBlocksTouchesAndHidesItselfOnTheClock) {
  auto w = makeWindow();
  auto button = Button::create(ButtonType::Custom, {0, 0, 320, 568});
  int taps = 0;
  button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
  w->addSubview(button);
  bool gone = false;
  auto hud = Hud::flash(w, "已保存", 1.5, HudStyle::Success);
  hud->setCompletion([&] { gone = true; });
  // The mask covers the whole window, so this tap never reaches the button below.
  w->tap({20, 20});
  EXPECT_EQ(taps, 0) << "the mask takes the touch";
  // At 1.4 seconds the hud is still inside its 1.5-second delay.
  run(1.4);
  EXPECT_TRUE(hud->isShowing());
  // Another 0.41 seconds passes both the delay and the 0.3-second fade, with 0.01 to spare.
  run(0.1 + Hud::kFadeDuration + 0.01);
  EXPECT_TRUE(gone);
  EXPECT_EQ(hud->superview(), nullptr);
  w->tap({20, 20});
  EXPECT_EQ(taps, 1);

  auto pass = Hud::showInView(w, HudStyle::Spinner, "加载中");
  pass->setBlocksTouches(false);
  // With the mask off only the box catches touches, and (20, 20) lies outside the centred box.
  w->tap({20, 20});
  EXPECT_EQ(taps, 2) << "without the mask touches reach the views below";
  EXPECT_EQ(Hud::hudForView(w), pass);
  // Without animation the hide finishes at once, so the hud has already left the window's
  // subviews.
  EXPECT_EQ(Hud::hideAllInView(w, false), 1);
  EXPECT_EQ(Hud::hudForView(w), nullptr);
}

// A refresh delegate that counts triggers, stays loading until the test clears the flag, and
// reports `updated` as the time of the last update.
struct Refresher : RefreshHeaderDelegate {
  int triggers = 0;
  bool loading = false;
  void refreshHeaderDidTriggerRefresh(RefreshHeader&) override {
    ++triggers;
    loading = true;
  }
  bool refreshHeaderDataSourceIsLoading(RefreshHeader&) override { return loading; }
  std::optional<double> refreshHeaderDataSourceLastUpdated(RefreshHeader&) override { return updated; }
  std::optional<double> updated;
};

// Passes the scroll view's scroll and end-of-drag events on to the header.
struct PullTable : ScrollViewDelegate {
  std::shared_ptr<RefreshHeader> header;
  void scrollViewDidScroll(ScrollView& sv) override { header->refreshScrollViewDidScroll(sv); }
  void scrollViewDidEndDragging_willDecelerate(ScrollView& sv, bool) override {
    header->refreshScrollViewDidEndDragging(sv);
  }
};

TEST_F(OverlayTest, PullToRefreshTriggersOncePerLoad) {
  auto w = makeWindow();
  auto sv = ScrollView::create({0, 0, 320, 400});
  sv->setContentSize({320, 1000});
  w->addSubview(sv);
  auto refresher = std::make_shared<Refresher>();
  auto pull = std::make_shared<PullTable>();
  // The header sits in the 400 points just above the content.
  pull->header = RefreshHeader::create({0, -400, 320, 400});
  pull->header->setDelegate(refresher);
  sv->addSubview(pull->header);
  sv->setDelegate(pull);

  window->pan(sv, {160, 50}, {160, 110}, 6, 0.6);  // 60 points: not far enough
  run(1);
  EXPECT_EQ(refresher->triggers, 0);
  EXPECT_EQ(sv->contentOffset().y, 0);
  window->pan(sv, {160, 50}, {160, 130}, 8, 0.8);  // 80 points
  EXPECT_EQ(refresher->triggers, 1);
  EXPECT_EQ(pull->header->state(), RefreshState::Loading);
  // While loading, the header is held open by insetting the top of the content.
  EXPECT_EQ(sv->contentInset().top, RefreshHeader::kLoadingInset);
  run(1);
  EXPECT_EQ(sv->contentOffset().y, -RefreshHeader::kLoadingInset) << "rests under the open header";
  window->pan(sv, {160, 50}, {160, 150}, 8, 0.8);
  EXPECT_EQ(refresher->triggers, 1) << "no second load while one runs";
  refresher->loading = false;
  // Finishing a load closes the inset and reads the last update time again.
  pull->header->refreshScrollViewDataSourceDidFinishedLoading(*sv);
  EXPECT_EQ(sv->contentInset().top, 0);
  EXPECT_EQ(pull->header->state(), RefreshState::Normal);
  EXPECT_EQ(pull->header->lastUpdatedLabel()->text(), "") << "the delegate knew no time";

  // Each finished load asks for the last update's time again.
  refresher->updated = DateFormatter("yyyy-MM-dd HH:mm:ss").parse("2013-12-13 10:05:59");
  ASSERT_TRUE(refresher->updated);
  pull->header->refreshScrollViewDataSourceDidFinishedLoading(*sv);
  // The seconds are dropped, not rounded: 10:05:59 shows as 10:05.
  EXPECT_EQ(pull->header->lastUpdatedLabel()->text(), "最后更新: 2013-12-13 10:05");
  refresher->updated.reset();
  pull->header->refreshLastUpdatedDate();
  EXPECT_EQ(pull->header->lastUpdatedLabel()->text(), "");
}

TEST_F(OverlayTest, ALabelDrawsItsTextIntoAnotherViewsRectangle) {
  // A label outside any view tree, drawn by its owner into a rectangle of the owner's canvas.
  auto label = Label::create({0, 0, 10, 10});
  label->setFont(Font::boldSystem(14));
  label->setTextColor(Color::black());
  Canvas canvas({200, 60}, 1.0, true);
  ASSERT_TRUE(canvas.ok());
  canvas.clear(Color::white());
  // The text is still empty at this point, so the canvas stays white.
  label->drawTextInRect(canvas, {100, 20, 90, 30});  // no text: nothing
  label->setText("WWWW");
  label->drawTextInRect(canvas, {100, 20, 90, 30});
  auto image = canvas.makeImage();
  ASSERT_TRUE(image);
  auto inked = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (((image->pixel(x, y).argb >> 16) & 0xFF) < 128) return true;
    return false;
  };
  EXPECT_TRUE(inked(100, 20, 190, 50)) << "the text is inside the rectangle";
  EXPECT_FALSE(inked(0, 0, 100, 60)) << "nothing left of it (not at the label's own frame)";
  EXPECT_FALSE(inked(100, 0, 200, 20));
  EXPECT_FALSE(inked(100, 50, 200, 60));
}

TEST_F(OverlayTest, LoadMoreFooterSpinnerAndCollapse) {
  auto footer = LoadMoreFooter::create({0, 0, 320, 44});
  EXPECT_EQ(footer->tipsLabel()->text(), "更多");
  footer->setShowActivityIndicator(true);
  ASSERT_NE(footer->activityView(), nullptr);
  // y 22 is half of the 44-point height.
  EXPECT_EQ(footer->activityView()->center(), (Point{100, 22}));
  EXPECT_EQ(footer->tipsLabel()->text(), "加载中...");
  footer->setShowActivityIndicator(false);
  EXPECT_EQ(footer->activityView(), nullptr);
  footer->setEnabled(false);
  EXPECT_TRUE(footer->isHidden());
  // Disabling hides the footer and collapses its frame to zero.
  EXPECT_EQ(footer->frame(), (Rect{0, 0, 0, 0}));
  footer->setFrame({0, 10, 320, 50});  // while disabled: applied and remembered
  footer->setEnabled(true);
  // The frame set while disabled comes back on enable.
  EXPECT_EQ(footer->frame(), (Rect{0, 10, 320, 50}));

  auto bare = LoadMoreFooter::create({0, 0, 320, 44}, false);
  bare->setShowActivityIndicator(true);
  EXPECT_EQ(bare->tipsLabel()->text(), "");
  // Without tip text the spinner sits at the centre, half of 320.
  EXPECT_EQ(bare->activityView()->center().x, 160);
}

}  // namespace
}  // namespace pf
