/*
 * Implements the Sina Weibo, Qzone, WeChat and Tencent Weibo kits. Each wraps a platform social
 * client and turns that client's callbacks into ShareKitDelegate calls tagged with its own type.
 * Sina Weibo and Qzone restore their client's token and expiration from the credentials
 * LoginManage stores. Qzone's share is a chain of asynchronous steps: list the albums, find or add
 * the app's album, then upload, with finish reporting the outcome. WeChat reports nothing to the
 * delegate; an accepted send only logs the share with the app's server.
 */
#include "ShareKit/ShareKits.h"

#include "ShareKit/ShareConfig.h"
#include "ShareKit/ShareSignIn.h"
#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "app/GBCardStackController.h"
#include "app/KalimoraAppDelegate.h"
#include "camera/IF.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/RequestInfo.h"
#include "platform/core/date_format.h"
#include "platform/core/json.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"

namespace {

// A stored credentials date ("yyyy-MM-dd HH:mm:ss z"); the session manager writes the offset
// form ("+0000"), which the zone-name pattern may not read back.
std::optional<double> storedDate(const std::string& text) {
  // Each pattern is tried in turn in the POSIX locale and UTC. Text that neither pattern reads
  // gives nullopt, and callers then leave the client's earlier expiration date in place.
  if (text.empty()) return std::nullopt;
  for (const char* pattern : {"yyyy-MM-dd HH:mm:ss z", "yyyy-MM-dd HH:mm:ss Z"}) {
    pf::DateFormatter formatter(pattern, "en_US_POSIX", "UTC");
    if (auto when = formatter.parse(text)) return when;
  }
  return std::nullopt;
}

// The credentials of one road, or null.
pf::Value credentials(const char* source) {
  pf::Value info = LoginManage::instance()->loginInfo(source);
  // Any non-dictionary value comes back as a null Value, so callers need only test isNull.
  return info.isDict() ? info : pf::Value();
}

std::string sessionUid() { return LoginManage::instance()->uid().value_or("-1"); }

// JPEG bytes of the picture as it displays.
std::string jpegOf(const pf::Image& picture, double quality) {
  // An upright picture is encoded as it is; any other orientation is redrawn upright first, and a
  // failed redraw yields empty bytes.
  if (picture.orientation() == pf::Orientation::Up) return picture.encodeJPEG(quality);
  auto upright = picture.upright();
  return upright ? upright->encodeJPEG(quality) : std::string();
}

std::int64_t integerOf(const pf::Value& v) { return v.asInt(); }

}  // namespace

// ---- Sina Weibo

void SinaShareKit::init() {
  // Must run in init, not in the constructor, because shared_from_this needs the owning shared_ptr
  // that initByShareKitType has already made.
  sinaweibo_ = pf::social::SinaWeiboClient::create(
      kSinaWeiboAppKey, kSinaWeiboAppSecret, kSinaWeiboRedirectURI,
      std::dynamic_pointer_cast<pf::social::SinaWeiboDelegate>(shared_from_this()));
  // isAuthValid loads the stored credentials first, so a kit made while signed in starts with
  // sharing and sync on; otherwise both stay false.
  if (isAuthValid() == 1) {
    setShareEnable(true);
    setSynchronizingEnble(true);
  }
}

void SinaShareKit::getStoreData() {
  pf::Value info = credentials(kLoginSourceSina);
  if (info.isNull()) {
    // Without credentials, the client is reset to a zero expiration and an empty token and user,
    // so isAuthValid answers 0 after a sign-out.
    sinaweibo_->setExpirationDate(0);
    sinaweibo_->setAccessToken("");
    sinaweibo_->setUserID("");
    return;
  }
  if (auto when = storedDate(info.get("date").asText())) sinaweibo_->setExpirationDate(*when);
  sinaweibo_->setAccessToken(info.get("token").asText());
  sinaweibo_->setUserID(info.get("userID").asText());
}

int SinaShareKit::isAuthValid() {
  // The credentials are reloaded on every call, so a sign-in or sign-out made through LoginManage
  // shows up at once.
  getStoreData();
  return sinaweibo_->isAuthValid() ? 1 : 0;
}

bool SinaShareKit::isAuthorizeExpired() { return sinaweibo_->isAuthorizeExpired(); }

