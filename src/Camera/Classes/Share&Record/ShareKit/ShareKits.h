// The social networks' share kits: Sina Weibo (11), Qzone (12), WeChat (13) and Tencent Weibo
// (14), each over its network's client library. Sina Weibo and Qzone use the tokens the session
// manager stored for their roads; Tencent Weibo keeps its own sign-in in its library; WeChat
// needs only the WeChat app.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "ShareKit/ShareKitInterface.h"
#include "net/RequestCallback.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "platform/social/tencent_weibo.h"
#include "platform/social/wechat_client.h"

// Sina Weibo: the token of the share-only (or session) sign-in of "sina", reloaded into its own
// client before every use. One sendMsgSucess: or sendMsgFailure: 11 per upload.
class SinaShareKit : public ShareKitInterface,
                     public pf::social::SinaWeiboDelegate,
                     public pf::social::SinaWeiboRequestDelegate {
 public:
  static constexpr char kUploadPath[] = "statuses/upload.json";

  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  void logout() override;
  bool isLogin() override;
  bool isAuthorizeExpired() override;
  int isAuthValid() override;
  void getStoreData() override;
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) override;
  std::string getKitToken() const;
  const std::shared_ptr<pf::social::SinaWeiboClient>& sinaweibo() const { return sinaweibo_; }

  void request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest& request, const pf::Value& result) override;
  void request_didFailWithError(const pf::social::SinaWeiboRequest& request, const pf::Error& error) override;

 protected:
  friend class ShareKitInterface;
  SinaShareKit() = default;
  void init() override;

 private:
  std::shared_ptr<pf::social::SinaWeiboClient> sinaweibo_;
};

// Qzone: uploads into the app's album "TolvanVelisha相册", made on the first share. One
// sendMsgSucess: or sendMsgFailure: 12 per share.
class QzoneShareKit : public ShareKitInterface, public pf::social::TencentSessionDelegate {
 public:
  static constexpr char kAlbumName[] = "TolvanVelisha相册";

  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  int isAuthValid() override;
  void getStoreData() override;
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) override;
  void getAlbumList();
  void addAlbum();
  void uploadPic();
  const std::string& albumID() const { return albumID_; }
  const std::shared_ptr<pf::social::TencentOAuth>& tencentOAuth() const { return tencentOAuth_; }

  void getListAlbumResponse(const pf::social::TencentAPIResponse& response) override;
  void addAlbumResponse(const pf::social::TencentAPIResponse& response) override;
  void uploadPicResponse(const pf::social::TencentAPIResponse& response) override;

 protected:
  friend class ShareKitInterface;
  QzoneShareKit() = default;
  void init() override;

 private:
  void finish(bool succeeded);
  std::shared_ptr<pf::social::TencentOAuth> tencentOAuth_;
  std::string albumID_;
  std::shared_ptr<const pf::Image> image_;
  std::string text_;
};

// WeChat: a web-page message to a chat or to moments; a share the WeChat app reports as done is
// reported to the app server as a share credit.
class WeChatShareKit : public ShareKitInterface,
                       public pf::social::WeChatResponseDelegate,
                       public RequestCallback {
 public:
  static constexpr char kTitle[] = "快来一起玩Velisha~";
  static constexpr std::size_t kThumbnailBytes = 32768;

  // Whether the WeChat app is installed.
  bool shareEnable() const override;
  int isAuthValid() override;
  bool isWXAppInstalled() const;
  bool handleOpenURL(const std::string& url);
  // False when nothing could be handed to WeChat (no picture, no WeChat app).
  bool shareWithText_AndPicture_toScene(const std::string& text, const std::shared_ptr<const pf::Image>& picture,
                                        int scene);
  bool sendImage_WithText_toScene(const std::shared_ptr<const pf::Image>& picture, const std::string& text, int scene);

  void onResp(const pf::social::WeChatResponse& response) override;

 protected:
  friend class ShareKitInterface;
  WeChatShareKit() = default;
  void init() override;
};

// Tencent Weibo: the library's own sign-in and a picture tweet. sendMsgSucess: or
// sendMsgFailure: 14 per post; loginSuccess: or loginFailure: 14 per sign-in.
class TCWBShareKit : public ShareKitInterface, public pf::social::TencentWeiboDelegate {
 public:
  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  void logout() override;
  bool isLogin() override;
  bool isAuthorizeExpired() override;
  int isAuthValid() override;
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) override;
  const std::shared_ptr<pf::social::TencentWeiboEngine>& weiboEngine() const { return weiboEngine_; }

  void onSuccessLogin() override;
  void onFailureLogin(const pf::Error& error) override;
  void postSuccess(const pf::Value& reply) override;
  void postFailure(const pf::Error& error) override;

 protected:
  friend class ShareKitInterface;
  TCWBShareKit() = default;
  void init() override;

 private:
  void giveRootController();
  std::shared_ptr<pf::social::TencentWeiboEngine> weiboEngine_;
};
