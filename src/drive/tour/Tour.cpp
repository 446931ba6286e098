// The tour's steps and pictures, the frame's walk (the wall, the side menu, a screen pushed from
// it and back, a menu item), and the table of walks.
#include "drive/tour/Tour.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "account/LoginManage.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/LeftCardHeadView.h"
#include "app/MainControl.h"
#include "camera/CameraViewController.h"
#include "camera/ImageCropper.h"
#include "camera/UploadViewController.h"
#include "detail/ImagesBrowser.h"
#include "drive/ContactSheet.h"
#include "feeds/ShakeViewController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/KLPhotoBrowser.h"
#include "messages/KLMessageViewController.h"
#include "profile/editMyPage.h"
#include "platform/core/files.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace tour {

namespace {

// The first text of a label in a view or under it (a title view).
std::string labelText(const std::shared_ptr<pf::View>& view) {
  if (!view) return {};
  if (auto label = std::dynamic_pointer_cast<pf::Label>(view); label && !label->text().empty()) return label->text();
  for (const auto& sub : view->subviews())
    if (auto text = labelText(sub); !text.empty()) return text;
  return {};
}

// What kind of screen a controller is, for one whose own title does not say it ("" for a kind
// without a name here).
std::string screenKind(pf::ViewController& screen) {
  if (dynamic_cast<ImagesBrowser*>(&screen)) return "picture pager";
  if (auto room = dynamic_cast<KLLiveRoomViewController*>(&screen)) return room->isVideoRoom() ? "live video room" : "live room";
  if (dynamic_cast<KLPhotoBrowser*>(&screen)) return "picture viewer";
  if (dynamic_cast<editMyPage*>(&screen)) return "one-field editor";
  if (dynamic_cast<CameraViewController*>(&screen)) return "camera";
  if (dynamic_cast<UploadViewController*>(&screen)) return "post screen";
  if (dynamic_cast<ImageCropper*>(&screen)) return "square crop";
  if (dynamic_cast<ShakeViewController*>(&screen)) return "shake screen";
  if (dynamic_cast<pf::MailComposer*>(&screen)) return "mail composer";
  return {};
}

// The class of a screen, for one that has neither a title nor a kind here.
std::string className(pf::ViewController& screen) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(screen).name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : typeid(screen).name();
  std::free(name);
  return text;
}

// A screen in words: its title; else the title its bar shows, with its kind; else its kind (or
// class).
std::string screenName(const std::shared_ptr<pf::ViewController>& screen) {
  if (!screen) return "none";
  if (!screen->title().empty()) return "\"" + screen->title() + "\"";
  std::string title = screen->navigationItem().title();
  if (title.empty()) title = labelText(screen->navigationItem().titleView());
  const std::string kind = screenKind(*screen);
  if (title.empty()) return kind.empty() ? className(*screen) : kind;
  return "\"" + title + "\"" + (kind.empty() ? "" : " (" + kind + ")");
}

// What the window shows, in words, for the step's "shows:" line.
std::string describe(const std::shared_ptr<KalimoraAppDelegate>& app) {
  if (!app || !app->rootController()) return "nothing";
  if (auto signIn = LoginManage::instance()->navController(); signIn && signIn->topViewController())
    return "sign-in screen \"" + signIn->topViewController()->title() + "\"";
  if (auto window = app->window()) {
    auto visible = window->visibleViewController();
    for (auto c = visible; c; c = c->parentViewController())
      if (c->presentingViewController()) return "presented screen " + screenName(visible);
  }
  auto nav = app->navigationController();
  if (nav && nav->viewControllers().size() > 1) return "pushed screen " + screenName(nav->topViewController());
  auto root = app->rootController();
  auto main = app->mainController();
  std::string text;
  if (root->currentCardId() == CardIdLeft) {
    text = "side menu";
    if (auto home = app->homeController(); home && home->headerView())
      text += " (header: " + home->headerView()->nickNameLabel->text() + ")";
    return text;
  }
  int index = -1;
  for (int i = 0; i < 7; ++i)
    if (main->controllers()[i] == main->currentController()) index = i;
  text = "main card, screen \"" + std::string(MainControl::screenName(index)) + "\"";
  if (index == MainTabHome) {
    auto page = main->homePage();
    if (auto item = page->currentItem()) text += ", tab \"" + item->currentTitle() + "\"";
  }
  auto side = main->toolBarButton(MenuBarTagSideMenu);
  text += side && !side->isHidden() ? ", signed-in toolbar" : ", signed-out toolbar";
  return text;
}

}  // namespace

