// The three share kits of the registry. Their authorisations are set by the sign-ins that
// finish them (authorise / finishLogin); the posting arrives with the share board.
//
// Main thread only.
#pragma once

#include <string>

#include "Camera/Classes/Share&Record/ShareKit/ShareKitInterface.h"

// Sina Weibo: authorised by the session's share-only sign-in ("sina"), valid until it expires.
class SinaWeiboShareKit : public ShareKitInterface {
 public:
  int type() const override { return ShareKitTypeSinaWeibo; }
  int isAuthValid() const override;
  // A share-only Sina Weibo sign-in (LoginManage::loginAction_withType with "sina").
  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  // The token of a finished sign-in and when it expires (seconds since 1970, platform clock).
  void authorise(std::string token, double expiresAt);
  void logout() override;

 private:
  std::string token_;
  double expiresAt_ = 0;
};

// WeChat: takes the URLs WeChat returns by (its app id's scheme).
class WeChatShareKit : public ShareKitInterface {
 public:
  int type() const override { return ShareKitTypeWeChat; }
  bool handleOpenURL(const std::string& url);
};

// Tencent Weibo: its own sign-in, which ends with finishLogin.
class TencentWeiboShareKit : public ShareKitInterface {
 public:
  int type() const override { return ShareKitTypeTencentWeibo; }
  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  int loginRequests() const { return loginRequests_; }
  // The end of the kit's sign-in: the delegate hears loginSuccess or loginFailure with 14, and a
  // success shows a heads-up message.
  void finishLogin(bool succeeded);

 private:
  int loginRequests_ = 0;
};
