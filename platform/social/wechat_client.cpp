#include "platform/social/wechat_client.h"

namespace pf::social {

WeChatClient& WeChatClient::shared() {
  static WeChatClient client;
  return client;
}

bool WeChatClient::sendPage(WeChatShare share) {
  if (!installed_) return false;
  shares_.push_back(std::move(share));
  return true;
}

void WeChatClient::reset() {
  installed_ = false;
  shares_.clear();
}

}  // namespace pf::social
