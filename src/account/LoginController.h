// LoginController: the sign-in chooser, the first screen of every full sign-in. For now it is the
// bare screen with its back button; the passport, Sina Weibo and QQ roads arrive with the sign-in
// screens.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

class LoginController : public pf::ViewController {
 public:
  static std::shared_ptr<LoginController> init();

  void viewDidLoad() override;
  // The back button: the chooser goes away and the sign-in counts as abandoned.
  void doBack();

  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }

 protected:
  LoginController() = default;

 private:
  std::shared_ptr<pf::Button> backButton_;
};
