/*
 * Shared helpers for the profile screens: finding a navigation controller to push onto, showing
 * and hiding the spinner over the key window, reading the sign-in state, logging events, and
 * shortening large counts.
 */
#include "profile/ProfileSupport.h"

#include "account/LoginManage.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "feeds/FeedSupport.h"
#include "model/EntityText.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

namespace ProfileSupport {

std::shared_ptr<pf::NavigationController> appNav(const pf::ViewController& screen) {
  if (auto nav = screen.navigationController()) return nav;
  auto app = KalimoraAppDelegate::appDelegate();
  return app ? app->navigationController() : nullptr;
}

void push(const pf::ViewController& from, std::shared_ptr<pf::ViewController> screen) {
  // With neither a screen nor an app navigation controller, the push is silently dropped.
  if (auto nav = appNav(from)) nav->pushViewController(std::move(screen), true);
}

void showProgress(const std::string& text) {
  auto window = pf::Application::shared().keyWindow();
  // With no key window, no overlay is shown.
  if (!window) return;
  auto hud = pf::Hud::showInView(window, pf::HudStyle::Spinner);
  if (hud && !text.empty()) hud->setText(text);
}

void showBadReply() { FeedSupport::showHud(kBadReplyMessage, true); }

void dismissProgress() {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::hideAllInView(window, false);
}

bool isSignedIn() { return LoginManage::instance()->isLogin(); }

std::string signedInUid() { return LoginManage::instance()->uid().value_or("-1"); }

void logEvent(const std::string& id, const std::string& label) {
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(id, label);
}

// Whole ten-thousands, rounded down: "123456" gives 12, so "12万", and 19999 gives "1万". A count up
// to 9999 is returned as the original text.
std::string countText(const std::string& count) {
  const auto n = EntityText::intValue(count);
  if (n > 9999) return std::to_string(n / 10000) + "万";
  return count;
}

}  // namespace ProfileSupport
