// NQCycleScrollView: the endless banner. A horizontal pager over a row of page dots that shows
// one page at a time, moves to the next page by itself every 6 seconds, wraps around both ways
// and keeps only three page views (previous, current, next), rebuilt around the current page
// after every page turn. What it shows comes from its delegate: the page count, each page's
// picture, and the tapped page.
//
// Main thread only. Order: made with its final frame -> setViewDelegate once -> page turns by
// timer or swipe. The timer runs only with two or more pages while nobody drags; it does not
// keep the banner alive and ends with it (the owner still calls stopTimer before replacing it).
// A banner of 0 or 1 page never scrolls, and every index handed to the delegate lies in
// 0..count-1, also after the count changed.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/page_control.h"
#include "platform/ui/scroll_view.h"

namespace pf {
class Timer;
}
class NQCycleScrollView;

// Every operation optional; the banner asks through `answers...` whether one is given.
class NQCycleScrollViewDelegate {
 public:
  virtual ~NQCycleScrollViewDelegate() = default;
  virtual std::optional<int> numberOfCycleScrollView() { return std::nullopt; }
  // Fills a page with the picture of that index; false when not answered.
  virtual bool requestIamge_withIndex(const std::shared_ptr<pf::Button>& page, int index) {
    (void)page, (void)index;
    return false;
  }
  virtual void cycleView_didSelectAtIndex(NQCycleScrollView& banner, int index) { (void)banner, (void)index; }
};

class NQCycleScrollView : public pf::View, public pf::ScrollViewDelegate {
 public:
  static std::shared_ptr<NQCycleScrollView> initWithFrame(const pf::Rect& frame);
  ~NQCycleScrollView() override;

  static constexpr double kInterval = 6.0;
  static constexpr double kDotsHeight = 30;
  static constexpr int kSquareTag = 100;

  void setViewDelegate(std::weak_ptr<NQCycleScrollViewDelegate> delegate);
  void reloadDataForCycle();
  void loadData();
  int validPageValue(int value) const;
  void startTimer();
  void stopTimer();
  void autoScroll();

  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;
  void scrollViewDidEndDecelerating(pf::ScrollView& sv) override;
  bool scrollViewShouldScrollToTop(pf::ScrollView&) override { return false; }

  int currentPage() const { return currentPage_; }
  int numberOfPages() const { return numberOfPages_; }
  bool edgeDistance() const { return edgeDistance_; }
  void setEdgeDistance(bool on) { edgeDistance_ = on; }
  bool isTimerRunning() const;
  const std::shared_ptr<pf::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<pf::PageControl>& pageControl() const { return pageControl_; }
  // previous, current, next
  const std::vector<std::shared_ptr<pf::Button>>& curViews() const { return curViews_; }

 protected:
  explicit NQCycleScrollView(const pf::Rect& frame);

 private:
  void build();
  std::shared_ptr<pf::Button> setRootView(int index);
  void addRootView();
  void clickAction();

  std::weak_ptr<NQCycleScrollViewDelegate> delegate_;
  int currentPage_ = 0;
  int numberOfPages_ = 0;
  std::shared_ptr<pf::ScrollView> scrollView_;
  std::shared_ptr<pf::PageControl> pageControl_;
  std::vector<std::shared_ptr<pf::Button>> curViews_;
  std::shared_ptr<pf::Timer> autoScrollTimer_;
  bool edgeDistance_ = true;
};
