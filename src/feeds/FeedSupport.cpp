/*
 * Helpers shared by the feed screens: the sign-in state from LoginManage, pushing a controller on
 * the key window's navigation stack, brief HUD messages, the no-page test of a reply and the
 * screen title bar. pushOnRoot and showHud do nothing when there is no key window.
 */
#include "feeds/FeedSupport.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "feeds/PictureWallController.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace FeedSupport {

bool signedIn() { return LoginManage::instance()->isLogin(); }
// Without a signed-in uid, the text "-1" is answered.
std::string uidText() { return LoginManage::instance()->uid().value_or("-1"); }
void startLogin() { PictureWallController::startLogin(); }

void pushOnRoot(std::shared_ptr<pf::ViewController> controller) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  // Only a navigation controller at the window's root gets the push; any other root leaves the
  // controller unpushed.
  if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(window->rootViewController()))
    nav->pushViewController(std::move(controller), true);
}

void showHud(const std::string& text, bool error) {
  auto window = pf::Application::shared().keyWindow();
  if (!window) return;
  pf::Hud::flash(window, text, kHudSeconds, error ? pf::HudStyle::Error : pf::HudStyle::Text);
}

bool isNoPage(const ResponseEnvelope& reply) {
  return !reply.readable() || reply.status() == ResponseEnvelope::kSignedInElsewhere;
}

std::shared_ptr<pf::View> titleBar(double width, double height, const std::string& title) {
  auto bar = pf::View::create({0, 0, width, height});
  bar->setTag(1);
  auto back = pf::ImageView::create(pf::Rect{0, 0, width, height});
  back->setImage(AppImages::named("bg_top bar"));
  bar->addSubview(back);
  // The title is a custom button that covers the whole bar and is added above the background
  // image.
  auto label = pf::Button::create(pf::ButtonType::Custom, {0, 0, width, height});
  label->setTitle(title, pf::ControlState::Normal);
  label->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  label->setFont(pf::Font::boldSystem(18));
  bar->addSubview(label);
  return bar;
}

}  // namespace FeedSupport
