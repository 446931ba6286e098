// CompilerRecommendController: "编辑推荐", the users the app's editors recommend, as user rows;
// pulled down it asks again from the start, scrolled towards its end it asks for more, and a
// tap opens the user's profile. CompilerRecommendEntity is one recommended user.
//
// Main thread only; the gate flags are atomics all the same, as the list base may be asked from
// elsewhere.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/QRVViewController.h"
#include "net/ReplyGuard.h"
#include "platform/core/value.h"

class CompilerRecommendEntity : public pf::Object {
 public:
  static std::shared_ptr<CompilerRecommendEntity> init();
  // Each value in its text form; an element that is not an object leaves the creation values.
  void materialization(const pf::Value& json);

  std::string uid = "-1";
  std::string head = "0,0";
  std::string nick;
  std::string sex = "0";
  std::string signature;
  std::string role = "-1";
  std::string title = "-1";
  std::string ranking = "-1";
  bool isRealName = false;

 protected:
  CompilerRecommendEntity() = default;
};

class CompilerRecommendController : public QRVViewController, public pf::TableViewDataSource {
 public:
  static std::shared_ptr<CompilerRecommendController> init();
  ~CompilerRecommendController() override;

  static constexpr char kListCode[] = "LISTDATA";
  static constexpr char kEmptyMessage[] = "没有找到美女呦，下拉刷新试试";

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  bool more() const { return more_; }
  bool requesting() const { return requesting_; }
  int countOfPage() const { return countOfPage_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::vector<std::shared_ptr<CompilerRecommendEntity>>& listData() const { return listData_; }

  void isRequestData();
  void refreshData() override;
  int getCurrentPage() const;
  void goUserInfo(const std::shared_ptr<CompilerRecommendEntity>& entity);

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

 protected:
  CompilerRecommendController() = default;

 private:
  std::shared_ptr<CompilerRecommendController> selfList();
  void refreshCell(const std::shared_ptr<pf::TableViewCell>& cell, pf::IndexPath ip);

  std::atomic<bool> more_{true};
  std::atomic<bool> requesting_{false};
  std::atomic<int> countOfPage_{20};
  std::shared_ptr<pf::TableView> listView_;
  std::vector<std::shared_ptr<CompilerRecommendEntity>> listData_;
  ReplyGuard pages_{kListCode};
};
