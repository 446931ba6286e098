#include "account/LoginManage.h"

#include "account/LoginController.h"
#include "app/AppConfig.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "camera/VoicePlayer.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "platform/ui/navigation_controller.h"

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

// ---- Cached profile.

namespace {
constexpr char kPersonInfoKey[] = "PersonInfoEntity";
}

std::shared_ptr<PersonInfoEntity> LoginManage::getPersonInfo() const {
  auto stored = pf::UserDefaults::standard().objectForKey(kPersonInfoKey);
  auto info = PersonInfoEntity::createWithStoredDictionary(stored);
  return info ? info : PersonInfoEntity::create();
}

void LoginManage::savePersonInfo(const std::shared_ptr<PersonInfoEntity>& info) {
  if (!info) return;
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(kPersonInfoKey, info->storedDictionary());
  (void)defaults.synchronize();
}

void LoginManage::savePersonInfo_forKey(const pf::Value& value, const std::string& key) {
  if (value.isNull() || key.empty()) return;
  auto& defaults = pf::UserDefaults::standard();
  auto stored = defaults.objectForKey(kPersonInfoKey);
  if (!stored.isDict()) return;
  auto copy = stored.copy();
  copy.set(key, value);
  defaults.set(kPersonInfoKey, copy);
  (void)defaults.synchronize();
}

void LoginManage::clearPersonInfo() {
  auto& defaults = pf::UserDefaults::standard();
  defaults.remove(kPersonInfoKey);
  (void)defaults.synchronize();
}

// ---- Sign-in and sign-out.

void LoginManage::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  if (!from) return;
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  ++loginRequests_;
  loginController_ = LoginController::init();
  navController_ = pf::NavigationController::create(loginController_);
  auto app = KalimoraAppDelegate::appDelegate();
  if (auto root = app ? app->navigationController() : nullptr) root->presentViewController(navController_, true);
}

void LoginManage::loginAction_withType(const std::shared_ptr<pf::ViewController>& from, const std::string& type) {
  if (!from) return;
  shareLoginType_ = type;
  loginAction(from);
}

bool LoginManage::appHandleOpenURL(const std::string& url) const {
  if (!sinaWeiboClient_) return false;
  const std::string prefix = std::string("sinaweibosso.") + kSinaWeiboAppKey + ":";
  return url.compare(0, prefix.size(), prefix) == 0;
}

void LoginManage::forgoAction() {
  loginController_.reset();
  navController_.reset();
}

void LoginManage::logoutAction() {
  clearSession();
  clearPersonInfo();
  pf::NotificationCenter::shared().post(kSuccesForLogout, this);
  if (auto app = KalimoraAppDelegate::appDelegate()) app->refreshRootController();
}

void LoginManage::setPelkoSettings(const std::string& deviceId) { pelkoDeviceId_ = deviceId; }

void LoginManage::setSinaWeiboData() { sinaWeiboClient_ = true; }
