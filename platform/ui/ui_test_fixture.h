// Test fixture for pf_ui tests: a temporary app home, a manual clock bound to a fresh main run
// loop, an empty notification centre, and a fresh application, keyboard and animation log.
// Use from the test's own thread (which becomes the main thread).
#pragma once

#include <memory>

#include "platform/core/run_loop.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace pf::testing {

class UiTest : public kltest::PlatformTest {
 protected:
  UiTest() { resetUi(); }
  ~UiTest() override {
    window.reset();
    resetUi();
  }
  static void resetUi() {
    AlertView::dismissAll();
    ActionSheet::dismissAll();
    Application::resetShared();
    Animation::reset();
    Keyboard::shared().reset();
    Screen::reset();
    MailComposer::reset();
  }
  // A key, visible window of the screen's size.
  std::shared_ptr<Window> makeWindow() {
    window = Window::create();
    window->makeKeyAndVisible();
    return window;
  }
  void run(double seconds) { RunLoop::main().runFor(seconds); }

  std::shared_ptr<Window> window;
};

}  // namespace pf::testing
