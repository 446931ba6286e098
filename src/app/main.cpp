// kalimora: the app. It launches the app delegate on the platform's run loop with the real clock;
// headless, "shows" means the window tree, which --snapshots draws to PNG files at the screen's
// scale; --window shows it in a window on the machine's display.
//
//   kalimora [--home DIR] [--snapshots DIR] [--tour] [--seconds N] [--window [--scale N]]
//            [--open-url URL [--source-app ID]] [--push JSON]
//
// --tour walks over what exists (src/drive/tour: launch, on a signed-out home the sign-in by
// taps, then every area of the app, one step a picture), printing each step, and with --snapshots
// also writes the contact sheets tour-1.png, tour-2.png ..., twenty steps' pictures on each;
// --seconds runs the loop for N seconds and exits; with neither the app runs until SIGINT or
// SIGTERM (or, with --window, until the window is closed). --window signs in as the demo user
// through the passport road, without taps; its window is drawn at --scale pixels a point, by
// default 2 where that fits the screen, else the largest quarter step that does.
// --open-url hands the app a URL as another app would (from --source-app), --push taps a
// notification with that JSON payload while the app is in the background; both once launch has
// settled, each printing the app's answer. Hosts are mapped through KALIMORA_HOSTS (scripts/run
// does that). Logs go to standard error. A normal end exits 0.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ShareKit/ShareDemo.h"
#include "account/LoginManage.h"
#include "app/AppShutdown.h"
#include "app/DemoSignIn.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MyRecommendController.h"
#include "camera/CameraViewController.h"
#include "common/FileOperation.h"
#include "drive/tour/Tour.h"
#include "gifts/GiftDemo.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/device/crash_hooks.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "profile/InviteDemo.h"

#ifdef KL_HAVE_DISPLAY
#include "platform/display/display.h"
#endif

namespace {

std::atomic<bool> gStop{false};
int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
  gStop = true;
  if (gSignalPipe[1] >= 0) {
    char c = 1;
    (void)!write(gSignalPipe[1], &c, 1);
  }
}

// A signal handler may not take the run loop's lock, so a thread of its own hears the handler
// through a pipe and stops and wakes the loop: the idle app sleeps, yet ends at once.
// The text system's first use loads the font map and the system font (tens of milliseconds) under
// the text lock. Done on a worker while the app builds its screens, so neither the first labels
// nor the wall's comment lines wait for it.
void prepareText() {
  pf::OperationQueue::global().add([] {
    const pf::Font font = pf::Font::system(12);
    const std::string sample = "评论 Aa 0:12";
    pf::measureText(sample, font, pf::Size{300, 20});
    pf::Canvas canvas(pf::Size{60, 20}, 2);
    if (canvas.ok()) canvas.drawText(sample, pf::Rect(0, 0, 60, 20), font, pf::Color::black());
  });
}

void watchSignals(pf::RunLoop& loop) {
  if (gSignalPipe[0] < 0) return;
  std::thread([&loop] {
    for (;;) {
      char c;
      ssize_t n = read(gSignalPipe[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      loop.stop();
      loop.wake();
    }
  }).detach();
}

struct Options {
  std::string home;
  std::string snapshots;
  bool tour = false;
  double seconds = -1;
  bool window = false;
  double scale = 0;  // 0: fitted to the screen
  std::string openURL;
  std::string sourceApp;
  std::string pushJSON;
  pf::Value push;
};

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: kalimora [--home DIR] [--snapshots DIR] [--tour] [--seconds N] [--window [--scale N]]\n"
               "                [--open-url URL [--source-app ID]] [--push JSON]\n");
}

int usage() {
  printUsage(stderr);
  return 2;
}

int help() {
  printUsage(stdout);
  std::printf(
      "\n"
      "  --home DIR         the app home (documents, caches, settings)\n"
      "  --snapshots DIR    a picture of each step in DIR\n"
      "  --tour             walk over the app, one step a picture, and write contact sheets\n"
      "  --seconds N        run the app for N seconds, then end\n"
      "  --window           show the app in a window on this machine's display\n"
      "  --scale N          the window's pixels a point (2 as on the phone; default: 2 where that\n"
      "                     fits the screen, else the largest quarter step that does, e.g. 1.5)\n"
      "  --open-url URL     hand the app a URL as another app would (--source-app ID: from that app)\n"
      "  --push JSON        tap a notification with that payload while the app is in the background\n");
  return 0;
}

