// What the profile screens share: the app's navigation controller, the progress overlay, the
// signed-in uid and usage events. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace pf {
class NavigationController;
class ViewController;
}

namespace ProfileSupport {

// The screen's own navigation controller, else the app's (a main-card page has none of its own).
std::shared_ptr<pf::NavigationController> appNav(const pf::ViewController& screen);
void push(const pf::ViewController& from, std::shared_ptr<pf::ViewController> screen);
// What the relation lists say of a reply that is not JSON, as the other screens do.
inline constexpr char kBadReplyMessage[] = "服务器返回异常";
void showBadReply();
// The progress overlay over the key window; empty text shows the spinner alone.
void showProgress(const std::string& text = "");
void dismissProgress();
bool isSignedIn();
// "-1" when signed out.
std::string signedInUid();
void logEvent(const std::string& id, const std::string& label);
// "%d万" of count / 10000 for a count above 9999, else the text as given.
std::string countText(const std::string& count);

}  // namespace ProfileSupport
