// KLForbidViewController: the blacklist. Only what its opener (settings) uses exists so far:
// made with init(), given its tab, pushed; empty under its title until the messages subsystem
// fills it in. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

class KLForbidViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLForbidViewController> init();
  int flagTabSelected() const { return flagTabSelected_; }
  void setFlagTabSelected(int tab) { flagTabSelected_ = tab; }

  void viewDidLoad() override;

 protected:
  KLForbidViewController() = default;

 private:
  int flagTabSelected_ = 0;
};
