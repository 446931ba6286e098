// Test support: share-only credentials stored as a finished share sign-in leaves them.
#pragma once

#include <string>

#include "account/Log.h"
#include "account/LoginManage.h"
#include "platform/core/clock.h"

namespace sharetest {

// A share row of "sina" or "qq": its user id (the openId for QQ) and token, valid for `seconds`
// from now on the platform clock.
inline void storeShareSignIn(const std::string& source, const std::string& token, double seconds = 3600,
                             const std::string& userID = "1900000001") {
  (void)Log::replaceShareLog(userID, token, userID, token, source, LoginManage::dateDescription(pf::now() + seconds));
}

}  // namespace sharetest
