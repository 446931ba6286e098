/*
 * Runs the passport sign-in screen, which has two tabs: account name or phone number, each with a
 * password. It builds on PassportForm's table and message header. viewDidLoad builds the rows and
 * footer. The tab buttons go through setTab, which swaps the first row and moves focus. loginClick
 * sends a request through the passport adapter and starts the busy state. onPelkoEvent ends the
 * busy state, shows the result, and either hands a dictionary to LoginManage or asks for a picture
 * code. touchBlocked_ records which view startAnimating froze, so stopAnimating and the destructor
 * can unfreeze it.
 */
#include "account/LoginViewController.h"

#include <cstdio>

#include "account/LoginManage.h"
#include "account/PelkoError.h"
#include "account/RegViewController.h"
#include "app/AppImages.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"

namespace {

constexpr const char* kTabSelected = "zq_login_tab_select";

// The answer's code is carried as text and parsed in base 10. Empty or non-numeric text gives 0,
// which onPelkoEvent treats as the success code.
long codeOf(const VPelkoEvent& event) {
  const std::string text = event.object.asText();
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

// Frame names run from "loading_01@2x" to "loading_12@2x". Any frame that fails to load is
// skipped, so the animation may have fewer than twelve frames and still plays over one second.
std::shared_ptr<pf::ImageView> makeLoadingAnimation(const std::shared_ptr<pf::Button>& button) {
  std::vector<std::shared_ptr<const pf::Image>> frames;
  for (int i = 1; i <= 12; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "loading_%02d@2x", i);
    if (auto frame = AppImages::named(name)) frames.push_back(frame);
  }
  auto view = pf::ImageView::create({0, 0, 12, 12});
  view->setAnimationImages(std::move(frames));
  view->setAnimationDuration(1.0);
  // Turning off interaction lets a touch on the animation's area still reach the button
  // underneath.
  view->setUserInteractionEnabled(false);
  // Left of the centred title.
  view->setCenter({button->bounds().width() / 2 - 40, button->bounds().height() / 2});
  // The animation is a subview of the button, so it moves with it. For a 300 by 40 button its
  // centre is at (110, 20).
  button->addSubview(view);
  return view;
}

std::shared_ptr<pf::Button> makeRedButton(const std::string& title) {
  auto b = pf::Button::create(pf::ButtonType::Custom, {10, 10, 300, 40});
  b->setTitle(title, pf::ControlState::Normal);
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setFont(pf::Font::system(18));
  // The cap insets keep the rounded ends at their size while the middle stretches to 300 points. A
  // missing picture leaves that state without a background.
  if (auto red = AppImages::named("button_red_ok_normal"))
    b->setBackgroundImage(red->withCapInsets({14, 23, 14, 24}), pf::ControlState::Normal);
  if (auto red = AppImages::named("button_red_ok_click"))
    b->setBackgroundImage(red->withCapInsets({14, 23, 14, 24}), pf::ControlState::Highlighted);
  return b;
}

// makeAdapter hands shared_from_this() to the adapter as its delegate. That only works once a
// shared_ptr owns the object, so it runs here and not in the constructor.
std::shared_ptr<LoginViewController> LoginViewController::init() {
  auto c = std::shared_ptr<LoginViewController>(new LoginViewController());
  c->setTitle("登录");
  c->makeAdapter();
  return c;
}

// Each field's delegate is cleared so a late callback can't reach a controller being destroyed. If
// a request was still in flight, the navigation view that startAnimating froze is made touchable
// again.
LoginViewController::~LoginViewController() {
  for (const auto& f : {txtUserName_, txtPhoneNum_, txtPassWord_}) {
    if (!f) continue;
    f->resignFirstResponder();
    f->setDelegate({});
  }
  if (imageLogin_) imageLogin_->stopAnimating();
  if (auto v = touchBlocked_) v->setUserInteractionEnabled(true);
}

void LoginViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // buildForm must run first: it creates listView_, the message header and txtCheckCode_, which
  // later steps and loginClick rely on.
  buildForm(0);

