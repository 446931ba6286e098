/*
 * Hands a share-only sign-in for one source to the session manager.
 */
#include "ShareKit/ShareSignIn.h"

#include "account/LoginManage.h"

void startShareOnlySignIn(const std::shared_ptr<pf::ViewController>& from, const std::string& source) {
  LoginManage::instance()->loginAction_withType(from, source);
}