// This machine has no camera: the camera screen takes a still, drawn once into the caches unless
// $KALIMORA_CAMERA_STILL names one.
void useDemoStill() {
  if (!CameraViewController::stillPath().empty()) return;
  const std::string still = FileOperation::getImagePath_folderType("camera_still.jpg", FolderTypeCache);
  if (still.empty()) return;
  if (!pf::files::exists(still)) {
    constexpr int w = 480, h = 640;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = static_cast<std::uint8_t>(250 - y / 8);
        p[1] = static_cast<std::uint8_t>(180 + x / 12);
        p[2] = static_cast<std::uint8_t>(150 + y / 7);  // at most 241: no wrap to 0 at the bottom
        p[3] = 255;
      }
    if (!pf::files::writeAtomic(still, pf::Image::fromPixels(w, h, std::move(rgba))->encodeJPEG(0.85)).ok()) return;
  }
  CameraViewController::setStillPath(still);
}

// What --open-url and --push hand over, once launch has settled; prints the app's answers.
void handOver(tour::Tour& tour, const Options& o) {
  auto& centre = pf::device::PushCenter::shared();
  if (!o.openURL.empty()) {
    bool took = centre.openURL(o.openURL, o.sourceApp);
    std::printf("open-url: %s from \"%s\": the app answered %s\n", o.openURL.c_str(), o.sourceApp.c_str(),
                took ? "YES" : "NO");
    tour.settle();
  }
  if (!o.pushJSON.empty()) {
    pf::Application::shared().enterBackground();
    centre.deliverRemoteNotification(o.push, true);
    auto app = KalimoraAppDelegate::appDelegate();
    std::printf("push: tapped in the background: destination %d\n", app ? app->pushStyle : -1);
    tour.settle();
    tour.step("push", "tapped the notification");
  }
  std::fflush(stdout);
}

