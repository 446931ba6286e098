// The tour on a signed-out home: the demo account signed in by taps.
#include "account/LoginManage.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "platform/display/display.h"
#include "platform/ui/button.h"

namespace tour {

// A signed-out home signs the demo account in as a user would: the toolbar's sign-in button,
// the chooser's passport button, the account typed, "登 录"; then back on the main card.
void signInTour(Tour& tour, const App&) {
  const drive::Driver& d = tour.driver();
  auto session = LoginManage::instance();
  auto chooser = drive::openSignInChooser(d);
  tour.step("chooser", "tapped the toolbar's sign-in button: the chooser");
  if (!chooser || tour.stopped()) return;
  if (!drive::typePassportAccount(d, "demo", "kalimora1")) return;
  tour.step("passport-login", "tapped the passport button and typed the demo account");
  drive::submitSignIn(d);
  tour.step("signed-in", session->isLogin() ? "tapped \"登 录\": signed in as " + session->uid().value_or("")
                                            : "tapped \"登 录\": the demo user could not sign in");
}

}  // namespace tour
