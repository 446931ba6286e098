// SNInviteViewController: the signed-in user's Sina Weibo friends, page by page (50 a page, by
// the service's cursor), each with an invite button that posts a public status mentioning the
// friend with the app's download link. Without stored Sina credentials it first runs the
// share-only Sina sign-in; a cancelled sign-in closes the screen.
//
// Main thread only; a friend page is parsed on a background queue and merged into the list back
// on the main thread.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/social/sina_weibo.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view_controller.h"

class FansEntity;
class HeadView;
class KLLoadingMoreView;

// A friend row.
class SNInviteCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<SNInviteCell> create(const std::string& identifier);
  std::shared_ptr<HeadView> btnHeadView;
  std::shared_ptr<pf::Label> lNickName, lSign;
  std::shared_ptr<pf::ImageView> ivGender, ivBackground, seperateLine;
  std::shared_ptr<pf::Button> btnFollow;  // the invite button
  bool selectionEnable = true;
  void layoutSubviews() override;

 protected:
  explicit SNInviteCell(const std::string& identifier);

 private:
  void build();
};

class SNInviteViewController : public pf::ViewController,
                               public pf::TableViewDataSource,
                               public pf::TableViewDelegate,
                               public pf::social::SinaWeiboDelegate,
                               public pf::social::SinaWeiboRequestDelegate {
 public:
  static std::shared_ptr<SNInviteViewController> init();
  ~SNInviteViewController() override;

  static constexpr char kFriendsPath[] = "friendships/friends.json";
  static constexpr char kStatusPath[] = "statuses/update.json";
  static constexpr char kNoFriendsTitle[] = "没有找到微博好友";
  static constexpr char kNetworkLostTips[] = "网络不给力呀";
  // The invitation, with the friend's nickname and the download link.
  static std::string invitationText(const std::string& nickname);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setSinaWeiboWithDictionary(const pf::Value& credentials);
  void requestFriendList();
  void getMore();
  void inviteFriend(const std::shared_ptr<pf::Button>& button);
  // The new rows of one reply (not yet merged), and the merge that skips friends already listed.
  static std::vector<std::shared_ptr<FansEntity>> sinaFriendListWithDictionary(const pf::Value& reply);
  static void insertEntityToArray(std::vector<std::shared_ptr<FansEntity>>& list,
                                  const std::vector<std::shared_ptr<FansEntity>>& rows);
  void refreshTable();

  const std::vector<std::shared_ptr<FansEntity>>& arrayFriend() const { return arrayFriend_; }
  bool isInvited(int row) const { return invited_.count(row) > 0; }
  bool isPosting(int row) const { return posting_.count(row) > 0; }
  int flagOffset() const { return flagOffset_; }
  int friendTotal() const { return friendTotal_; }
  const std::shared_ptr<pf::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KLLoadingMoreView>& loadingMoreView() const { return loadingMoreView_; }
  const std::shared_ptr<pf::social::SinaWeiboClient>& sinaClient() const { return sinaweibo_; }

  // Sina client and request callbacks.
  void request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest& request, const pf::Value& result) override;
  void request_didFailWithError(const pf::social::SinaWeiboRequest& request, const pf::Error& error) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  // One invitation post's answer, for the row it was sent for.
  void invitePosted(int row, bool succeeded, const pf::Error& error);

 protected:
  SNInviteViewController() = default;

 private:
  std::shared_ptr<SNInviteViewController> selfScreen();
  void parseData(const pf::Value& result);
  void shareKitLoginSuccess(const pf::Value& info);
  void cancelSinaWeiboLogin();
  void showRequestFailure(const pf::Error& error);

  std::shared_ptr<pf::TableView> tableView_;
  std::vector<std::shared_ptr<FansEntity>> arrayFriend_;
  std::set<int> invited_;
  std::set<int> posting_;
  std::shared_ptr<KLLoadingMoreView> loadingMoreView_;
  std::shared_ptr<pf::social::SinaWeiboClient> sinaweibo_;
  std::vector<std::shared_ptr<pf::social::SinaWeiboRequestDelegate>> posts_;
  int flagOffset_ = 0;
  int friendTotal_ = 0;
  unsigned pageGeneration_ = 0;
};
