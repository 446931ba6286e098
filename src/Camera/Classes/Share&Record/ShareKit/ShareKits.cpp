#include "ShareKit/ShareKits.h"

#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "platform/core/clock.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/social/wechat_client.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"

int SinaWeiboShareKit::isAuthValid() const {
  return authorised_ && !token_.empty() && expiresAt_ > pf::now() ? 1 : 0;
}

void SinaWeiboShareKit::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  LoginManage::instance()->loginAction_withType(from, "sina");
}

void SinaWeiboShareKit::authorise(std::string token, double expiresAt, std::string userID) {
  token_ = std::move(token);
  expiresAt_ = expiresAt;
  userID_ = std::move(userID);
  authorised_ = !token_.empty();
  pf::UserDefaults::standard().set(kStoreKey, pf::Value::dict({{"AccessTokenKey", token_},
                                                               {"ExpirationDateKey", expiresAt_},
                                                               {"UserIDKey", userID_}}));
}

void SinaWeiboShareKit::getStoreData() {
  const pf::Value stored = pf::UserDefaults::standard().dictionaryForKey(kStoreKey);
  token_ = stored.get("AccessTokenKey").isText() ? stored.get("AccessTokenKey").text() : std::string();
  expiresAt_ = stored.get("ExpirationDateKey").asReal();
  userID_ = stored.get("UserIDKey").isText() ? stored.get("UserIDKey").text() : std::string();
  authorised_ = !token_.empty();
}

void SinaWeiboShareKit::logout() {
  ShareKitInterface::logout();
  token_.clear();
  expiresAt_ = 0;
  userID_.clear();
  pf::UserDefaults::standard().remove(kStoreKey);
}

int WeChatShareKit::isAuthValid() const { return pf::social::WeChatClient::shared().isInstalled() ? 1 : 0; }

bool WeChatShareKit::shareWithText_AndPicture_toScene(const std::string& text,
                                                      const std::shared_ptr<const pf::Image>& picture, int scene) {
  if (!picture) return false;
  // WeChat takes a small thumbnail beside the picture.
  auto thumb = picture->scaled(120, 120, pf::ContentMode::AspectFit);
  return pf::social::WeChatClient::shared().sendPage(
      {text, picture->encodeJPEG(0.9), thumb ? thumb->encodeJPEG(0.7) : std::string(),
       scene == 1 ? pf::social::WeChatScene::Timeline : pf::social::WeChatScene::Session});
}

bool WeChatShareKit::handleOpenURL(const std::string& url) {
  const std::string prefix = std::string(kWeChatAppId) + ":";
  return url.compare(0, prefix.size(), prefix) == 0;
}

void TencentWeiboShareKit::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  if (from) ++loginRequests_;
}

void TencentWeiboShareKit::finishLogin(bool succeeded) {
  authorised_ = succeeded;
  // The delegate may drop itself from the kit while it hears the result.
  auto listener = delegate();
  if (succeeded) {
    if (auto window = pf::Application::shared().keyWindow())
      pf::Hud::flash(window, "授权成功", 2.0, pf::HudStyle::Success);
    if (listener) listener->loginSuccess(type());
  } else if (listener) {
    listener->loginFailure(type());
  }
}
