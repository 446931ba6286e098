// FillUnameViewController: the holder of a passport account without a user name chooses one;
// the name goes to the passport service with the account's session tokens, and success is
// announced with "kFillUnameSucceedNotification". Whoever opens it sets the account's data first
// and presents it modally. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "passport/VPelkoComAdapter.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace pf {
class Button;
class ImageView;
class Label;
class NavigationBar;
}  // namespace pf

inline constexpr char kFillUnameSucceedNotification[] = "kFillUnameSucceedNotification";

class FillUnameViewController : public pf::ViewController,
                                public pf::TextFieldDelegate,
                                public pf::ScrollViewDelegate,
                                public VPelkoComDelegate {
 public:
  static constexpr int kMaxName = 25;  // UTF-16 code units
  static constexpr const char* kHint = "此用户名用于展示，填写后无法修改。";

  static std::shared_ptr<FillUnameViewController> init();
  ~FillUnameViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void initView();
  void createNavBar();

  void btnFillUnameClick();
  void makeErrCode(const std::string& message);
  void setRegEnable(bool on);
  void startAnimating();
  void stopAnimating();
  void dismissKeyboard();
  void doneBack();
  void keyboardShow();

  void onPelkoEvent(const VPelkoEvent& event) override;
  bool textField_shouldChangeCharactersInRange_replacementString(pf::TextField& tf, pf::TextRange range,
                                                                 const std::string& replacement) override;
  void textFieldDidEndEditing(pf::TextField& tf) override;
  bool textFieldShouldReturn(pf::TextField& tf) override;

  // Set by the opener before the screen loads.
  std::string userName, zquss, ptoken;

  bool isInputErr() const { return isInputErr_; }
  const std::shared_ptr<VPelkoComAdapter>& pelkoAdapter() const { return pelkoAdapter_; }
  const std::shared_ptr<pf::Label>& labelErrCode() const { return labelErrCode_; }
  const std::shared_ptr<pf::Label>& labelLoginUserName() const { return labelLoginUserName_; }
  const std::shared_ptr<pf::TextField>& txtUserName() const { return txtUserName_; }
  const std::shared_ptr<pf::Button>& regBtn() const { return regBtn_; }
  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }

 protected:
  FillUnameViewController() = default;

 private:
  bool isInputErr_ = false;
  std::shared_ptr<VPelkoComAdapter> pelkoAdapter_;
  std::shared_ptr<pf::NavigationBar> navBar_;
  std::shared_ptr<pf::ScrollView> scroView_;
  std::shared_ptr<pf::Label> labelLoginUserName_, labelErrCode_, labelUser_;
  std::shared_ptr<pf::ImageView> ImageErrCode_, userNameImgView_;
  std::shared_ptr<pf::View> userView_, btnRegView_;
  std::shared_ptr<pf::TextField> txtUserName_;
  std::shared_ptr<pf::Button> regBtn_, backButton_;
};
