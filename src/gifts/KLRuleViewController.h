// KLRuleViewController: the level-rule page (0 fans level, 1 popularity, 2 wealth). Only what
// its openers use exists so far: made with init(), given the type, pushed; empty under its title
// until the gifts subsystem fills it in. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

class KLRuleViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLRuleViewController> init();
  int type() const { return type_; }
  void setType(int type) { type_ = type; }

  void viewDidLoad() override;

 protected:
  KLRuleViewController() = default;

 private:
  int type_ = 0;
};
