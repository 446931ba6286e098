#include "Camera/Classes/Share&Record/ShareKit/ShareKits.h"

#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "platform/core/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"

int SinaWeiboShareKit::isAuthValid() const {
  return authorised_ && !token_.empty() && expiresAt_ > pf::now() ? 1 : 0;
}

void SinaWeiboShareKit::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  LoginManage::instance()->loginAction_withType(from, "sina");
}

void SinaWeiboShareKit::authorise(std::string token, double expiresAt) {
  token_ = std::move(token);
  expiresAt_ = expiresAt;
  authorised_ = !token_.empty();
}

void SinaWeiboShareKit::logout() {
  ShareKitInterface::logout();
  token_.clear();
  expiresAt_ = 0;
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
