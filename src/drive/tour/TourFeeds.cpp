// The tour of the feeds: the rank tab and its lists, the hall's city picker, the nearby tab and
// the shake, the running contest, the follow feed.
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "detail/ImagesBrowser.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "feeds/FlowEntity.h"
#include "feeds/HeadForCell.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/MyAttentionController.h"
#include "feeds/PictureWallCell.h"
#include "feeds/RankViewController.h"
#include "feeds/ShakeViewController.h"
#include "feeds/ShowViewController.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingCell.h"
#include "feeds/VotingController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "net/NetworkIdle.h"
#include "platform/core/run_loop.h"
#include "platform/device/motion.h"
#include "platform/display/display.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "profile/KLFollowListCell.h"

namespace tour {

void rankTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  const drive::Driver& d = tour.driver();
  auto page = app->mainController()->homePage();
  // The scrolled wall slid the top tabs away; a tap on the status bar brings them back.
  if (auto wall = page->pictureWall(); wall && wall->listView()) wall->listView()->scrollToTop();
  tour.settle();
  drive::openHomeTab(d, drive::HomeTab::Rank);
  tour.step("rank", "the rank tab: banner and strips");
  auto rank = std::dynamic_pointer_cast<RankViewController>(page->currentController());
  auto nav = app->navigationController();
  if (!rank || !nav) return;
  if (drive::openRankStrip(d, "user")) {
    tour.step("ranking", "tapped a tile of a person strip: its ranking");
    drive::back(d);
    tour.step("ranking-back", "back on the rank tab");
  }
  if (!drive::openRankStrip(d, "pic")) return;
  tour.step("hot", "tapped a tile of a picture strip: the hot pictures");
  if (auto hot = std::dynamic_pointer_cast<HotViewController>(nav->topViewController())) {
    if (auto cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 0}))) {
      app->window()->tapView(cell->btnFirst);
      tour.settle();
      tour.step("pager", "tapped a hot picture: the picture pager");
      pictureActionsTour(tour, app);
      drive::back(d);
    }
  }
  drive::back(d);
  tour.step("rank-again", "back twice, on the rank tab");
}

// The hall's city button: the picker with the located city, a city chosen, the wall for it; the
// nearby tab; the toolbar's shake: one shake, its card, back.
void peopleTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  const drive::Driver& d = tour.driver();
  auto main = app->mainController();
  auto page = main->homePage();
  auto nav = app->navigationController();
  // A stop asked for ends the walk: nothing more is sent that the end would wait for.
  if (!nav || tour.stopped()) return;
  drive::openHomeTab(d, drive::HomeTab::Hall);
  if (tour.stopped()) return;
  auto picker = drive::openCityPicker(d);
  tour.step("city-picker", "tapped the hall's city button: the located city and the server's cities");
  if (picker) {
    drive::chooseCity(d, 2);
    if (tour.stopped()) return;
    tour.step("city-chosen", "chose \"" + page->pictureWall()->cityName() + "\": the wall reloaded for it");
  }
  if (tour.stopped()) return;
  drive::openHomeTab(d, drive::HomeTab::Nearby);
  tour.step("nearby", "the nearby tab: people near the device");
  if (tour.stopped()) return;
  if (auto shake = main->toolBarButton(MenuBarTagShake); shake && !shake->isHidden()) {
    app->window()->tapView(shake);
    tour.settle();
    if (tour.stopped()) return;
    pf::device::Motion::shared().shake();
    tour.settle();
    // The phone's animation takes 1.1 s.
    pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, ShakeViewController::kAnimationSeconds);
    tour.settle();
    tour.step("shake", "tapped the toolbar's shake and shook the device: a match");
    if (auto presented = std::dynamic_pointer_cast<KLNavigationController>(nav->presentedViewController()))
      if (auto item = presented->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView())
        app->window()->tapView(item->customView());
    tour.settle();
    tour.step("shake-back", "tapped the back button: the shake screen is gone");
  }
}

