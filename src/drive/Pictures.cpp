// The roads to pictures: a wall picture's pager, the hall's city picker.
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "detail/ImagesBrowser.h"
#include "drive/Drive.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallController.h"
#include "feeds/RankViewController.h"
#include "feeds/TownViewController.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace drive {

Reached<ImagesBrowser> openWallPicture(const Driver& d, int row) {
  auto app = d.app();
  auto wall = app->mainController()->homePage()->pictureWall();
  if (!wall) return {nullptr, "openWallPicture: no wall"};
  // Scrolls to the top and lays out so the row's cell exists before it is looked up.
  wall->listView()->scrollToTop();
  d.window().layoutIfNeeded();
  // Section 1 holds the wall's pictures (section 0 the posts being uploaded).
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, row}));
  if (!cell) return {nullptr, "openWallPicture: no picture in row " + std::to_string(row)};
  // Taps the cell header's enlarge button rather than the cell, which opens the pager.
  d.tap(cell->headView()->btnEnlarge());
  d.settle();
  auto nav = app->navigationController();
  // The pager counts only when it tops the navigation stack after settling.
  auto pager = nav ? std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) : nullptr;
  return {pager, "openWallPicture: the pager did not open"};
}

Reached<pf::ViewController> openRankStrip(const Driver& d, const std::string& type, int tile) {
  auto app = d.app();
  // Works only when the rank tab is already the home page's current screen. Call openHomeTab
  // first.
  auto rank = std::dynamic_pointer_cast<RankViewController>(app->mainController()->homePage()->currentController());
  if (!rank) return {nullptr, "openRankStrip: the rank tab does not show"};
  std::shared_ptr<pf::View> view;
  // Takes the first strip whose list type equals `type`, then its tile at index `tile`.
  for (const auto& strip : rank->listControllers())
    if (strip->listType() == type) {
      view = strip->tile(tile);
      break;
    }
  if (!view) return {nullptr, "openRankStrip: no tile " + std::to_string(tile) + " in a strip of " + type};
  d.tap(view);
  d.settle();
  auto nav = app->navigationController();
  // A stack of fewer than two screens means the tile pushed nothing.
  if (nav->viewControllers().size() < 2) return {nullptr, "openRankStrip: the tile opened nothing"};
  return {nav->topViewController(), "openRankStrip: nothing shows"};
}

Reached<TownViewController> openCityPicker(const Driver& d) {
  auto app = d.app();
  // The button's tap result is not checked. The picker is judged by the stack's top.
  d.tap(app->mainController()->homePage()->btnCurrentCity());
  d.settle();
  auto nav = app->navigationController();
  return {std::dynamic_pointer_cast<TownViewController>(nav->topViewController()), "openCityPicker: no picker"};
}

Reached<pf::ViewController> chooseCity(const Driver& d, int row) {
  auto app = d.app();
  auto nav = app->navigationController();
  auto picker = std::dynamic_pointer_cast<TownViewController>(nav->topViewController());
  if (!picker) return {nullptr, "chooseCity: no picker"};
  // Lays out so the picker's row cell exists before lookup.
  d.window().layoutIfNeeded();
  auto cell = picker->listView()->cellForRowAtIndexPath({0, row});
  if (cell) d.tap(cell);
  d.settle();
  if (!cell) return {nullptr, "chooseCity: no row " + std::to_string(row)};
  // A picker still on top means the choice did not dismiss it.
  if (nav->topViewController() == picker) return {nullptr, "chooseCity: the picker stayed"};
  // The result is the home page's current screen, which the chosen city reloads.
  return {app->mainController()->homePage()->currentController(), "chooseCity: no wall"};
}

}  // namespace drive
