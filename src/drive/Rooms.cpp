// The roads to an anchor's room and to the camera.
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "camera/CameraViewController.h"
#include "drive/Drive.h"
#include "feeds/FlowCell.h"
#include "feeds/FlowEntity.h"
#include "feeds/ShowViewController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace drive {

// Only the first list entry that matches `kind` is tried: Chat needs isAudio and isEnale, any
// other kind needs isVideo and videoOnline. The result is the top of the app's navigation
// controller as a live room, or null with the matching message.
Reached<KLLiveRoomViewController> openAnchorRoom(const Driver& d, AnchorRoom kind) {
  auto app = d.app();
  auto anchors = std::dynamic_pointer_cast<ShowViewController>(app->mainController()->homePage()->currentController());
  if (!anchors) return {nullptr, "openAnchorRoom: the anchors tab does not show"};
  const auto& list = anchors->listData();
  bool tapped = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const bool wanted =
        kind == AnchorRoom::Chat ? list[i]->isAudio && list[i]->isEnale : list[i]->isVideo && list[i]->videoOnline;
    if (!wanted) continue;
    // The list shows two tiles a row, so entry i sits in row i / 2, the left tile when i is even.
    // For example, i = 5 gives row 2 and secondEnlarge.
    const int row = static_cast<int>(i / 2);
    anchors->listView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    // Lays out after the unanimated scroll so the row scrolled to has a cell before it is asked
    // for.
    d.window().layoutIfNeeded();
    auto flow = std::dynamic_pointer_cast<FlowCell>(anchors->listView()->cellForRowAtIndexPath({0, row}));
    // A cell that is not a FlowCell leaves `tapped` false, and the loop still ends at the break.
    if (flow) tapped = d.tap(i % 2 == 0 ? flow->firstEnlarge : flow->secondEnlarge);
    break;
  }
  // Settles whether or not a tile was tapped, so the push has finished before the top controller
  // is read.
  d.settle();
  if (!tapped) return {nullptr, "openAnchorRoom: no tile of a live anchor of that kind"};
  auto nav = app->navigationController();
  return {std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController()),
          "openAnchorRoom: the tile opened no room"};
}

Reached<CameraViewController> openCamera(const Driver& d) {
  auto app = d.app();
  // A hidden button is treated as no button.
  auto camera = app->mainController()->toolBarButton(MenuBarTagCamera);
  if (!camera || camera->isHidden()) return {nullptr, "openCamera: no camera button"};
  d.tap(camera);
  d.settle();
  // The camera is looked for as the top of a navigation controller that the window's root
  // controller presents. Any other presented controller, or none, gives null.
  auto presented =
      std::dynamic_pointer_cast<pf::NavigationController>(d.window().rootViewController()->presentedViewController());
  return {presented ? std::dynamic_pointer_cast<CameraViewController>(presented->topViewController()) : nullptr,
          "openCamera: the button opened no camera"};
}

}  // namespace drive
