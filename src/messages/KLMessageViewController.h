// KLMessageViewController: the message centre. Three lists side by side in a pager, chosen by
// three tabs in the screen's own top bar: the replies to the signed-in user (51, "评论"), their
// conversations (56, "私信") and the likes of their pictures (52, "喜欢"). Each list pages
// through the app server 20 at a time, refreshes by a pull or by tapping its tab again, loads more
// near its end and shows a picture while empty. Replies and likes start from the message store's
// copies; conversations start empty. A reply row can be deleted, answered through the comment
// bar, or its author blacklisted; a conversation row opens the conversation, whose screen reports
// back as its delegate, and is deleted by a swipe.
//
// Main thread only, apart from the page parse: an answer's page is parsed by the message store on
// a background queue (under the screen's parse lock, one page at a time) and the result is handed
// back to the main thread, which alone writes the lists and the paging state. Every answer
// names its tab through its request code; the spinner stopped, the paging changed and the refresh
// ended are that tab's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messages/KLCommentBarView.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "net/RequestCallback.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/refresh_header.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class CommentEntity;
class KLAPI;
class KLLoadingMoreView;
class KLMessageListCell;
class KLPrivateListCell;
class PrivateMsgListEntity;
namespace pf {
class Button;
class ImageView;
class ScrollView;
class TapGesture;
}  // namespace pf

