// ShareManager: the registry of share kits, keyed by ShareKitType. A kit is made on its first
// request and kept until the next sign-out ("SUCCESFORLOGOUT" drops them all); the registry is
// every new kit's first delegate, enables the kit of a finished share-only sign-in
// ("SHARELOGINSUCCES"), and hands URLs from the WeChat app to the WeChat kit.
//
// sharedShareManager() may be called from any thread (its creation is locked); everything else
// belongs to the main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShareKit/ShareKitInterface.h"
#include "platform/core/value_fwd.h"

class ShareManagerDelegate {
 public:
  virtual ~ShareManagerDelegate() = default;
  // That type has just received a token.
  virtual void shareKitLoginFinished(int type) = 0;
};

class ShareManager : public ShareKitDelegate, public std::enable_shared_from_this<ShareManager> {
 public:
  static std::shared_ptr<ShareManager> sharedShareManager();
  // For tests: the next sharedShareManager() makes a fresh registry.
  static void releaseShared();
  ~ShareManager() override;

  // The kept kit of that type, made (with the registry as its delegate) when there is none.
  std::shared_ptr<ShareKitInterface> getShareKitByType(int type);
  // A URL the WeChat app returned by: whether the WeChat kit took it.
  bool handleOpenURL(const std::string& url);
  // Through every kept kit that can share now and is enabled for the current mode.
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture);
  // Through the kept kit of that type; nothing when none was made.
  void shareWithText_AndPicture_forType(const std::string& text, const std::shared_ptr<const pf::Image>& picture,
                                        int type);
  void loginAction_ShareKitType(const std::shared_ptr<pf::ViewController>& from, int type);
  bool isShareKitLogin(int type);
  bool isAuthorizeExpired(int type);
  int isAuthValid(int type);
  // Qzone takes part in sync-sharing.
  void refreshShareKitState();

  int managerType() const { return managerType_; }
  void setManagerType(int mode) { managerType_ = mode; }
  const std::map<int, std::shared_ptr<ShareKitInterface>>& shareKitDict() const { return shareKitDict_; }
  const std::vector<int>& shareKitKeysArray() const { return shareKitKeysArray_; }
  std::shared_ptr<ShareManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ShareManagerDelegate> d) { delegate_ = std::move(d); }

  // The kits' results: heads-up messages in mode 0, nothing in mode 1.
  void sendMsgSucess(int type) override;
  void sendMsgFailure(int type) override;

  // Drops every kit; back to mode 1.
  void generateShareKitSet();
  void shareKitLoginSuccess(const pf::Value& userInfo);

 protected:
  ShareManager() = default;

 private:
  void init();
  std::map<int, std::shared_ptr<ShareKitInterface>> shareKitDict_;
  std::vector<int> shareKitKeysArray_;
  int managerType_ = ShareManagerModeSync;
  std::weak_ptr<ShareManagerDelegate> delegate_;
};
