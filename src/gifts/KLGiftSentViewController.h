// KLGiftSentViewController: the sent-gifts page. Only what its openers use exists so far: made
// with init(), given the list type and the user, pushed; empty under its title until the gifts
// subsystem fills it in. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

class KLGiftSentViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLGiftSentViewController> init();
  int type() const { return type_; }
  void setType(int type) { type_ = type; }
  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }

  void viewDidLoad() override;

 protected:
  KLGiftSentViewController() = default;

 private:
  int type_ = 3;
  std::string uid_;
};
