/*
 * Drives the registration form. viewDidLoad fills the shared PassportForm table with three rows
 * and wires "注册" to verifyCode, which checks the fields locally before asking the adapter for a
 * data check. Adapter results come back through onPelkoEvent: a successful data check leads to an
 * SMS request, and a sent SMS opens the modal SMS code screen. That screen reports back through
 * two notifications. registVerified hands the user name and password to a login screen, and
 * listenToVerifyCode brings up the picture-code row. startAnimating and stopAnimating wrap each
 * request: the button is disabled and the spinner runs until a result arrives.
 */
#include "account/RegViewController.h"

#include <cstdlib>

#include "account/LoginViewController.h"
#include "account/PelkoError.h"
#include "account/VerifyViewController.h"
#include "app/AppImages.h"
#include "platform/core/notification_center.h"
#include "platform/core/notification_object.h"
#include "platform/core/utf16.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<RegViewController> RegViewController::init() {
  // The constructor is protected, so the object is wrapped here. makeAdapter runs only after the
  // shared_ptr exists, because it hands this screen to the adapter as its delegate.
  auto c = std::shared_ptr<RegViewController>(new RegViewController());
  c->setTitle("注册Tolvan账号");
  c->makeAdapter();
  return c;
}

RegViewController::~RegViewController() {
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  // Fields are null until viewDidLoad has run, so they are skipped. Built fields give up the
  // keyboard and stop naming this screen as their delegate.
  for (const auto& f : {txtUserName_, txtPassword_, txtPhoneNum_}) {
    if (!f) continue;
    f->resignFirstResponder();
    f->setDelegate({});
  }
}

void RegViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  buildForm(0);
  navigationItem().setTitleView(passportTitle("注册Tolvan账号"));
  // The back button reaches doneBack only while this screen is still alive, because onTap holds it
  // weakly.
  onTap(makeBackButton(), &RegViewController::doneBack);

  btnLogin_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, 48, 28});
  btnLogin_->setTitle("注册", pf::ControlState::Normal);
  btnLogin_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  btnLogin_->setFont(pf::Font::boldSystem(14));
  btnLogin_->setBackgroundImage(AppImages::named("zqbuttonbgcn.png"), pf::ControlState::Normal);
  onTap(btnLogin_, &RegViewController::verifyCode);
  activtiyView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
  activtiyView_->setHidesWhenStopped(true);
  // The spinner is centred on the 48×28 button, at (24, 14), so it takes the place of the title
  // that startAnimating clears.
  activtiyView_->setCenter({24, 14});
  btnLogin_->addSubview(activtiyView_);
  navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(btnLogin_));

  txtUserName_ = makeField("仅支持中英文，数字和下划线", pf::ReturnKeyType::Next);
  txtPassword_ = makeField("6-14位，字母区分大小写", pf::ReturnKeyType::Next, pf::KeyboardType::ASCIICapable);
  txtPassword_->setSecureTextEntry(true);
  // The field is 170 wide and the show button starts at x 172 with width 48, ending at 220. That
  // matches the 220-wide group that holds both as one row control.
  txtPassword_->setFrame({0, 0, 170, 35});
  txtPhoneNum_ = makeField("必填项", pf::ReturnKeyType::Go, pf::KeyboardType::NumberPad);
  btnDisplay_ = pf::Button::create(pf::ButtonType::Custom, {172, 3, 48, 29});
  btnDisplay_->setTitle("显 示", pf::ControlState::Normal);
  btnDisplay_->setTitleColor(pf::Color::fromWhite(0.3), pf::ControlState::Normal);
  btnDisplay_->setFont(pf::Font::system(13));
  onTap(btnDisplay_, &RegViewController::displayAction);
  passwordView_ = pf::View::create({0, 0, 220, 35});
  passwordView_->setBackgroundColor(pf::Color::clear());
  passwordView_->addSubview(txtPassword_);
  passwordView_->addSubview(btnDisplay_);
  // Row order sets the form: user name, password, phone. With codeRowAfter 3, the picture-code row
  // is appended as a fourth row.
  listData_ = {{"帐  号:", txtUserName_}, {"密  码:", passwordView_}, {"手机号:", txtPhoneNum_}};
  reloadForm();

  std::weak_ptr<pf::Responder> weak = weak_from_this();
  auto& centre = pf::NotificationCenter::shared();
  // Both observers capture this screen weakly, so a notification that arrives after the screen is
  // gone does nothing.
  centre.addObserver(kRegistVerifiedNotification, weak, [weak](const pf::Notification&) {
    if (auto s = std::dynamic_pointer_cast<RegViewController>(weak.lock())) s->registVerified();
  });
  centre.addObserver(kVerifyViewNeedVerifyCode, weak, [weak](const pf::Notification& n) {
    // The SMS code screen sends the picture-code string as the notification object, read here as
    // text.
    if (auto s = std::dynamic_pointer_cast<RegViewController>(weak.lock()))
      s->listenToVerifyCode(n.userInfo.get(pf::kNotificationObjectKey).asText());
  });
}

void RegViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  txtUserName_->becomeFirstResponder();
}

void RegViewController::displayAction() {
  // The text is read first and written back after the secure-entry toggle. The field is disabled
  // while the toggle happens.
  const std::string text = txtPassword_->text();
  txtPassword_->setEnabled(false);
  txtPassword_->setSecureTextEntry(!txtPassword_->isSecureTextEntry());
  txtPassword_->setEnabled(true);
  // The title names the next action: "显 示" while the text is hidden, "隐 藏" while it is shown.
  btnDisplay_->setTitle(txtPassword_->isSecureTextEntry() ? "显 示" : "隐 藏", pf::ControlState::Normal);
  txtPassword_->setText(text);
}

void RegViewController::dismissKeyboard() {
  for (const auto& f : {txtUserName_, txtPassword_, txtPhoneNum_, txtCheckCode_})
    if (f) f->resignFirstResponder();
}

void RegViewController::verifyCode() {
  // The checks run in order: any empty field first, then the password length. The first failure
  // shows its message and no request goes out.
  if (txtUserName_->text().empty() || txtPassword_->text().empty() || txtPhoneNum_->text().empty()) {
    makeErrCode("请输入必填项");
    return;
  }
  // Length is counted in UTF-16 units. "12345" gives 5 and fails, 15 digits give 15 and fail, and
  // sixteen CJK characters give 16 and fail.
  const std::size_t length = pf::utf16Length(txtPassword_->text());
  if (length < kMinPassword || length > kMaxPassword) {
    makeErrCode("密码长度不能小于6或大于14");
    return;
  }
  // The device identifier and environment are read again from the shared settings just before the
  // request.
  refreshAdapter();
  // A false return means the adapter refused to start the request. The button then stays usable
  // and "初始化失败" is shown instead of the spinner.
  if (pelkoAdapter_->regDataCheck_withUserName_andPassWord(txtPhoneNum_->text(), txtUserName_->text(),
                                                           txtPassword_->text()))
    startAnimating();
  else
    makeErrCode("初始化失败");
}

