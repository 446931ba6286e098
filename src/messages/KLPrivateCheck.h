// KLPrivateCheck: the one-time feature-activation call for each signed-in account; the user
// defaults remember ("ActiveStatus1708" + uid) that it succeeded.
//
// Main thread only; shared() creates the object on first use under a lock and has it follow
// "SUCCESFORLOGIN" (the call for the account just signed in). An answer counts only when its
// status is an integer 0 and the account it was made for is still the one signed in.
#pragma once

#include <memory>
#include <string>

#include "net/RequestCallback.h"

inline constexpr char kPrivateCheckRequestCode[] = "kPrivateCheckNotification";

class KLPrivateCheck : public RequestCallback, public std::enable_shared_from_this<KLPrivateCheck> {
 public:
  static std::shared_ptr<KLPrivateCheck> shared();
  static void releaseShared();

  // The user-default key of the activation flag for a uid.
  static std::string activationKey(const std::string& uid);
  bool shouldCheckPrivate() const;
  void checkPrivate();
  void requestSucces(RequestInfo info) override;

 protected:
  KLPrivateCheck() = default;
};
