// Screen drivers: one function for each road a person takes through the app (launch, sign-in by
// taps, the side menu, the home page's tabs, a wall picture, a profile, the message centre, an
// anchor's room, the camera). The tour and the end-to-end tests walk on them, so a screen is
// taught its road once. A road taps as a person would, waits through its Driver, and says where
// it got or which of its steps failed. Linked by the app's executable and the tests, never by the
// screens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

class CameraViewController;
class HomeController;
class ImagesBrowser;
class KLImageReplyViewController;
class KLRuleViewController;
class KLLiveRoomViewController;
class KLMessageViewController;
class KLPrivateMsgDetailViewController;
class KalimoraAppDelegate;
class LoginController;
class LoginViewController;
class MainControl;
class ProfileViewController;
class QRVViewController;
class SingleRelationViewController;
class TownViewController;

namespace pf {
class View;
class ViewController;
class Window;
}  // namespace pf

namespace drive {

// Where a road got: the screen it reached, or why not, naming the step that failed.
template <class T>
class Reached {
 public:
  Reached(std::shared_ptr<T> screen, std::string failure = {})
      : screen_(std::move(screen)), failure_(screen_ ? std::string() : std::move(failure)) {}

  explicit operator bool() const { return screen_ != nullptr; }
  T* operator->() const { return screen_.get(); }
  const std::shared_ptr<T>& get() const { return screen_; }
  const std::string& failure() const { return failure_; }

  // The screen as the kind the caller expects; a failure naming `step` when it is another.
  template <class U>
  Reached<U> as(const std::string& step) const {
    if (!screen_) return Reached<U>(nullptr, failure_);
    auto cast = std::dynamic_pointer_cast<U>(screen_);
    return Reached<U>(cast, step + ": another screen shows");
  }

 private:
  std::shared_ptr<T> screen_;
  std::string failure_;
};

// How roads wait. `settle` runs after each tap until the app's answers are in and what they
// started has run (the tour in real time, a test on its manual clock); `stop` (optional) ends a
// road early, before its next tap.
class Driver {
 public:
  explicit Driver(std::function<void()> settle, std::function<bool()> stop = {})
      : settle_(std::move(settle)), stop_(std::move(stop)) {}

  std::shared_ptr<KalimoraAppDelegate> app() const;
  pf::Window& window() const;
  void settle() const { settle_(); }
  bool stopped() const { return stop_ && stop_(); }
  bool tap(const std::shared_ptr<pf::View>& view) const;

 private:
  std::function<void()> settle_;
  std::function<bool()> stop_;
};

// The tour's settling, on the platform clock: the network idle (waitUntilNetworkIdle, at most
// `limit` seconds), then, as a person would, a heads-up message gone (it covers the window and
// takes the touches), then `pause` seconds for animations and answers posted to the main loop.
void settleApp(double limit, double pause, const std::function<bool()>& stop);
// The tour's settling for a step whose result is a heads-up message ("回复成功", "礼物已送出"):
// until one with a text shows (at most `limit` seconds), then the network idle while it stays,
// then its fade-in. It is not waited away, so the step's picture shows it. Its text; "" when none
// came, and then it settles as settleApp does.
std::string settleOnHeadsUp(double limit, const std::function<bool()>& stop);

// --- Launch and the frame ---------------------------------------------------------------------

// The launched app settled: its main card.
Reached<MainControl> launched(const Driver& d);
// The side menu slid open (by the toolbar's button where it shows, else by sliding the card),
// unless it is open already.
Reached<HomeController> openSideMenu(const Driver& d);
// The side menu's item `tab` (a MainTabIndex) chosen, the menu opened first: the screen shown.
Reached<pf::ViewController> chooseMenuItem(const Driver& d, int tab);

enum class HomeTab { Hall, Rank, Nearby, Anchors };
// A tab of the home page tapped: the screen it shows.
Reached<pf::ViewController> openHomeTab(const Driver& d, HomeTab tab);
// The back button in the bar of the screen shown tapped: the screen under it.
Reached<pf::ViewController> back(const Driver& d);

// --- Sign-in by taps --------------------------------------------------------------------------

// The toolbar's sign-in button: the chooser.
Reached<LoginController> openSignInChooser(const Driver& d);
// The chooser's passport button, `user` and `password` typed into its login screen.
Reached<LoginViewController> typePassportAccount(const Driver& d, const std::string& user, const std::string& password);
// "登 录" tapped, waiting up to `seconds` for the passport and the app server: the main card,
// signed in (else the login screen's message or alert names why not).
Reached<MainControl> submitSignIn(const Driver& d, double seconds = 30);

// --- Pictures ---------------------------------------------------------------------------------

// The hall's wall picture of `row` (its enlarge button): the picture pager, its page loaded.
Reached<ImagesBrowser> openWallPicture(const Driver& d, int row = 0);
// The rank tab's strip of `type` ("user", "pic"), its tile `tile` tapped: the list it opens.
Reached<pf::ViewController> openRankStrip(const Driver& d, const std::string& type, int tile = 1);
// The hall's city button: the city picker.
Reached<TownViewController> openCityPicker(const Driver& d);
// The city of the picker's row `row` chosen: the picker gone, the wall reloaded for it.
Reached<pf::ViewController> chooseCity(const Driver& d, int row);

// --- People -----------------------------------------------------------------------------------

// From wherever the app stands: the main card's root, the side menu, its picture tapped: the
// own profile.
Reached<ProfileViewController> openOwnProfile(const Driver& d);
// The shown profile's followers count tapped: its followers.
Reached<SingleRelationViewController> openFollowers(const Driver& d, const ProfileViewController& profile);
// The picture of the follower in row `row` tapped: that user's profile.
Reached<ProfileViewController> openFollowerProfile(const Driver& d, const SingleRelationViewController& followers,
                                                   int row);
// The shown profile's first level badge (star, wealth, then fans level): the rules of that level.
Reached<KLRuleViewController> openLevelRules(const Driver& d, const ProfileViewController& profile);

// --- Messages ---------------------------------------------------------------------------------

// The side menu's replies counter tapped (the menu opened first): the message centre.
Reached<KLMessageViewController> openMessageCentre(const Driver& d);
// The centre's conversations tab, its conversation of `row` tapped: its messages.
Reached<KLPrivateMsgDetailViewController> openConversation(const Driver& d, KLMessageViewController& centre,
                                                            int row = 0);

// --- Live rooms -------------------------------------------------------------------------------

enum class AnchorRoom { Chat, Video };
// On the anchors tab: the first tile of a live chat (or video) anchor tapped: the room.
Reached<KLLiveRoomViewController> openAnchorRoom(const Driver& d, AnchorRoom kind);

// --- The camera -------------------------------------------------------------------------------

// The toolbar's camera button: the camera, presented.
Reached<CameraViewController> openCamera(const Driver& d);

}  // namespace drive
