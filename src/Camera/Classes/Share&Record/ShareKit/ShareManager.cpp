/*
 * Keeps one process-wide registry of share kits, keyed by kit type, and routes app-level share,
 * sign-in and URL calls to the right kit. The registry is made lazily under a lock and then wired
 * to the notification centre through weak pointers. A sign-out notification rebuilds the kit set,
 * and a share-only sign-in notification refreshes and enables the matching kit. The registry is
 * also each new kit's delegate, turning share results into heads-up messages in share mode only.
 */
#include "ShareKit/ShareManager.h"

#include <mutex>

#include "ShareKit/ShareKits.h"
#include "account/LoginManage.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"

namespace {

// A function-local static, so the mutex exists before the first call from any thread.
std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

// Holds the single registry. The slot is only read or written while registryLock() is held.
std::shared_ptr<ShareManager>& slot() {
  static std::shared_ptr<ShareManager> registry;
  return registry;
}

// With no key window nothing is shown. The message stays for 2.0 seconds.
void flash(const std::string& text, pf::HudStyle style) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, text, 2.0, style);
}

}  // namespace

// The first caller creates the registry; every later caller gets that same pointer.
std::shared_ptr<ShareManager> ShareManager::sharedShareManager() {
  std::shared_ptr<ShareManager> made;
  {
    std::lock_guard lock(registryLock());
    auto& s = slot();
    if (s) return s;
    // Uses new rather than make_shared because the constructor is protected.
    s = std::shared_ptr<ShareManager>(new ShareManager());
    made = s;
  }
  // Runs after the lock is released, so anything init() triggers that reaches sharedShareManager()
  // again finds the filled slot instead of blocking on the non-recursive mutex.
  made->init();
  return made;
}

// Swapping the slot into a local means the old registry's destructor runs only after the lock is
// released, when gone leaves scope.
void ShareManager::releaseShared() {
  std::shared_ptr<ShareManager> gone;
  {
    std::lock_guard lock(registryLock());
    gone.swap(slot());
  }
}

ShareManager::~ShareManager() { pf::NotificationCenter::shared().removeObserver(weak_from_this()); }

void ShareManager::init() {
  generateShareKitSet();
  auto& centre = pf::NotificationCenter::shared();
  std::weak_ptr<ShareManager> weak = weak_from_this();
  // The observers hold only weak pointers, so the notification centre does not keep the registry
  // alive.
  centre.addObserver(kShareLoginSucces, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->shareKitLoginSuccess(n.userInfo);
  });
  centre.addObserver(kSuccesForLogout, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->generateShareKitSet();
  });
}

void ShareManager::generateShareKitSet() {
  // Dropping the map releases every kit, so the next getShareKitByType makes fresh ones. The key
  // list names three types and leaves out Qzone.
  shareKitDict_ = {};
  shareKitKeysArray_ = {ShareKitTypeSinaWeibo, ShareKitTypeWeChat, ShareKitTypeTencentWeibo};
  managerType_ = ShareManagerModeSync;
}

std::shared_ptr<ShareKitInterface> ShareManager::getShareKitByType(int type) {
  if (auto it = shareKitDict_.find(type); it != shareKitDict_.end()) return it->second;
  auto kit = ShareKitInterface::initByShareKitType(type);
  // Every new kit starts with the registry as its delegate; callers may replace it, as the tests
  // do.
  kit->setDelegate(std::static_pointer_cast<ShareKitDelegate>(shared_from_this()));
  shareKitDict_[type] = kit;
  return kit;
}

bool ShareManager::handleOpenURL(const std::string& url) {
  // Always creates the WeChat kit if needed. The result is false when the cast fails or the kit
  // refuses the URL.
  auto kit = std::dynamic_pointer_cast<WeChatShareKit>(getShareKitByType(ShareKitTypeWeChat));
  return kit && kit->handleOpenURL(url);
}

void ShareManager::shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) {
  // A kit's share may call back into the registry; the set is walked on a copy.
  const auto kits = shareKitDict_;
  for (const auto& [type, kit] : kits) {
    // Only kits reporting exactly 1 share. A kit with no valid sign-in or app is skipped silently.
    if (kit->isAuthValid() != 1) continue;
    // In share mode the kit's share switch decides; in any other mode its sync switch decides.
    const bool enabled = managerType_ == ShareManagerModeShare ? kit->shareEnable() : kit->synchronizingEnble();
    if (enabled) kit->shareWithText_AndPicture(text, picture);
  }
}

void ShareManager::shareWithText_AndPicture_forType(const std::string& text,
                                                    const std::shared_ptr<const pf::Image>& picture, int type) {
  // Unlike the query methods below, this never creates a kit.
  auto it = shareKitDict_.find(type);
  if (it == shareKitDict_.end()) return;
  auto kit = it->second;
  kit->shareWithText_AndPicture(text, picture);
}

void ShareManager::loginAction_ShareKitType(const std::shared_ptr<pf::ViewController>& from, int type) {
  getShareKitByType(type)->loginAction(from);
}

bool ShareManager::isShareKitLogin(int type) { return getShareKitByType(type)->isLogin(); }

bool ShareManager::isAuthorizeExpired(int type) { return getShareKitByType(type)->isAuthorizeExpired(); }

int ShareManager::isAuthValid(int type) { return getShareKitByType(type)->isAuthValid(); }

void ShareManager::refreshShareKitState() { getShareKitByType(ShareKitTypeQzone)->setSynchronizingEnble(true); }

void ShareManager::sendMsgSucess(int) {
  // Sync mode reports nothing, so background sync-shares stay silent.
  if (managerType_ == ShareManagerModeShare) flash("分享成功", pf::HudStyle::Success);
}

void ShareManager::sendMsgFailure(int) {
  if (managerType_ == ShareManagerModeShare) flash("分享失败", pf::HudStyle::Error);
}

void ShareManager::shareKitLoginSuccess(const pf::Value& userInfo) {
  // Only the sina and QQ sources map to a kit type. Any other source returns before the delegate
  // is told.
  const std::string source = userInfo.get("type").asText();
  int type = 0;
  if (source == kLoginSourceSina) type = ShareKitTypeSinaWeibo;
  else if (source == kLoginSourceQQ) type = ShareKitTypeQzone;
  else return;
  // Only a kit already in the registry is reloaded and switched on. The delegate is told in either
  // case.
  if (auto it = shareKitDict_.find(type); it != shareKitDict_.end()) {
    auto kit = it->second;
    kit->getStoreData();
    kit->setShareEnable(true);
    kit->setSynchronizingEnble(true);
  }
  if (auto d = delegate_.lock()) d->shareKitLoginFinished(type);
}
