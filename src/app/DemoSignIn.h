// DemoSignIn: signs a passport account in through the real road, as a user would: the passport
// adapter's login, its result handed to the session (LoginManage::loginSucceed), then the app
// server's login. The tour, the window and the end-to-end test use it for the demo account.
// Main thread; pumps the main run loop until the session is stored, the sign-in failed, or
// `seconds` (real time) have passed.
#pragma once

#include <functional>
#include <string>

namespace DemoSignIn {

// True once "SUCCESFORLOGIN" was posted for this sign-in. `giveUp`, when set, ends the wait early.
bool signIn(const std::string& user, const std::string& password, double seconds = 30,
            const std::function<bool()>& giveUp = nullptr);

}  // namespace DemoSignIn