// The running contest from the rank banner: its entries, one vote, back.
void contestTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto page = app->mainController()->homePage();
  auto nav = app->navigationController();
  drive::openHomeTab(tour.driver(), drive::HomeTab::Rank);
  auto rank = std::dynamic_pointer_cast<RankViewController>(page->currentController());
  if (!rank || !nav || !rank->banner()) return;
  int voting = -1;
  for (std::size_t i = 0; i < rank->topData().size(); ++i)
    if (rank->topData()[i]->strType == "voting") voting = static_cast<int>(i);
  if (voting < 0) return;
  // As a tap on that banner page.
  rank->cycleView_didSelectAtIndex(*rank->banner(), voting);
  tour.settle();
  auto contest = std::dynamic_pointer_cast<VotingController>(nav->topViewController());
  if (!contest) return;
  tour.step("contest", "tapped the contest in the rank banner: " + std::to_string(contest->listData().size()) +
                           " entries, two a row");
  app->window()->layoutIfNeeded();
  if (auto cell = std::dynamic_pointer_cast<VotingCell>(contest->listView()->cellForRowAtIndexPath({0, 0}))) {
    app->window()->tapView(cell->btnFirst->btnTou);
    waitUntilNetworkIdle(8, [&] { return tour.stopped(); });
    pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 0.3);
    tour.step("vote", "voted for " + contest->listData().front()->nick + ": " + std::to_string(app->intCount) +
                          " votes left today");
    tour.settle();
  }
  if (auto item = contest->navigationItem().leftBarButtonItem(); item && item->customView())
    app->window()->tapView(item->customView());
  tour.settle();
}

// The side menu's "动态": the follow feed loaded, a drag hides its bar, a picture in the pager,
// back. The home page's "主播" tab: the anchors loaded, a live anchor's tile opens the live room,
// back.
void followingTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || tour.stopped()) return;
  const drive::Driver& d = tour.driver();
  drive::chooseMenuItem(d, MainTabAttention);
  auto feed = std::dynamic_pointer_cast<MyAttentionController>(main->currentController());
  if (!feed || tour.stopped()) return;
  tour.step("following", "chose \"动态\" in the menu: " + std::to_string(feed->listData().size()) +
                             " pictures of the people followed");
  app->window()->pan(feed->listView(), {160, 420}, {160, 200});
  tour.settle();
  tour.step("following-drag", std::string("dragged the list up: the title bar is ") +
                                  (feed->subTabView()->tag() == 0 ? "hidden" : "shown"));
  app->window()->layoutIfNeeded();
  auto cells = feed->listView()->visibleCells();
  auto cell = cells.empty() ? nullptr : std::dynamic_pointer_cast<PictureWallCell>(cells.front());
  if (!cell) return;
  app->window()->tapView(cell->headView()->btnEnlarge());
  tour.settle();
  if (!std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) || tour.stopped()) return;
  tour.step("following-pager", "tapped a picture: the picture pager");
  drive::back(d);
  tour.step("following-back", "back on the feed");

  drive::chooseMenuItem(d, MainTabHome);
  auto page = main->homePage();
  drive::openHomeTab(d, drive::HomeTab::Anchors);
  auto anchors = std::dynamic_pointer_cast<ShowViewController>(page->currentController());
  if (!anchors || tour.stopped()) return;
  tour.step("anchors", "the anchors tab: " + std::to_string(anchors->listData().size()) + " anchors, two to a row");
  // The first anchor whose chat room is open.
  if (!drive::openAnchorRoom(d, drive::AnchorRoom::Chat) || tour.stopped()) return;
  tour.step("live-room", "tapped a live anchor's tile: the live room");
  // The room draws its own back button over the bar.
  if (auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController()); room && room->backButton())
    app->window()->tapView(room->backButton());
  else if (nav->buttonBack()) app->window()->tapView(nav->buttonBack());
  else nav->popViewControllerAnimated(true);
  tour.settle();
  tour.step("anchors-back", "back on the anchors tab");
}

}  // namespace tour