Tour::Tour(std::string folder, std::function<bool()> stop)
    : folder_(std::move(folder)), stop_(std::move(stop)), driver_([this] { settle(); }, stop_) {}

void Tour::settle(double limit) { drive::settleApp(limit, 0.6, stop_); }

std::string Tour::settleOnHeadsUp(double limit) { return drive::settleOnHeadsUp(limit, stop_); }

void Tour::step(const std::string& name, const std::string& what) {
  ++count_;
  auto app = KalimoraAppDelegate::appDelegate();
  std::string shown = describe(app);
  std::printf("%d. %s: %s\n   shows: %s\n", count_, name.c_str(), what.c_str(), shown.c_str());
  if (!folder_.empty() && app && app->window()) {
    char file[64];
    std::snprintf(file, sizeof file, "%02d-%s.png", count_, name.c_str());
    std::string path = folder_ + "/" + file;
    // At the screen's scale, as the phone showed it: text is sharp.
    if (auto shot = app->window()->snapshot(pf::Screen::scale())) {
      if (pf::files::writeAtomic(path, shot->encodePNG())) std::printf("   picture: %s\n", path.c_str());
      shots_.push_back({std::to_string(count_) + ". " + name, std::move(shot)});
    }
  }
  std::fflush(stdout);
}

void Tour::writeContactSheet() {
  if (folder_.empty() || shots_.empty()) return;
  std::vector<drive::SheetPicture> pictures;
  for (const auto& shot : shots_) pictures.push_back({shot.name, shot.image});
  for (const auto& path : drive::writeContactSheets(folder_, "tour", pictures))
    std::printf("contact sheet: %s\n", path.c_str());
  // The single sheet of earlier runs no longer matches the pictures beside it.
  pf::files::remove(folder_ + "/tour.png");
  std::fflush(stdout);
}

// The hall's wall and a scroll; the side menu, the message centre pushed from it and popped; a
// menu item (the stars) and back to the home page.
void wallTour(Tour& tour, const App& app) {
  const drive::Driver& d = tour.driver();
  auto main = app->mainController();
  auto page = main->homePage();
  if (auto hall = page->btnPicture(); page->currentItem() != hall) app->window()->tapView(hall);
  tour.settle();
  tour.step("wall", "the hall tab with its picture wall");
  if (auto list = page->currentController()) app->window()->pan(list->view(), {160, 420}, {160, 160});
  tour.settle();
  tour.step("scroll", "scrolled the wall up");
  drive::openSideMenu(d);
  tour.step("side-menu", "opened the side menu");
  auto menu = app->homeController();
  if (auto header = menu->headerView()) {
    drive::openMessageCentre(d);
    tour.step("pushed", "tapped the replies counter of the side menu");
    if (auto nav = app->navigationController(); nav && nav->viewControllers().size() > 1) {
      if (auto centre = std::dynamic_pointer_cast<KLMessageViewController>(nav->topViewController()))
        app->window()->tapView(centre->backButton());
      else if (nav->buttonBack())
        app->window()->tapView(nav->buttonBack());
    }
    tour.settle();
    tour.step("popped", "tapped the back button; the side menu stays open");
  }
  drive::chooseMenuItem(d, MainTabStar);
  tour.step("menu-item", "chose \"明星\" in the menu");
  drive::chooseMenuItem(d, MainTabHome);
  tour.step("back", "back to \"首页\" through the side menu");
}

namespace {

// The walks in the order the tour takes them, each with the area whose file holds it.
struct Walk {
  const char* area;
  void (*walk)(Tour&, const App&);
};
constexpr Walk kWalks[] = {
    {"feeds", wallTour},          {"feeds", rankTour},         {"feeds", peopleTour},
    {"profile", settingsTour},    {"detail", detailTour},      {"detail", shareTour},
    {"feeds", contestTour},       {"feeds", followingTour},    {"messages", messageCentreTour},
    {"messages", chatTour},       {"profile", profileTour},    {"gifts", giftsTour},
    {"camera", voiceTour},        {"liveroom", liveRoomTour},  {"profile", myDetailTour},
    {"profile", inviteTour},      {"gifts", giftBuyTour},      {"liveroom", liveRoomMediaTour},
    {"liveroom", liveVideoTour},
};

}  // namespace

void run(Tour& tour) {
  auto app = KalimoraAppDelegate::appDelegate();
  drive::launched(tour.driver());
  tour.step("launch", "launched; set-up, statistics and version check sent");
  if (!LoginManage::instance()->isLogin()) signInTour(tour, app);
  for (const auto& walk : kWalks) walk.walk(tour, app);
  tour.writeContactSheet();
}

}  // namespace tour
