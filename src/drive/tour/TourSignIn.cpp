// The tour on a signed-out home: the demo account signed in by taps.
#include "account/LoginManage.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/device/crash_hooks.h"
#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/display/display.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/photo_album.h"
#include "platform/net/request_queue.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/screen.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"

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
