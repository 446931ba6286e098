#include "feeds/FeedSupport.h"

#include "account/LoginManage.h"
#include "feeds/PictureWallController.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace FeedSupport {

bool signedIn() { return LoginManage::instance()->isLogin(); }
std::string uidText() { return LoginManage::instance()->uid().value_or("-1"); }
void startLogin() { PictureWallController::startLogin(); }

void pushOnRoot(std::shared_ptr<pf::ViewController> controller) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(window->rootViewController()))
    nav->pushViewController(std::move(controller), true);
}

void showHud(const std::string& text, bool error) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  pf::Hud::flash(window, text, kHudSeconds, error ? pf::HudStyle::Error : pf::HudStyle::Text);
}

}  // namespace FeedSupport
