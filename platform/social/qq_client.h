// Stand-in for the QQ client library: only its open-URL handler so far. The QQ app returns to
// the app by a URL of the scheme "tencent" + the app's QQ application id; the library reads it
// and answers whether it was its own. A QQ sign-in waiting for its return (TencentOAuth) takes it
// first; otherwise, unless the harness or the demo set another answer, it takes every URL of its
// return scheme and refuses the rest.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf::social {

class QQClient {
 public:
  static QQClient& shared();

  // The return scheme's prefix, "tencent" followed by the application id.
  static std::string returnScheme(const std::string& appId) { return "tencent" + appId; }

  // The library's open-URL handler: whether it took the URL.
  bool handleOpenURL(const std::string& url);

  // What handleOpenURL answers; null restores the default.
  using Answer = std::function<bool(const std::string& url)>;
  void setAnswer(Answer answer) { answer_ = std::move(answer); }
  // The app's QQ application id, for the default answer.
  void setAppId(std::string appId) { appId_ = std::move(appId); }
  const std::vector<std::string>& handledURLs() const { return handled_; }

  // For tests: the default answer, no application id, nothing recorded.
  void reset();

 private:
  QQClient() = default;
  Answer answer_;
  std::string appId_;
  std::vector<std::string> handled_;
};

}  // namespace pf::social
