/*
 * Forwards the push centre's callbacks and the motion centre's shakes to Application::shared(),
 * translating the device-side motion enums into the application's.
 */
#include "platform/device/ui_bridge.h"

#include <memory>

#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/ui/application.h"

namespace pf::device {
namespace {

// Each override passes its arguments straight to the matching Application entry point; openURL
// returns the application's answer.
class ApplicationPushHandler : public PushHandler {
 public:
  void didRegisterForRemoteNotificationsWithDeviceToken(const pf::Bytes& token) override {
    Application::shared().deliverDeviceToken(token);
  }
  void didFailToRegisterForRemoteNotificationsWithError(const Error& error) override {
    Application::shared().deliverRegistrationError(error);
  }
  void didReceiveRemoteNotification(const Value& userInfo, bool tapped) override {
    Application::shared().deliverRemoteNotification(userInfo, tapped);
  }
  bool openURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) override {
    return Application::shared().deliverOpenURL(url, sourceApplication, annotation);
  }
};

// PushCenter keeps only a weak reference, so this strong one is what keeps the handler alive. It
// is never deleted, so it also survives static destruction.
std::shared_ptr<ApplicationPushHandler>& handler() {
  static auto* h = new std::shared_ptr<ApplicationPushHandler>();  // lives for the process
  return *h;
}

}  // namespace

void connectApplication() {
  // The handler is created once and reused, so calling again re-registers the same object.
  if (!handler()) handler() = std::make_shared<ApplicationPushHandler>();
  PushCenter::shared().setHandler(handler());
  Motion::shared().setHandler([](MotionPhase phase, const MotionEvent& event) {
    auto subtype = event.subtype == MotionSubtype::Shake ? pf::MotionSubtype::Shake : pf::MotionSubtype::None;
    // Any phase other than Began or Ended maps to Cancelled, and any subtype other than Shake maps
    // to None.
    auto p = phase == MotionPhase::Began   ? Application::MotionPhase::Began
             : phase == MotionPhase::Ended ? Application::MotionPhase::Ended
                                           : Application::MotionPhase::Cancelled;
    Application::shared().deliverMotion(p, subtype);
  });
}

Value launchOptions() {
  auto& push = PushCenter::shared();
  Value options = Value::dict();
  if (!push.launchNotification().isNull()) options.set(kLaunchOptionsRemoteNotificationKey, push.launchNotification());
  // The source application is added only together with a non-empty URL.
  if (!push.launchURL().empty()) {
    options.set(kLaunchOptionsURLKey, push.launchURL());
    options.set(kLaunchOptionsSourceApplicationKey, push.launchSourceApplication());
  }
  return options;
}

}  // namespace pf::device
