/*
 * Builds the sign-in chooser and runs its QQ road. init ties the controller to the session
 * manager. viewDidLoad styles the bar, adds the back and register buttons, and adds three road
 * buttons through roadButton; each button captures only a weak reference, so a tap after the
 * screen is gone does nothing. The passport road pushes a login screen onto the chooser's
 * navigation controller, and the Sina road hands off to the manager's Sina controller. The QQ road
 * creates one TencentOAuth client with this controller as its delegate; the client's callbacks
 * toggle the manager's signing-in alert and, once the user look-up succeeds, pass a credentials
 * dictionary to LoginManage::loginForQQ.
 */
#include "account/LoginController.h"

#include "account/LoginManage.h"
#include "account/LoginViewController.h"
#include "account/RegViewController.h"
#include "account/SNViewController.h"
#include "app/AppConfig.h"
#include "app/AppImages.h"
#include "common/Hex.h"
#include "platform/core/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<LoginController> LoginController::init() {
  auto c = std::shared_ptr<LoginController>(new LoginController());
  c->setTitle("登录");
  // The manager is held weakly here, while LoginManage keeps its chooser in a strong field, so
  // this link cannot form an ownership cycle.
  c->loginManage_ = LoginManage::instance();
  return c;
}

std::shared_ptr<pf::Button> LoginController::roadButton(pf::ButtonType type, double y, const char* normal,
                                                        const char* highlighted, const char* title,
                                                        void (LoginController::*action)()) {
  // Each road button is 200 by 45 at x 60; the three calls below put them at y 155, 220 and 285,
  // which is 65 points apart.
  auto b = pf::Button::create(type, {60, y, 200, 45});
  // The pictures carry no words: the road's name is the button's title, right of its sign.
  b->setTitle(std::string(title), pf::ControlState::Normal);
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setFont(pf::Font::boldSystem(16));
  b->setTitleEdgeInsets({0, 30, 0, 0});
  b->setBackgroundImage(AppImages::named(normal), pf::ControlState::Normal);
  b->setBackgroundImage(AppImages::named(highlighted), pf::ControlState::Highlighted);
  // weak_from_this needs the controller to be owned by a shared_ptr, and init guarantees that; the
  // cast back from Responder is sound because the pointer came from this controller.
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  b->addTarget(
      weak,
      [weak, action] {
        // The member pointer is called only while the controller is still alive; once its last
        // owner is gone, the tap is ignored.
        if (auto s = std::static_pointer_cast<LoginController>(weak.lock())) ((*s).*action)();
      },
      pf::ControlEvent::TouchUpInside);
  view()->addSubview(b);
  return b;
}

void LoginController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  if (auto nav = navigationController()) {
    nav->navigationBar()->setBackgroundImage(AppImages::named("blogintop.png"));
    // Dark titles on the light bar, for every sign-in screen on it.
    nav->navigationBar()->setTitleTextColor(pf::Color::black());
  }
  auto back = pf::Button::create(pf::ButtonType::Custom, {0, 0, 48, 28});
  back->setImage(AppImages::named("zqiconsigninback.png"), pf::ControlState::Normal);
  back->setBackgroundImage(AppImages::named("zqbuttonbgcn.png"), pf::ControlState::Normal);
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  back->addTarget(
      weak,
      [weak] {
        if (auto s = std::static_pointer_cast<LoginController>(weak.lock())) s->doBack();
      },
      pf::ControlEvent::TouchUpInside);
  navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(back));
  backButton_ = back;

  auto reg = pf::Button::create(pf::ButtonType::Custom, {0, 0, 48, 28});
  reg->setTitle("注册", pf::ControlState::Normal);
  reg->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  reg->setFont(pf::Font::boldSystem(14));
  reg->setBackgroundImage(AppImages::named("zqbuttonbgcn.png"), pf::ControlState::Normal);
  reg->addTarget(
      weak,
      [weak] {
        if (auto s = std::static_pointer_cast<LoginController>(weak.lock())) s->registrationAction();
      },
      pf::ControlEvent::TouchUpInside);
  // Registration is offered only on a full sign-in; offerPassportOnly also removes this button if
  // it is called after the view loaded.
  if (!passportOnly_) navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(reg));

  auto icon = pf::ImageView::create({105, 30, 110, 105});
  icon->setImage(AppImages::named("Icon.png"));
  view()->addSubview(icon);
  tolvanButton_ = roadButton(pf::ButtonType::Custom, 155, "zqbuttonsignintolvan.png",
                             "zq_button_signin_tolvan_click.png", "Tolvan帐号登录", &LoginController::loginActionForTolvan);
  sinaButton_ = roadButton(pf::ButtonType::Custom, 220, "zqbuttonsigninsina.png", "zq_button_signin_sina_click.png",
                           "新浪微博登录", &LoginController::loginActionForSina);
  qqButton_ = roadButton(pf::ButtonType::RoundedRect, 285, "zqbuttonsigninqq.png", "zq_button_signin_qq_click.png",
                         "QQ帐号登录", &LoginController::loginActionForQQ);
  // offerPassportOnly may run before the view loads, when the road buttons are still null and are
  // skipped, so the flag makes the load apply it again.
  if (passportOnly_) offerPassportOnly();
}

