/*
 * Implements the single application object: shared() hands out one instance that is never freed,
 * and the lifecycle calls move it among Active, Inactive and Background. Each transition returns
 * early when it does not apply, sets the new state before telling the delegate, then posts its
 * notification. becomeActive and enterBackground pass through enterForeground and resignActive so
 * the in-between callbacks still fire. The deliver functions hand outside events to the delegate
 * or to responders, and openURL checks a URL's scheme before recording it.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <cctype>

#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/core/tree_arena.h"
#include "platform/core/value.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace pf {

// Never deleted, so a reference from shared() stays valid during static destruction.
Application& Application::shared() {
  static Application* app = new Application();  // lives until exit, like the process's app
  return *app;
}

// Resets the fields in place, so references already taken from shared() see the reset state.
void Application::resetShared() {
  Application& a = shared();
  a.delegate_.reset();
  a.state_ = ApplicationState::Inactive;
  a.launched_ = false;
  a.launchBegan_ = 0;
  a.keyWindow_.reset();
  a.windows_.clear();
  a.badge_ = 0;
  a.statusBarHidden_ = false;
  a.networkIndicator_ = false;
  a.idleTimerDisabled_ = false;
  a.opened_.clear();
  a.schemes_.clear();
  a.openHandler_ = nullptr;
}

void Application::post(const char* name) { post(name, Value()); }

void Application::post(const char* name, Value userInfo) {
  NotificationCenter::shared().post(name, this, std::move(userInfo));
}

bool Application::launch() { return launch(Value()); }

bool Application::launch(const Value& options) {
  if (launched_) return false;
  launched_ = true;
  launchBegan_ = monotonicNow();
  state_ = ApplicationState::Inactive;
  // A non-dictionary value is swapped for an empty dictionary, so delegates and observers always
  // get a dictionary.
  Value opts = options.isDict() ? options : Value::dict();
  bool ok = true;
  // The delegate's answer is only returned; the notification and activation happen even when it is
  // false.
  if (auto d = delegate_) ok = d->application_didFinishLaunchingWithOptions(*this, opts);
  post(kApplicationDidFinishLaunchingNotification, opts);
  becomeActive();
  return ok;
}

void Application::resignActive() {
  // Only Active resigns, and the state is already Inactive when the delegate hears.
  if (state_ != ApplicationState::Active) return;
  state_ = ApplicationState::Inactive;
  if (auto d = delegate_) d->applicationWillResignActive(*this);
  post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  // Does nothing unless Active, so from Active the delegate hears willResignActive before
  // didEnterBackground.
  resignActive();
  state_ = ApplicationState::Background;
  if (auto d = delegate_) d->applicationDidEnterBackground(*this);
  post(kApplicationDidEnterBackgroundNotification);
  // A background app may be ended without another turn of the loop: what the delegate and the
  // observers stored goes to disk now.
  (void)UserDefaults::standard().synchronize();
}

void Application::enterForeground() {
  // Only a Background app comes to the foreground.
  if (state_ != ApplicationState::Background) return;
  state_ = ApplicationState::Inactive;
  if (auto d = delegate_) d->applicationWillEnterForeground(*this);
  post(kApplicationWillEnterForegroundNotification);
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  // From Background this passes through Inactive first, so willEnterForeground comes before
  // didBecomeActive.
  if (state_ == ApplicationState::Background) enterForeground();
  state_ = ApplicationState::Active;
  if (auto d = delegate_) d->applicationDidBecomeActive(*this);
  post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
  // No state change and no guard: each call repeats the delegate call, the notification and the
  // write.
  if (auto d = delegate_) d->applicationWillTerminate(*this);
  post(kApplicationWillTerminateNotification);
  (void)UserDefaults::standard().synchronize();
}

void Application::receiveMemoryWarning() {
  // Spare arena memory is released before the delegate and observers are told.
  TreeArena::releaseSpareMemory();
  if (auto d = delegate_) d->applicationDidReceiveMemoryWarning(*this);
  post(kApplicationDidReceiveMemoryWarningNotification);
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication) {
  return deliverOpenURL(url, sourceApplication, Value());
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) {
  auto d = delegate_;
  if (!d) return false;
  // A present answer is final, even false; only nullopt falls back to application_handleOpenURL.
  // With no delegate the URL is refused.
  if (auto took = d->application_openURL_sourceApplication_annotation(*this, url, sourceApplication, annotation))
    return *took;
  return d->application_handleOpenURL(*this, url);
}

void Application::deliverDeviceToken(const Bytes& token) {
  if (auto d = delegate_) d->application_didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRegistrationError(const Error& error) {
  if (auto d = delegate_) d->application_didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::deliverRemoteNotification(const Value& userInfo, bool tapped) {
  // Tapped in Background: to Inactive, delegate told, then Active. Tapped while Inactive skips the
  // first step; untapped or already Active only tells the delegate.
  bool wake = tapped && state_ != ApplicationState::Active;
  if (wake && state_ == ApplicationState::Background) enterForeground();
  if (auto d = delegate_) d->application_didReceiveRemoteNotification(*this, userInfo);
  if (wake) becomeActive();
}

bool Application::deliverMotion(MotionPhase phase, MotionSubtype motion) {
  std::shared_ptr<Responder> target;
  if (keyWindow_) {
    // With no key window there is no target, and false is returned.
    target = keyWindow_->firstResponder();
    if (!target) target = keyWindow_->visibleViewController();
  }
  if (!target) return false;
  switch (phase) {
    case MotionPhase::Began: target->motionBegan(motion); break;
    case MotionPhase::Ended: target->motionEnded(motion); break;
    case MotionPhase::Cancelled: target->motionCancelled(motion); break;
  }
  return true;
}

bool Application::deliverShake() {
  if (!deliverMotion(MotionPhase::Began)) return false;
  // Ended is sent only when Began found a target.
  deliverMotion(MotionPhase::Ended);
  return true;
}

void Application::setKeyWindow(std::shared_ptr<Window> window) {
  // A window is appended only once; null clears the key window and leaves the list as it is.
  if (window && std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
  keyWindow_ = std::move(window);
}

bool Application::isStatusBarHidden() const { return keyWindow_ ? keyWindow_->statusBarHidden() : statusBarHidden_; }

void Application::setStatusBarHidden(bool hidden, bool) {
  // The animated flag is not used; the value is stored and pushed to every known window, and
  // isStatusBarHidden then prefers the key window's own flag.
  statusBarHidden_ = hidden;
  for (auto& w : windows_) w->setStatusBarHidden(hidden);
}

static std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string s = url.substr(0, colon);
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool Application::canOpenURL(const std::string& url) const {
  std::string s = schemeOf(url);
  if (s.empty()) return false;
  static const char* builtIn[] = {"http", "https", "tel", "sms", "mailto"};
  for (auto* b : builtIn)
    if (s == b) return true;
  // Installed schemes are compared as stored against the lowercased scheme.
  return std::find(schemes_.begin(), schemes_.end(), s) != schemes_.end();
}

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  // Recorded before the handler runs, so the handler already finds it in openedURLs().
  opened_.push_back(url);
  if (openHandler_) openHandler_(url);
  return true;
}

}  // namespace pf
