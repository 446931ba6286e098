// VotingController: the voting contest. Only its place exists so far: an empty list screen that
// the ranking home (a banner item of kind "voting") and a voting notification push. The contest
// itself arrives with its own screens.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class VotingController : public pf::ViewController, public pf::TableViewDataSource {
 public:
  static std::shared_ptr<VotingController> init();

  void viewDidLoad() override;
  int tableView_numberOfRowsInSection(pf::TableView&, int) override { return 0; }
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView&, pf::IndexPath) override {
    return nullptr;
  }

  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }

 protected:
  VotingController() = default;

 private:
  std::shared_ptr<pf::TableView> listView_;
};
