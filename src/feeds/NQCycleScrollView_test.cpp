// The banner as a user meets it: pages turning by the clock, swipes both ways, taps, and the
// counts that must not turn or time anything (0 and 1 page, a count that shrinks).
#include <gtest/gtest.h>

#include "feeds/NQCycleScrollView.h"
#include "platform/ui/ui_test_fixture.h"

namespace {

class Pages : public NQCycleScrollViewDelegate {
 public:
  std::optional<int> numberOfCycleScrollView() override { return count; }
  bool requestIamge_withIndex(const std::shared_ptr<pf::Button>& page, int index) override {
    asked.push_back(index);
    page->setTitle(std::to_string(index), pf::ControlState::Normal);
    return true;
  }
  void cycleView_didSelectAtIndex(NQCycleScrollView&, int index) override { tapped.push_back(index); }
  int count = 3;
  std::vector<int> asked;
  std::vector<int> tapped;
};

class BannerTest : public pf::testing::UiTest {
 protected:
  std::shared_ptr<NQCycleScrollView> open(int count) {
    makeWindow();
    pages->count = count;
    auto banner = NQCycleScrollView::initWithFrame({0, 0, 320, 220});
    window->addSubview(banner);
    banner->setViewDelegate(pages);
    return banner;
  }
  static std::string shown(const std::shared_ptr<NQCycleScrollView>& b) {
    return b->curViews().at(1)->titleForState(pf::ControlState::Normal).value_or("?");
  }
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
};

TEST_F(BannerTest, ThreePagesTurnEverySixSecondsAndWrap) {
  auto banner = open(3);
  EXPECT_TRUE(banner->isTimerRunning());
  EXPECT_FALSE(banner->pageControl()->isHidden());
  EXPECT_EQ(banner->pageControl()->numberOfPages(), 3);
  EXPECT_EQ(pages->asked, (std::vector<int>{2, 0, 1}));
  run(5.9);
  EXPECT_EQ(banner->currentPage(), 0);
  for (int expected : {1, 2, 0}) {
    run(6);
    EXPECT_EQ(banner->currentPage(), expected);
    EXPECT_EQ(shown(banner), std::to_string(expected));
    EXPECT_EQ(banner->pageControl()->currentPage(), expected);
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 320);
  }
  // A tap on the page shows its index; the 5-point margin around it does not react.
  window->tap({160, 110});
  window->tap({2, 110});
  EXPECT_EQ(pages->tapped, std::vector<int>{0});
}

TEST_F(BannerTest, SwipesTurnBothWaysAndDraggingHoldsTheTimer) {
  auto banner = open(3);
  // Backwards from page 0 shows page 2.
  window->pan(banner, {40, 100}, {300, 100}, 10, 0.2);
  EXPECT_FALSE(banner->isTimerRunning());
  run(1);
  EXPECT_EQ(banner->currentPage(), 2);
  EXPECT_EQ(banner->scrollView()->contentOffset().x, 320);
  EXPECT_TRUE(banner->isTimerRunning());
  window->pan(banner, {300, 100}, {40, 100}, 10, 0.2);
  run(1);
  EXPECT_EQ(banner->currentPage(), 0);
  // The timer started again when the swipe settled: six seconds after that, the next page.
  run(5.5);
  EXPECT_EQ(banner->currentPage(), 1);
}

TEST_F(BannerTest, NoPageOrOnePageNeitherScrollsNorTimes) {
  for (int count : {0, 1}) {
    SCOPED_TRACE(count);
    pages->asked.clear();
    auto banner = open(count);
    EXPECT_FALSE(banner->isTimerRunning());
    EXPECT_FALSE(banner->scrollView()->isScrollEnabled());
    EXPECT_TRUE(banner->pageControl()->isHidden());
    window->pan(banner, {300, 100}, {20, 100}, 10, 0.2);
    run(13);
    EXPECT_EQ(banner->currentPage(), 0);
    pages->tapped.clear();  // a drag that stays on a page that cannot move is a tap on it
    window->tap({160, 110});
    if (count == 0) {
      EXPECT_TRUE(banner->curViews().empty());
      EXPECT_TRUE(pages->tapped.empty());
    } else {
      EXPECT_EQ(pages->asked, (std::vector<int>{0, 0, 0}));
      EXPECT_EQ(pages->tapped, std::vector<int>{0});
    }
    pages->tapped.clear();
    banner->removeFromSuperview();
  }
}

TEST_F(BannerTest, AShorterListKeepsEveryIndexInRangeAndTheTimerDoesNotKeepTheBanner) {
  auto banner = open(5);
  run(6 * 4);
  ASSERT_EQ(banner->currentPage(), 4);
  pages->count = 2;
  pages->asked.clear();
  banner->reloadDataForCycle();
  EXPECT_LT(banner->currentPage(), 2);
  run(12);
  for (int i : pages->asked) EXPECT_TRUE(i >= 0 && i < 2) << i;
  window->tap({160, 110});
  ASSERT_EQ(pages->tapped.size(), 1u);
  EXPECT_LT(pages->tapped[0], 2);

  // Dropped without stopTimer: the banner goes, and its timer with it.
  std::weak_ptr<NQCycleScrollView> weak = banner;
  banner->removeFromSuperview();
  banner.reset();
  EXPECT_TRUE(weak.expired());
  pages->asked.clear();
  run(12);
  EXPECT_TRUE(pages->asked.empty());
}

TEST_F(BannerTest, ADelegateThatAnswersNothingLeavesThePagesGrey) {
  class Silent : public NQCycleScrollViewDelegate {};
  makeWindow();
  auto silent = std::make_shared<Silent>();
  auto banner = NQCycleScrollView::initWithFrame({0, 0, 320, 132});
  window->addSubview(banner);
  banner->setViewDelegate(silent);
  EXPECT_TRUE(banner->curViews().empty());
  EXPECT_FALSE(banner->isTimerRunning());
}

}  // namespace
