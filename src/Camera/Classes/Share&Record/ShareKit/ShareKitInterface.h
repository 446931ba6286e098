// ShareKitInterface: the base of the share kits (one per social network a picture can be shared
// to), with ShareKitDelegate for the result of a kit's own sign-in. A kit holds the account's
// authorisation for sharing and two flags: share to it, and share to it at every post.
//
// Main thread only. The kits' posting arrives with the share board.
#pragma once

#include <memory>

namespace pf {
class ViewController;
}

// The kits of the registry.
enum ShareKitType : int { ShareKitTypeSinaWeibo = 11, ShareKitTypeWeChat = 13, ShareKitTypeTencentWeibo = 14 };

class ShareKitDelegate {
 public:
  virtual ~ShareKitDelegate() = default;
  virtual void loginSuccess(int type) { (void)type; }
  virtual void loginFailure(int type) { (void)type; }
};

class ShareKitInterface {
 public:
  virtual ~ShareKitInterface() = default;

  virtual int type() const = 0;
  // 1 when the kit holds a usable authorisation, 0 otherwise.
  virtual int isAuthValid() const { return authorised_ ? 1 : 0; }
  // Starts the account's own sign-in from `from`.
  virtual void loginAction(const std::shared_ptr<pf::ViewController>& from) { (void)from; }
  // Drops the authorisation.
  virtual void logout();

  bool shareEnable() const { return shareEnable_; }
  void setShareEnable(bool on) { shareEnable_ = on; }
  bool synchronizingEnble() const { return synchronizing_; }
  void setSynchronizingEnble(bool on) { synchronizing_ = on; }
  std::shared_ptr<ShareKitDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ShareKitDelegate> delegate) { delegate_ = std::move(delegate); }

 protected:
  bool authorised_ = false;
  bool shareEnable_ = false;
  bool synchronizing_ = false;
  std::weak_ptr<ShareKitDelegate> delegate_;
};