  auto tabs = pf::View::create({0, 0, 160, 30});
  tabs->setBackgroundColor(pf::Color::clear());
  auto tab = [&](const char* title, double x) {
    auto b = pf::Button::create(pf::ButtonType::Custom, {x, 0, 80, 30});
    b->setTitle(title, pf::ControlState::Normal);
    b->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
    b->setFont(pf::Font::boldSystem(14));
    // The tab buttons hold only weak references to the controller and to themselves, so neither
    // keeps the other alive. A tap after the controller is gone does nothing.
    std::weak_ptr<pf::Responder> weak = weak_from_this();
    std::weak_ptr<pf::Button> me = b;
    b->addTarget(
        weak,
        [weak, me] {
          auto s = std::dynamic_pointer_cast<LoginViewController>(weak.lock());
          if (s) s->doSwitch(me.lock());
        },
        pf::ControlEvent::TouchUpInside);
    tabs->addSubview(b);
    return b;
  };
  leftBtn_ = tab("普通登录", 0);
  rightBtn_ = tab("手机登录", 80);
  leftBtn_->setBackgroundImage(AppImages::named(kTabSelected), pf::ControlState::Normal);
  navigationItem().setTitleView(tabs);

  // isDisplay is read only here, so setting it after the view has loaded has no effect.
  if (isDisplay) {
    registerButton_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, 48, 28});
    registerButton_->setTitle("注册", pf::ControlState::Normal);
    registerButton_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
    registerButton_->setFont(pf::Font::boldSystem(14));
    registerButton_->setBackgroundImage(AppImages::named("zqbuttonbgcn.png"), pf::ControlState::Normal);
    onTap(registerButton_, &LoginViewController::doneRegUser);
    navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(registerButton_));
  }
  onTap(makeBackButton(), &LoginViewController::doneBack);

  txtUserName_ = makeField("用户名/邮箱", pf::ReturnKeyType::Next);
  txtPhoneNum_ = makeField("输入手机号", pf::ReturnKeyType::Next, pf::KeyboardType::NumberPad);
  txtPassWord_ = makeField("输入密码", pf::ReturnKeyType::Default);
  txtPassWord_->setSecureTextEntry(true);
  // Row 0 starts on the account tab and row 1 is always the password. setTab only ever replaces
  // row 0.
  listData_ = {{kAccountLabel, txtUserName_}, {kPasswordLabel, txtPassWord_}};

  auto footer = pf::View::create({0, 0, view()->bounds().width(), 60});
  footer->setBackgroundColor(pf::Color::clear());
  btnLogin_ = makeRedButton(kLoginTitle);
  onTap(btnLogin_, &LoginViewController::loginClick);
  footer->addSubview(btnLogin_);
  // imageLogin_ is created last, so stopAnimating's guard on it also covers btnLogin_.
  imageLogin_ = makeLoadingAnimation(btnLogin_);
  listView_->setTableFooterView(footer);

  // Selects the account tab so logineType_, row 0 and keyboard focus agree from the start.
  netWorkLogine();
}

void LoginViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  becomeFirstRespondered();
}

void LoginViewController::doSwitch(const std::shared_ptr<pf::Button>& sender) {
  if (!sender) return;
  // Tapping the tab that is already selected runs setTab again. The form reloads and focus returns
  // to that tab's field.
  if (sender == leftBtn_) {
    rightBtn_->setBackgroundImage(nullptr, pf::ControlState::Normal);
    leftBtn_->setBackgroundImage(AppImages::named(kTabSelected), pf::ControlState::Normal);
    netWorkLogine();
  } else if (sender == rightBtn_) {
    leftBtn_->setBackgroundImage(nullptr, pf::ControlState::Normal);
    rightBtn_->setBackgroundImage(AppImages::named(kTabSelected), pf::ControlState::Normal);
    phoneLogine();
  }
}

void LoginViewController::netWorkLogine() { setTab(0); }
void LoginViewController::phoneLogine() { setTab(1); }

void LoginViewController::setTab(int type) {
  logineType_ = type;
  // Type 0 puts the account field in row 0; any other value puts the phone field there. The same
  // field objects are reused, so text typed before switching tabs is kept.
  setRow(0, type == 0 ? PassportFormRow{kAccountLabel, txtUserName_} : PassportFormRow{kPhoneLabel, txtPhoneNum_});
  reloadForm();
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  // Focus is moved after a 0.1 s delay rather than right after the reload. The weak capture skips
  // the call if the controller has gone by then.
  pf::after(0.1, [weak] {
    if (auto s = std::dynamic_pointer_cast<LoginViewController>(weak.lock())) s->becomeFirstRespondered();
  });
}

void LoginViewController::becomeFirstRespondered() {
  // Before viewDidLoad the fields are null, so this guard makes it safe to call from
  // viewWillAppear or the delayed block at any time.
  if (!isViewLoaded()) return;
  if (logineType_ == 0) txtUserName_->becomeFirstResponder();
  else if (logineType_ == 1) txtPhoneNum_->becomeFirstResponder();
}

