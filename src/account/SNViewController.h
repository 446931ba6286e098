// SNViewController: the Sina Weibo road. A controller with no view of its own, created once at
// launch as the Sina Weibo client's delegate: it turns the client's sign-in and the user look-up
// into the result the session manager expects, and reports a cancelled sign-in.
#pragma once

#include <memory>

#include "platform/core/value.h"
#include "platform/social/sina_weibo.h"
#include "platform/ui/view_controller.h"

class SNViewController : public pf::ViewController,
                         public pf::social::SinaWeiboDelegate,
                         public pf::social::SinaWeiboRequestDelegate {
 public:
  static std::shared_ptr<SNViewController> init();

  std::shared_ptr<pf::social::SinaWeiboClient> sinaweibo() const;
  // Starts the Sina Weibo sign-in.
  void loginButtonPressed();
  // Asks for the signed-in Sina user's record.
  void userInfoButtonPressed();
  const pf::Value& userInfo() const { return userInfo_; }

  void sinaweiboDidLogIn(pf::social::SinaWeiboClient& client) override;
  void sinaweiboLogInDidCancel(pf::social::SinaWeiboClient& client) override;
  void sinaweibo_logInDidFailWithError(pf::social::SinaWeiboClient& client, const pf::Error& error) override;
  void request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest& request, const pf::Value& result) override;
  void request_didFailWithError(const pf::social::SinaWeiboRequest& request, const pf::Error& error) override;

 protected:
  SNViewController() = default;

 private:
  void failed(const std::string& title, const std::string& message);
  pf::Value userInfo_;
};