void LoginController::offerPassportOnly() {
  passportOnly_ = true;
  for (const auto& b : {sinaButton_, qqButton_}) {
    if (!b) continue;
    b->setEnabled(false);
    b->setHidden(true);
  }
  navigationItem().setRightBarButtonItem(nullptr);
}

void LoginController::doBack() {
  // Dismissing from the presented side takes the chooser's navigation controller down with it.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
  else dismissViewControllerAnimated(true);
  LoginManage::instance()->forgoAction();
}

void LoginController::loginActionForTolvan() {
  auto login = LoginViewController::init();
  login->isDisplay = true;
  // Only a weak reference is kept; the pushed screen is owned by the navigation stack.
  loginController_ = login;
  if (auto nav = navigationController()) nav->pushViewController(login, true);
}

void LoginController::registrationAction() {
  auto reg = RegViewController::init();
  reg->isDisplay = true;
  if (auto nav = navigationController()) nav->pushViewController(reg, true);
}

void LoginController::loginActionForSina() {
  // If the manager has no Sina controller yet (setSinaWeiboData has not run), the tap does
  // nothing.
  if (auto sina = LoginManage::instance()->getSinaController()) sina->loginButtonPressed();
}

void LoginController::loginActionForQQ() {
  // The client is created once and reused on later taps, with this controller as its session
  // delegate.
  if (!qqController_)
    qqController_ = pf::social::TencentOAuth::create(
        kQQAppId, kQQRedirectURI, std::dynamic_pointer_cast<LoginController>(shared_from_this()));
  qqController_->authorize_inSafari(
      {"get_simple_userinfo", "add_share", "list_album", "upload_pic", "list_photo", "add_album"}, false);
}

void LoginController::tencentDidLogin() {
  // The alert stays up until the user look-up answers in getUserInfoResponse or one of the failure
  // callbacks hides it.
  LoginManage::instance()->displayAlert(true);
  // A look-up that cannot start would leave the button-less alert up for good.
  if (!qqController_ || !qqController_->getUserInfo()) {
    LoginManage::instance()->displayAlert(false);
    displayQQAlert("囧，失败啦，请重新登录");
  }
}

void LoginController::getUserInfoResponse(const pf::social::TencentAPIResponse& response) {
  if (!qqController_) return;
  auto session = LoginManage::instance();
  // A look-up that failed has no user to sign in: the sign-in failed.
  const pf::Value ret = response.jsonResponse.get("ret");
  // Three cases fail: a non-zero retCode, a reply that is not a dictionary, or a "ret" that is
  // present and not 0. A reply without "ret" counts as success.
  if (response.retCode != 0 || !response.jsonResponse.isDict() || (!ret.isNull() && ret.asInt() != 0)) {
    session->displayAlert(false);
    displayQQAlert("囧，失败啦，请重新登录");
    return;
  }
  pf::Value name = response.jsonResponse.get("nickname");
  // A missing nickname stays unset rather than empty, and the gender is always "0" on this road.
  session->setNickName_gender(name.isNull() ? std::nullopt : std::optional<std::string>(name.asText()), "0");
  const std::string openId = qqController_->openId();
  // The open id serves as the user name, zquss and user id together; the expiry date is later
  // turned into text by socialResult.
  session->loginForQQ(pf::Value::dict({{"user_name", openId},
                                       {"token", qqController_->accessToken()},
                                       {"zquss", openId},
                                       {"userID", openId},
                                       {"expirationDate", pf::Value::date(qqController_->expirationDate())},
                                       {"loginfrom", kLoginSourceQQ}}));
}

void LoginController::tencentDidNotLogin(bool cancelled) {
  // A cancel is not a failure: it announces the abandonment for QQ and shows no alert.
  if (cancelled) {
    pf::NotificationCenter::shared().post(kForgoForLogin, kLoginSourceQQ);
    LoginManage::instance()->forgoAction();
    return;
  }
  LoginManage::instance()->displayAlert(false);
  displayQQAlert("囧，失败啦，请重新登录");
}

void LoginController::tencentDidNotNetWork() {
  LoginManage::instance()->displayAlert(false);
  displayQQAlert("当前网络状态不给力哦");
}

void LoginController::displayQQAlert(const std::string& title) {
  // The alert has a single confirm button and no delegate, so dismissing it triggers nothing.
  pf::AlertView::create(title, "", {}, "确   定")->show();
}
