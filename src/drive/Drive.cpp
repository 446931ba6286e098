// The driver, its settling, and the roads of the frame: launch, the side menu, the home page's
// tabs, back; and the sign-in by taps.
#include "drive/Drive.h"

#include "account/LoginController.h"
#include "account/LoginManage.h"
#include "account/LoginViewController.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "net/NetworkIdle.h"
#include "platform/core/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace drive {

// Every road reads the app through the delegate afresh, so a rebuilt frame is seen.
std::shared_ptr<KalimoraAppDelegate> Driver::app() const { return KalimoraAppDelegate::appDelegate(); }

// Dereferences the window with no check. Callers need an app with a window.
pf::Window& Driver::window() const { return *app()->window(); }

// A null view counts as a failed tap rather than an error.
bool Driver::tap(const std::shared_ptr<pf::View>& view) const { return view && window().tapView(view); }

void settleApp(double limit, double pause, const std::function<bool()>& stop) {
  // A missing stop function means never stopped.
  auto stopped = [&] { return stop && stop(); };
  waitUntilNetworkIdle(limit, stopped);
  pf::RunLoop::main().runUntil(
      [&] {
        // Done when stopped, when there is no app or window to watch, or when no overlay is a
        // visible Hud. This wait is capped at 5 seconds whatever `limit` is.
        auto app = KalimoraAppDelegate::appDelegate();
        if (stopped() || !app || !app->window()) return true;
        for (const auto& o : app->window()->overlays())
          if (std::dynamic_pointer_cast<pf::Hud>(o) && !o->isHidden()) return false;
        return true;
      },
      5);
  // The pause is skipped once stopped and is cut short if stop fires during it.
  if (!stopped()) pf::RunLoop::main().runUntil(stopped, pause);
}

namespace {

// The heads-up message over the app's window that says how something ended (a text, no spinner),
// the topmost.
std::shared_ptr<pf::Hud> shownHeadsUp() {
  auto app = KalimoraAppDelegate::appDelegate();
  if (!app || !app->window()) return nullptr;
  auto overlays = app->window()->overlays();
  // Walks from the end of the overlay list so the last-added matching Hud wins.
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
    auto hud = std::dynamic_pointer_cast<pf::Hud>(*it);
    if (hud && !hud->isHidden() && hud->isShowing() && hud->style() != pf::HudStyle::Spinner && !hud->text().empty())
      return hud;
  }
  return nullptr;
}

}  // namespace

std::string settleOnHeadsUp(double limit, const std::function<bool()>& stop) {
  auto stopped = [&] { return stop && stop(); };
  // Waits up to `limit` seconds for a text heads-up, ending early on stop.
  pf::RunLoop::main().runUntil([&] { return stopped() || shownHeadsUp() != nullptr; }, limit);
  auto hud = shownHeadsUp();
  if (!hud) {
    // With no message to wait on, this settles with a fixed 0.6-second pause and reports "".
    settleApp(limit, 0.6, stop);
    return {};
  }
  // What the answer started (a list refreshed under the message) finishes while it shows.
  auto gone = [&] { return stopped() || !hud->isShowing(); };
  // The network wait and the fade wait both end as soon as the message hides or stop fires.
  waitUntilNetworkIdle(limit, gone);
  // Waits just over the Hud's fade time so the picture catches the message fully shown.
  pf::RunLoop::main().runUntil(gone, pf::Hud::kFadeDuration + 0.05);
  // A message that vanished during the waits reports "" rather than a text no longer on screen.
  return hud->isShowing() ? hud->text() : std::string();
}

Reached<MainControl> launched(const Driver& d) {
  // Settles before looking, so launch-time requests have answered.
  d.settle();
  auto app = d.app();
  if (!app || !app->rootController() || !app->window()) return {nullptr, "launched: no root screen"};
  // Reached drops the failure text when the main controller exists, so the message only surfaces
  // when it is null.
  return {app->mainController(), "launched: no main card"};
}

Reached<HomeController> openSideMenu(const Driver& d) {
  auto app = d.app();
  // Does nothing but report when the left card already shows, so calling it twice is harmless.
  if (app->rootController()->currentCardId() != CardIdLeft) {
    // Prefers the toolbar button, as a person would. When it is missing or hidden, the card is
    // slid directly.
    if (auto side = app->mainController()->toolBarButton(MenuBarTagSideMenu); side && !side->isHidden())
      d.tap(side);
    else
      app->rootController()->slideCard_animated(CardIdLeft, true);
    d.settle();
  }
  // Success is judged by the card shown after settling, not by the tap's result.
  if (app->rootController()->currentCardId() != CardIdLeft) return {nullptr, "openSideMenu: the menu did not open"};
  return {app->homeController(), "openSideMenu: no menu"};
}

