// KLForbidDetailViewController: the conversation with a blocked user, opened from the blacklist:
// the private conversation without its input bar, whose navigation-bar button "解除" unblocks the
// user (and then leaves, telling the blacklist to drop the row). Main thread only.
#pragma once

#include <memory>

#include "messages/KLPrivateMsgDetailViewController.h"

class KLForbidDetailViewController : public KLPrivateMsgDetailViewController {
 public:
  static std::shared_ptr<KLForbidDetailViewController> init();

  const std::shared_ptr<pf::Button>& btnEdit() const { return btnEdit_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // Unblocks; the base's message selection is not reachable here.
  void editAction() override;
  void refreshTableStatus() override;

 protected:
  KLForbidDetailViewController() = default;

 private:
  void initNavigationRightButton();
  std::shared_ptr<pf::Button> btnEdit_;
};
