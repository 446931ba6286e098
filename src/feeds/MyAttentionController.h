// MyAttentionController: "动态", the pictures of the people the user follows, newest first, in the
// hall wall's rows. It pages, kisses, opens profiles and the picture pager as the wall does, under
// a title bar of its own that slides away while the list is dragged up and comes back when it is
// dragged down. Of the hall's state it keeps nothing: no city, no location, no upload queue, and
// of the notifications only the picture deletion.
//
// Main thread only. init -> viewDidLoad (the table, the first page, the bar) -> replies; the main
// card keeps it as its second screen.
#pragma once

#include <memory>
#include <string>

#include "feeds/PictureWallController.h"

class MyAttentionController : public PictureWallController {
 public:
  static std::shared_ptr<MyAttentionController> init();

  static constexpr double kBarHeight = 44;
  // A drag must move the list this far to hide or show the bar.
  static constexpr double kBarThreshold = 5;
  static constexpr double kHideDuration = 0.3;
  static constexpr double kShowDuration = 0.15;

  void initSubTabView();
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  // No footer while a later page loads.
  void refreshFootView(bool) override {}
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;

  // Tag 1 while shown, 0 while hidden.
  const std::shared_ptr<pf::View>& subTabView() const { return subTabView_; }
  double scrollOffsetY() const { return scrollOffsetY_; }

 protected:
  MyAttentionController();
  void setRootView() override;
  void addListView() override;
  std::string wallURL(const std::string& start, const std::string& last) override;
  std::string usageLabel() const override { return "FromIndexFollowing"; }

 private:
  std::shared_ptr<pf::View> subTabView_;
  double scrollOffsetY_ = 0;
};
