// RankListController: what a ranking list screen is besides its items and cells: the table, the
// pages of the server's list (toplist/get2.php, each after the last item's id), pull-to-refresh,
// the stale-reply guard, and what a page, an empty page or a failure does. KLRankViewController
// (people) and HotViewController (pictures) derive from it.
//
// Main thread only. Order: the screen's viewDidLoad calls loadList, which asks for the first page
// -> more pages as rows near the end show (loadMoreNear) -> each current answer: takePage (a page
// that succeeded), then pageAnswered. kEmptyRepliesToStop empty replies in a row (counted for all
// screens of one class together) stop paging until a pull-to-refresh; a failure keeps it possible.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/QRVViewController.h"
#include "net/ReplyGuard.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"

class RankListController : public QRVViewController, public pf::TableViewDataSource {
 public:
  ~RankListController() override;

  static constexpr int kEmptyRepliesToStop = 2;
  static constexpr int kLoadMoreRows = 15;

  void setRankType(std::string type) { rankType_ = std::move(type); }
  const std::string& rankType() const { return rankType_; }

  void isRequestData();
  void cancelAllRequest() override;
  void refreshData() override;
  void refreshMore(bool gotItems);
  // The heads-up for a list with nothing to show.
  void displayEmptyData();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int getNumberOfRow() const;
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;

  bool more() const { return more_; }
  const std::string& startID() const { return startID_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }

 protected:
  // `code` the page requests' code, `perRow` items a table row, `emptyReplies` the class's counter.
  RankListController(RequestCode code, int countOfPage, int perRow, int& emptyReplies);

  // The table (the view's height less `bottom`), its pull-to-refresh, then the first page.
  void loadList(double bottom, std::optional<double> rowHeight = std::nullopt);
  // Row `row` is about to show: near the end the next page is asked for.
  void loadMoreNear(int row);
  // The index of the item on tile `tile` (0-based) of a row cell, when there is one.
  std::optional<std::size_t> itemAt(pf::TableViewCell& cell, int tile) const;
  // Filling tile `tile` of row `row`: shows the tile and answers its item's index, or hides and
  // disables it when the row has no item there.
  std::optional<std::size_t> showTile(pf::Button& button, int row, int tile) const;
  bool pageInFlight() const { return pageInFlight_; }

  // The URL of the page that starts after `start` (the person and picture rankings by default).
  virtual std::string pageURL(const std::string& start, int countOfPage) const;
  virtual std::size_t itemCount() const = 0;
  // The id the next page starts after (the last item's).
  virtual std::string lastID() const = 0;
  // Makes the items of a page's data and, when there are some, shows them: in place of the list
  // on a refresh, after it otherwise. Answers whether there were any.
  virtual bool takePage(const pf::Value& data, bool refresh) = 0;
  // Every current answer to a page ends here, after the list and its messages.
  virtual void pageAnswered(bool /*succeeded*/) {}

  template <class T>
  static void addPage(std::vector<std::shared_ptr<T>>& list, const std::vector<std::shared_ptr<T>>& page,
                      bool refresh) {
    if (refresh) list = page;
    else list.insert(list.end(), page.begin(), page.end());
  }

 private:
  std::shared_ptr<RankListController> selfList();
  void pageReplied(const RequestInfo& info);
  void pageFailed(const RequestInfo& info);

  ReplyGuard pages_;
  const int countOfPage_;
  const int perRow_;
  int& emptyReplies_;
  bool more_ = true;
  bool pageInFlight_ = false;
  std::string startID_ = "-1";
  std::string rankType_;
  std::shared_ptr<pf::TableView> listView_;
};
