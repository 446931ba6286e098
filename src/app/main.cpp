// kalimora: the app, headless. It launches the app delegate on the platform's run loop with the
// real clock; "shows" means the window tree, which --snapshots draws to PNG files.
//
//   kalimora [--home DIR] [--snapshots DIR] [--tour] [--seconds N]
//
// --tour walks over what exists (launch, the wall, a scroll, the side menu, a screen pushed from
// it and back, a menu item, back to the home page), printing each step; --seconds runs the loop
// for N seconds and exits; with neither the app runs until SIGINT or SIGTERM. Hosts are mapped
// through KALIMORA_HOSTS (scripts/run does that). A normal end exits 0.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "account/LoginManage.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/LeftCardHeadView.h"
#include "app/MainControl.h"
#include "net/HTTPConnection.h"
#include "net/NetworkIdle.h"
#include "net/UTCSync.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/device/crash_hooks.h"
#include "platform/device/ui_bridge.h"
#include "platform/net/request_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) { gStop = true; }

struct Options {
  std::string home;
  std::string snapshots;
  bool tour = false;
  double seconds = -1;
};

int usage() {
  std::fprintf(stderr, "usage: kalimora [--home DIR] [--snapshots DIR] [--tour] [--seconds N]\n");
  return 2;
}

class Tour {
 public:
  explicit Tour(std::string folder) : folder_(std::move(folder)) {}

  // Runs the loop until the app's requests are answered (or `limit` seconds pass), then a little
  // longer so animations and answers posted to the main loop finish.
  void settle(double limit = 8) {
    waitUntilNetworkIdle(limit, [] { return gStop.load(); });
    // As a person would, wait for a heads-up message to go before the next tap: it covers the
    // window and takes the touches.
    pf::RunLoop::main().runUntil(
        [&] {
          auto app = KalimoraAppDelegate::appDelegate();
          if (gStop || !app || !app->window()) return true;
          for (const auto& o : app->window()->overlays())
            if (std::dynamic_pointer_cast<pf::Hud>(o) && !o->isHidden()) return false;
          return true;
        },
        5);
    pf::RunLoop::main().runFor(0.6);
  }

  void step(const std::string& name, const std::string& what) {
    ++count_;
    auto app = KalimoraAppDelegate::appDelegate();
    std::string shown = describe(app);
    std::printf("%d. %s: %s\n   shows: %s\n", count_, name.c_str(), what.c_str(), shown.c_str());
    if (!folder_.empty() && app && app->window()) {
      char file[64];
      std::snprintf(file, sizeof file, "%02d-%s.png", count_, name.c_str());
      std::string path = folder_ + "/" + file;
      auto png = app->window()->snapshot()->encodePNG();
      if (pf::files::writeAtomic(path, png)) std::printf("   picture: %s\n", path.c_str());
    }
    std::fflush(stdout);
  }

 private:
  static std::string describe(const std::shared_ptr<KalimoraAppDelegate>& app) {
    if (!app || !app->rootController()) return "nothing";
    auto nav = app->navigationController();
    if (nav && nav->viewControllers().size() > 1) return "pushed screen \"" + nav->topViewController()->title() + "\"";
    auto root = app->rootController();
    auto main = app->mainController();
    std::string text;
    if (root->currentCardId() == CardIdLeft) {
      text = "side menu";
      if (auto home = app->homeController(); home && home->headerView())
        text += " (header: " + home->headerView()->nickNameLabel->text() + ")";
      return text;
    }
    int index = -1;
    for (int i = 0; i < 7; ++i)
      if (main->controllers()[i] == main->currentController()) index = i;
    text = "main card, screen \"" + std::string(MainControl::screenName(index)) + "\"";
    if (index == MainTabHome) {
      auto page = main->homePage();
      if (auto item = page->currentItem()) text += ", tab \"" + item->currentTitle() + "\"";
    }
    auto side = main->toolBarButton(MenuBarTagSideMenu);
    text += side && !side->isHidden() ? ", signed-in toolbar" : ", signed-out toolbar";
    return text;
  }

  std::string folder_;
  int count_ = 0;
};

