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
#include <optional>
#include <memory>
#include <string>

#include "net/RequestCallback.h"
#include "platform/core/value.h"
#include "platform/device/location.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

class GBCardStackController;
class HomeController;
class KLNavigationController;
class MainControl;

// The crash-reporting service's key (configuration; 40 lower-case hexadecimal characters).
inline constexpr char kCrashReportingKey[] = "5b8e07c9d2a14f3e6c0b9a8d7e6f5a4b3c2d1e0f";

// The destinations of a tapped notification.
enum PushStyle : int {
  PushStyleNone = 0,
  PushStylePrivateLetter = 1,
  PushStyleRankTab = 2,
  PushStyleHallTab = 3,
  PushStyleAnchorsTab = 4,
  PushStyleLiveRoom = 5,
  PushStyleUserHome = 6,
  PushStyleNearbyTab = 7,
  PushStyleGiftList = 8,
  PushStyleLeftCard = 9,
  PushStyleCommentList = 10,
  PushStyleVideoLiveRoom = 11,
  PushStyleVoting = 12,
};

class KalimoraAppDelegate : public pf::ApplicationDelegate,
                            public pf::device::LocationManagerDelegate,
                            public pf::AlertViewDelegate,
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
  std::optional<bool> application_openURL_sourceApplication_annotation(pf::Application& app, const std::string& url,
                                                                       const std::string& sourceApplication,
                                                                       const pf::Value& annotation) override;
  bool application_handleOpenURL(pf::Application& app, const std::string& url) override;
  void application_didRegisterForRemoteNotificationsWithDeviceToken(pf::Application& app,
                                                                    const pf::Bytes& token) override;
  void application_didFailToRegisterForRemoteNotificationsWithError(pf::Application& app,
                                                                    const pf::Error& error) override {
    (void)app, (void)error;
  }
  void application_didReceiveRemoteNotification(pf::Application& app, const pf::Value& userInfo) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;
  void requestSucces(RequestInfo info) override;

  void refreshRootController();
  void delayedInit();
  void startLocation();
  void stopLocation();
  // ---- Remote notifications.
  // Routes the launch payload, registers for remote notifications, and again after each sign-in.
  void pushOptionsAction(const pf::Value& options);
  void registerPushServers();
  void succesForLogin();
  // Sets pushStyle, pushInfo, pushUid and pushNickname from a notification's user information.
  void checkPushStyle(const pf::Value& userInfo);
  // Opens the destination of pushStyle; `rebuild`: build a new root screen first.
  void clickPushAction(bool rebuild);
  void restorePushStyle_enabled(int style, bool enabled);
  // The destination openers, run on the next turn of the run loop. Each gives the window its
  // touches back before anything else, so a screen that cannot open never leaves it dead.
  void pushPrivateLetter();
  void pushLiveRoom();
  void pushLiveRoomVideo();
  void pushUserHome();
  void pushGiftList();
  void showLeftCard();
  void pushCommentList();
  void pushVoting();

  // ---- The rating prompt: decides (1 s after launch and at every return), and shows.
  void displayScoreAlert();
  void displayAlert();
  static constexpr int kScoreAlertTag = 300;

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
  // Schedules an opener on the next turn of the run loop.
  void scheduleOpener(void (KalimoraAppDelegate::*opener)());
  // The window's navigation controller, for an opener; null when there is none.
  std::shared_ptr<KLNavigationController> openerNavigation();
  static void step(const char* name, const std::function<void()>& work);

  std::shared_ptr<pf::Window> window_;
  std::shared_ptr<pf::device::LocationManager> location_;
  std::shared_ptr<MainControl> mainController_;
  std::shared_ptr<HomeController> homeController_;
  std::shared_ptr<GBCardStackController> rootController_;
  bool crashReportingStarted_ = false;
};
