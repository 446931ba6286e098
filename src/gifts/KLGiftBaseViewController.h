// KLGiftBaseViewController: what the gift list pages share: the table with its pull-to-refresh
// header and load-more footer, paging by the last row's gtid, the list request and its answers,
// following from a row, the follow notice, and the way on to a profile or a conversation. A page
// supplies its request, its rows, its reply handling and its empty-list tip.
//
// Main thread only. Pages are parsed off the main thread and merged into the list on it, so the
// table never reads a list that is changing. Every list request carries the list kind and the
// refresh generation it was sent for: an answer for a kind or a refresh the page has left is
// dropped without a word (it neither ends the running refresh nor shows a message).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gifts/GiftListType.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "net/RequestCallback.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/refresh_header.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class GiftListEntity;
class KLAPI;
class KLGiftListCell;
class KLLoadingMoreView;
class PersonInfoEntity;
namespace pf {
class Button;
class Hud;
}

// Told when the page has written the follows made on it to the cached profile.
class KLGiftBaseViewControllerDelegate {
 public:
  virtual ~KLGiftBaseViewControllerDelegate() = default;
  virtual void followCountChaged() {}
};

class KLGiftBaseViewController : public pf::ViewController,
                                 public RequestCallback,
                                 public pf::TableViewDataSource,
                                 public pf::TableViewDelegate,
                                 public pf::RefreshHeaderDelegate,
                                 public pf::ActionSheetDelegate,
                                 public KLPrivateMsgDetailViewControllerDelegate {
 public:
  using Rows = std::vector<std::shared_ptr<GiftListEntity>>;
  static constexpr int kPageSize = 20;
  static constexpr double kRowHeight = 65;
  static constexpr char kGiftListNotification[] = "kGiftListNotification";
  static constexpr char kDoFollowNotification[] = "kDoFollowNotification";
  static constexpr char kGiftTypeKey[] = "kGiftType";
  static constexpr char kBadReplyMessage[] = "服务器返回异常";
  static constexpr char kLoadingText[] = "加载中..";
  // The gtid of a row that is no gift record (another user's page puts the viewer's standing
  // first): it never becomes the paging cursor.
  static constexpr char kViewerGtid[] = "-1";

  ~KLGiftBaseViewController() override;

  // ---- Set by the creator before the push.
  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }
  int type() const { return type_; }
  void setType(int type) { type_ = type; }
  const std::shared_ptr<PersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
  void setPersonInfoEntity(std::shared_ptr<PersonInfoEntity> p) { personInfoEntity_ = std::move(p); }
  void setDelegate(std::weak_ptr<KLGiftBaseViewControllerDelegate> d) { delegate_ = std::move(d); }

  // ---- What each page provides.
  virtual void loadData(int type) { (void)type; }
  virtual void reframeCell_giftEntity_indexPath(KLGiftListCell& cell, const GiftListEntity& gift, pf::IndexPath ip) {
    (void)cell, (void)gift, (void)ip;
  }
  // A list reply of the current kind and refresh; the base's version is the family every page
  // follows (pages add their header step in updateCountInfo).
  virtual void updateGiftListView(const pf::Value& reply);
  virtual void updateCountInfo(const pf::Value& reply) { (void)reply; }
  virtual void updateFollowView(const pf::Value& info) { (void)info; }
  virtual void initNoGiftTips() {}
  // The row's follow button (only the received page gives it an action).
  virtual void followClick(int row) { (void)row; }

  // ---- Refreshing and paging.
  void firstLoadData();
  void firstLoadDataWithNoPull();
  void reloadTableViewDataSource();
  void doneLoadingTableViewData();
  void getMore();
  void refreshTableGift();
  void cancelRequest();
  void removeNoGiftTips();
  // Appends each gift whose gtid is not in `target` yet (so repeats within the page go too).
  static Rows& addGiftListToArray_fromArray(Rows& target, const Rows& page);
  // The gtid of the last row; nothing for an empty list.
  static std::optional<std::string> lastGiftIdWithArray(const Rows& rows);
  // A gtid as the next cursor: all its digits (a record id outgrows 32 bits); 0 when none.
  static std::int64_t cursorOfGtid(const std::string& gtid);

  // ---- Following and going on from a row (the row index is the button's tag).
  void followStateChanged(const std::string& uid, bool followed);
  void followCountChanged();
  // Back: pops the page and hides the bar of the app's navigation controller.
  void leftBarButtonAction();
  void goUserInfo(int row);
  void goPrivateDetail(int row);
  void showTips();
  // Sends the unfollow of the selected row's user (the action sheet's 确定).
  void sendUnfollow();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForHeaderInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::View> tableView_viewForHeaderInSection(pf::TableView& tv, int section) override;
  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) override;
  void refreshHeaderDidTriggerRefresh(pf::RefreshHeader& header) override;
  bool refreshHeaderDataSourceIsLoading(pf::RefreshHeader& header) override;
  std::optional<double> refreshHeaderDataSourceLastUpdated(pf::RefreshHeader& header) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- For pages, tests and the tour.
  const Rows& listData() const { return listData_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::shared_ptr<KLLoadingMoreView>& loadingMoreView() const { return loadingMoreView_; }
  const std::shared_ptr<pf::RefreshHeader>& refreshHeaderView() const { return refreshHeader_; }
  const std::shared_ptr<pf::Button>& btnNoGiftTips() const { return btnNoGiftTips_; }
  const std::shared_ptr<pf::View>& sectionViewHead() const { return sectionViewHead_; }
  std::int64_t flagOffset() const { return flagOffset_; }
  int giftCount() const { return giftCount_; }
  int followCount() const { return followCount_; }
  bool reloading() const { return reloading_; }
  bool firstGetMore() const { return firstGetMore_; }
  bool shouldUpdateGiftView() const { return shouldUpdateGiftView_; }
  std::optional<pf::IndexPath> selectedIndexPath() const { return selectedIndexPath_; }

 protected:
  KLGiftBaseViewController();
  // The giver's part of a row, the same on every gift page: avatar, badges, nickname, the gift's text.
  void fillGiverRow(KLGiftListCell& cell, const GiftListEntity& gift, pf::IndexPath ip);
  std::shared_ptr<KLGiftBaseViewController> selfPage();
  // Sends a list request for `type` with the page's code, kind and generation.
  void sendListRequest(int type, const std::string& url);
  void sendFollowRequest(const std::string& url, int row, const std::string& tuid);
  void showProgress(const std::string& text);
  void dismissProgress();
  // The row's follow button on the received page; the base only keeps the row.
  void setSelectedIndexPath(std::optional<pf::IndexPath> ip) { selectedIndexPath_ = ip; }
  void addFollowCount(int delta) { followCount_ += delta; }
  void setSectionViewHead(std::shared_ptr<pf::View> v) { sectionViewHead_ = std::move(v); }
  std::shared_ptr<pf::Button>& noGiftTipsSlot() { return btnNoGiftTips_; }
  // The empty page's tip, made once: the gift picture in `tipFrame`, `text` in `labelFrame` on it.
  void addNoGiftTips(const pf::Rect& tipFrame, const pf::Rect& labelFrame, const char* text, bool centred);
  Rows& mutableListData() { return listData_; }
  void clearShouldUpdateGiftView() { shouldUpdateGiftView_ = false; }
  const std::shared_ptr<KLAPI>& api() const { return api_; }
  static std::string signedInUid();
  // A parsed page of the current list, on the main thread, just before it joins the rows.
  virtual void willMergePage(Rows& page, const pf::Value& reply) { (void)page, (void)reply; }

 private:
  bool isCurrentListAnswer(const RequestInfo& info) const;
  bool containUselessData(const RequestInfo& info, pf::Value& reply);
  void parseGiftData(const pf::Value& reply);
  void mergePage(Rows page, const pf::Value& reply);
  void stopFooter();
  void wireCell(const std::shared_ptr<KLGiftListCell>& cell);

  std::string uid_;
  int type_ = 0;
  std::shared_ptr<PersonInfoEntity> personInfoEntity_;
  std::weak_ptr<KLGiftBaseViewControllerDelegate> delegate_;
  std::weak_ptr<pf::Button> backButton_;  // the bar's back button, once it leads to leftBarButtonAction
  std::shared_ptr<pf::TableView> listView_;
  Rows listData_;
  std::optional<pf::IndexPath> selectedIndexPath_;
  std::shared_ptr<KLAPI> api_;
  std::int64_t flagOffset_ = -1;
  int giftCount_ = 0;
  int followCount_ = 0;
  bool firstGetMore_ = true;
  bool shouldUpdateGiftView_ = true;
  bool reloading_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<pf::RefreshHeader> refreshHeader_;
  std::shared_ptr<KLLoadingMoreView> loadingMoreView_;
  std::shared_ptr<pf::View> sectionViewHead_;
  std::shared_ptr<pf::Button> btnNoGiftTips_;
  std::shared_ptr<pf::Hud> progress_;
  double scrollviewOffsetY_ = 0;
  double lastUpdated_ = 0;
};
