#include "passport/VPelkoHelpers.h"

#include <thread>

#include "passport/PelkoStub_test.h"

using namespace _tolvan_vi;
using namespace pelko_test;

namespace {

// Holds the worker just before it hands a result over, until a thread waits for that result.
struct HeldResult {
  static inline std::mutex mutex;
  static inline std::condition_variable cv;
  static inline bool held = false;
  static inline bool waited = false;
  static void Deliver(CVAsyncHttp*, bool result) {
    if (!result) return;
    std::unique_lock<std::mutex> l(mutex);
    held = true;
    cv.notify_all();
    cv.wait_for(l, std::chrono::seconds(30), [] { return waited; });
  }
  static void Waiting(CVAsyncHttp*) {
    std::lock_guard<std::mutex> l(mutex);
    waited = true;
    cv.notify_all();
  }
  static bool WaitHeld() {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, std::chrono::seconds(30), [] { return held; });
  }
};

class PelkoHelper : public PassportStub {
 protected:
  void SetUp() override {
    PassportStub::SetUp();
    HeldResult::held = HeldResult::waited = false;
    identity_.m_tpl = W("lo");
    identity_.m_appId = W("1");
    identity_.m_appKey = W(kKey);
    identity_.m_clientId = W("dev-1");
    identity_.m_dataDir = Dir();
  }
  void TearDown() override {
    VAsyncHttpSetHooks({});
    PassportStub::TearDown();
  }
  CVIdentify identity_;
};

// The helper goes while the worker hands it the reply: the reply is still read by the helper
// that asked (the logout's own reading of "errno" "2" is -302; a plain helper's is 2).
TEST_F(PelkoHelper, AHelperLetGoDuringItsResultStillReadsItAsItself) {
  server_.route("POST", "/pelko/logout", Json(R"({"errno":"2"})"));
  VAsyncHttpHooks hooks;
  hooks.deliver = &HeldResult::Deliver;
  hooks.waiting = &HeldResult::Waiting;
  VAsyncHttpSetHooks(hooks);
  auto* logout = new CVOwned<CVLogoutHelper>;
  ASSERT_EQ(logout->Logout(&recorder_, identity_, W("z"), W("p"), W("s")), -101);
  ASSERT_TRUE(HeldResult::WaitHeld());
  std::thread owner([&] { delete logout; });
  owner.join();
  EXPECT_EQ(recorder_.Wait().code, -302);
}

}  // namespace
