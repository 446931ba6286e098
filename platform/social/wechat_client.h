// Stand-in for the WeChat client library: whether the WeChat app is installed (set by the harness
// or the demo; not by default) and the messages the app hands it. A share of text and a picture
// (JPEG bytes) to a chat or to moments is recorded as WeChat would receive it.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace pf::social {

enum class WeChatScene { Session = 0, Timeline = 1 };

struct WeChatShare {
  std::string text;
  std::string pictureJPEG;
  std::string thumbnailJPEG;
  WeChatScene scene = WeChatScene::Session;
};

class WeChatClient {
 public:
  static WeChatClient& shared();

  bool isInstalled() const { return installed_; }
  void setInstalled(bool on) { installed_ = on; }

  // Hands a web-page message to the WeChat app; false (nothing recorded) when it is not installed.
  bool sendPage(WeChatShare share);
  const std::vector<WeChatShare>& shares() const { return shares_; }

  // For tests: not installed, nothing recorded.
  void reset();

 private:
  WeChatClient() = default;
  bool installed_ = false;
  std::vector<WeChatShare> shares_;
};

}  // namespace pf::social
