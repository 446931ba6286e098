// SettViewController: the settings screen, main screen 6 of the main card. A grouped table in four
// sections: photo auto-save, private-message reception, the blacklist and cache clearing; the two
// share accounts (Sina Weibo and Tencent Weibo) to bind or unbind; feedback, rating and the
// version; signing out (or in).
//
// Row states are recomputed whenever the screen shows and after a sign-in. The private-message
// switch sends the change to the server; a refusal or a failure turns the switch back.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ShareKit/ShareKitInterface.h"
#include "app/GBCardViewController.h"
#include "net/RequestCallback.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/table_view.h"

namespace pf {
class Button;
class ImageView;
class Label;
class Switch;
}  // namespace pf

class SettViewController : public GBCardViewController,
                           public pf::TableViewDataSource,
                           public pf::TableViewDelegate,
                           public ShareKitDelegate,
                           public pf::AlertViewDelegate,
                           public RequestCallback {
 public:
  static std::shared_ptr<SettViewController> create();
  ~SettViewController() override;

  // Sections and the rows that act.
  enum Section : int { SectionFunctions = 0, SectionShare = 1, SectionOther = 2, SectionLogin = 3 };
  static constexpr int kVersionAlertTag = 10;
  static constexpr char kCacheClearedMessage[] = "成功清除缓存";
  static constexpr char kCacheNotClearedMessage[] = "清除缓存失败，请稍后再试";

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Sent by the main card once the screen's view is shown.
  void viewAppearForCard();
  void rfreshLoginView();
  void refreshLoginCell(const std::string& text);
  void refreshShareBindCell(int unused = 0);
  void refreshPrivateEnable();
  void refreshVersionTips();

  // Table.
  int numberOfSectionsInTableView(pf::TableView&) override { return 4; }
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::View> tableView_viewForHeaderInSection(pf::TableView& tv, int section) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  // Actions.
  void switchAction();
  void switchPrivate();
  void bindBtnClicked(const std::shared_ptr<pf::Button>& button);
  void showUnBindAlertWithType(int type);
  void bindButton(const std::shared_ptr<pf::Button>& button);
  void unbindButtton(const std::shared_ptr<pf::Button>& button);
  void shareKitLoginSuccess(const pf::Value& userInfo);
  void loginSuccess(int type) override;
  void loginFailure(int type) override;
  void clickFoot();
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::vector<std::vector<std::string>>& listData() const { return listData_; }
  const std::shared_ptr<pf::Switch>& switchClear() const { return switchClear_; }
  const std::shared_ptr<pf::Switch>& switchPrivateView() const { return switchPrivate_; }
  const std::shared_ptr<pf::Button>& sinaBindBtn() const { return sinaBindBtn_; }
  const std::shared_ptr<pf::Button>& tencentBindBtn() const { return tencentBindBtn_; }
  const std::shared_ptr<pf::Label>& versionLabel() const { return versionLabel_; }
  const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }

 protected:
  SettViewController() = default;

 private:
  void addListView();
  void initSubTabView();
  std::shared_ptr<SettViewController> self();
  std::shared_ptr<ShareKitInterface> kit(int type) const;
  std::shared_ptr<pf::TableViewCell> cellAt(pf::IndexPath ip) const;

  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::vector<std::string>> listData_;
  std::shared_ptr<pf::Switch> switchClear_, switchPrivate_;
  std::shared_ptr<pf::Button> sinaBindBtn_, tencentBindBtn_;
  std::shared_ptr<pf::Label> versionLabel_;
  std::shared_ptr<pf::ImageView> imageView_, loginView_;
  std::shared_ptr<pf::View> subTabView_;
  // The kit this screen listens to, if any.
  std::weak_ptr<ShareKitInterface> tencentKit_;
};
