// LoginViewController: signs in with a passport account, by user name or e-mail (the account
// tab) or by phone number (the phone tab), with a password and, when the service asks, a picture
// code. Once the service accepts, the session manager finishes the sign-in with the app server.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "account/PassportForm.h"

class RegViewController;

class LoginViewController : public PassportForm {
 public:
  static constexpr const char* kAccountLabel = "帐   号:";
  static constexpr const char* kPhoneLabel = "手机号:";
  static constexpr const char* kPasswordLabel = "密   码:";
  static constexpr const char* kLoginTitle = "登 录";

  static std::shared_ptr<LoginViewController> init();
  ~LoginViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Tabs: `sender` is one of the two tab buttons; anything else does nothing.
  void doSwitch(const std::shared_ptr<pf::Button>& sender);
  void netWorkLogine();
  void phoneLogine();
  void becomeFirstRespondered();
  void loginClick();
  // The success path; a null result is a time-out.
  void HandleEventData(const pf::Value& info);
  void startAnimating();
  void stopAnimating();
  void doneRegUser();
  void doneBack();

  void onPelkoEvent(const VPelkoEvent& event) override;
  bool textFieldShouldReturn(pf::TextField& field) override;

  // YES shows "注册" in the navigation bar; set before the screen loads.
  bool isDisplay = false;
  int logineType() const { return logineType_; }
  std::shared_ptr<RegViewController> regController() const { return regController_.lock(); }
  const std::shared_ptr<pf::Button>& leftBtn() const { return leftBtn_; }
  const std::shared_ptr<pf::Button>& rightBtn() const { return rightBtn_; }
  const std::shared_ptr<pf::Button>& btnLogin() const { return btnLogin_; }
  const std::shared_ptr<pf::ImageView>& imageLogin() const { return imageLogin_; }
  const std::shared_ptr<pf::Button>& registerButton() const { return registerButton_; }
  const std::shared_ptr<pf::TextField>& txtUserName() const { return txtUserName_; }
  const std::shared_ptr<pf::TextField>& txtPhoneNum() const { return txtPhoneNum_; }
  const std::shared_ptr<pf::TextField>& txtPassWord() const { return txtPassWord_; }

 protected:
  LoginViewController() : PassportForm(2) {}

 private:
  void setTab(int type);
  int logineType_ = 0;
  std::weak_ptr<RegViewController> regController_;
  std::shared_ptr<pf::Button> leftBtn_, rightBtn_, btnLogin_, registerButton_;
  std::shared_ptr<pf::ImageView> imageLogin_;
  std::shared_ptr<pf::TextField> txtUserName_, txtPhoneNum_, txtPassWord_;
  std::shared_ptr<pf::View> touchBlocked_;
};

// The twelve frames "loading_01" to "loading_12" of the busy animation inside a button.
std::shared_ptr<pf::ImageView> makeLoadingAnimation(const std::shared_ptr<pf::Button>& button);
// A red button of the form's footer, 300 by 40, with its title in 18 point.
std::shared_ptr<pf::Button> makeRedButton(const std::string& title);
