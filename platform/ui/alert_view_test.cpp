/*
 * Checks, through a recorder delegate, the event order and index layout of AlertView and
 * ActionSheet. It covers an alert tapped through its real button view and a sheet tapped by index,
 * then run past its dismiss animation.
 */
#include "platform/ui/alert_view.h"

#include <gtest/gtest.h>

#include "platform/ui/action_sheet.h"
#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

// Implements both delegates and logs each event as a string. Alert clicks include the alert's tag.
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
  std::vector<std::string> events;
  void alertView_clickedButtonAtIndex(AlertView& a, int i) override {
    events.push_back("click " + std::to_string(a.tag()) + ":" + std::to_string(i));
  }
  void alertView_willDismissWithButtonIndex(AlertView&, int i) override { events.push_back("will " + std::to_string(i)); }
  void alertView_didDismissWithButtonIndex(AlertView&, int i) override { events.push_back("did " + std::to_string(i)); }
  void actionSheet_clickedButtonAtIndex(ActionSheet&, int i) override { events.push_back("sheet " + std::to_string(i)); }
  void actionSheet_didDismissWithButtonIndex(ActionSheet&, int i) override {
    events.push_back("sheet did " + std::to_string(i));
  }
};

class AlertTest : public testing::UiTest {};

TEST_F(AlertTest, DelegateReceivesTheTappedIndex) {
  makeWindow();
  auto rec = std::make_shared<Recorder>();
  std::weak_ptr<AlertView> weak;
  {
    auto alert = AlertView::create("提示", "确定要删除吗？", rec, "取消", {"确定", "稍后"});
    alert->setTag(12);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "稍后");
    alert->show();
    weak = alert;
  }
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u) << "a shown alert keeps itself alive";
  auto alert = weak.lock();
  // Taps the button view through the window. All three events arrive at once because AlertView
  // dismisses without waiting.
  EXPECT_TRUE(window->tapView(alert->buttonAtIndex(1)));
  EXPECT_EQ(rec->events, (std::vector<std::string>{"click 12:1", "will 1", "did 1"}));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(alert->superview(), nullptr);
  EXPECT_FALSE(alert->tapButtonAtIndex(0)) << "already gone";
}

TEST_F(AlertTest, ActionSheetIndexesPutDestructiveFirstAndCancelLast) {
  makeWindow();
  auto rec = std::make_shared<Recorder>();
  auto sheet = ActionSheet::create("", rec, "取消", "删除", {"拍照", "从相册选择"});
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  // The added title takes the cancel slot 3 and pushes cancel to 4.
  EXPECT_EQ(sheet->addButtonWithTitle("更多"), 3);
  EXPECT_EQ(sheet->cancelButtonIndex(), 4);
  sheet->showInView(window);
  EXPECT_TRUE(sheet->tapButtonAtIndex(2));
  // Only the click is logged before the dismiss animation; running the loop for kDuration lets the
  // finish step report didDismiss.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"sheet 2"}));
  run(ActionSheet::kDuration);
  EXPECT_EQ(rec->events.back(), "sheet did 2");
  EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

}  // namespace
}  // namespace pf
