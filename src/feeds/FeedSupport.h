// What the feed screens (the wall, the rankings, stars, nearby, the city picker, shake) share:
// pushing on the window's navigation stack, the heads-up messages and the sign-in. Replies and a
// request's transport error are read with ResponseEnvelope.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

class ResponseEnvelope;

namespace pf {
class View;
class ViewController;
}

namespace FeedSupport {

inline constexpr char kRankEmptyListMessage[] = "没有找到美女呦，下拉刷新试试";
inline constexpr double kHudSeconds = 2.0;

bool signedIn();
std::string uidText();
// The full sign-in (the hook the app set on the wall).
void startLogin();
void pushOnRoot(std::shared_ptr<pf::ViewController> controller);
void showHud(const std::string& text, bool error);
// For lists whose status is not read: a reply that is no JSON object, or one saying the account
// is signed in elsewhere, is no page. Answers whether it is none.
bool isNoPage(const ResponseEnvelope& reply);
// The grey title bar at the top of a screen ("bg_top bar" behind a bold 18-point title), tag 1.
std::shared_ptr<pf::View> titleBar(double width, double height, const std::string& title);

}  // namespace FeedSupport
