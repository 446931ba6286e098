// VerifyViewController: the SMS code screen of a registration. It takes the code the service
// sent to the phone and completes the registration; the SMS can be sent again after a 60-second
// countdown. Presented modally by the registration screen, which it tells of the outcome through
// two notifications. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "account/PassportForm.h"

namespace pf {
class Timer;
}

class VerifyViewController : public PassportForm {
 public:
  static constexpr int kCountdown = 60;

  static std::shared_ptr<VerifyViewController> init();
  ~VerifyViewController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void phoneRegVerifyClick();
  void getVerifyCodeClick();
  void startBtnTimer();
  void doneTimer();
  void stopTimer();
  void startAnimating();
  void stopAnimating();
  void doneBack();
  // Nil or empty shows where the SMS went.
  void makeErrCode(const std::string& message) override;

  void onPelkoEvent(const VPelkoEvent& event) override;

  std::string phonenum, username, password;
  int verifyCount() const { return verifyCount_; }
  bool isCounting() const { return verifyTime_ != nullptr; }
  const std::shared_ptr<pf::Button>& btnLogin() const { return btnLogin_; }
  const std::shared_ptr<pf::ImageView>& imageLogin() const { return imageLogin_; }
  const std::shared_ptr<pf::Button>& refreshCode() const { return refreshCode_; }

 protected:
  VerifyViewController() : PassportForm(1) {}

 private:
  int verifyCount_ = 0;
  std::shared_ptr<pf::Timer> verifyTime_;
  std::shared_ptr<pf::Button> btnLogin_, refreshCode_;
  std::shared_ptr<pf::ImageView> imageLogin_;
};
