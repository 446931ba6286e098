// Stand-in for the WeChat client library: the app id registered, whether the WeChat app is
// installed (set by the harness or the demo; not by default), the web-page messages the app hands
// it, and the WeChat app's return. A message is recorded as WeChat would receive it; then, on a
// later turn of the main run loop, WeChat returns to the app as the phone does: a URL of the
// registered app id's scheme is opened through the device's URL hand-over (source
// "com.tencent.xin"), "<app id>://platformId=wechat?errCode=<n>", n scripted (0 by default).
// handleOpenURL reads such a URL back and hands the response to the delegate given.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf::social {

enum class WeChatScene { Session = 0, Timeline = 1 };

struct WeChatShare {
  // The web page's title and description (the shared text), its URL and the thumbnail (JPEG).
  std::string title;
  std::string text;
  std::string pageURL;
  std::string thumbnailJPEG;
  WeChatScene scene = WeChatScene::Session;
  // A plain-text message rather than a rich one.
  bool bText = false;
};

// What the WeChat app answered (0 success).
struct WeChatResponse {
  int errCode = 0;
};

class WeChatResponseDelegate {
 public:
  virtual ~WeChatResponseDelegate() = default;
  virtual void onResp(const WeChatResponse& response) = 0;
};

class WeChatClient {
 public:
  static constexpr const char* kSourceApplication = "com.tencent.xin";

  static WeChatClient& shared();

  void registerApp(std::string appId) { appId_ = std::move(appId); }
  const std::string& appId() const { return appId_; }
  bool isInstalled() const { return installed_; }
  void setInstalled(bool on) { installed_ = on; }

  // Hands a message to the WeChat app; false (nothing recorded, no return) when it is not
  // installed.
  bool sendPage(WeChatShare share);
  const std::vector<WeChatShare>& shares() const { return shares_; }

  // What the WeChat app answers to the next messages; returns=false: the user never comes back.
  void setResponse(int errCode, bool returns = true) {
    errCode_ = errCode;
    returns_ = returns;
  }
  // The WeChat app's return URL: whether it was one (of the registered id's scheme); if so its
  // response goes to `delegate`.
  bool handleOpenURL(const std::string& url, WeChatResponseDelegate* delegate) const;

  // For tests: not installed, no app id, nothing recorded, answers 0.
  void reset();

 private:
  WeChatClient() = default;
  std::string appId_;
  bool installed_ = false;
  int errCode_ = 0;
  bool returns_ = true;
  std::vector<WeChatShare> shares_;
};

}  // namespace pf::social