bool SinaShareKit::isLogin() { return !credentials(kLoginSourceSina).isNull(); }

void SinaShareKit::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  startShareOnlySignIn(from, kLoginSourceSina);
}

void SinaShareKit::logout() {
  LoginManage::instance()->clearShareInfo(kLoginSourceSina);
  // The credentials are cleared first, so this reload takes the empty branch and resets the
  // client.
  getStoreData();
  setShareEnable(false);
  setSynchronizingEnble(false);
}

std::string SinaShareKit::getKitToken() const { return sinaweibo_->accessToken(); }

void SinaShareKit::shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) {
  std::string jpeg = IF::compressedDataFromImage(picture);
  auto params = pf::Value::dict({{"status", text}, {"pic", pf::Bytes(jpeg.begin(), jpeg.end())}});
  // The answer comes back to request_didFinishLoadingWithResult or request_didFailWithError, which
  // act only on requests whose URL ends with kUploadPath.
  sinaweibo_->requestWithURL_params_httpMethod_delegate(
      kUploadPath, params, "POST", std::dynamic_pointer_cast<pf::social::SinaWeiboRequestDelegate>(shared_from_this()));
}

namespace {

bool isUpload(const pf::social::SinaWeiboRequest& request) {
  const std::string suffix = SinaShareKit::kUploadPath;
  // A suffix match on the URL, so other requests of the same client, such as a user lookup, report
  // nothing.
  return request.url.size() >= suffix.size() &&
         request.url.compare(request.url.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void SinaShareKit::request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest& request,
                                                      const pf::Value& result) {
  if (!isUpload(request)) return;
  // The API refuses (a bad or expired token among others) with an error code in its result.
  const bool refused = !result.isDict() || !result.get("error_code").isNull();
  auto d = delegate();
  if (!d) return;
  if (refused) d->sendMsgFailure(ShareKitTypeSinaWeibo);
  else d->sendMsgSucess(ShareKitTypeSinaWeibo);
}

void SinaShareKit::request_didFailWithError(const pf::social::SinaWeiboRequest& request, const pf::Error&) {
  if (!isUpload(request)) return;
  if (auto d = delegate()) d->sendMsgFailure(ShareKitTypeSinaWeibo);
}

// ---- Qzone

void QzoneShareKit::init() {
  tencentOAuth_ = pf::social::TencentOAuth::create(
      kQQAppId, kQQRedirectURI, std::dynamic_pointer_cast<pf::social::TencentSessionDelegate>(shared_from_this()));
  // Unlike the Sina kit, sharing and sync are switched on here whether or not credentials were
  // found.
  getStoreData();
  setShareEnable(true);
  setSynchronizingEnble(true);
}

void QzoneShareKit::getStoreData() {
  pf::Value info = credentials(kLoginSourceQQ);
  // No credentials leaves the client untouched. The open id is read from the stored "zquss" field.
  if (info.isNull()) return;
  if (auto when = storedDate(info.get("date").asText())) tencentOAuth_->setExpirationDate(*when);
  tencentOAuth_->setAccessToken(info.get("token").asText());
  tencentOAuth_->setOpenId(info.get("zquss").asText());
}

int QzoneShareKit::isAuthValid() {
  // A valid session alone is not enough: an empty open id also answers 0.
  return tencentOAuth_->isSessionValid() && !tencentOAuth_->openId().empty() ? 1 : 0;
}

void QzoneShareKit::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  startShareOnlySignIn(from, kLoginSourceQQ);
}

void QzoneShareKit::shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) {
  // The picture and text are kept until the album steps reach uploadPic, and finish releases the
  // picture. Any step whose call the client refuses ends the chain through finish(false).
  image_ = picture;
  text_ = text;
  getAlbumList();
}

void QzoneShareKit::getAlbumList() {
  if (!tencentOAuth_->getListAlbum()) finish(false);
}

void QzoneShareKit::getListAlbumResponse(const pf::social::TencentAPIResponse& response) {
  // Only an answered list says whether the album exists; anything else must not add another.
  if (response.retCode != pf::social::kTencentQzoneOK) {
    finish(false);
    return;
  }
  // The last album named kAlbumName with a non-empty id wins. albumID_ is never cleared, so an id
  // from an earlier share is still used when the list does not show the album.
  auto parsed = pf::json::parse(response.message);
  if (parsed && parsed->isDict()) {
    const pf::Value albums = parsed->get("album");
    for (std::size_t i = 0; albums.isArray() && i < albums.size(); ++i) {
      const pf::Value album = albums[i];
      if (album.get("name").asText() == kAlbumName && !album.get("albumid").asText().empty())
        albumID_ = album.get("albumid").asText();
    }
  }
  if (!albumID_.empty()) uploadPic();
  else addAlbum();
}

