// ShareManager: the share-kit registry, keyed by ShareKitType. A kit is made and registered on
// its first use and kept for the run.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

class ShareKitInterface;

class ShareManager {
 public:
  static std::shared_ptr<ShareManager> sharedShareManager();
  // For tests: the next sharedShareManager() makes a fresh registry.
  static void releaseShared();

  // The kit of that type (11, 13 or 14); null for any other type.
  std::shared_ptr<ShareKitInterface> getShareKitByType(int type);
  // A URL WeChat returned by, for the WeChat kit: whether it took it.
  bool handleOpenURL(const std::string& url);

 private:
  std::map<int, std::shared_ptr<ShareKitInterface>> kits_;
};
