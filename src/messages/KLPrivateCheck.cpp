#include "messages/KLPrivateCheck.h"

#include <mutex>

#include "account/LoginManage.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/user_defaults.h"

namespace {

std::mutex& classMutex() {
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
  if (!s) s.reset(new KLPrivateCheck());
  return s;
}

void KLPrivateCheck::releaseShared() {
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
  HTTPConnection::sharedInstance()->requestData_withInfo(
      shared_from_this(), pf::Value::dict({{kRequestInfoCode, kPrivateCheckRequestCode},
                                           {kRequestInfoUrl, KLAPI::urlStringPrivateCheckWithUid(uid)}}));
}

void KLPrivateCheck::requestSucces(RequestInfo info) {
  if (info[kRequestInfoCode].asText() != kPrivateCheckRequestCode) return;
  if (!ResponseEnvelope::of(info).succeeded()) return;
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(activationKey(LoginManage::instance()->uid().value_or("")), true);
  (void)defaults.synchronize();
}
