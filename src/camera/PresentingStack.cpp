/*
 * Finds the controllers a camera was opened from and hands its picture back to them. Each function
 * first climbs from the given screen to the presented controller, then to its opener, so each
 * returns nothing or does nothing when the screen is null or has no opener.
 */
#include "camera/PresentingStack.h"

#include "camera/CameraImageReceiver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace {

// The controller that was presented: the camera's navigation controller, or the screen itself.
std::shared_ptr<pf::ViewController> presentedOf(const std::shared_ptr<pf::ViewController>& screen) {
  if (!screen) return nullptr;
  if (auto nav = screen->navigationController()) return nav;
  return screen;
}

}  // namespace

std::vector<std::shared_ptr<pf::ViewController>> presentingStackOf(const std::shared_ptr<pf::ViewController>& screen) {
  auto presented = presentedOf(screen);
  if (!presented) return {};
  // A presented controller reports its presenter; one that is only embedded reports a parent,
  // which is used instead.
  std::shared_ptr<pf::ViewController> opener = presented->presentingViewController();
  if (!opener) opener = presented->parentViewController();
  if (auto stack = std::dynamic_pointer_cast<pf::NavigationController>(opener)) return stack->viewControllers();
  if (opener) {
    if (auto nav = opener->navigationController()) return nav->viewControllers();
    // An opener outside any navigation stack is a stack of one.
    return {opener};
  }
  return {};
}

bool sendUploadImageToNearest(const std::shared_ptr<pf::ViewController>& screen,
                              const std::shared_ptr<const pf::Image>& picture) {
  auto stack = presentingStackOf(screen);
  // Walking from the back checks the topmost screen first.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (auto receiver = std::dynamic_pointer_cast<CameraImageReceiver>(*it)) {
      receiver->uploadImage(picture);
      return true;
    }
  return false;
}

void dismissCameraOf(const std::shared_ptr<pf::ViewController>& screen) {
  auto presented = presentedOf(screen);
  if (!presented) return;
  // A controller reached only through a parent has no presenter, so nothing is dismissed.
  if (auto presenter = presented->presentingViewController()) presenter->dismissViewControllerAnimated(true);
}
