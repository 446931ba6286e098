// ShareKitInterface: the base of the share kits, one per network a picture can be shared to, with
// ShareKitDelegate for their callbacks. The base answers nothing of its own: every query is NO,
// sign-in, sign-out and sharing do nothing; the kits of ShareKits.h and PalvorShareKit.h answer
// what their network supports.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

namespace pf {
class Image;
class ViewController;
}  // namespace pf

enum ShareKitType : int {
  ShareKitTypePalvor = 10,
  ShareKitTypeSinaWeibo = 11,
  ShareKitTypeQzone = 12,
  ShareKitTypeWeChat = 13,
  ShareKitTypeTencentWeibo = 14,
};

// The registry's managerType: a share from a share screen, or the sync-share of a new post.
enum ShareManagerMode : int { ShareManagerModeShare = 0, ShareManagerModeSync = 1 };

// Every operation optional; the argument is the sender's ShareKitType.
class ShareKitDelegate {
 public:
  virtual ~ShareKitDelegate() = default;
  virtual void loginSuccess(int type) { (void)type; }
  virtual void loginFailure(int type) { (void)type; }
  virtual void logoutSuccess() {}
  virtual void logoutFailure() {}
  virtual void sendMsgSucess(int type) { (void)type; }
  virtual void sendMsgFailure(int type) { (void)type; }
};

class ShareKitInterface : public std::enable_shared_from_this<ShareKitInterface> {
 public:
  // A new kit of that type (10 to 14); a plain base kit for any other value.
  static std::shared_ptr<ShareKitInterface> initByShareKitType(int type);
  virtual ~ShareKitInterface() = default;

  // The type it was made for.
  int type() const { return type_; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  std::shared_ptr<ShareKitDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ShareKitDelegate> delegate) { delegate_ = std::move(delegate); }
  virtual bool shareEnable() const { return shareEnable_; }
  void setShareEnable(bool on) { shareEnable_ = on; }
  bool synchronizingEnble() const { return synchronizingEnble_; }
  void setSynchronizingEnble(bool on) { synchronizingEnble_ = on; }

  virtual void loginAction(const std::shared_ptr<pf::ViewController>& from) { (void)from; }
  virtual void logout() {}
  virtual bool isLogin() { return false; }
  virtual bool isAuthorizeExpired() { return false; }
  // 1 when the kit can share now.
  virtual int isAuthValid() { return 0; }
  virtual void getStoreData() {}
  virtual void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) {
    (void)text, (void)picture;
  }

 protected:
  ShareKitInterface() = default;
  // Set-up after construction, when shared_from_this works.
  virtual void init() {}

 private:
  template <class Kit>
  static std::shared_ptr<ShareKitInterface> make();
  int type_ = 0;
  int tag_ = 0;
  std::weak_ptr<ShareKitDelegate> delegate_;
  bool shareEnable_ = false;
  bool synchronizingEnble_ = false;
};
