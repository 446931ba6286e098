// Remote notifications and URLs handed over by other apps.
//
// The application object registers one PushHandler (held weakly); the demo driver and tests
// deliver through the same entry points the system would use. Main thread only.
//
// Order: registerForRemoteNotificationTypes() answers on a later run-loop turn with the device
// token (or the failure set by setRegistrationError()). deliverRemoteNotification() and
// openURL() reach the handler at once, before they return. What the app was launched with
// (a notification or a URL) is kept until reset(), for the application object to read at launch.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/result.h"
#include "platform/core/value.h"

namespace pf::device {

// Bits of registerForRemoteNotificationTypes().
enum RemoteNotificationType { kNotifyBadge = 1, kNotifySound = 2, kNotifyAlert = 4 };

class PushHandler {
 public:
  virtual ~PushHandler() = default;
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(const pf::Bytes& token) { (void)token; }
  virtual void didFailToRegisterForRemoteNotificationsWithError(const Error& error) { (void)error; }
  // `tapped`: the user opened the notification while the app was not active.
  virtual void didReceiveRemoteNotification(const Value& userInfo, bool tapped) { (void)userInfo, (void)tapped; }
  // Whether the app took the URL.
  virtual bool openURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) {
    (void)url, (void)sourceApplication, (void)annotation;
    return false;
  }
};

class PushCenter {
 public:
  static PushCenter& shared();

  void setHandler(std::weak_ptr<PushHandler> handler);
  std::shared_ptr<PushHandler> handler() const { return handler_.lock(); }

  void registerForRemoteNotificationTypes(int types);
  int registeredTypes() const { return types_; }
  int registrationCount() const { return registrations_; }
  // While set, registrations fail with this error.
  void setRegistrationError(std::optional<Error> error) { failure_ = std::move(error); }

  // 32 bytes, the same on every run of this device.
  static pf::Bytes deviceToken();
  // The token's text form: "<" hex in groups of four bytes separated by spaces ">".
  static std::string tokenDescription(const pf::Bytes& token);

  // Returns false when no handler took it.
  bool deliverRemoteNotification(const Value& userInfo, bool tapped);
  bool openURL(const std::string& url, const std::string& sourceApplication = "",
               const Value& annotation = Value());

  void setLaunchNotification(Value userInfo) { launchNotification_ = std::move(userInfo); }
  const Value& launchNotification() const { return launchNotification_; }  // null when none
  void setLaunchURL(std::string url, std::string sourceApplication = "");
  const std::string& launchURL() const { return launchURL_; }  // "" when none
  const std::string& launchSourceApplication() const { return launchSource_; }

  // For tests: no handler, no registrations, no failure, no launch items.
  void reset();

 private:
  PushCenter() = default;
  std::weak_ptr<PushHandler> handler_;
  int types_ = 0;
  int registrations_ = 0;
  unsigned generation_ = 0;
  std::optional<Error> failure_;
  Value launchNotification_;
  std::string launchURL_;
  std::string launchSource_;
};

}  // namespace pf::device
