// The three share kits of the registry. Their authorisations are set by the sign-ins that
// finish them (authorise / finishLogin); the posting arrives with the share board.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "ShareKit/ShareKitInterface.h"

namespace pf {
class Image;
}

// Sina Weibo: authorised by the session's share-only sign-in ("sina"), valid until it expires.
class SinaWeiboShareKit : public ShareKitInterface {
 public:
  int type() const override { return ShareKitTypeSinaWeibo; }
  int isAuthValid() const override;
  // A share-only Sina Weibo sign-in (LoginManage::loginAction_withType with "sina").
  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  // The token of a finished sign-in and when it expires (seconds since 1970, platform clock);
  // kept in the user defaults for getStoreData.
  void authorise(std::string token, double expiresAt, std::string userID = "");
  // Reloads the token, its expiry and the user id of the stored share sign-in.
  void getStoreData();
  void logout() override;
  const std::string& userID() const { return userID_; }

  static constexpr char kStoreKey[] = "SinaWeiboAuthData";

 private:
  std::string token_;
  double expiresAt_ = 0;
  std::string userID_;
};

// WeChat: takes the URLs WeChat returns by (its app id's scheme).
class WeChatShareKit : public ShareKitInterface {
 public:
  int type() const override { return ShareKitTypeWeChat; }
  // 1 when the WeChat app is installed.
  int isAuthValid() const override;
  bool handleOpenURL(const std::string& url);
  // The text and the picture as a web-page message with a thumbnail, to a chat (scene 0) or to
  // moments (1), through the WeChat app. False when nothing could be handed over.
  bool shareWithText_AndPicture_toScene(const std::string& text, const std::shared_ptr<const pf::Image>& picture,
                                        int scene);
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
