// pf::Application: the one application object. It keeps the app delegate and the key window,
// tracks the application state, and turns the platform's events (launch, activation,
// backgrounding, URLs from other apps, memory warnings, remote-notification registration and
// delivery, shakes) into delegate calls followed by the named notifications below.
//
// Main thread only. Each event entry point calls the delegate first, then posts its
// notification (sender: the application). pf_device connects its push and motion centres to
// these entry points (platform/device/ui_bridge.h); tests and the demo call them directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/value_fwd.h"
#include "platform/ui/responder.h"

namespace pf {

class Application;
class Window;

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

// Keys of the launch options.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "LaunchOptionsRemoteNotificationKey";
inline constexpr const char* kLaunchOptionsURLKey = "LaunchOptionsURLKey";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "LaunchOptionsSourceApplicationKey";

enum class ApplicationState { Active, Inactive, Background };

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool application_didFinishLaunchingWithOptions(Application& app, const Value& options) {
    (void)app, (void)options;
    return true;
  }
  virtual void applicationWillResignActive(Application& app) { (void)app; }
  virtual void applicationDidEnterBackground(Application& app) { (void)app; }
  virtual void applicationWillEnterForeground(Application& app) { (void)app; }
  virtual void applicationDidBecomeActive(Application& app) { (void)app; }
  virtual void applicationWillTerminate(Application& app) { (void)app; }
  virtual void applicationDidReceiveMemoryWarning(Application& app) { (void)app; }
  // Whether the app took the URL. The long form is asked first; a delegate that does not
  // implement it (nullopt) is asked the short form.
  virtual std::optional<bool> application_openURL_sourceApplication_annotation(Application& app, const std::string& url,
                                                                              const std::string& sourceApplication,
                                                                              const Value& annotation) {
    (void)app, (void)url, (void)sourceApplication, (void)annotation;
    return std::nullopt;
  }
  virtual bool application_handleOpenURL(Application& app, const std::string& url) {
    (void)app, (void)url;
    return false;
  }
  virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(Application& app, const Bytes& token) {
    (void)app, (void)token;
  }
  virtual void application_didFailToRegisterForRemoteNotificationsWithError(Application& app, const Error& error) {
    (void)app, (void)error;
  }
  virtual void application_didReceiveRemoteNotification(Application& app, const Value& userInfo) {
    (void)app, (void)userInfo;
  }
};

class Application {
 public:
  static Application& shared();
  // For tests: no delegate, no windows, state Inactive, badge 0, nothing recorded.
  static void resetShared();

  // The application keeps its delegate for its whole life, as the phone did.
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }

  ApplicationState applicationState() const { return state_; }
  bool hasLaunched() const { return launched_; }
  // The platform clock's monotonic time when launch() began; 0 before it.
  double launchBegan() const { return launchBegan_; }

  // Launch: the delegate's didFinishLaunching with the options, the launch notification, then
  // becomeActive(). Options may carry kLaunchOptionsRemoteNotificationKey (a payload) and
  // kLaunchOptionsURLKey / kLaunchOptionsSourceApplicationKey. A second launch does nothing.
  bool launch();
  bool launch(const Value& options);
  void resignActive();      // Active -> Inactive
  // Entering the background and terminating end by writing the user defaults' pending changes.
  void enterBackground();   // (resigning first when active) -> Background
  void enterForeground();   // Background -> Inactive
  void becomeActive();      // -> Active
  void terminate();
  void receiveMemoryWarning();
  // Another app hands a URL over. Returns whether the app took it.
  bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = "");
  bool deliverOpenURL(const std::string& url, const std::string& sourceApplication, const Value& annotation);
  void deliverDeviceToken(const Bytes& token);
  void deliverRegistrationError(const Error& error);
  // A remote notification. `tapped`: the user opened it from outside the app; a background app
  // comes to the foreground first, is told while inactive, and then becomes active.
  void deliverRemoteNotification(const Value& userInfo, bool tapped = false);
  // A shake: the first responder of the key window (or, with none, the visible controller) gets
  // motionBegan and motionEnded. Returns whether anything received it.
  bool deliverShake();
  // One phase of a motion (the device's motion centre sends them one by one).
  enum class MotionPhase { Began, Ended, Cancelled };
  bool deliverMotion(MotionPhase phase, MotionSubtype motion = MotionSubtype::Shake);

  std::shared_ptr<Window> keyWindow() const { return keyWindow_; }
  void setKeyWindow(std::shared_ptr<Window> window);
  const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n < 0 ? 0 : n; }
  bool isStatusBarHidden() const;
  void setStatusBarHidden(bool hidden, bool animated = false);
  bool isNetworkActivityIndicatorVisible() const { return networkIndicator_; }
  void setNetworkActivityIndicatorVisible(bool on) { networkIndicator_ = on; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }

  // "Open this URL in the system": recorded (and handed to the handler the demo sets).
  // Returns false for an empty or scheme-less URL.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  const std::vector<std::string>& openedURLs() const { return opened_; }
  void setOpenURLHandler(std::function<void(const std::string&)> handler) { openHandler_ = std::move(handler); }
  // Schemes other apps registered (http, https, tel, sms and mailto always open).
  void setInstalledSchemes(std::vector<std::string> schemes) { schemes_ = std::move(schemes); }

 private:
  Application() = default;
  void post(const char* name);
  void post(const char* name, Value userInfo);
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool launched_ = false;
  double launchBegan_ = 0;
  std::shared_ptr<Window> keyWindow_;
  std::vector<std::shared_ptr<Window>> windows_;
  long badge_ = 0;
  bool statusBarHidden_ = false;
  bool networkIndicator_ = false;
  bool idleTimerDisabled_ = false;
  std::vector<std::string> opened_;
  std::vector<std::string> schemes_;
  std::function<void(const std::string&)> openHandler_;
};

}  // namespace pf
