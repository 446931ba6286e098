// What the ranking screens share: reading a reply body, the error code of a failed request,
// pushing on the window's navigation stack, the heads-up messages and the sign-in.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/RequestInfo.h"
#include "platform/core/value_fwd.h"

namespace pf {
class ViewController;
}

namespace RankSupport {

inline constexpr char kEmptyListMessage[] = "没有找到美女呦，下拉刷新试试";
inline constexpr char kAccountOccupiedMessage[] = "操作失败，该帐号已在别处登录，如需继续，请重新登录";
inline constexpr double kHudSeconds = 2.0;

// The reply's bytes (or text) read as a JSON object; nothing when they are not one.
std::optional<pf::Value> jsonObject(const pf::Value& data);
// The reply's bytes as a JSON object when the server answered with a 2xx status (or the status
// is not known, as for a stored reply); nothing otherwise. A refusal page is not a list.
std::optional<pf::Value> goodReply(const RequestInfo& info);
// The integer value of the reply's `status` text; nothing when it has none that reads as one.
std::optional<int> statusOf(const pf::Value& reply);
// The code of the request's transport error (REQUESTERROR), 0 when none.
int errorCodeOf(const RequestInfo& info);
// The dispatcher's code for a reply it could not read.
int badReplyCode();

bool signedIn();
std::string uidText();
// The full sign-in (the hook the app set on the wall).
void startLogin();
void pushOnRoot(std::shared_ptr<pf::ViewController> controller);
void showHud(const std::string& text, bool error);

}  // namespace RankSupport
