// PubFun: class-level helpers of the people screens: follow, unfollow and profile-update
// requests sent on behalf of a screen or cell (which stays the callback and handles the answer),
// cancelling a screen's requests, one stored piece of profile text, and a background picture.
//
// Main thread only (they hand records to the dispatcher). The stored text is guarded by a lock
// all the same, as editing screens may read it from elsewhere.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/RequestCallback.h"
#include "platform/ui/view.h"

class PubFun {
 public:
  // Follow ("AddAttenInfo") or unfollow ("DelAttenInfo") with params {url, index, AttenAction},
  // each key besides url handed back in the record (so a reply finds what it was sent for); any
  // other code sends nothing.
  static void RequestMethodDic_Method_Ade(const pf::Value& params, const RequestCode& code,
                                          const std::shared_ptr<RequestCallback>& callback);
  // Profile update ("UpdateUsrInfo") with params {url, databody, requstType, requstValue} as a
  // raw-body POST; any other code sends nothing.
  static void RequstPostMethod_Method_Ade(const pf::Value& params, const RequestCode& code,
                                          const std::shared_ptr<RequestCallback>& callback);
  static void CancelAllRequst(const std::shared_ptr<RequestCallback>& callback);

  // Missing or empty text stores "" (the stored text then exists, empty).
  static void SetStoreContentSig(const std::optional<std::string>& text);
  // Nothing until set (or after release).
  static std::optional<std::string> GetStoreContentSig();
  static void ReleaseStoreContentSig();

  // Lays "bg.png", repeated from the top-left, over the view in a view of its size; both on black.
  static void setBackView(const std::shared_ptr<pf::View>& view);
};
