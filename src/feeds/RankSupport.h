// What the ranking screens share besides their list base (RankListController): the error code of
// a failed request, pushing on the window's navigation stack, the heads-up messages and the
// sign-in. Replies are read with ResponseEnvelope.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "net/RequestInfo.h"

namespace pf {
class ViewController;
}

namespace RankSupport {

inline constexpr char kEmptyListMessage[] = "没有找到美女呦，下拉刷新试试";
inline constexpr double kHudSeconds = 2.0;

// The code of the request's transport error (REQUESTERROR), 0 when none.
int errorCodeOf(const RequestInfo& info);

bool signedIn();
std::string uidText();
// The full sign-in (the hook the app set on the wall).
void startLogin();
void pushOnRoot(std::shared_ptr<pf::ViewController> controller);
void showHud(const std::string& text, bool error);

}  // namespace RankSupport
