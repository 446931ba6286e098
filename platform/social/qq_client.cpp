#include "platform/social/qq_client.h"

#include "platform/social/tencent_oauth.h"

namespace pf::social {

QQClient& QQClient::shared() {
  static QQClient instance;
  return instance;
}

bool QQClient::handleOpenURL(const std::string& url) {
  handled_.push_back(url);
  if (answer_) return answer_(url);
  // A sign-in waiting for the QQ app ends with this return.
  if (TencentOAuth::HandleOpenURL(url)) return true;
  if (appId_.empty()) return false;
  const std::string prefix = returnScheme(appId_) + ":";
  return url.compare(0, prefix.size(), prefix) == 0;
}

void QQClient::reset() {
  answer_ = nullptr;
  appId_.clear();
  handled_.clear();
}

}  // namespace pf::social
