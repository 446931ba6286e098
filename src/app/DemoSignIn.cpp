/*
 * Signs a passport account in and waits for the app server's answer. A passport adapter is built
 * from the shared PelkoSettings with a Listener as its delegate, and its login starts. The
 * Listener hands a successful passport result to LoginManage::loginSucceed, which goes on to the
 * app-server login. Meanwhile the main run loop turns until the success notification arrives, the
 * Listener reports a failure, the handed-over login shows no alert, `giveUp` answers true, or
 * `seconds` pass.
 */
#include "app/DemoSignIn.h"

#include <memory>

#include "account/LoginManage.h"
#include "account/PelkoSettings.h"
#include "passport/VPelkoComAdapter.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"

namespace {

// Acts only on "kLoginNotification". `failed` and `handedOver` are read by the wait loop in
// signIn, and at most one of them is set per event.
class Listener : public VPelkoComDelegate {
 public:
  bool failed = false;
  bool handedOver = false;
  void onPelkoEvent(const VPelkoEvent& event) override {
    if (event.name != "kLoginNotification") return;
    // The passport login counts as failed unless its object reads "0" and it carries a dictionary
    // of user info.
    if (event.object.asText() != "0" || !event.userInfo.isDict()) {
      failed = true;
      return;
    }
    const pf::Value& u = event.userInfo;
    handedOver = true;
    // Five fields are copied as text into a fresh dictionary. A missing key is passed on as
    // whatever asText gives for it, so nothing is validated here.
    LoginManage::instance()->loginSucceed(pf::Value::dict({{"uid", u.get("uid").asText()},
                                                           {"uname", u.get("uname").asText()},
                                                           {"zquss", u.get("zquss").asText()},
                                                           {"ptoken", u.get("ptoken").asText()},
                                                           {"stoken", u.get("stoken").asText()}}));
  }
};

}  // namespace

bool DemoSignIn::signIn(const std::string& user, const std::string& password, double seconds,
                        const std::function<bool()>& giveUp) {
  auto settings = PelkoSettings::sharedSettings();
  auto listener = std::make_shared<Listener>();
  auto adapter = VPelkoComAdapter::initWithAppid_andTpl_andAppKey_andImei_andDelegate(
      settings->appid, settings->tpl, settings->appkey, settings->imei, listener);
  adapter->setEnvironmentType(static_cast<int>(settings->environmentType));
  bool signedIn = false;
  // A token that lives only for this call; the success observer is registered under it.
  auto owner = std::make_shared<int>(0);
  pf::NotificationCenter::shared().addObserver(kSuccesForLogin, owner,
                                               [&signedIn](const pf::Notification&) { signedIn = true; });
  LoginManage::instance()->setIsSave(true);
  // An adapter that refuses to start the login ends the call at once, and the run loop is not
  // turned.
  if (!adapter->loginWithIsPhone_andUserName_andPassword(0, user, password)) return false;
  // A refused app-server login shows its alert and leaves the session empty.
  pf::RunLoop::main().runUntil(
      [&] {
        // Once the passport result has been handed over, the wait also ends when LoginManage shows
        // no alert view; `signedIn` alone then decides the answer.
        return signedIn || listener->failed || (listener->handedOver && !LoginManage::instance()->alertView()) ||
               (giveUp && giveUp());
      },
      seconds);
  // Failure, giving up and timing out all answer false.
  return signedIn;
}