void LoginViewController::loginClick() {
  std::shared_ptr<pf::TextField> id;
  if (logineType_ == 0) id = txtUserName_;
  else if (logineType_ == 1) id = txtPhoneNum_;
  else return;
  // Whitespace counts as text: only a truly empty field is refused.
  if (id->text().empty() || txtPassWord_->text().empty()) {
    makeErrCode(logineType_ == 0 ? "账号或者密码不能为空" : "手机号码或者密码不能为空");
    return;
  }
  // Text in the picture-code field chooses the longer request, which also carries vCodeStr_ from
  // the last answer that asked for a code.
  bool sent = txtCheckCode_->text().empty()
                  ? pelkoAdapter_->loginWithIsPhone_andUserName_andPassword(logineType_, id->text(), txtPassWord_->text())
                  : pelkoAdapter_->loginWithIsPhone_andUserName_andPassword_andVCodeStr_andVerifyCode(
                        logineType_, id->text(), txtPassWord_->text(), vCodeStr_, txtCheckCode_->text());
  // A request that can't be sent gets no answer, so the busy state is entered only when the
  // adapter accepts it.
  if (sent) startAnimating();
  else makeErrCode("初始化失败");
}

void LoginViewController::onPelkoEvent(const VPelkoEvent& event) {
  const long code = codeOf(event);
  // Each answer first clears the busy state, the message, the stored code id and the typed code. A
  // stale picture code is therefore never sent again.
  stopAnimating();
  makeErrCode("");
  vCodeStr_.clear();
  clearCheckCode();
  if (code == 0) return HandleEventData(event.userInfo);
  // -200 passes a null value, which HandleEventData shows as a network time-out.
  if (code == -200) return HandleEventData(pf::Value());
  makeErrCode(PelkoError::getErrorStrWithCode(code));
  // Only codes 6 and 257, with a "needvcode" key in a dictionary, ask for a picture code.
  // vCodeStr_ was cleared above, so doneNextCode fetches a picture only when the answer supplies a
  // new one here.
  if ((code == 6 || code == 257) && event.userInfo.isDict() && event.userInfo.has("needvcode")) {
    vCodeStr_ = event.userInfo.get("vcodestr").asText();
    doneNextCode();
  }
}

void LoginViewController::HandleEventData(const pf::Value& info) {
  if (!info.isDict()) {
    makeErrCode("网络超时");
    return;
  }
  // A dictionary without a non-empty "uname" goes no further than an alert, and LoginManage is not
  // told.
  if (!info.get("uname").asText().empty()) {
    LoginManage::instance()->loginSucceed(info);
    return;
  }
  pf::AlertView::create("", "您的Tolvan账号没有设置用户名，请到Tolvan首页去补全帐号信息", {}, "确   定")->show();
}

void LoginViewController::startAnimating() {
  imageLogin_->startAnimating();
  btnLogin_->setEnabled(false);
  btnLogin_->setTitle("登 录...", pf::ControlState::Normal);
  // Without a navigation controller nothing is frozen. touchBlocked_ stays empty and stopAnimating
  // has nothing to restore.
  if (auto nav = navigationController()) {
    touchBlocked_ = nav->view();
    touchBlocked_->setUserInteractionEnabled(false);
  }
}

void LoginViewController::stopAnimating() {
  // Guards against an answer arriving before the view, and so imageLogin_ and btnLogin_, exist.
  if (!imageLogin_) return;
  imageLogin_->stopAnimating();
  btnLogin_->setEnabled(true);
  btnLogin_->setTitle(kLoginTitle, pf::ControlState::Normal);
  if (auto v = touchBlocked_) v->setUserInteractionEnabled(true);
  touchBlocked_.reset();
}

void LoginViewController::doneRegUser() {
  auto reg = RegViewController::init();
  // isDisplay is set before the push, while the new controller's view is not yet loaded.
  reg->isDisplay = false;
  reg->setLoginController(std::dynamic_pointer_cast<LoginViewController>(shared_from_this()));
  // Only a weak reference is kept here. The navigation stack owns the registration screen, so
  // popping it releases it.
  regController_ = reg;
  if (auto nav = navigationController()) nav->pushViewController(reg, true);
}

void LoginViewController::doneBack() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool LoginViewController::textFieldShouldReturn(pf::TextField& field) {
  // Return in the account or phone field moves on to the password. Return in the password or code
  // field only confirms, and returning true lets the field carry out its default behaviour.
  if (&field == txtUserName_.get() || &field == txtPhoneNum_.get()) txtPassWord_->becomeFirstResponder();
  return true;
}
