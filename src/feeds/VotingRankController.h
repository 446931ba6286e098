// The pages that hang off the contest screen. VotingRankController: the final ranking of one
// past contest, three tiles a row (the winner large in the first row, beside places 2 and 3),
// paged 60 at a time after the last entry's mid; a tile opens the picture's detail page.
// HelpController: the contest introduction, a web page of the app server.
//
// Main thread only. Order: init -> setVotingID -> pushed -> viewDidLoad asks for the first page
// (paging, reply reading and the stale-reply guard as in RankListController).
#pragma once

#include <memory>
#include <string>

#include "feeds/KLRankViewController.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class KLRankEntity;
class KLVotingRank;

// A ranking tile: the picture as background, the votes, the nickname and the place.
class BaseVotingButton : public pf::Button {
 public:
  static std::shared_ptr<BaseVotingButton> create(const pf::Rect& frame);
  // The labels and badge for the tile's current size.
  void addRootView();

  std::shared_ptr<pf::Label> lbTou;
  std::shared_ptr<pf::Label> lbNick;
  std::shared_ptr<pf::Button> btnRank;

 protected:
  explicit BaseVotingButton(const pf::Rect& frame) : pf::Button(pf::ButtonType::Custom, frame) {}
};

class KLVotingRankDelegate {
 public:
  virtual ~KLVotingRankDelegate() = default;
  // `index` is the tile's slot, 0 to 2.
  virtual void clickAction_indexPath(KLVotingRank& cell, int index) = 0;
};

class KLVotingRank : public pf::TableViewCell {
 public:
  static void refreshRankView_placeType_withRankView(const KLRankEntity& entry, int placeType, BaseVotingButton& tile);
  void clickAction(const BaseVotingButton& tile);
  std::shared_ptr<BaseVotingButton> tileWithTag(int tag) const;
  bool isTop() const { return top_; }

  std::shared_ptr<BaseVotingButton> btnFirst, btnSecond, btnThird;

 protected:
  KLVotingRank(const std::string& identifier, bool top);
  void build(std::weak_ptr<KLVotingRankDelegate> delegate);

 private:
  std::weak_ptr<KLVotingRankDelegate> delegate_;
  bool top_;
};

class VotingTopRank : public KLVotingRank {
 public:
  static std::shared_ptr<VotingTopRank> initWithStyle_reuseIdentifier_withDelegate(
      pf::TableViewCellStyle style, const std::string& identifier, std::weak_ptr<KLVotingRankDelegate> delegate);

 protected:
  explicit VotingTopRank(const std::string& identifier) : KLVotingRank(identifier, true) {}
};

class VotingMainRank : public KLVotingRank {
 public:
  static std::shared_ptr<VotingMainRank> initWithStyle_reuseIdentifier_withDelegate(
      pf::TableViewCellStyle style, const std::string& identifier, std::weak_ptr<KLVotingRankDelegate> delegate);

 protected:
  explicit VotingMainRank(const std::string& identifier) : KLVotingRank(identifier, false) {}
};

class VotingRankController : public KLRankViewController, public KLVotingRankDelegate {
 public:
  static std::shared_ptr<VotingRankController> init();

  void setVotingID(std::string id) { votingID_ = std::move(id); }
  const std::string& votingID() const { return votingID_; }

  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void refreshCellData(KLVotingRank& cell, int row);
  using KLRankViewController::clickAction_indexPath;
  void clickAction_indexPath(KLVotingRank& cell, int index) override;

  const std::vector<std::shared_ptr<KLRankEntity>>& entries() const { return entries_; }

 protected:
  VotingRankController() = default;

  std::string pageURL(const std::string& start, int countOfPage) const override;
  std::size_t itemCount() const override { return entries_.size(); }
  std::string lastID() const override;
  bool takePage(const pf::Value& data, bool refresh) override;
  void pageAnswered(bool succeeded) override;

 private:
  std::string votingID_;
  std::vector<std::shared_ptr<KLRankEntity>> entries_;
};

class HelpController : public pf::ViewController {
 public:
  static std::shared_ptr<HelpController> init();
  void viewDidLoad() override;
  const std::shared_ptr<pf::WebView>& webView() const { return webView_; }

 protected:
  HelpController() = default;

 private:
  std::shared_ptr<pf::WebView> webView_;
};