void RegViewController::onPelkoEvent(const VPelkoEvent& event) {
  // strtol gives 0 for text without leading digits, so such an object takes the success branch
  // below.
  const long code = std::strtol(event.object.asText().c_str(), nullptr, 10);
  // Every result, whatever its code, first ends the busy state and clears the message line.
  dismissKeyboard();
  stopAnimating();
  makeErrCode("");
  const bool sms = event.name == "kSmsNotification";
  if (code == 0) {
    if (event.name == "kRegDataCheckNotification") {
      // A picture code is pending but none was typed. The SMS step stops here, and the user must
      // tap "注册" again, which repeats the data check.
      if (!vCodeStr_.empty() && txtCheckCode_->text().empty()) {
        makeErrCode("请输入图片验证码");
        return;
      }
      refreshAdapter();
      // With a pending code string, the SMS request carries that string and the typed code.
      // Otherwise it is the plain request.
      bool sent = vCodeStr_.empty()
                      ? pelkoAdapter_->getSms(txtPhoneNum_->text())
                      : pelkoAdapter_->getSms_WithVCode_andVerifyCode(txtPhoneNum_->text(), vCodeStr_,
                                                                     txtCheckCode_->text());
      if (sent) startAnimating();
      else makeErrCode("初始化失败");
    } else if (sms) {
      // A successful SMS send opens the SMS code screen. Success on any other event ends with
      // nothing more.
      doVerifyView();
    }
    return;
  }
  if (code == 110003) {
    makeErrCode("用户名已存在");
    return;
  }
  // These two codes are handled only for SMS results; for any other event the message line stays
  // clear.
  if (code == 257 || code == 110031) {
    if (!sms) return;
    makeErrCode(PelkoError::getErrorStrWithCode(code));
    // With "needvcode", a non-empty "vcodestr" brings the code row and a new picture. An empty one
    // only leaves the message. Without "needvcode", the pending string and the typed code are both
    // dropped.
    if (event.userInfo.isDict() && event.userInfo.has("needvcode")) {
      vCodeStr_ = event.userInfo.get("vcodestr").asText();
      if (!vCodeStr_.empty()) doneNextCode();
    } else {
      vCodeStr_.clear();
      clearCheckCode();
    }
    return;
  }
  // Codes without their own branch show PelkoError's text, which is "未知错误" for codes it does not
  // list.
  makeErrCode(PelkoError::getErrorStrWithCode(code));
}

void RegViewController::doVerifyView() {
  // The SMS code screen gets the three field values and is presented modally inside its own
  // navigation controller.
  auto verify = VerifyViewController::init();
  verify->phonenum = txtPhoneNum_->text();
  verify->username = txtUserName_->text();
  verify->password = txtPassword_->text();
  presentViewController(pf::NavigationController::create(verify), true);
}

void RegViewController::listenToVerifyCode(const std::string& vcodeStr) {
  vCodeStr_ = vcodeStr;
  doneNextCode();
  // This runs after doneNextCode, so the prompt replaces whatever message was there before.
  makeErrCode("请输入验证码");
}

void RegViewController::registVerified() {
  // Holds this screen until the method ends, because popping it can drop the navigation stack's
  // reference while its fields are still read.
  auto keep = shared_from_this();
  auto nav = navigationController();
  // Opened from the chooser: a new login screen is pushed with isDisplay false and remembered
  // weakly. Its view is forced to load so its fields exist before they are filled.
  if (isDisplay) {
    auto login = LoginViewController::init();
    login->isDisplay = false;
    loginController_ = login;
    if (nav) nav->pushViewController(login, true);
    (void)login->view();
    login->txtUserName()->setText(txtUserName_->text());
    login->txtPassWord()->setText(txtPassword_->text());
    return;
  }
  // Opened from a login screen: that screen is switched to its left tab (the account tab) and
  // filled, then this screen pops back to it. If it has already gone, only the pop happens.
  if (auto login = loginController_.lock()) {
    (void)login->view();
    login->doSwitch(login->leftBtn());
    login->txtUserName()->setText(txtUserName_->text());
    login->txtPassWord()->setText(txtPassword_->text());
  }
  if (nav) nav->popViewControllerAnimated(true);
}

void RegViewController::startAnimating() {
  btnLogin_->setEnabled(false);
  // The title is emptied so the spinner shows alone on the button. The spinner is started only if
  // it is not already running.
  btnLogin_->setTitle("", pf::ControlState::Normal);
  if (!activtiyView_->isAnimating()) activtiyView_->startAnimating();
}

void RegViewController::stopAnimating() {
  // Results can arrive before viewDidLoad has built the button, so there is nothing to restore in
  // that case.
  if (!btnLogin_) return;
  btnLogin_->setTitle("注册", pf::ControlState::Normal);
  btnLogin_->setEnabled(true);
  activtiyView_->stopAnimating();
}

void RegViewController::doneBack() {
  dismissKeyboard();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool RegViewController::textFieldShouldReturn(pf::TextField& field) {
  // The return key moves focus from name to password to phone. Return on the phone field changes
  // no focus.
  if (&field == txtUserName_.get()) txtPassword_->becomeFirstResponder();
  else if (&field == txtPassword_.get()) txtPhoneNum_->becomeFirstResponder();
  return true;
}