// The application loop: launches the delegate, runs until the tour, the time, a signal or the
// window ends it, then lets the app resign and go to the background as the phone would. Its
// result is the process's exit status: 0 for a normal end.
int applicationMain(const Options& o) {
  prepareText();
  auto& loop = pf::RunLoop::main();
  watchSignals(loop);

  auto& app = pf::Application::shared();
  auto delegate = KalimoraAppDelegate::create();
  app.setDelegate(delegate);
  // Push payloads, URLs from other apps and shakes reach the delegate as on the phone; a socket
  // closed under a write is an error, never the end of the app.
  pf::device::CrashHooks::ignoreBrokenPipe();
  pf::device::connectApplication();
  // Web pages load over HTTP through the host map, as every request of the app.
  WebPageLoader::install();
  // ICU reads the C locale once, on its first formatter; doing that here, before workers parse
  // dates, keeps it from racing the display's own locale calls.
  { pf::DateFormatter warm("yyyy"); }
  app.launch(pf::device::launchOptions());

  tour::Tour tour(o.snapshots, [] { return gStop.load(); });
  if (o.tour || o.window) scriptShareStandInsForDemo();
  if (o.tour || o.window) scriptInviteStandInsForDemo();
  if (o.tour || o.window) scriptPaymentStandInForDemo();
  if (o.tour || o.window) {
    // The tour walks as a signed-in demo user, so the side menu has its header and the toolbar
    // its side-menu button. A signed-out home signs the demo account in as a user would: the
    // tour by taps (its first steps), the window through the passport road directly.
    tour.settle();
    if (LoginManage::instance()->isLogin()) {
      std::printf("signed in as %s (kept from the last run)\n", LoginManage::instance()->uid().value_or("").c_str());
    } else if (o.tour) {
      std::printf("signed out: the tour signs the demo user in by taps\n");
    } else if (!gStop && DemoSignIn::signIn("demo", "kalimora1", 30, [] { return gStop.load(); })) {
      tour.settle();
      std::printf("signed in as the demo user %s through the passport\n",
                  LoginManage::instance()->uid().value_or("").c_str());
    } else {
      std::printf("the demo user could not sign in\n");
    }
  }
  // The camera's stand-in still is made once the launch's screens have loaded (the first
  // settle): it is the camera's, and drawing and encoding it held the main thread on the road to
  // the first wall row.
  useDemoStill();
  if (!o.openURL.empty() || !o.pushJSON.empty()) {
    tour.settle();
    handOver(tour, o);
  }
#ifdef KL_HAVE_DISPLAY
  std::unique_ptr<pf::display::Display> display;
  if (o.window) {
    std::string why;
    display = pf::display::Display::open(delegate->window(), o.scale, &why);
    if (!display) {
      std::fprintf(stderr, "kalimora: --window: %s\n", why.c_str());
      return 2;
    }
    const pf::Size points = delegate->window()->bounds().size;
    std::printf("window: %g × %g points at %g pixels a point%s\n", points.width, points.height, display->scale(),
                o.scale > 0 ? "" : " (fitted to the screen; --scale N to choose)");
    std::fflush(stdout);
    // Closing the window ends the app as SIGTERM does.
    display->setCloseHandler([&loop] {
      gStop = true;
      loop.stop();
    });
  }
#endif
  if (o.tour) {
    tour::run(tour);
  } else {
    // A picture of the launched app once its first requests are answered; that wait counts
    // towards --seconds.
    double started = pf::monotonicNow();
    if (!o.snapshots.empty()) {
      tour.settle(o.seconds >= 0 ? std::min(o.seconds, 8.0) : 8);
      tour.step("launch", "launched");
    }
    if (o.seconds >= 0) {
      // A signal ends the run at once, not at the end of the N seconds.
      loop.runUntil([] { return gStop.load(); }, std::max(0.0, o.seconds - (pf::monotonicNow() - started)));
      if (!o.snapshots.empty()) tour.step("after", "ran " + std::to_string(o.seconds) + " s");
    } else if (!gStop) {
      loop.run();
      // What the window showed when it was closed.
      if (o.window && !o.snapshots.empty()) tour.step("end", "the window was closed");
    }
  }
#ifdef KL_HAVE_DISPLAY
  display.reset();
#endif
  app.resignActive();
  app.enterBackground();
  // Nothing may still run when main returns: static destructors would free what it uses.
  if (!AppShutdown::finish()) {
    std::fprintf(stderr, "kalimora: work in flight abandoned after %.0f s\n", AppShutdown::kGraceSeconds);
    std::fflush(nullptr);
    std::_Exit(0);
  }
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
    else if (a == "--window") o.window = true;
    else if (a == "--scale" && i + 1 < argc) {
      char* end = nullptr;
      o.scale = std::strtod(argv[++i], &end);
      if (!end || *end || !(o.scale >= 0.25 && o.scale <= 4)) {
        std::fprintf(stderr, "kalimora: --scale: a number of pixels a point from 0.25 to 4, not %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--help" || a == "-h") return help();
    else if (a == "--open-url" && i + 1 < argc) o.openURL = argv[++i];
    else if (a == "--source-app" && i + 1 < argc) o.sourceApp = argv[++i];
    else if (a == "--push" && i + 1 < argc) o.pushJSON = argv[++i];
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
  if (!o.sourceApp.empty() && o.openURL.empty()) return usage();
  if (!o.pushJSON.empty()) {
    auto payload = pf::json::parse(o.pushJSON);
    if (!payload.ok() || !payload->isDict()) {
      std::fprintf(stderr, "kalimora: --push: not a JSON object: %s\n", o.pushJSON.c_str());
      return 2;
    }
    o.push = *payload;
  }
  if (o.scale > 0 && !o.window) {
    std::fprintf(stderr, "kalimora: --scale is the window's: it needs --window\n");
    return 2;
  }
  if (o.window && o.tour) {
    std::fprintf(stderr, "kalimora: --window and --tour do not go together\n");
    return 2;
  }
#ifdef KL_HAVE_DISPLAY
  if (o.window) {
    std::string why;
    if (!pf::display::Display::probe(&why)) {
      std::fprintf(stderr, "kalimora: --window: %s\n", why.c_str());
      return 2;
    }
  }
#else
  if (o.window) {
    std::fprintf(stderr, "kalimora: --window: this build has no display support (SDL2 was not found)\n");
    return 2;
  }
#endif
  if (pipe2(gSignalPipe, O_CLOEXEC) != 0) gSignalPipe[0] = gSignalPipe[1] = -1;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  return applicationMain(o);
}