Reached<pf::ViewController> chooseMenuItem(const Driver& d, int tab) {
  auto menu = openSideMenu(d);
  if (!menu) return {nullptr, menu.failure()};
  // Menu items are rows of section 0, indexed by `tab`.
  auto cell = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, tab});
  if (cell) d.tap(cell);
  // Settles even when the row is missing, so a failed road still leaves the app quiet.
  d.settle();
  if (!cell) return {nullptr, "chooseMenuItem: no row " + std::to_string(tab) + " in the menu"};
  // The chosen screen is read from the main card, not from the navigation stack.
  return {d.app()->mainController()->currentController(), "chooseMenuItem: no screen shows"};
}

Reached<pf::ViewController> openHomeTab(const Driver& d, HomeTab tab) {
  auto page = d.app()->mainController()->homePage();
  if (!page) return {nullptr, "openHomeTab: no home page"};
  const std::shared_ptr<pf::Button>* button = nullptr;
  // The switch covers all four HomeTab values, so `button` is set before it is dereferenced.
  switch (tab) {
    case HomeTab::Hall: button = &page->btnPicture(); break;
    case HomeTab::Rank: button = &page->btnRank(); break;
    case HomeTab::Nearby: button = &page->btnNearby(); break;
    case HomeTab::Anchors: button = &page->btnAtten(); break;
  }
  d.tap(*button);
  d.settle();
  // Compares the tapped button with the page's current item to confirm the tab switched.
  if (page->currentItem() != *button) return {nullptr, "openHomeTab: the tab was not chosen"};
  return {page->currentController(), "openHomeTab: the tab shows no screen"};
}

Reached<pf::ViewController> back(const Driver& d) {
  auto nav = d.app()->navigationController();
  bool tapped = false;
  // Only taps when something is pushed above the root and the top screen's left bar item has a
  // custom view.
  if (nav && nav->viewControllers().size() > 1)
    if (auto item = nav->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView())
      tapped = d.tap(item->customView());
  d.settle();
  if (!tapped) return {nullptr, "back: no back button to tap"};
  // The screen under is whatever tops the stack after the pop has settled.
  return {nav->topViewController(), "back: nothing shows"};
}

Reached<LoginController> openSignInChooser(const Driver& d) {
  auto app = d.app();
  // The button is tapped only when it is visible. A chooser already open is still found through
  // LoginManage.
  if (auto signIn = app->mainController()->toolBarButton(MenuBarTagSignIn); signIn && !signIn->isHidden())
    d.tap(signIn);
  d.settle();
  return {LoginManage::instance()->loginController(), "openSignInChooser: the chooser did not show"};
}

Reached<LoginViewController> typePassportAccount(const Driver& d, const std::string& user, const std::string& password) {
  auto chooser = LoginManage::instance()->loginController();
  if (!chooser) return {nullptr, "typePassportAccount: no chooser"};
  // tolvanButton is the chooser's passport entry, whose login screen is read from the chooser
  // next.
  d.tap(chooser->tolvanButton());
  d.settle();
  auto login = chooser->loginController();
  if (!login) return {nullptr, "typePassportAccount: the passport button opened no login screen"};
  // Each field is tapped first to focus it, then filled. A refused tap or refused text fails the
  // road.
  for (auto [field, text] : {std::pair{login->txtUserName(), user}, std::pair{login->txtPassWord(), password}}) {
    if (!d.tap(field) || !field->insertText(text)) return {nullptr, "typePassportAccount: a field took no text"};
  }
  d.settle();
  // Converts to a Reached with no failure, since the screen is present.
  return login;
}

Reached<MainControl> submitSignIn(const Driver& d, double seconds) {
  auto session = LoginManage::instance();
  auto chooser = session->loginController();
  auto login = chooser ? chooser->loginController() : nullptr;
  if (!login) return {nullptr, "submitSignIn: no login screen"};
  d.tap(login->btnLogin());
  // The passport answers through its own client, then the app server's login follows.
  auto failed = [&] {
    // Failure shows as the login button re-enabled with a message set, or any alert on screen.
    return (login->btnLogin()->isEnabled() && !login->message().empty()) || !pf::AlertView::visibleAlerts().empty();
  };
  // Success is signed in with the session's login navigation gone. The wait also ends on stop or
  // failure, at most `seconds`.
  pf::RunLoop::main().runUntil([&] { return d.stopped() || (session->isLogin() && !session->navController()) || failed(); },
                               seconds);
  d.settle();
  // The login screen's message is appended when there is one, e.g. "submitSignIn: not signed in:
  // <message>".
  if (!session->isLogin())
    return {nullptr, "submitSignIn: not signed in" + (login->message().empty() ? std::string() : ": " + login->message())};
  return {d.app()->mainController(), "submitSignIn: no main card"};
}

}  // namespace drive