void runTour(Tour& tour) {
  auto app = KalimoraAppDelegate::appDelegate();
  tour.settle();
  tour.step("launch", "launched; set-up, statistics and version check sent");
  auto main = app->mainController();
  auto page = main->homePage();
  if (auto hall = page->btnPicture(); page->currentItem() != hall) app->window()->tapView(hall);
  tour.settle();
  tour.step("wall", "the hall tab with its picture wall");
  if (auto list = page->currentController()) app->window()->pan(list->view(), {160, 420}, {160, 160});
  tour.settle();
  tour.step("scroll", "scrolled the wall up");
  if (auto side = main->toolBarButton(MenuBarTagSideMenu); side && !side->isHidden())
    app->window()->tapView(side);
  else
    app->rootController()->slideCard_animated(CardIdLeft, true);
  tour.settle();
  tour.step("side-menu", "opened the side menu");
  auto menu = app->homeController();
  if (auto header = menu->headerView()) {
    app->window()->tapView(header->commentButton);
    tour.settle();
    tour.step("pushed", "tapped the replies counter of the side menu");
    if (auto nav = app->navigationController(); nav && nav->viewControllers().size() > 1 && nav->buttonBack())
      app->window()->tapView(nav->buttonBack());
    tour.settle();
    tour.step("popped", "tapped the back button; the side menu stays open");
  }
  if (auto cell = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabStar})) app->window()->tapView(cell);
  tour.settle();
  tour.step("menu-item", "chose \"明星\" in the menu");
  if (auto side = main->toolBarButton(MenuBarTagSideMenu); side && !side->isHidden())
    app->window()->tapView(side);
  else
    app->rootController()->slideCard_animated(CardIdLeft, true);
  tour.settle();
  if (auto cell = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabHome})) app->window()->tapView(cell);
  tour.settle();
  tour.step("back", "back to \"首页\" through the side menu");
}

// The application loop: launches the delegate, runs until the tour, the time or a signal ends
// it, then lets the app resign and go to the background as the phone would. Its result is the
// process's exit status: 0 for a normal end.
int applicationMain(const Options& o) {
  auto& loop = pf::RunLoop::main();
  auto stopper = pf::Timer::schedule(0.2, true, [&loop](pf::Timer&) {
    if (gStop) loop.stop();
  });

  if (o.tour) {
    // The tour walks as a signed-in demo user, so the side menu has its header and the toolbar
    // its side-menu button.
    LoginManage::instance()->setSession("10001", "demo", "demo-token", "tolvan");
    std::printf("signed in as the demo user 10001\n");
  }
  auto& app = pf::Application::shared();
  auto delegate = KalimoraAppDelegate::create();
  app.setDelegate(delegate);
  // Push payloads, URLs from other apps and shakes reach the delegate as on the phone; a socket
  // closed under a write is an error, never the end of the app.
  pf::device::CrashHooks::ignoreBrokenPipe();
  pf::device::connectApplication();
  app.launch(pf::device::launchOptions());

  Tour tour(o.snapshots);
  if (o.tour) {
    runTour(tour);
  } else {
    // A picture of the launched app once its first requests are answered; that wait counts
    // towards --seconds.
    double started = pf::monotonicNow();
    if (!o.snapshots.empty()) {
      tour.settle(o.seconds >= 0 ? std::min(o.seconds, 8.0) : 8);
      tour.step("launch", "launched");
    }
    if (o.seconds >= 0) {
      loop.runFor(std::max(0.0, o.seconds - (pf::monotonicNow() - started)));
      if (!o.snapshots.empty()) tour.step("after", "ran " + std::to_string(o.seconds) + " s");
    } else if (!gStop) {
      loop.run();
    }
  }
  stopper->invalidate();
  app.resignActive();
  app.enterBackground();
  // Let the requests in flight end before the process does.
  HTTPConnection::sharedInstance()->cancelAllRequests();
  UTCSync::instance()->waitForSyncs(5);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--home" && i + 1 < argc) o.home = argv[++i];
    else if (a == "--snapshots" && i + 1 < argc) o.snapshots = argv[++i];
    else if (a == "--tour") o.tour = true;
    else if (a == "--seconds" && i + 1 < argc) o.seconds = std::atof(argv[++i]);
    else return usage();
  }
  if (!o.home.empty() && !pf::AppHome::setRoot(o.home)) {
    std::fprintf(stderr, "kalimora: cannot use %s as the app home\n", o.home.c_str());
    return 1;
  }
  if (!o.snapshots.empty() && !pf::files::makeDirs(o.snapshots)) {
    std::fprintf(stderr, "kalimora: cannot make %s\n", o.snapshots.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  return applicationMain(o);
}