void QzoneShareKit::addAlbum() {
  if (!tencentOAuth_->addAlbumWithParams(pf::Value::dict({{"albumname", kAlbumName}, {"albumdesc", "TolvanVelisha"}})))
    finish(false);
}

void QzoneShareKit::addAlbumResponse(const pf::social::TencentAPIResponse& response) {
  if (response.retCode == pf::social::kTencentQzoneOK) {
    auto parsed = pf::json::parse(response.message);
    if (parsed && parsed->isDict() && !parsed->get("albumid").asText().empty())
      albumID_ = parsed->get("albumid").asText();
  }
  // Uploads when either this answer or an earlier share gave an id; otherwise the share fails.
  if (!albumID_.empty()) uploadPic();
  else finish(false);
}

void QzoneShareKit::uploadPic() {
  // A missing picture, or an empty compression result, fails without sending a request.
  std::string jpeg = image_ ? IF::compressedDataFromImage(image_) : std::string();
  if (jpeg.empty()) {
    finish(false);
    return;
  }
  auto params = pf::Value::dict({{"albumid", albumID_}, {"title", "abcdefghiklmnopqrstuvwxyz"}, {"photodesc", text_}});
  if (!tencentOAuth_->uploadPicWithParams(params, std::move(jpeg))) finish(false);
}

void QzoneShareKit::uploadPicResponse(const pf::social::TencentAPIResponse& response) {
  // Both the client's retCode and the JSON "ret" must signal success: an OK transport answer with
  // ret 5, for example, is still a failure.
  bool ok = response.retCode == pf::social::kTencentQzoneOK;
  if (ok) {
    auto parsed = pf::json::parse(response.message);
    ok = parsed && parsed->isDict() && integerOf(parsed->get("ret")) == 0;
  }
  finish(ok);
}

void QzoneShareKit::finish(bool succeeded) {
  // The picture is released before the delegate check, so it is not held even when nobody listens.
  image_.reset();
  auto d = delegate();
  if (!d) return;
  if (succeeded) d->sendMsgSucess(ShareKitTypeQzone);
  else d->sendMsgFailure(ShareKitTypeQzone);
}

// ---- WeChat

void WeChatShareKit::init() {
  pf::social::WeChatClient::shared().registerApp(kWeChatAppId);
  // shareEnable is overridden below to answer whether the app is installed, so this flag does not
  // decide it; sync stays off.
  setShareEnable(false);
  setSynchronizingEnble(false);
}

bool WeChatShareKit::isWXAppInstalled() const { return pf::social::WeChatClient::shared().isInstalled(); }

bool WeChatShareKit::shareEnable() const { return isWXAppInstalled(); }

int WeChatShareKit::isAuthValid() { return isWXAppInstalled() ? 1 : 0; }

bool WeChatShareKit::handleOpenURL(const std::string& url) {
  return pf::social::WeChatClient::shared().handleOpenURL(url, this);
}

bool WeChatShareKit::shareWithText_AndPicture_toScene(const std::string& text,
                                                      const std::shared_ptr<const pf::Image>& picture, int scene) {
  return sendImage_WithText_toScene(picture, text, scene);
}

bool WeChatShareKit::sendImage_WithText_toScene(const std::shared_ptr<const pf::Image>& picture,
                                                const std::string& text, int scene) {
  // A null picture sends nothing and returns false.
  if (!picture) return false;
  pf::social::WeChatShare message;
  message.title = kTitle;
  message.text = text;
  message.pageURL = kShareShortLink;
  message.thumbnailJPEG = IF::compressedDataFromImage_maxFileSize_compressionQuality(picture, kThumbnailBytes, 0.5);
  // Scene 1 posts to the timeline; any other value, for example 0, goes to a chat session.
  message.scene = scene == 1 ? pf::social::WeChatScene::Timeline : pf::social::WeChatScene::Session;
  message.bText = false;
  return pf::social::WeChatClient::shared().sendPage(std::move(message));
}

