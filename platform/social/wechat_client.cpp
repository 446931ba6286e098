/*
 * A single WeChat client: setInstalled gates sendPage, which records the message and, when returns
 * are on and an app id is registered, queues the return URL through the push centre. handleOpenURL
 * parses that URL's errCode for the delegate.
 */
#include "platform/social/wechat_client.h"

#include <cstdlib>

#include "platform/core/run_loop.h"
#include "platform/device/push.h"

namespace pf::social {

WeChatClient& WeChatClient::shared() {
  static WeChatClient client;
  return client;
}

bool WeChatClient::sendPage(WeChatShare share) {
  if (!installed_) return false;
  shares_.push_back(std::move(share));
  // With no app id the message is still recorded, but no return comes.
  if (returns_ && !appId_.empty()) {
    const std::string url = appId_ + "://platformId=wechat?errCode=" + std::to_string(errCode_);
    pf::onMain([url] { pf::device::PushCenter::shared().openURL(url, kSourceApplication); });
  }
  return true;
}

bool WeChatClient::handleOpenURL(const std::string& url, WeChatResponseDelegate* delegate) const {
  if (appId_.empty()) return false;
  const std::string scheme = appId_ + "://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  const auto at = url.find("errCode=");
  // A URL of the app's scheme without errCode is claimed, but the delegate hears nothing.
  if (at == std::string::npos) return true;
  const std::string value = url.substr(at + 8, url.find('&', at) == std::string::npos ? std::string::npos
                                                                                       : url.find('&', at) - at - 8);
  char* end = nullptr;
  const long code = std::strtol(value.c_str(), &end, 10);
  // A code that is not a number is no success.
  WeChatResponse response{value.empty() || (end && *end) ? -1 : static_cast<int>(code)};
  if (delegate) delegate->onResp(response);
  return true;
}

void WeChatClient::reset() {
  appId_.clear();
  installed_ = false;
  errCode_ = 0;
  returns_ = true;
  shares_.clear();
}

}  // namespace pf::social
