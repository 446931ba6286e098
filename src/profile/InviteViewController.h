// InviteViewController: the "邀请好友" page of the main card: four ways to find or invite friends
// (Sina Weibo friends, WeChat, shake-to-meet, the editors' picks).
//
// Main thread only. Made once by the main card.
#pragma once

#include <memory>
#include <string>

#include "app/GBCardViewController.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/table_view.h"

class InviteViewController : public GBCardViewController,
                             public pf::TableViewDataSource,
                             public pf::TableViewDelegate,
                             public pf::ActionSheetDelegate {
 public:
  static std::shared_ptr<InviteViewController> init();

  static constexpr char kWeChatText[] = "快来TolvanVelisha，上面有好多妹纸哇";
  static constexpr int kWeChatKitType = 13;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The WeChat invitation: 0 a chat, 1 moments.
  void shareToWeixin(int scene);

  const std::shared_ptr<pf::TableView>& tableView() const { return tableView_; }

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;

 protected:
  InviteViewController() = default;

 private:
  std::shared_ptr<pf::TableView> tableView_;
  std::shared_ptr<pf::View> subTabView_;
};
