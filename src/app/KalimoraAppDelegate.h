// KalimoraAppDelegate: the application delegate. It owns the window, runs the launch sequence,
// builds and rebuilds the root screen (the card stack, side menu on the left and main card, in
// the navigation controller), reacts to activation, resignation, background and foreground, and
// keeps the device location of this run.
//
// Main thread only. Launch order: start time, window, server-time sync, statistics, passport
// settings and the Sina Weibo client, cache folders, emoji table, stored location ("kPrinciple"),
// root screen, the launch push payload; then delayedInit one second later on the main run loop.
// Activation (after launch and after every return) starts location, the activation check, a
// server-time sync, the counter poll and the version check. Every screen reaches the app frame
// through appDelegate().
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "net/RequestCallback.h"
#include "platform/core/value.h"
#include "platform/device/location.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

class GBCardStackController;
class HomeController;
class KLNavigationController;
class MainControl;

// The crash-reporting service's key (configuration; 40 lower-case hexadecimal characters).
inline constexpr char kCrashReportingKey[] = "5b8e07c9d2a14f3e6c0b9a8d7e6f5a4b3c2d1e0f";

class KalimoraAppDelegate : public pf::ApplicationDelegate,
                            public pf::device::LocationManagerDelegate,
                            public RequestCallback,
                            public std::enable_shared_from_this<KalimoraAppDelegate> {
 public:
  static std::shared_ptr<KalimoraAppDelegate> create();
  // The shared application's delegate when it is one of these; null otherwise.
  static std::shared_ptr<KalimoraAppDelegate> appDelegate();
  ~KalimoraAppDelegate() override;

  // ---- Platform events.
  bool application_didFinishLaunchingWithOptions(pf::Application& app, const pf::Value& options) override;
  void applicationWillResignActive(pf::Application& app) override;
  void applicationDidEnterBackground(pf::Application& app) override;
  void applicationWillEnterForeground(pf::Application& app) override;
  void applicationDidBecomeActive(pf::Application& app) override;
  void applicationDidReceiveMemoryWarning(pf::Application& app) override { (void)app; }

  void refreshRootController();
  void delayedInit();
  void startLocation();
  void stopLocation();
  // Keeps the launch payload for the notification routing.
  void pushOptionsAction(const pf::Value& options);

  // ---- Location.
  void locationManager_didUpdateToLocation_fromLocation(pf::device::LocationManager& manager,
                                                        const pf::device::Location& now,
                                                        const std::optional<pf::device::Location>& from) override;
  void locationManager_didFailWithError(pf::device::LocationManager& manager, const pf::Error& error) override;

  // Pushes an empty screen titled `title` on the window's navigation controller (for screens whose
  // own subsystem has not landed) and posts "FirstLaunchDismissGuideView".
  void pushPlaceholderScreen(const std::string& title);

  // ---- Properties.
  const std::shared_ptr<pf::Window>& window() const { return window_; }
  int pushStyle = 0;
  float latitude = 0;
  float longitude = 0;
  bool locationed = false;
  bool finishLocation = false;
  const std::shared_ptr<pf::device::LocationManager>& location() const { return location_; }
  pf::Value pushInfo;
  const std::shared_ptr<MainControl>& mainController() const { return mainController_; }
  const std::shared_ptr<HomeController>& homeController() const { return homeController_; }
  const std::shared_ptr<GBCardStackController>& rootController() const { return rootController_; }
  std::shared_ptr<KLNavigationController> navigationController() const;
  int intCount = 0;
  std::string pushUid;
  std::string pushNickname;

  // What the deferred launch work did (the crash reporter, for now).
  bool crashReportingStarted() const { return crashReportingStarted_; }

  // Launch and activation name each piece of work to this observer just before they start it,
  // so a test sees the order the app starts them in: the requests they send leave from several
  // threads and may reach the server in any order. Null (the default) observes nothing.
  using StepObserver = std::function<void(const std::string& step)>;
  static void setStepObserver(StepObserver observer);

 protected:
  KalimoraAppDelegate() = default;

 private:
  // Hands the location of this run to the screens that read it.
  void shareLocation();
  static void step(const char* name, const std::function<void()>& work);

  std::shared_ptr<pf::Window> window_;
  std::shared_ptr<pf::device::LocationManager> location_;
  std::shared_ptr<MainControl> mainController_;
  std::shared_ptr<HomeController> homeController_;
  std::shared_ptr<GBCardStackController> rootController_;
  bool crashReportingStarted_ = false;
};
