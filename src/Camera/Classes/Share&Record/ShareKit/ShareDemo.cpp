#include "ShareKit/ShareDemo.h"

#include "ShareKit/ShareKits.h"
#include "platform/core/value.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "platform/social/tencent_weibo.h"
#include "platform/social/wechat_client.h"

void scriptShareStandInsForDemo() {
  auto& sina = pf::social::SinaWeiboScript::shared();
  sina.signIn = pf::social::SinaWeiboScript::SignIn::Succeed;
  sina.results["users/show.json"] = pf::Value::dict({{"screen_name", "微博小茉"}, {"gender", "f"}});
  // Keyed by the same kUploadPath that SinaShareKit matches. The result is a dictionary without
  // error_code, so the kit reports success.
  sina.results[SinaShareKit::kUploadPath] = pf::Value::dict({{"id", 3500000000000001LL}, {"text", "ok"}});
  auto& tcwb = pf::social::TencentWeiboScript::shared();
  tcwb.signIn = pf::social::TencentWeiboScript::SignIn::Succeed;
  tcwb.postReaches = true;
  pf::social::TencentOAuthScript::shared().signIn = pf::social::TencentOAuthScript::SignIn::Succeed;
  pf::social::WeChatClient::shared().setInstalled(true);
  pf::social::WeChatClient::shared().setResponse(0);
}
