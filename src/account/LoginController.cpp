#include "account/LoginController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "common/Hex.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"

std::shared_ptr<LoginController> LoginController::init() {
  auto c = std::shared_ptr<LoginController>(new LoginController());
  c->setTitle("登录");
  return c;
}

void LoginController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  view()->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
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
}

void LoginController::doBack() {
  // Dismissing from the presented side takes the chooser's navigation controller down with it.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
  else dismissViewControllerAnimated(true);
  LoginManage::instance()->forgoAction();
}
