/*
 * Runs the SMS-code step of a registration: the user types the code, the screen asks the pelko
 * adapter to verify it, and the answer comes back through onPelkoEvent, which either shows a
 * message or posts a notification and closes the screen. A repeating one-second timer drives the
 * resend countdown. startBtnTimer arms it and disables the resend button, doneTimer counts down
 * and re-enables the button at zero, and stopTimer ends it. phonenum, username and password must
 * be set before the view loads, because the header message and both adapter calls read them.
 */
#include "account/VerifyViewController.h"

#include <cstdio>
#include <cstdlib>

#include "account/LoginViewController.h"
#include "account/PelkoError.h"
#include "account/RegViewController.h"
#include "app/AppImages.h"
#include "platform/core/notification_center.h"
#include "platform/core/notification_object.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"

namespace {
constexpr const char* kCompleteTitle = "完成注册";
}  // namespace

std::shared_ptr<VerifyViewController> VerifyViewController::init() {
  // The constructor is protected, so instances come only from here, owned by a shared_ptr; the
  // later weak_from_this and shared_from_this calls depend on that ownership.
  auto c = std::shared_ptr<VerifyViewController>(new VerifyViewController());
  c->setTitle("注册Tolvan账号");
  c->setWarningIcon("zq_icon_passport_message");
  c->makeAdapter();
  return c;
}

VerifyViewController::~VerifyViewController() {
  stopTimer();
  // imageLogin_ exists only after viewDidLoad, so a screen that is destroyed without ever loading
  // skips this.
  if (imageLogin_) imageLogin_->stopAnimating();
}

void VerifyViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  buildForm(0);
  if (auto nav = navigationController()) nav->navigationBar()->setBackgroundImage(AppImages::named("blogintop.png"));
  navigationItem().setTitleView(passportTitle("注册Tolvan账号"));
  onTap(makeBackButton(), &VerifyViewController::doneBack);

  txtCheckCode_ = makeField("输入6位激活码", pf::ReturnKeyType::Go, pf::KeyboardType::NumberPad);
  // A single form row: the code field under kCodeRowLabel.
  listData_ = {{kCodeRowLabel, txtCheckCode_}};
  reloadForm();
  // An empty message shows the number the SMS went to, so phonenum must already be set here.
  makeErrCode("");

  const double width = view()->bounds().width();
  auto footer = pf::View::create({0, 0, width, 150});
  footer->setBackgroundColor(pf::Color::clear());
  btnLogin_ = makeRedButton(kCompleteTitle);
  onTap(btnLogin_, &VerifyViewController::phoneRegVerifyClick);
  footer->addSubview(btnLogin_);
  imageLogin_ = makeLoadingAnimation(btnLogin_);

  auto none = pf::Button::create(pf::ButtonType::Custom, {0, 60, width, 22});
  // With touches off, this button only shows its text and icon.
  none->setUserInteractionEnabled(false);
  none->setTitle("    没有收到激活码？", pf::ControlState::Normal);
  none->setTitleColor(pf::Color::fromWhite(0.3), pf::ControlState::Normal);
  none->setFont(pf::Font::system(13));
  none->setImage(AppImages::named("zq_icon_passport_phone"), pf::ControlState::Normal);
  none->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
  none->setContentEdgeInsets({0, 10, 0, 0});
  footer->addSubview(none);

  refreshCode_ = pf::Button::create(pf::ButtonType::Custom, {10, 92, 300, 40});
  refreshCode_->setFont(pf::Font::boldSystem(15));
  refreshCode_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  refreshCode_->setTitleColor(pf::Color::fromWhite(0.55), pf::ControlState::Disabled);
  if (auto white = AppImages::named("zq_button_passport_white"))
    refreshCode_->setBackgroundImage(white->withCapInsets({10, 10, 10, 10}), pf::ControlState::Normal);
  onTap(refreshCode_, &VerifyViewController::getVerifyCodeClick);
  footer->addSubview(refreshCode_);
  listView_->setTableFooterView(footer);
  // Resend stays disabled for the first kCountdown seconds after the view loads.
  startBtnTimer();
}

void VerifyViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  txtCheckCode_->becomeFirstResponder();
}

void VerifyViewController::makeErrCode(const std::string& message) {
  if (message.empty()) PassportForm::makeErrCode("短信激活码已发送至:" + phonenum);
  else PassportForm::makeErrCode(message);
}