void WeChatShareKit::onResp(const pf::social::WeChatResponse& response) {
  // Only errCode 0 logs the share, with uid "-1" when signed out; no response reaches the
  // delegate.
  if (response.errCode != 0) return;
  auto self = std::dynamic_pointer_cast<RequestCallback>(shared_from_this());
  HTTPConnection::sharedInstance()->requestData_withInfo(
      self, pf::Value::dict({{kRequestInfoUrl, Command::shareLogWithUid_channel(sessionUid(), "WeChat")}}));
}

// ---- Tencent Weibo

void TCWBShareKit::init() {
  weiboEngine_ = pf::social::TencentWeiboEngine::create(kTCWBAppKey, kTCWBAppSecret, kTCWBRedirectURL);
  // The root controller is handed over here and again before each sign-in.
  giveRootController();
  // The engine keeps its sign-in in the keychain, which outlives an uninstall: a fresh
  // installation starts signed out.
  if (pf::UserDefaults::standard().integerForKey("StartCount") == 1) weiboEngine_->logOut();
}

void TCWBShareKit::giveRootController() {
  std::shared_ptr<pf::ViewController> root;
  // The app delegate's root controller is preferred, then the key window's root. With neither, the
  // engine keeps whatever controller it had.
  if (auto app = KalimoraAppDelegate::appDelegate(); app && app->rootController()) root = app->rootController();
  else if (auto window = pf::Application::shared().keyWindow()) root = window->rootViewController();
  if (root) weiboEngine_->setRootViewController(root);
}

void TCWBShareKit::loginAction(const std::shared_ptr<pf::ViewController>&) {
  // The root screen is rebuilt on every sign-in and sign-out; the engine shows its page on the
  // current one.
  giveRootController();
  // The kit is its own delegate: the result arrives in onSuccessLogin or onFailureLogin.
  weiboEngine_->logInWithDelegate(std::dynamic_pointer_cast<pf::social::TencentWeiboDelegate>(shared_from_this()));
}

void TCWBShareKit::onSuccessLogin() {
  if (auto d = delegate()) d->loginSuccess(ShareKitTypeTencentWeibo);
  // The delegate is told first; the success flash appears only when there is a key window.
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, "登录成功", 2.0, pf::HudStyle::Text);
}

void TCWBShareKit::onFailureLogin(const pf::Error&) {
  if (auto d = delegate()) d->loginFailure(ShareKitTypeTencentWeibo);
}

void TCWBShareKit::logout() { weiboEngine_->logOut(); }

bool TCWBShareKit::isLogin() { return weiboEngine_->isLoggedIn(); }

bool TCWBShareKit::isAuthorizeExpired() { return weiboEngine_->isAuthorizeExpired(); }

int TCWBShareKit::isAuthValid() { return isLogin() && !isAuthorizeExpired() ? 1 : 0; }

void TCWBShareKit::shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) {
  pf::social::TencentWeiboPost post;
  post.format = "json";
  post.content = text;
  // A null picture posts the text alone; otherwise the picture goes upright at full JPEG quality.
  if (picture) {
    std::string jpeg = jpegOf(*picture, 1.0);
    post.picture = pf::Bytes(jpeg.begin(), jpeg.end());
  }
  post.compatibleFlag = "0";
  post.extraParams = pf::Value::dict({{"appfrom", "ios-sdk-2.0-publish"}});
  weiboEngine_->postPictureTweet(std::move(post),
                                 std::dynamic_pointer_cast<pf::social::TencentWeiboDelegate>(shared_from_this()));
}

void TCWBShareKit::postSuccess(const pf::Value& reply) {
  auto d = delegate();
  if (!d) return;
  // Success needs a dictionary with a non-null ret equal to 0: {"ret":0} succeeds, while {"ret":4}
  // or a reply without ret fails.
  if (reply.isDict() && !reply.get("ret").isNull() && integerOf(reply.get("ret")) == 0)
    d->sendMsgSucess(ShareKitTypeTencentWeibo);
  else d->sendMsgFailure(ShareKitTypeTencentWeibo);
}

void TCWBShareKit::postFailure(const pf::Error&) {
  if (auto d = delegate()) d->sendMsgFailure(ShareKitTypeTencentWeibo);
}
