/*
 * Sends an activation request once for each signed-in account and remembers success in the user
 * defaults. shared() creates one instance under a mutex and subscribes it to the login
 * notification through a weak pointer, so the subscription does not keep it alive. checkPrivate
 * sends the request only when someone is signed in and the flag for that uid is not set, tagging
 * the request with the uid. requestSucces sets the flag only when the code matches, the reply is a
 * strict success, and the same uid is still signed in.
 */
#include "messages/KLPrivateCheck.h"

#include <mutex>

#include "account/LoginManage.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"

namespace {

// The request record carries the uid it was made for.
constexpr char kActivatedUid[] = "activationUid";

std::mutex& classMutex() {
  // A function-local static is built on first use.
  static std::mutex m;
  return m;
}

std::shared_ptr<KLPrivateCheck>& sharedCheck() {
  static std::shared_ptr<KLPrivateCheck> s;
  return s;
}

}  // namespace

std::shared_ptr<KLPrivateCheck> KLPrivateCheck::shared() {
  std::lock_guard lock(classMutex());
  auto& s = sharedCheck();
  if (!s) {
    s.reset(new KLPrivateCheck());
    std::weak_ptr<KLPrivateCheck> weak = s;
    // The observer is added only when the instance is created, so repeated shared() calls do not
    // stack observers.
    pf::NotificationCenter::shared().addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
      if (auto check = weak.lock()) check->checkPrivate();
    });
  }
  return s;
}

void KLPrivateCheck::releaseShared() {
  // gone is declared before the lock, so the released instance is destroyed after the mutex is
  // unlocked.
  std::shared_ptr<KLPrivateCheck> gone;
  std::lock_guard lock(classMutex());
  gone.swap(sharedCheck());
}

std::string KLPrivateCheck::activationKey(const std::string& uid) { return "ActiveStatus1708" + uid; }

bool KLPrivateCheck::shouldCheckPrivate() const {
  auto session = LoginManage::instance();
  if (!session->isLogin()) return false;
  return !pf::UserDefaults::standard().boolForKey(activationKey(session->uid().value_or("")));
}

void KLPrivateCheck::checkPrivate() {
  if (!shouldCheckPrivate()) return;
  std::string uid = LoginManage::instance()->uid().value_or("");
  // shared_from_this needs the object to be owned by a shared_ptr, which shared() ensures.
  HTTPConnection::sharedInstance()->requestData_withInfo(
      shared_from_this(), pf::Value::dict({{kRequestInfoCode, kPrivateCheckRequestCode},
                                           {kRequestInfoUrl, KLAPI::urlStringPrivateCheckWithUid(uid)},
                                           {kActivatedUid, uid}}));
}

void KLPrivateCheck::requestSucces(RequestInfo info) {
  if (info[kRequestInfoCode].asText() != kPrivateCheckRequestCode) return;
  // Only a well-formed success counts: anything else would mark an account that was never activated.
  if (!ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict).succeeded()) return;
  // An answer for an account that has signed out since belongs to nobody signed in now.
  auto session = LoginManage::instance();
  std::string uid = session->uid().value_or("");
  if (!session->isLogin() || info[kActivatedUid].asText() != uid) return;
  auto& defaults = pf::UserDefaults::standard();
  // Only this line sets the flag, and the result of synchronize is ignored.
  defaults.set(activationKey(uid), true);
  (void)defaults.synchronize();
}