void VerifyViewController::startBtnTimer() {
  verifyCount_ = kCountdown;
  refreshCode_->setTitle("在60秒后点击重发激活码", pf::ControlState::Normal);
  refreshCode_->setEnabled(false);
  // A running timer is kept: a restart only resets the count and the title, so two timers never
  // tick at once.
  if (verifyTime_) return;
  // The timer holds the screen weakly: once the screen is gone it calls nothing.
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  verifyTime_ = pf::Timer::schedule(1.0, true, [weak](pf::Timer& timer) {
    if (auto s = std::dynamic_pointer_cast<VerifyViewController>(weak.lock())) s->doneTimer();
    else timer.invalidate();
  });
}

void VerifyViewController::doneTimer() {
  // Starting from kCountdown = 60, the first tick shows 59; the sixtieth tick reaches 0 and takes
  // the branch below.
  --verifyCount_;
  char title[64];
  std::snprintf(title, sizeof title, "在%d秒后点击重发激活码", verifyCount_);
  refreshCode_->setTitle(std::string(title), pf::ControlState::Normal);
  if (verifyCount_ <= 0) {
    refreshCode_->setTitle("点击重发激活码", pf::ControlState::Normal);
    refreshCode_->setEnabled(true);
    stopTimer();
  }
}

void VerifyViewController::stopTimer() {
  if (verifyTime_) verifyTime_->invalidate();
  // Clearing the pointer is what makes isCounting false and lets startBtnTimer arm a new timer.
  verifyTime_.reset();
}

void VerifyViewController::getVerifyCodeClick() {
  refreshAdapter();
  // A refused request sends no SMS: the user may try again at once.
  if (!pelkoAdapter_->getSms(phonenum)) {
    PassportForm::makeErrCode("初始化失败");
    return;
  }
  // Only a request the adapter accepted restarts the countdown.
  startBtnTimer();
}

void VerifyViewController::phoneRegVerifyClick() {
  if (txtCheckCode_->text().empty()) {
    makeErrCode("请输入短息验证码");
    return;
  }
  refreshAdapter();
  // An accepted request disables the button until onPelkoEvent calls stopAnimating; a refused one
  // leaves it enabled.
  if (pelkoAdapter_->phoneRegVerify_withSmsCode_andUserName_andPassWord(phonenum, txtCheckCode_->text(), username,
                                                                        password))
    startAnimating();
  else
    makeErrCode("初始化失败");
}

void VerifyViewController::onPelkoEvent(const VPelkoEvent& event) {
  // Text that is not a number parses as 0 and so takes the success path.
  const long code = std::strtol(event.object.asText().c_str(), nullptr, 10);
  stopAnimating();
  // Every event first resets the message, so each branch below starts from the phone-number line.
  makeErrCode("");
  const bool sms = event.name == "kSmsNotification";
  // For these two codes, only an SMS event whose userInfo has needvcode and a non-empty vcodestr
  // does anything: it posts the vcodestr and closes the screen. Any other event with these codes
  // keeps the default message.
  if (code == 257 || code == 110031) {
    const pf::Value& info = event.userInfo;
    if (sms && info.isDict() && info.has("needvcode") && !info.get("vcodestr").asText().empty()) {
      // Keeps the screen alive while the observers of the post and the dismissal may drop its
      // other references.
      auto keep = shared_from_this();
      pf::NotificationCenter::shared().post(
          kVerifyViewNeedVerifyCode, nullptr,
          pf::Value::dict({{pf::kNotificationObjectKey, info.get("vcodestr").asText()}}));
      doneBack();
    }
    return;
  }
  if (code != 0) {
    makeErrCode(PelkoError::getErrorStrWithCode(code));
    return;
  }
  // A zero code on the verify event completes the registration, and the service's userInfo is
  // passed on unchanged.
  if (event.name == "kPhoneRegVerifyNotification") {
    auto keep = shared_from_this();
    pf::NotificationCenter::shared().post(kRegistVerifiedNotification, nullptr, event.userInfo);
    doneBack();
  } else if (sms) {
    makeErrCode("");
  }
}

void VerifyViewController::startAnimating() {
  imageLogin_->startAnimating();
  btnLogin_->setTitle("完成...", pf::ControlState::Normal);
  btnLogin_->setEnabled(false);
}

void VerifyViewController::stopAnimating() {
  // Events can arrive before the view loads, when the buttons do not exist yet.
  if (!imageLogin_) return;
  imageLogin_->stopAnimating();
  btnLogin_->setTitle(kCompleteTitle, pf::ControlState::Normal);
  btnLogin_->setEnabled(true);
}

void VerifyViewController::doneBack() {
  stopTimer();
  if (txtCheckCode_) txtCheckCode_->resignFirstResponder();
  auto keep = shared_from_this();
  // Inside a navigation controller, the dismissal is asked of that container rather than of the
  // screen itself.
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
  else dismissViewControllerAnimated(true);
}
