#include "ShareKit/ShareManager.h"

#include "ShareKit/ShareKits.h"

namespace {
std::shared_ptr<ShareManager>& slot() {
  static std::shared_ptr<ShareManager> registry;
  return registry;
}
}  // namespace

std::shared_ptr<ShareManager> ShareManager::sharedShareManager() {
  auto& s = slot();
  if (!s) s = std::make_shared<ShareManager>();
  return s;
}

void ShareManager::releaseShared() { slot().reset(); }

std::shared_ptr<ShareKitInterface> ShareManager::getShareKitByType(int type) {
  if (auto it = kits_.find(type); it != kits_.end()) return it->second;
  std::shared_ptr<ShareKitInterface> kit;
  switch (type) {
    case ShareKitTypeSinaWeibo: kit = std::make_shared<SinaWeiboShareKit>(); break;
    case ShareKitTypeWeChat: kit = std::make_shared<WeChatShareKit>(); break;
    case ShareKitTypeTencentWeibo: kit = std::make_shared<TencentWeiboShareKit>(); break;
    default: return nullptr;
  }
  kits_[type] = kit;
  return kit;
}

bool ShareManager::handleOpenURL(const std::string& url) {
  auto kit = std::static_pointer_cast<WeChatShareKit>(getShareKitByType(ShareKitTypeWeChat));
  return kit->handleOpenURL(url);
}