class KLMessageViewController : public pf::ViewController,
                                public RequestCallback,
                                public pf::TableViewDataSource,
                                public pf::TableViewDelegate,
                                public pf::RefreshHeaderDelegate,
                                public pf::ActionSheetDelegate,
                                public pf::AlertViewDelegate,
                                public pf::GestureRecognizerDelegate,
                                public KLCommentBarViewDelegate,
                                public KLPrivateMsgDetailViewControllerDelegate {
 public:
  // MessageCenterTab: the tabs, also the tags of their buttons and tables.
  static constexpr int kTabReplies = 51, kTabLikes = 52, kTabPrivate = 56;
  static constexpr int kPagerTag = 118;
  static constexpr int kPageSize = 20;
  static constexpr int kSheetDeleteAndReply = 100, kSheetDelete = 101;
  // A forced refresh pulls the table this far, beyond the header's trigger distance.
  static constexpr double kForcedPull = -90;
  static constexpr double kReloadingGrace = 0.3;
  static constexpr std::size_t kMaxReplyLength = 140;
  static constexpr const char* kWeakNetworkTips = "网络不给力呀，重试下看看";
  static constexpr const char* kBadReplyMessage = "服务器返回异常";

  using Comments = std::vector<std::shared_ptr<CommentEntity>>;
  using Conversations = std::vector<std::shared_ptr<PrivateMsgListEntity>>;

  static std::shared_ptr<KLMessageViewController> init();
  ~KLMessageViewController() override;
  int flagTabSelected() const { return flagTabSelected_; }
  void setFlagTabSelected(int tab) { flagTabSelected_ = tab; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- Tabs and lists.
  void getTabContent(pf::Button& button);
  void setButtonStatus(int tab);
  void doubleClick(int tab);
  void loadData(int tab);
  void setScrollViewContentOffset(int tab);
  void reloadTableViewDataSource();
  void getMore();
  void doneLoadingTableViewData(int tab);
  void doneLoadingAllTableViewData();
  void refreshData();
  void refreshTable() override;

  // ---- Row actions.
  void showDeleteAndReplyActionSheet();
  void showDeleteActionSheet();
  void replyWithIndexPathRow(int row);
  void submitClick(pf::Responder* sender) override;
  void deletePrivateActionWithIndex(pf::IndexPath indexPath);
  void deletePrivateSuccessWithIndex(const std::shared_ptr<PrivateMsgListEntity>& conversation) override;
  // Drops a conversation's row from the list and the table.
  void removeConversationAt(const std::optional<pf::IndexPath>& indexPath);
  void replaceEntityAtIndexPath_entity_isTop(const std::optional<pf::IndexPath>& indexPath,
                                             const std::shared_ptr<CommentEntity>& entity, bool isTop) override;
  void goUserInfo(const std::string& uid);
  void goPictureDetail(const std::shared_ptr<CommentEntity>& entry);
  // The cells' filling.
  void refreshCell_rowAtIndexPath_type(KLMessageListCell& cell, pf::IndexPath indexPath, int tab);
  void refreshCell_rowAtIndexPath(KLPrivateListCell& cell, pf::IndexPath indexPath);

  // RequestCallback.
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // Table data source and delegate.
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  bool tableView_canEditRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  pf::TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_willBeginEditingRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didEndEditingRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(pf::TableView& tv, pf::TableViewCellEditingStyle style,
                                                      pf::IndexPath ip) override;
  // Scrolling of the tables and the pager.
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;
  void scrollViewDidEndDecelerating(pf::ScrollView& sv) override;
  // Pull-to-refresh headers.
  void refreshHeaderDidTriggerRefresh(pf::RefreshHeader& header) override;
  bool refreshHeaderDataSourceIsLoading(pf::RefreshHeader& header) override;
  std::optional<double> refreshHeaderDataSourceLastUpdated(pf::RefreshHeader& header) override;
  // Sheets, the -5 alert, the bar's tap recognizer.
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer, const pf::Touch& touch) override;

  // ---- What the screen shows (tests and the tour read it).
  const Comments& arrayComment() const { return arrayComment_; }
  const Comments& arrayGift() const { return arrayGift_; }
  // Absent until the first page of conversations arrives.
  const std::optional<Conversations>& arrayPrivateMsg() const { return arrayPrivateMsg_; }
  std::shared_ptr<pf::TableView> tableView(int tab) const { return tabOf(tab).table; }
  std::shared_ptr<KLLoadingMoreView> loadingMoreView(int tab) const { return tabOf(tab).footer; }
  std::shared_ptr<pf::RefreshHeader> refreshHeaderView(int tab) const { return tabOf(tab).header; }
  // The empty-list picture, null while not shown.
  std::shared_ptr<pf::Button> noTipsButton(int tab) const { return tabOf(tab).noTips; }
  std::shared_ptr<pf::Button> tabButton(int tab) const { return tabOf(tab).button; }
  const std::shared_ptr<pf::Button>& backButton() const { return btnBack_; }
  const std::shared_ptr<pf::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<pf::ImageView>& ivTabBottomLine() const { return ivTabBottomLine_; }
  bool reloading(int tab) const { return tabOf(tab).reloading; }
  // The next page's start: an offset for replies and likes, the last peer's uid ("-1" first) for
  // conversations, kept as text because a uid can be wider than any int.
  const std::string& nextStart(int tab) const { return tabOf(tab).nextStart; }
  int moreAvailable(int tab) const { return tabOf(tab).moreAvailable; }
  bool loadedOnce(int tab) const { return tabOf(tab).loadedOnce; }
  const std::shared_ptr<KLCommentBarView>& commentBarView() const { return commentBarView_; }
  const std::shared_ptr<pf::TapGesture>& tapRecognizer() const { return tapRecognizer_; }
  const std::optional<pf::IndexPath>& indexPath() const { return indexPath_; }

 protected:
  KLMessageViewController();

 private:
  struct Tab {
    int tag = 0;
    const char* code = "";
    const char* reuseIdentifier = "";
    const char* emptyPicture = "";
    std::shared_ptr<pf::TableView> table;
    std::shared_ptr<KLLoadingMoreView> footer;
    std::shared_ptr<pf::RefreshHeader> header;
    std::shared_ptr<pf::Button> button;
    std::shared_ptr<pf::Button> noTips;
    bool reloading = false;
    std::string nextStart = "0";
    int moreAvailable = -1;
    bool loadedOnce = false;
    bool moreRequested = false;
    // A page came without rows: the last rows, built again by every reload, must not ask for the
    // next one by themselves (once per round trip, for ever). The user's next drag or pull does.
    bool waitsForUser = false;
    // Raised on the main thread by a refresh and by cancelling; a list answer or parsed page of
    // an older one is no part of the list any more. Shared with the parse, which reads it too.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  };
  // A parsed page on its way back to the main thread.
  struct Page {
    int tab = 0;
    bool refresh = false;
    std::uint64_t generation = 0;
    // The start the page was asked for.
    std::string start;
    bool noRows = false;
    Comments list;
    Conversations conversations;
  };

  std::shared_ptr<KLMessageViewController> selfScreen();
  // 51 replies, 56 conversations, anything else likes (the lists' rule).
  Tab& tabOf(int tab);
  const Tab& tabOf(int tab) const;
  // The tab a request code answers for; 0 for none.
  static int tabOfCode(const std::string& code);
  void initFlag();
  void buildTopBar();
  void buildTable(Tab& t, double x);
  void startRefresh(Tab& t);
  void stopFooter(int tab);
  void getMore(int tab);
  void sendListRequest(Tab& t, const std::string& start, bool refresh);
  void send(const char* code, const std::string& url, pf::Value extra);
  // Whether a list answer's record belongs to its tab's current generation.
  bool isCurrentListAnswer(int tab, const RequestInfo& info) const;
  void listAnswered(int tab, const pf::Value& reply, const RequestInfo& info);
  void applyPage(Page page);
  void refreshTableAfterPage(int tab, bool refresh);
  void setReloadingWithNO(int tab);
  void showNoTips(Tab& t, bool shown);
  void actionAnswered(const std::string& code, const RequestInfo& info);
  void deleteReply();
  void addAuthorToBlacklist();
  void showSignedInElsewhere();
  std::string ownUid() const;
  bool ownedTable(const pf::ScrollView& sv, int tab) const;
  void initCommentBar();
  void initTapGesture();
  // What a row's cell shows now: its record, its user (nothing once the row is gone).
  std::shared_ptr<CommentEntity> commentOfCell(int tab, const pf::TableViewCell& cell) const;
  std::optional<std::string> uidOfCell(int tab, const pf::TableViewCell& cell) const;
  int rowOfCell(int tab, const pf::TableViewCell& cell) const;

  std::shared_ptr<KLAPI> api_;
  int flagTabSelected_ = kTabReplies;
  std::array<Tab, 3> tabs_;
  std::shared_ptr<pf::ScrollView> scrollView_;
  std::shared_ptr<pf::ImageView> ivTabBottomLine_;
  std::shared_ptr<pf::Button> btnBack_;
  Comments arrayComment_, arrayGift_;
  std::optional<Conversations> arrayPrivateMsg_;
  bool tabTapped_ = false;
  bool refreshForced_ = false;
  double dragStartY_ = 0;
  std::shared_ptr<KLCommentBarView> commentBarView_;
  std::shared_ptr<pf::TapGesture> tapRecognizer_;
  std::optional<pf::IndexPath> indexPath_;
  // The peer of the conversation opened last, whose row its screen reports on.
  std::string openedPeer_;
  // Held by the background parse, one page at a time; the main thread never takes it.
  std::shared_ptr<std::recursive_mutex> parseLock_ = std::make_shared<std::recursive_mutex>();
};
