// MyPageFirstLoginController: a user new to the app chooses the nickname and gender the app will
// know them by; confirming lets the session manager finish the sign-in with the app server.
// It sends nothing itself. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

class MyPageFirstLoginController : public pf::ViewController,
                                   public pf::TextFieldDelegate,
                                   public pf::GestureRecognizerDelegate {
 public:
  static constexpr const char* kStockName = "路人甲";
  static constexpr int kMaxNameLength = 10;  // UTF-16 code units

  static std::shared_ptr<MyPageFirstLoginController> init();

  void viewDidLoad() override;
  // The proposals: the nickname (the stock name when nothing is proposed) and the gender ("1"
  // selects male, anything else female).
  void setUserName_gender(const std::optional<std::string>& name, const std::optional<std::string>& gender);
  // Confirm: checks the nickname, closes the screen and hands the choice to the session manager.
  void loginAction();
  void femaleButtonAction();
  void maleButtonAction();
  // Back: the screen closes and the sign-in's road values are dropped.
  void doBack();
  void headImageViewClick();

  bool textFieldShouldReturn(pf::TextField& field) override;
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer, const pf::Touch& touch) override;

  const std::shared_ptr<pf::TextField>& nameTextField() const { return nameTextField_; }
  const std::shared_ptr<pf::Button>& maleButton() const { return maleButton_; }
  const std::shared_ptr<pf::Button>& femaleButton() const { return femaleButton_; }
  const std::shared_ptr<pf::Button>& confirmButton() const { return confirmButton_; }
  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<pf::Button>& tickButton() const { return tickButton_; }
  const std::shared_ptr<pf::ImageView>& headImageView() const { return headImageView_; }

 protected:
  MyPageFirstLoginController() = default;

 private:
  void loadIfNeeded();
  std::shared_ptr<pf::Button> actionButton(pf::Rect frame, void (MyPageFirstLoginController::*action)());
  std::shared_ptr<pf::TextField> nameTextField_;
  std::shared_ptr<pf::Button> maleButton_, femaleButton_, confirmButton_, backButton_, tickButton_;
  std::shared_ptr<pf::ImageView> headImageView_;
  std::shared_ptr<pf::TapGesture> tapGesture_;
};
