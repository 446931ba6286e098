#include "feeds/VotingController.h"

#include "common/Hex.h"

std::shared_ptr<VotingController> VotingController::init() {
  auto screen = std::shared_ptr<VotingController>(new VotingController());
  screen->setTitle("投票");
  return screen;
}

void VotingController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  listView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(
      std::static_pointer_cast<VotingController>(shared_from_this())));
  v->addSubview(listView_);
}
