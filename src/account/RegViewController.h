// RegViewController: registers a passport account bound to a phone number. The service checks
// the user name, password and phone number, then sends an SMS code, which the SMS code screen
// (VerifyViewController) takes; once the account exists, a login screen gets the user name and
// password to sign in with. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "account/PassportForm.h"

class LoginViewController;
namespace pf {
class ActivityIndicator;
}

// Posted by the SMS code screen after a successful registration (user info: the result).
inline constexpr char kRegistVerifiedNotification[] = "kRegistVerifiedNotification";
// Posted by the SMS code screen when sending the SMS again needs a picture code; the code string
// travels as the notification's object.
inline constexpr char kVerifyViewNeedVerifyCode[] = "kVerifyViewNeedVerifyCode";

class RegViewController : public PassportForm {
 public:
  static constexpr int kMinPassword = 6;   // UTF-16 code units
  static constexpr int kMaxPassword = 14;

  static std::shared_ptr<RegViewController> init();
  ~RegViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // "注册": checks the form and has the service check the data.
  void verifyCode();
  void doVerifyView();
  void displayAction();
  void dismissKeyboard();
  void startAnimating();
  void stopAnimating();
  void doneBack();
  void registVerified();
  void listenToVerifyCode(const std::string& vcodeStr);

  void onPelkoEvent(const VPelkoEvent& event) override;
  bool textFieldShouldReturn(pf::TextField& field) override;

  // YES: opened from the chooser (a new login screen follows the registration); NO: opened from
  // a login screen, which gets the result.
  bool isDisplay = false;
  std::shared_ptr<LoginViewController> loginController() const { return loginController_.lock(); }
  void setLoginController(const std::shared_ptr<LoginViewController>& c) { loginController_ = c; }

  const std::shared_ptr<pf::Button>& btnLogin() const { return btnLogin_; }
  const std::shared_ptr<pf::ActivityIndicator>& activtiyView() const { return activtiyView_; }
  const std::shared_ptr<pf::Button>& btnDisplay() const { return btnDisplay_; }
  const std::shared_ptr<pf::TextField>& txtUserName() const { return txtUserName_; }
  const std::shared_ptr<pf::TextField>& txtPassword() const { return txtPassword_; }
  const std::shared_ptr<pf::TextField>& txtPhoneNum() const { return txtPhoneNum_; }

 protected:
  RegViewController() : PassportForm(3) {}

 private:
  std::weak_ptr<LoginViewController> loginController_;
  std::shared_ptr<pf::Button> btnLogin_, btnDisplay_;
  std::shared_ptr<pf::ActivityIndicator> activtiyView_;
  std::shared_ptr<pf::TextField> txtUserName_, txtPassword_, txtPhoneNum_;
  std::shared_ptr<pf::View> passwordView_;
};
