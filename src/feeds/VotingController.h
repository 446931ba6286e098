// VotingController: the running voting contest. Its table header holds the banner of contests
// (every page but the running one opens that contest's ranking) and, below it, the viewer's own
// panel: a join bar, the accepted, under-review or rejected entry with the time left until
// voting, or the voting panel with the rank, the voting time left and the votes. The rows show
// the entries two a row, each with its voice clip and, while voting runs, a vote button. From
// here the viewer joins with a picture from the camera, changes it, quits, votes, opens an
// entry in the picture pager, and opens the introduction page.
//
// Main thread only. Loading chain: "kCount" (signed in only) and "banner" -> the banner's
// answer or failure -> "listData" (the whole list, up to 200 entries). Every banner answer with
// pages rebuilds the header; a panel with a countdown starts the one-second timer, which every
// banner answer and leaving the screen stop. The open pager (cycleDelgate) is not retained.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/QRVViewController.h"
#include "detail/ImagesBrowser.h"
#include "feeds/NQCycleScrollView.h"
#include "feeds/VotingCell.h"
#include "platform/core/value_fwd.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace pf {
class Timer;
struct Notification;
}
class VotingBanner;
class VotingList;

class VotingController : public QRVViewController,
                         public pf::TableViewDataSource,
                         public pf::AlertViewDelegate,
                         public ImagesBrowserDelegate,
                         public NQCycleScrollViewDelegate,
                         public VotingCellDelegate {
 public:
  static std::shared_ptr<VotingController> init();
  ~VotingController() override;

  static constexpr char kCountCode[] = "kCount";
  static constexpr char kBannerCode[] = "banner";
  static constexpr char kListCode[] = "listData";
  static constexpr char kUploadCode[] = "votingImage";
  static constexpr char kVoteCode[] = "toupiao";
  static constexpr char kQuitCode[] = "backVoting";
  static constexpr int kListCount = 200;
  static constexpr double kRowHeight = 182;
  static constexpr double kBannerHeight = 148;
  static constexpr double kJoinHeight = 188;
  static constexpr double kPanelHeight = 303;
  static constexpr float kThumbSide = 304.0f;
  static constexpr int kQuitAlertTag = 100;
  static constexpr int kAccountAlertTag = 300;
  static constexpr char kEmptyMessage[] = "没有找到美女呦，下拉刷新试试";
  static constexpr char kUploadedMessage[] = "上传成功，正在审核中...";
  static constexpr char kAccountMessage[] = "操作失败，该帐号已在别处登录，如需继续，请重新登录";

  // The picture page's record of an entry.
  static std::shared_ptr<ImageDetailEntity> imageDetailEntityWithVotingList(const VotingList& entry);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Requests.
  void isRequestCount();
  void isRequestBanner();
  void isRequestList();
  void refreshData() override;
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // Joining, quitting, the alerts.
  void doJoin();
  void uploadImage(const pf::Notification& note);
  void quitVoting();
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;
  void accountIsOccupied();
  void displayEmptyData();
  void refreshRootView(const pf::Notification& note);
  void votingInfo();
  void backAction();

  // Rows.
  int getNumberOfRow() const;
  int numberOfSectionsInTableView(pf::TableView&) override { return 1; }
  int tableView_numberOfRowsInSection(pf::TableView&, int) override { return getNumberOfRow(); }
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void refreshCellData(VotingCell& cell, pf::IndexPath ip);
  void votingCell_didSelectAtIndex(VotingCell& cell, int index) override;
  void votingCellTou_didSelectAtIndex(VotingCell& cell, int index) override;

  // The pager.
  void requestMoreImages() override;
  void refreshTableCellIndex(int index) override;

  // The header (VotingController_header.cpp).
  void buildHeader(std::vector<std::shared_ptr<VotingBanner>> pages);
  void addJoinView(bool add);
  void addInfoView(bool add);
  void checkPicture();
  void checkPictureFail();
  void addTouPiaoView(bool add);
  void beginTimer();
  void stopTimer();
  void autoCountDown();
  std::optional<int> numberOfCycleScrollView() override;
  bool requestIamge_withIndex(const std::shared_ptr<pf::Button>& page, int index) override;
  void cycleView_didSelectAtIndex(NQCycleScrollView& banner, int index) override;
  // The band of a banner page's picture: "b640_276&cut_x=...".
  static std::string bannerSize(const VotingBanner& page);

  // What tests and the tour read.
  const std::vector<std::shared_ptr<VotingList>>& listData() const { return listData_; }
  const std::vector<std::shared_ptr<VotingBanner>>& topData() const { return topData_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::shared_ptr<pf::View>& headView() const { return headView_; }
  const std::shared_ptr<NQCycleScrollView>& topBanner() const { return topBanner_; }
  const std::shared_ptr<pf::ImageView>& bgJoin() const { return bgJoin_; }
  const std::shared_ptr<pf::Button>& btnJoin() const { return btnJoin_; }
  const std::shared_ptr<pf::ImageView>& bgBaoming() const { return bgBaoming_; }
  const std::shared_ptr<pf::Button>& thumbail() const { return thumbail_; }
  const std::shared_ptr<pf::Button>& btnChange() const { return btnChange_; }
  const std::shared_ptr<pf::Button>& btnBack() const { return btnBack_; }
  const std::shared_ptr<pf::Label>& lbTime() const { return lbTime_; }
  const std::shared_ptr<pf::Label>& lbCount() const { return lbCount_; }
  const std::shared_ptr<pf::Button>& btnRight() const { return btnRight_; }
  bool isTimerRunning() const;
  bool refreshFlag() const { return refresh_; }
  std::shared_ptr<ImagesBrowser> cycleDelgate() const { return cycleDelgate_.lock(); }

 protected:
  VotingController() = default;

 private:
  std::shared_ptr<VotingController> self();
  std::shared_ptr<VotingBanner> lastPage() const;
  void send(const std::string& code, const std::string& url);
  void setTakesTouches(bool on);
  std::shared_ptr<pf::Button> ownBackButton();
  void removePanel(bool clearButtons);
  // The shared start of the four panels: background and entry picture.
  void addPanelBase(const VotingBanner& b);
  // "距离开始投票 / 已有 N 人参与活动" at height y.
  void addEntryLabels(const VotingBanner& b, double y);
  std::shared_ptr<pf::Button> panelButton(const pf::Rect& frame, const std::string& title, const char* normal,
                                          const char* highlighted);
  void signedOutTap();
  void answerUpload(const RequestInfo& info);
  void answerVote(const RequestInfo& info);

  bool refresh_ = false;
  std::vector<std::shared_ptr<VotingList>> listData_;
  std::vector<std::shared_ptr<VotingBanner>> topData_;
  std::shared_ptr<pf::TableView> listView_;
  std::shared_ptr<pf::Button> btnRight_;
  std::weak_ptr<ImagesBrowser> cycleDelgate_;

  std::shared_ptr<pf::View> headView_;
  std::shared_ptr<NQCycleScrollView> topBanner_;
  std::shared_ptr<pf::ImageView> bgJoin_;
  std::shared_ptr<pf::Button> btnJoin_;
  std::shared_ptr<pf::ImageView> bgBaoming_;
  std::shared_ptr<pf::Button> thumbail_;
  std::shared_ptr<pf::Button> btnChange_;
  std::shared_ptr<pf::Button> btnBack_;
  std::shared_ptr<pf::Label> lbTime_;
  std::shared_ptr<pf::Label> lbCount_;
  std::shared_ptr<pf::Timer> countDown_;
};
