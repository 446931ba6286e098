// LoginController: the sign-in chooser, the first screen of every full sign-in: the passport,
// Sina Weibo and QQ roads, and registration. It is also the QQ client's session delegate, shown
// or not: it runs the QQ road and hands its result to the session manager.
#pragma once

#include <memory>
#include <string>

#include "platform/social/tencent_oauth.h"
#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

class LoginManage;
class LoginViewController;

class LoginController : public pf::ViewController, public pf::social::TencentSessionDelegate {
 public:
  static std::shared_ptr<LoginController> init();

  void viewDidLoad() override;
  // The back button: the chooser goes away and the sign-in counts as abandoned.
  void doBack();
  void loginActionForTolvan();
  void loginActionForSina();
  void loginActionForQQ();
  void registrationAction();
  // A passport share-only sign-in: the Sina Weibo and QQ buttons and registration go.
  void offerPassportOnly();

  // The QQ client's answers.
  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;
  void getUserInfoResponse(const pf::social::TencentAPIResponse& response) override;
  static void displayQQAlert(const std::string& title);

  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<pf::Button>& tolvanButton() const { return tolvanButton_; }
  const std::shared_ptr<pf::Button>& sinaButton() const { return sinaButton_; }
  const std::shared_ptr<pf::Button>& qqButton() const { return qqButton_; }
  const std::shared_ptr<pf::social::TencentOAuth>& qqController() const { return qqController_; }
  // The passport login screen last pushed.
  std::shared_ptr<LoginViewController> loginController() const { return loginController_.lock(); }

 protected:
  LoginController() = default;

 private:
  std::shared_ptr<pf::Button> roadButton(pf::ButtonType type, double y, const char* normal, const char* highlighted,
                                         const char* title, void (LoginController::*action)());
  std::weak_ptr<LoginManage> loginManage_;
  std::shared_ptr<pf::Button> backButton_, tolvanButton_, sinaButton_, qqButton_;
  std::shared_ptr<pf::social::TencentOAuth> qqController_;
  std::weak_ptr<LoginViewController> loginController_;
  bool passportOnly_ = false;
};
