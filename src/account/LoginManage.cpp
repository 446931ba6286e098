#include "account/LoginManage.h"

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<LoginManage>& shared() {
  static std::shared_ptr<LoginManage> instance;
  return instance;
}

}  // namespace

std::shared_ptr<LoginManage> LoginManage::instance() {
  std::lock_guard lock(classMutex());
  auto& s = shared();
  if (!s) s.reset(new LoginManage());
  return s;
}

void LoginManage::releaseInstance() {
  std::shared_ptr<LoginManage> gone;
  std::lock_guard lock(classMutex());
  gone.swap(shared());
}

bool LoginManage::isLogin() const {
  std::lock_guard lock(mutex_);
  return login_;
}

std::optional<std::string> LoginManage::uid() const {
  std::lock_guard lock(mutex_);
  return uid_;
}

std::optional<std::string> LoginManage::uname() const {
  std::lock_guard lock(mutex_);
  return uname_;
}

std::optional<std::string> LoginManage::token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

std::optional<std::string> LoginManage::loginType() const {
  std::lock_guard lock(mutex_);
  return loginType_;
}

void LoginManage::setSession(const std::string& uid, const std::string& uname, const std::string& token,
                             const std::string& loginType) {
  std::lock_guard lock(mutex_);
  login_ = true;
  uid_ = uid;
  uname_ = uname;
  token_ = token;
  loginType_ = loginType;
}

void LoginManage::clearSession() {
  std::lock_guard lock(mutex_);
  login_ = false;
  uid_ = "-1";
  uname_.reset();
  token_.reset();
  loginType_.reset();
}
