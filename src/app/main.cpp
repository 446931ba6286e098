// kalimora: the app. It launches the app delegate on the platform's run loop with the real clock;
// headless, "shows" means the window tree, which --snapshots draws to PNG files at the screen's
// scale; --window shows it in a window on the machine's display.
//
//   kalimora [--home DIR] [--snapshots DIR] [--tour] [--seconds N] [--window]
//            [--open-url URL [--source-app ID]] [--push JSON]
//
// --tour walks over what exists (launch; on a signed-out home the sign-in by taps: the chooser,
// the passport login with the demo account typed, signed in; the wall, a scroll, the side menu, a screen pushed from
// it and back, a menu item (the stars), back to the home page, the rank tab with a person
// ranking, the hot pictures and the picture pager, the hall's city picker and a city chosen, the
// nearby tab, the shake screen with one shake, then settings: the private-message switch off and
// on, feedback with an opinion sent, back; a picture shared to Sina Weibo), printing each step, and with --snapshots also writes
// tour.png, every step's picture on one sheet; --seconds runs the loop for N seconds and exits;
// with neither the app runs until SIGINT or SIGTERM (or, with --window, until the window is
// closed). --window signs in as the demo user through the passport road, without taps. --open-url hands the app a URL as
// another app would (from --source-app), --push taps a notification with that JSON payload while
// the app is in the background; both once launch has settled, each printing the app's answer. Hosts are mapped through
// KALIMORA_HOSTS (scripts/run does that). Logs go to standard error. A normal end exits 0.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "account/LoginController.h"
#include "account/LoginManage.h"
#include "account/LoginViewController.h"
#include "app/AppShutdown.h"
#include "app/DemoSignIn.h"
#include "app/FeedbackVC.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/LeftCardHeadView.h"
#include "app/MainControl.h"
#include "app/MyRecommendController.h"
#include "app/SettViewController.h"
#include "app/UIPlaceHolderTextView.h"
#include "ShareKit/ShareDemo.h"
#include "profile/CompilerRecommendController.h"
#include "profile/InviteDemo.h"
#include "profile/InviteViewController.h"
#include "profile/MyDetail.h"
#include "profile/editMyPage.h"
#include "platform/ui/toolbar.h"
#include "camera/ImageCropper.h"
#include "profile/ProfileViewController.h"
#include "ShareKit/ShareViewController.h"
#include "detail/ImagesBrowser.h"
#include "detail/KLImageReplyViewController.h"
#include "detail/KLEmojiView.h"
#include "detail/KLVisitorViewController.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallController.h"
#include "gifts/AlipayController.h"
#include "gifts/FlowersController.h"
#include "gifts/GiftDemo.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "model/GiftListEntity.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "gifts/KLGiftSentViewController.h"
#include "messages/KLCommentBarView.h"
#include "messages/KLForbidViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/FansEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "messages/KLMessageViewController.h"
#include "model/PersonInfoEntity.h"
#include "profile/FollowViewController.h"
#include "app/HeadView.h"
#include "profile/KLFollowListCell.h"
#include "profile/MainPageCell.h"
#include "profile/PersonalInfoView.h"
#include "profile/ProfileViewController.h"
#include "profile/SingleRelationViewController.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/animation.h"
#include "platform/ui/text_view.h"
#include "feeds/FlowCell.h"
#include "feeds/FlowEntity.h"
#include "feeds/HotViewController.h"
#include "feeds/MyAttentionController.h"
#include "feeds/RankViewController.h"
#include "feeds/ShakeViewController.h"
#include "feeds/ShowViewController.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomAudienceCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/KLPhotoBrowser.h"
#include "liveroom/LumoraPlayer.h"
#include "app/HeadView.h"
#include "camera/VoicePlayer.h"
#include "model/CommentEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "feeds/TownViewController.h"
#include "feeds/KLRankEntity.h"
#include "camera/CameraViewController.h"
#include "camera/KLPlayButton.h"
#include "camera/UploadViewController.h"
#include "camera/VoicePlayer.h"
#include "platform/media/audio_recorder.h"
#include "common/FileOperation.h"
#include "platform/gfx/image.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingCell.h"
#include "feeds/VotingController.h"
#include "net/HTTPConnection.h"
#include "net/NetworkIdle.h"
#include "net/UTCSync.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/media/photo_album.h"
#include "platform/ui/button.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/text_view.h"
#include "platform/device/crash_hooks.h"
#include "platform/device/motion.h"
#include "platform/device/push.h"
#include "platform/device/ui_bridge.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/net/request_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/screen.h"
#include "platform/ui/switch_control.h"

#ifdef KL_HAVE_DISPLAY
#include "platform/display/display.h"
#endif

namespace {

std::atomic<bool> gStop{false};
int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
  gStop = true;
  if (gSignalPipe[1] >= 0) {
    char c = 1;
    (void)!write(gSignalPipe[1], &c, 1);
  }
}

// A signal handler may not take the run loop's lock, so a thread of its own hears the handler
// through a pipe and stops and wakes the loop: the idle app sleeps, yet ends at once.
// The text system's first use loads the font map and the system font (tens of milliseconds) under
// the text lock. Done on a worker while the app builds its screens, so neither the first labels
// nor the wall's comment lines wait for it.
void prepareText() {
  pf::OperationQueue::global().add([] {
    const pf::Font font = pf::Font::system(12);
    const std::string sample = "评论 Aa 0:12";
    pf::measureText(sample, font, pf::Size{300, 20});
    pf::Canvas canvas(pf::Size{60, 20}, 2);
    if (canvas.ok()) canvas.drawText(sample, pf::Rect(0, 0, 60, 20), font, pf::Color::black());
  });
}

void watchSignals(pf::RunLoop& loop) {
  if (gSignalPipe[0] < 0) return;
  std::thread([&loop] {
    for (;;) {
      char c;
      ssize_t n = read(gSignalPipe[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      loop.stop();
      loop.wake();
    }
  }).detach();
}

struct Options {
  std::string home;
  std::string snapshots;
  bool tour = false;
  double seconds = -1;
  bool window = false;
  std::string openURL;
  std::string sourceApp;
  std::string pushJSON;
  pf::Value push;
};

int usage() {
  std::fprintf(stderr,
               "usage: kalimora [--home DIR] [--snapshots DIR] [--tour] [--seconds N] [--window]\n"
               "                [--open-url URL [--source-app ID]] [--push JSON]\n");
  return 2;
}

class Tour {
 public:
  explicit Tour(std::string folder) : folder_(std::move(folder)) {}

  // Runs the loop until the app's requests are answered (or `limit` seconds pass), then a little
  // longer so animations and answers posted to the main loop finish.
  void settle(double limit = 8) {
    waitUntilNetworkIdle(limit, [] { return gStop.load(); });
    // As a person would, wait for a heads-up message to go before the next tap: it covers the
    // window and takes the touches.
    pf::RunLoop::main().runUntil(
        [&] {
          auto app = KalimoraAppDelegate::appDelegate();
          if (gStop || !app || !app->window()) return true;
          for (const auto& o : app->window()->overlays())
            if (std::dynamic_pointer_cast<pf::Hud>(o) && !o->isHidden()) return false;
          return true;
        },
        5);
    if (!gStop) pf::RunLoop::main().runUntil([] { return gStop.load(); }, 0.6);
  }

  void step(const std::string& name, const std::string& what) {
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

  // Every step's picture on one sheet, in rows, each under its step's name.
  void writeContactSheet() {
    if (folder_.empty() || shots_.empty()) return;
    constexpr int kColumns = 4;
    constexpr double kGap = 16, kLabel = 28;
    pf::Size cell = shots_.front().image->size();
    int columns = std::min<int>(kColumns, static_cast<int>(shots_.size()));
    int rows = (static_cast<int>(shots_.size()) + kColumns - 1) / kColumns;
    pf::Size sheet{kGap + columns * (cell.width + kGap), kGap + rows * (kLabel + cell.height + kGap)};
    pf::Canvas canvas(sheet, 1.0, true);
    if (!canvas.ok()) return;
    canvas.clear(pf::Color::white());
    for (std::size_t i = 0; i < shots_.size(); ++i) {
      double x = kGap + static_cast<double>(i % kColumns) * (cell.width + kGap);
      double y = kGap + static_cast<double>(i / kColumns) * (kLabel + cell.height + kGap);
      canvas.drawText(shots_[i].name, {x, y, cell.width, kLabel}, pf::Font::boldSystem(16), pf::Color::black());
      canvas.drawImage(*shots_[i].image, {x, y + kLabel, cell.width, cell.height});
      canvas.setStrokeColor(pf::Color(0xFFCCCCCCu));
      canvas.setLineWidth(1);
      canvas.strokeRect({x - 0.5, y + kLabel - 0.5, cell.width + 1, cell.height + 1});
    }
    std::string path = folder_ + "/tour.png";
    if (auto image = canvas.makeImage(); image && pf::files::writeAtomic(path, image->encodePNG()))
      std::printf("contact sheet: %s\n", path.c_str());
    std::fflush(stdout);
  }

 private:
  static std::string describe(const std::shared_ptr<KalimoraAppDelegate>& app) {
    if (!app || !app->rootController()) return "nothing";
    if (auto signIn = LoginManage::instance()->navController(); signIn && signIn->topViewController())
      return "sign-in screen \"" + signIn->topViewController()->title() + "\"";
    auto nav = app->navigationController();
    if (nav && nav->viewControllers().size() > 1) return "pushed screen \"" + nav->topViewController()->title() + "\"";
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

  struct Shot {
    std::string name;
    std::shared_ptr<pf::Image> image;
  };
  std::string folder_;
  int count_ = 0;
  std::vector<Shot> shots_;
};

// The rank tab: a person strip's ranking and back, a picture strip's hot grid, one of its
// pictures in the pager, back twice.
// On the pager's page: a kiss, a comment with an emoji (it comes first), a swipe to the next
// picture, the share board, a mail sent, a save to the album.
void pictureActionsTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  auto pager = nav ? std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) : nullptr;
  if (!pager || gStop) return;
  auto page = pager->pageAt(pager->currentPageIndex());
  if (!page) return;
  // Controls are sent their actions: a heads-up message may be over them.
  page->btnKiss()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  tour.step("page-kiss", "on the pager's page: a kiss");
  if (auto bar = page->commentBarView()) {
    bar->tvComment()->setText("好漂亮[微笑]");
    page->submitClick(nullptr);
    tour.settle();
    tour.step("page-comment", "a comment with an emoji sent: it comes first");
  }
  if (gStop) return;
  pager->showPage(pager->currentPageIndex() + 1);
  tour.settle();
  tour.step("page-swipe", "a swipe to the next picture");
  page = pager->pageAt(pager->currentPageIndex());
  if (!page || gStop) return;
  page->shareBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  tour.step("share-board", "the share board over the page");
  page->shareBoardView()->mailBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  if (auto composer = pf::MailComposer::current()) {
    tour.step("share-mail", "the mail composer with the picture");
    composer->finish(pf::MailComposeResult::Sent);
    tour.settle();
    tour.step("share-mail-sent", "mail sent: the share credit asked for");
  }
  page->savePicture();
  tour.settle();
  tour.step("page-save", pf::PhotoAlbum::shared().savedFiles().empty() ? "save: the picture is still loading"
                                                                        : "saved to the album");
}

void rankTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto page = app->mainController()->homePage();
  // The scrolled wall slid the top tabs away; a tap on the status bar brings them back.
  if (auto wall = page->pictureWall(); wall && wall->listView()) wall->listView()->scrollToTop();
  tour.settle();
  app->window()->tapView(page->btnRank());
  tour.settle();
  tour.step("rank", "the rank tab: banner and strips");
  auto rank = std::dynamic_pointer_cast<RankViewController>(page->currentController());
  auto nav = app->navigationController();
  if (!rank || !nav) return;
  // The back button in the bar of the screen shown.
  auto back = [&] {
    if (nav->viewControllers().size() > 1)
      if (auto item = nav->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView())
        app->window()->tapView(item->customView());
    tour.settle();
  };
  auto stripOf = [&](const std::string& type) -> std::shared_ptr<RankCateController> {
    for (const auto& s : rank->listControllers())
      if (s->listType() == type) return s;
    return nullptr;
  };
  if (auto people = stripOf("user"); people && people->tile(1)) {
    app->window()->tapView(people->tile(1));
    tour.settle();
    tour.step("ranking", "tapped a tile of a person strip: its ranking");
    back();
    tour.step("ranking-back", "back on the rank tab");
  }
  auto pictures = stripOf("pic");
  if (!pictures || !pictures->tile(1)) return;
  app->window()->tapView(pictures->tile(1));
  tour.settle();
  tour.step("hot", "tapped a tile of a picture strip: the hot pictures");
  if (auto hot = std::dynamic_pointer_cast<HotViewController>(nav->topViewController())) {
    if (auto cell = std::dynamic_pointer_cast<HotPhotoCell>(hot->listView()->cellForRowAtIndexPath({0, 0}))) {
      app->window()->tapView(cell->btnFirst);
      tour.settle();
      tour.step("pager", "tapped a hot picture: the picture pager");
      pictureActionsTour(tour, app);
      back();
    }
  }
  back();
  tour.step("rank-again", "back twice, on the rank tab");
}

// The side menu slid open (by the toolbar's button where it shows, else by sliding the card),
// unless it is open already.
void openSideMenu(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  if (app->rootController()->currentCardId() == CardIdLeft) return;
  if (auto side = app->mainController()->toolBarButton(MenuBarTagSideMenu); side && !side->isHidden())
    app->window()->tapView(side);
  else
    app->rootController()->slideCard_animated(CardIdLeft, true);
  tour.settle();
}

// The side menu's item `tab` chosen, the menu opened first.
void chooseMenuItem(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app, int tab) {
  openSideMenu(tour, app);
  if (auto cell = app->homeController()->listView()->cellForRowAtIndexPath(pf::IndexPath{0, tab}))
    app->window()->tapView(cell);
  tour.settle();
}

// From wherever the tour stands: the main card's root, the side menu, its picture tapped. The own
// profile, or null when the menu has no signed-in header or a stop was asked for.
std::shared_ptr<ProfileViewController> openOwnProfile(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || gStop) return nullptr;
  nav->popToRootViewControllerAnimated(false);
  tour.settle();
  openSideMenu(tour, app);
  auto header = menu->headerView();
  if (!header || header->avartaImageView->gestureRecognizers().empty()) return nullptr;
  app->window()->tapView(header->avartaImageView);
  tour.settle();
  if (gStop) return nullptr;
  return std::dynamic_pointer_cast<ProfileViewController>(main->currentController());
}

// The hall's city button: the picker with the located city, a city chosen, the wall for it; the
// nearby tab; the toolbar's shake: one shake, its card, back.
void peopleTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto page = main->homePage();
  auto nav = app->navigationController();
  // A stop asked for ends the walk: nothing more is sent that the end would wait for.
  if (!nav || gStop) return;
  app->window()->tapView(page->btnPicture());
  tour.settle();
  if (gStop) return;
  app->window()->tapView(page->btnCurrentCity());
  tour.settle();
  tour.step("city-picker", "tapped the hall's city button: the located city and the server's cities");
  if (auto picker = std::dynamic_pointer_cast<TownViewController>(nav->topViewController())) {
    app->window()->layoutIfNeeded();
    if (auto cell = picker->listView()->cellForRowAtIndexPath({0, 2})) app->window()->tapView(cell);
    tour.settle();
    if (gStop) return;
    tour.step("city-chosen", "chose \"" + page->pictureWall()->cityName() + "\": the wall reloaded for it");
  }
  if (gStop) return;
  app->window()->tapView(page->btnNearby());
  tour.settle();
  tour.step("nearby", "the nearby tab: people near the device");
  if (gStop) return;
  if (auto shake = main->toolBarButton(MenuBarTagShake); shake && !shake->isHidden()) {
    app->window()->tapView(shake);
    tour.settle();
    if (gStop) return;
    pf::device::Motion::shared().shake();
    tour.settle();
    // The phone's animation takes 1.1 s.
    pf::RunLoop::main().runUntil([] { return gStop.load(); }, ShakeViewController::kAnimationSeconds);
    tour.settle();
    tour.step("shake", "tapped the toolbar's shake and shook the device: a match");
    if (auto presented = std::dynamic_pointer_cast<KLNavigationController>(nav->presentedViewController()))
      if (auto item = presented->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView())
        app->window()->tapView(item->customView());
    tour.settle();
    tour.step("shake-back", "tapped the back button: the shake screen is gone");
  }
}

// Settings from the side menu: the private-message switch off and on, feedback with an opinion
// sent (the screen goes back by itself), back on the settings.
void settingsTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || gStop) return;
  // The centre's back button leaves the side menu open.
  chooseMenuItem(tour, app, MainTabSettings);
  auto settings = std::dynamic_pointer_cast<SettViewController>(main->currentController());
  if (!settings || gStop) return;
  tour.step("settings", "chose \"设置\" in the menu");
  app->window()->tapView(settings->switchPrivateView());
  tour.settle();
  tour.step("private-off", std::string("turned private messages off: the switch is ") +
                               (settings->switchPrivateView()->isOn() ? "on" : "off"));
  app->window()->tapView(settings->switchPrivateView());
  tour.settle();
  tour.step("private-on", std::string("and on again: the switch is ") + (settings->switchPrivateView()->isOn() ? "on" : "off"));
  if (auto cell = settings->listView()->cellForRowAtIndexPath(pf::IndexPath{SettViewController::SectionOther, 0}))
    app->window()->tapView(cell);
  tour.settle();
  auto feedback = std::dynamic_pointer_cast<FeedbackVC>(nav->topViewController());
  if (!feedback || gStop) return;
  feedback->contentTextView()->becomeFirstResponder();
  feedback->contentTextView()->insertText("拍照很好玩，希望多一些滤镜。");
  tour.step("feedback", "tapped \"意见反馈\" and wrote an opinion");
  app->window()->tapView(feedback->rightButton());
  tour.settle();
  tour.step("feedback-sent", "sent it: the server took it and the screen went back");
}

// A wall picture: its detail page loads; the comments scrolled to their next page; the text field
// and the emoji key, an emoji picked into the bar; the visitors grid; back twice.
void detailTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || gStop) return;
  if (app->rootController()->currentCardId() == CardIdLeft || main->currentController() != main->controllers()[MainTabHome])
    chooseMenuItem(tour, app, MainTabHome);
  auto page = main->homePage();
  app->window()->tapView(page->btnPicture());
  tour.settle();
  auto wall = page->pictureWall();
  if (!wall || gStop) return;
  wall->listView()->scrollToTop();
  app->window()->layoutIfNeeded();
  // Section 1 holds the wall's pictures (section 0 the posts being uploaded).
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, 0}));
  if (!cell) return;
  app->window()->tapView(cell->headView()->btnEnlarge());
  tour.settle();
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  auto detail = pager ? pager->currentPage() : nullptr;
  if (!detail || gStop) return;
  tour.step("detail", "tapped a wall picture: its page with the poster, voice, visitors and comments");
  auto table = detail->tableView();
  const std::size_t before = detail->arrayReply().size();
  for (int i = 0; i < 6 && detail->arrayReply().size() == before && !gStop; ++i) {
    app->window()->pan(table, {160, 400}, {160, 60});
    tour.settle();
  }
  tour.step("comments-more", "scrolled the comments: " + std::to_string(detail->arrayReply().size()) + " listed");
  auto bar = detail->commentBarView();
  if (!bar || gStop) return;
  app->window()->tapView(bar->tvComment());
  tour.settle();
  app->window()->tapView(bar->btnEmoji());
  tour.settle();
  if (auto emoji = bar->emojiView())
    app->window()->tap(emoji->convertPointTo({KLEmojiView::kKeyWidth / 2 + 4, KLEmojiView::kKeyHeight / 2 + 4}, nullptr));
  tour.settle();
  tour.step("emoji", "tapped the text field and the emoji key, then an emoji: \"" + bar->tvComment()->text() + "\"");
  detail->resetCommentBarView();
  tour.settle();
  table->setContentOffset({0, 0});
  tour.settle();
  if (auto more = detail->btnVisitorMore()) app->window()->tapView(more);
  tour.settle();
  if (std::dynamic_pointer_cast<KLVisitorViewController>(nav->topViewController()))
    tour.step("visitors", "tapped the visitors' more button: the grid of those who looked");
  for (int i = 0; i < 2 && nav->viewControllers().size() > 1 && !gStop; ++i) {
    if (auto item = nav->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView())
      app->window()->tapView(item->customView());
    tour.settle();
  }
  tour.step("detail-back", "back twice, on the wall");
}

// A conversation with a demo peer: a text sent with two quick taps (one request), a photo, back;
// then the blacklist from the settings, and a user unblocked by a swipe.
void chatTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  auto main = app->mainController();
  if (!nav || gStop || !LoginManage::instance()->isLogin()) return;
  // Into the message centre again (the side menu shows), its conversations tab, the first one.
  auto menu = app->homeController();
  auto header = menu ? menu->headerView() : nullptr;
  if (!header) return;
  app->window()->tapView(header->commentButton);
  tour.settle();
  auto centre = std::dynamic_pointer_cast<KLMessageViewController>(nav->topViewController());
  if (!centre) return;
  app->window()->tapView(centre->tabButton(KLMessageViewController::kTabPrivate));
  tour.settle();
  if (auto row = centre->tableView(KLMessageViewController::kTabPrivate)->cellForRowAtIndexPath({0, 0}))
    app->window()->tapView(row);
  tour.settle();
  auto chat = std::dynamic_pointer_cast<KLPrivateMsgDetailViewController>(nav->topViewController());
  if (!chat) return;
  tour.step("chat", "a conversation: " + std::to_string(chat->arrayData().size()) + " messages, the newest at the bottom");
  if (auto bar = chat->inputToolBar()) {
    app->window()->tapView(bar->textView());
    bar->textView()->insertText("周末一起去拍照吧[微笑]");
    const auto before = chat->arrayData().size();
    app->window()->tapView(bar->btnSubmit());
    app->window()->tapView(bar->btnSubmit());
    tour.settle();
    tour.step("chat-sent", "typed a text and tapped send twice: " + std::to_string(chat->arrayData().size() - before) +
                               " message sent");
  }
  {
    // The picture the camera hands over.
    pf::Canvas canvas({480, 640}, 1.0, true);
    canvas.clear(pf::Color(0xFF6FA8DCu));
    canvas.drawText("周末", {60, 260, 360, 120}, pf::Font::boldSystem(96), pf::Color::white());
    if (auto picture = canvas.makeImage()) chat->uploadImage(picture);
    tour.settle();
    tour.step("chat-photo", "a photo handed in as the camera would: it is sent, then uploaded");
  }
  if (auto back = chat->backButton()) app->window()->tapView(back);
  tour.settle();
  tour.step("chat-back", "back from the conversation, on the conversations tab");
  app->window()->tapView(centre->backButton());
  tour.settle();

  // The centre's back button leaves the side menu open.
  chooseMenuItem(tour, app, MainTabSettings);
  auto settings = std::dynamic_pointer_cast<SettViewController>(main->currentController());
  if (!settings || gStop) return;
  if (auto cell = settings->listView()->cellForRowAtIndexPath(pf::IndexPath{SettViewController::SectionFunctions, 2}))
    app->window()->tapView(cell);
  tour.settle();
  auto forbid = std::dynamic_pointer_cast<KLForbidViewController>(nav->topViewController());
  if (!forbid || gStop) return;
  tour.step("blacklist", "tapped \"黑名单\" in the settings: " + std::to_string(forbid->arrayGift().size()) + " users blocked");
  auto table = forbid->tableView();
  app->window()->layoutIfNeeded();
  const auto before = forbid->arrayGift().size();
  app->window()->pan(table, {260, 32}, {80, 32}, 6, 0.2);
  tour.settle();
  if (!table->rowShowingDeleteConfirmation()) table->showDeleteConfirmationForRow({0, 0});
  if (auto cell = table->cellForRowAtIndexPath({0, 0}); cell && cell->deleteConfirmationButton())
    app->window()->tapView(cell->deleteConfirmationButton());
  tour.settle();
  tour.step("blacklist-unblocked", "swiped the first user and tapped \"解除\": " +
                                       std::to_string(before - forbid->arrayGift().size()) + " unblocked");
}

// The first wall picture's page again: the share board, Sina Weibo (a share-only sign-in the
// first time), a line typed on the share screen and sent; then back twice, on the wall.
void shareTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  auto wall = app->mainController()->homePage()->pictureWall();
  if (!nav || !wall || gStop) return;
  wall->listView()->scrollToTop();
  app->window()->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, 0}));
  if (!cell) return;
  app->window()->tapView(cell->headView()->btnEnlarge());
  tour.settle();
  auto pager = std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController());
  auto detail = pager ? pager->currentPage() : nullptr;
  if (!detail || gStop) return;
  detail->shareBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  detail->shareBoardView()->sinaBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  if (auto screen = std::dynamic_pointer_cast<ShareViewController>(nav->topViewController())) {
    app->window()->tapView(screen->textView());
    screen->clearText();
    screen->textView()->insertText("周末的阳光真好");
    tour.settle();
    tour.step("share", "on the picture's page: the share board, Sina Weibo, a line typed; then sent");
    if (auto item = screen->navigationItem().rightBarButtonItem(); item && item->customView())
      app->window()->tapView(item->customView());
    tour.settle();
    std::printf("   sent: %s\n", nav->topViewController() == screen ? "still on the share screen"
                                                                    : "shared, the share credit reported");
    std::fflush(stdout);
  }
  for (int i = 0; i < 3 && nav->viewControllers().size() > 1 && !gStop; ++i) {
    if (auto item = nav->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView())
      app->window()->tapView(item->customView());
    tour.settle();
  }
}

// The side menu's "动态": the follow feed loaded, a drag hides its bar, a picture in the pager,
// back. The home page's "主播" tab: the anchors loaded, a live anchor's tile opens the live room,
// back.
void followingTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || gStop) return;
  chooseMenuItem(tour, app, MainTabAttention);
  auto feed = std::dynamic_pointer_cast<MyAttentionController>(main->currentController());
  if (!feed || gStop) return;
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
  if (!std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) || gStop) return;
  tour.step("following-pager", "tapped a picture: the picture pager");
  if (auto item = nav->topViewController()->navigationItem().leftBarButtonItem(); item && item->customView()) {
    std::shared_ptr<pf::View> back = item->customView();
    app->window()->tapView(back);
  }
  tour.settle();
  tour.step("following-back", "back on the feed");

  chooseMenuItem(tour, app, MainTabHome);
  auto page = main->homePage();
  app->window()->tapView(page->btnAtten());
  tour.settle();
  auto anchors = std::dynamic_pointer_cast<ShowViewController>(page->currentController());
  if (!anchors || gStop) return;
  tour.step("anchors", "the anchors tab: " + std::to_string(anchors->listData().size()) + " anchors, two to a row");
  // The first anchor whose room is open, chat room or live video.
  const auto& list = anchors->listData();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!(list[i]->isAudio ? list[i]->isEnale : list[i]->isVideo && list[i]->videoOnline)) continue;
    const int row = static_cast<int>(i / 2);
    anchors->listView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    auto flow = std::dynamic_pointer_cast<FlowCell>(anchors->listView()->cellForRowAtIndexPath({0, row}));
    if (flow) app->window()->tapView(i % 2 == 0 ? flow->firstEnlarge : flow->secondEnlarge);
    break;
  }
  tour.settle();
  if (!std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController()) || gStop) return;
  tour.step("live-room", "tapped a live anchor's tile: the live room");
  // The room draws its own back button over the bar.
  if (auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController()); room && room->backButton())
    app->window()->tapView(room->backButton());
  else if (nav->buttonBack()) app->window()->tapView(nav->buttonBack());
  else nav->popViewControllerAnimated(true);
  tour.settle();
  tour.step("anchors-back", "back on the anchors tab");
}

enum class AnchorRoom { Chat, Video };

// From wherever the tour stands: the side menu's home, the anchors tab, and the first tile of a
// live chat (or video) anchor tapped. False when the tab or no such tile shows.
bool openAnchorRoom(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app, AnchorRoom kind) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  while (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(false);
  chooseMenuItem(tour, app, MainTabHome);
  auto page = main->homePage();
  app->window()->tapView(page->btnAtten());
  tour.settle();
  auto anchors = std::dynamic_pointer_cast<ShowViewController>(page->currentController());
  if (!anchors || gStop) return false;
  const auto& list = anchors->listData();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const bool wanted = kind == AnchorRoom::Chat ? list[i]->isAudio && list[i]->isEnale : list[i]->isVideo && list[i]->videoOnline;
    if (!wanted) continue;
    const int row = static_cast<int>(i / 2);
    anchors->listView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    auto flow = std::dynamic_pointer_cast<FlowCell>(anchors->listView()->cellForRowAtIndexPath({0, row}));
    if (flow) app->window()->tapView(i % 2 == 0 ? flow->firstEnlarge : flow->secondEnlarge);
    break;
  }
  tour.settle();
  return true;
}

// The anchors tab's chat room again: the anchor's new clips heard in turn, a gift growing and
// fading in the middle, the gift button's page of the anchor, back in the room, back.
void liveRoomMediaTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || !main || gStop) return;
  if (!openAnchorRoom(tour, app, AnchorRoom::Chat)) return;
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  if (!room || gStop) return;
  tour.step("liveRoomMedia", "the chat room again: the clips heard before stay heard");
  auto wait = [](double seconds, const std::function<bool()>& done) {
    for (double t = 0; t < seconds && !gStop && !done(); t += 0.05)
      pf::RunLoop::main().runUntil([] { return gStop.load(); }, 0.05);
  };
  std::vector<std::string> heard;
  wait(30, [&] {
    auto player = VoicePlayer::instance();
    if (player->isPlaying() && (heard.empty() || heard.back() != player->audioID())) heard.push_back(player->audioID());
    return heard.size() >= 2 && !player->isPlaying() && !player->isDownloading() && !room->isAutoPlaying();
  });
  std::string clips;
  for (const auto& id : heard) clips += (clips.empty() ? "" : ", ") + id;
  tour.step("liveRoom-clips", "a poll brought the anchor's new clips: heard one after another from a second after it: " +
                                  (clips.empty() ? std::string("none") : clips));
  wait(25, [&] {
    const auto& gifts = room->giftImgViewArray();
    return !gifts.empty() && gifts.front()->superview() && pf::Animation::presentation(*gifts.front()).opacity <= 0.55;
  });
  if (!room->giftImgViewArray().empty())
    tour.step("liveRoom-gift", "a poll reported gifts to the anchor: the first grows and fades in the middle (half-way), " +
                                   std::to_string(room->giftImgViewArray().size()) + " queued");
  wait(10, [&] { return room->giftImgViewArray().empty(); });
  auto bar = room->inputToolBar();
  if (bar && bar->btnGift() && !gStop) {
    app->window()->tapView(bar->btnGift());
    tour.settle();
    if (auto page = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController())) {
      tour.step("liveRoom-giftPage", "tapped the gift button: the anchor's gift page");
      if (page->viewGift() && page->viewGift()->btnRose) app->window()->tapView(page->viewGift()->btnRose);
      tour.settle();
      if (auto roses = page->flowerController(); roses && !gStop) {
        tour.step("liveRoom-roses", "tapped the rose: the roses sheet for the anchor, " + roses->lbDisplay()->text());
        app->window()->tapView(roses->btnSong());
        tour.settle();
      }
      // A gift given from the room goes back there by itself.
      const bool back = nav->topViewController() == std::static_pointer_cast<pf::ViewController>(room);
      if (!back) nav->popViewControllerAnimated(true);
      tour.settle();
      tour.step("liveRoom-giftPage-back", back ? "gave a rose: back in the room by itself" : "back in the room");
    }
  }
  room->backPush();
  tour.settle();
}

// The anchors tab's chat room: a poll, the emoji keyboard, a text with an emoji sent, an anchor
// picture opened and closed, an audience portrait's "@ TA", a voice bubble played, back.
void liveRoomTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || gStop) return;
  if (!openAnchorRoom(tour, app, AnchorRoom::Chat)) return;
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  if (!room || gStop) return;
  auto counts = [&] {
    return std::to_string(room->arrayAnchor().size()) + " anchor and " + std::to_string(room->arrayAudience().size()) +
           " audience messages";
  };
  tour.step("liveRoom", "tapped the chat anchor's tile: the chat room, " + counts());
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, 5.5);
  tour.settle();
  tour.step("liveRoom-poll", "a poll later: " + counts() + ", the anchor asks from lmid " +
                                 std::to_string(room->flagOffsetAnchor()));
  auto bar = room->inputToolBar();
  if (!bar || gStop) return;
  app->window()->tapView(bar->textView());
  bar->textView()->insertText("主播好");
  bar->btnEmojiAction(bar->btnEmoji().get());
  tour.settle();
  tour.step("liveRoom-emoji", "typed a text and tapped the emoji key: the bar and the halves rose 216 points");
  bar->emojiSelected("[微笑]");
  bar->refreshButtonSubmitStatus();
  bar->btnSubmit()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  bar->setInputStatusNormal();
  tour.settle();
  tour.step("liveRoom-sent", "typed a text with an emoji and sent it: \"" +
                                 (room->arrayAudience().empty() ? std::string() : room->arrayAudience().back()->msgEntity->content) +
                                 "\" shows once");
  // The anchor's first picture that has arrived.
  for (std::size_t i = 0; i < room->arrayAnchor().size(); ++i) {
    const auto& m = *room->arrayAnchor()[i]->msgEntity;
    if (m.type != "3" || m.lstatus != 0) continue;
    room->tableViewAnchor()->scrollToRowAtIndexPath({0, static_cast<int>(i)}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    if (auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(
            room->tableViewAnchor()->cellForRowAtIndexPath({0, static_cast<int>(i)})))
      cell->btnPicture()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
    break;
  }
  tour.settle();
  if (auto viewer = std::dynamic_pointer_cast<KLPhotoBrowser>(nav->topViewController())) {
    tour.step("liveRoom-picture", "tapped the anchor's picture: the picture viewer");
    if (viewer->backButton()) app->window()->tapView(viewer->backButton());
    else nav->popViewControllerAnimated(true);
    tour.settle();
    tour.step("liveRoom-picture-back", "back in the room");
  }
  // An audience member's portrait: "@ TA".
  for (std::size_t i = 0; i < room->arrayAudience().size(); ++i) {
    if (room->arrayAudience()[i]->msgEntity->type == "2") continue;
    room->tableViewAudience()->scrollToRowAtIndexPath({0, static_cast<int>(i)}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    if (auto cell = std::dynamic_pointer_cast<KLLiveRoomAudienceCell>(
            room->tableViewAudience()->cellForRowAtIndexPath({0, static_cast<int>(i)})))
      cell->btnHeadView()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
    break;
  }
  tour.settle();
  if (auto sheets = pf::ActionSheet::visibleSheets(); !sheets.empty()) {
    tour.step("liveRoom-portrait", "tapped an audience portrait: its sheet");
    sheets.back()->tapButtonAtIndex(sheets.back()->firstOtherButtonIndex() + 1);
    tour.settle();
    tour.step("liveRoom-mention", "chose \"@ TA\": \"" + bar->textView()->text() + "\"");
    bar->textView()->setText("");
    bar->setInputStatusNormal();
    tour.settle();
  }
  // A voice bubble of the anchor.
  for (std::size_t i = 0; i < room->arrayAnchor().size(); ++i) {
    const auto& m = *room->arrayAnchor()[i]->msgEntity;
    if (m.type != "4" || m.lstatus != 0) continue;
    room->tableViewAnchor()->scrollToRowAtIndexPath({0, static_cast<int>(i)}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    if (auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(
            room->tableViewAnchor()->cellForRowAtIndexPath({0, static_cast<int>(i)})))
      cell->ivBackgroundBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
    break;
  }
  tour.settle();
  tour.step("liveRoom-voice", "tapped a voice bubble: clip " + VoicePlayer::instance()->audioID() +
                                  (VoicePlayer::instance()->isPlaying() ? " plays" : " is fetched"));
  room->backPush();
  tour.settle();
  tour.step("liveRoom-back", "back on the anchors tab");
}

// This machine has no camera: the camera screen takes a still, drawn once into the caches unless
// $KALIMORA_CAMERA_STILL names one.
void useDemoStill() {
  if (!CameraViewController::stillPath().empty()) return;
  const std::string still = FileOperation::getImagePath_folderType("camera_still.jpg", FolderTypeCache);
  if (still.empty()) return;
  if (!pf::files::exists(still)) {
    constexpr int w = 480, h = 640;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = static_cast<std::uint8_t>(250 - y / 8);
        p[1] = static_cast<std::uint8_t>(180 + x / 12);
        p[2] = static_cast<std::uint8_t>(150 + y / 7);  // at most 241: no wrap to 0 at the bottom
        p[3] = 255;
      }
    if (!pf::files::writeAtomic(still, pf::Image::fromPixels(w, h, std::move(rgba))->encodeJPEG(0.85)).ok()) return;
  }
  CameraViewController::setStillPath(still);
}

// A wall clip played (downloaded from the picture host), then a post with a recorded clip: the
// camera button, the camera's still, a 3-second recording from a tone, its playback, a caption,
// "发布".
void voiceTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || gStop) return;
  while (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(false);
  if (app->rootController()->currentCardId() == CardIdLeft || main->currentController() != main->controllers()[MainTabHome])
    chooseMenuItem(tour, app, MainTabHome);
  auto page = main->homePage();
  app->window()->tapView(page->btnPicture());
  tour.settle();
  auto wall = page->pictureWall();
  if (!wall || gStop) return;
  wall->listView()->scrollToTop();
  app->window()->layoutIfNeeded();
  for (int row = 0; row < 6 && !gStop; ++row) {
    auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, row}));
    if (!cell || !cell->headView()->btnPlay() || cell->headView()->btnPlay()->isHidden()) continue;
    app->window()->tapView(cell->headView()->btnPlay());
    pf::RunLoop::main().runUntil([] { return gStop || VoicePlayer::instance()->isPlaying(); }, 8);
    pf::RunLoop::main().runUntil([] { return gStop.load(); }, 0.5);
    tour.step("wall-clip", "tapped a picture's voice button: the clip downloaded and plays, its arc growing");
    break;
  }
  pf::RunLoop::main().runUntil([] { return gStop || !VoicePlayer::instance()->isPlaying(); }, 5);
  if (gStop) return;

  auto camera = main->toolBarButton(MenuBarTagCamera);
  if (!camera || camera->isHidden()) return;
  app->window()->tapView(camera);
  tour.settle();
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(app->window()->rootViewController()->presentedViewController());
  auto shooter = presented ? std::dynamic_pointer_cast<CameraViewController>(presented->topViewController()) : nullptr;
  if (!shooter || gStop) return;
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, 0.7);  // the iris opens
  tour.step("camera", "tapped the camera button: the camera, its iris opened on the live preview");
  app->window()->tapView(shooter->shutterButton());
  pf::RunLoop::main().runUntil([&] {
    return gStop || shooter->filterCellsDict().size() == CameraViewController::filterKeys().size();
  }, 10);
  tour.settle();
  tour.step("camera-review", "took the still: the review with its filter strip");
  // "复古", the strip's fourth row.
  shooter->filterTableView()->scrollToRowAtIndexPath({0, 3}, pf::TableViewScrollPosition::Middle, false);
  app->window()->layoutIfNeeded();
  if (auto row = shooter->filterTableView()->cellForRowAtIndexPath({0, 3})) app->window()->tapView(row);
  pf::RunLoop::main().runUntil([&] {
    auto hud = pf::Hud::hudForView(shooter->view());
    return gStop || !hud || !hud->isShowing() || hud->alpha() < 0.5;
  }, 10);
  tour.settle();
  tour.step("camera-filter", "chose \"复古\": the picture in that filter");
  app->window()->tapView(shooter->useButton());
  tour.settle();
  auto post = std::dynamic_pointer_cast<UploadViewController>(presented->topViewController());
  if (!post || gStop) return;
  tour.step("post", "took the still and used it: the post screen");
  // The first post screen shows its guide over the buttons; a tap takes it away, as a user would.
  for (const auto& sub : post->view()->subviews())
    if (std::dynamic_pointer_cast<UserGuideView>(sub)) {
      app->window()->tapView(sub);
      tour.settle();
      break;
    }
  // This machine has no microphone: the recorder hears a tone unless $KALIMORA_MICROPHONE says.
  if (!std::getenv("KALIMORA_MICROPHONE")) pf::AudioRecorder::setInput(pf::AudioInput::tone(392, 0.5));
  const pf::Point hold = post->recordBtn()->convertPointTo({40, 20}, nullptr);
  app->window()->touchDown(hold, 1);
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, 1.5);
  tour.step("post-recording", "holding the record button: the overlay shows the level and the turning dot");
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, 1.5);
  app->window()->touchUp(hold, 1);
  tour.settle(2);
  tour.step("post-recorded", "released after 3 s: a " + std::to_string(post->duration()) + "-second clip");
  app->window()->tapView(post->playBtn());
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, 1.2);
  tour.step("post-playback", "tapped the clip's button: it plays back");
  pf::RunLoop::main().runUntil([] { return gStop || !VoicePlayer::instance()->isPlaying(); }, 5);
  post->textView()->becomeFirstResponder();
  post->textView()->insertText("海边的风");
  post->textView()->resignFirstResponder();
  tour.settle(1);
  tour.step("post-caption", "typed a caption");
  if (auto send = post->sendButton()) app->window()->tapView(send);
  tour.settle();
  tour.step("posted", "tapped \"发布\": the camera closed and the wall uploads the post with its clip");
}

// The running contest from the rank banner: its entries, one vote, back.
void contestTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto page = app->mainController()->homePage();
  auto nav = app->navigationController();
  app->window()->tapView(page->btnRank());
  tour.settle();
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
    waitUntilNetworkIdle(8, [] { return gStop.load(); });
    pf::RunLoop::main().runUntil([] { return gStop.load(); }, 0.3);
    tour.step("vote", "voted for " + contest->listData().front()->nick + ": " + std::to_string(app->intCount) +
                          " votes left today");
    tour.settle();
  }
  if (auto item = contest->navigationItem().leftBarButtonItem(); item && item->customView())
    app->window()->tapView(item->customView());
  tour.settle();
}

// Back to the side menu, then its gift counter: the received gifts, the "免费" tab, a giver
// followed from a row, back; its gift-record button: the sent gifts, the "收费礼物" tab, back.
void giftsTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  if (!nav || gStop) return;
  while (nav->viewControllers().size() > 1 && !gStop) {
    nav->backPush();
    tour.settle();
  }
  openSideMenu(tour, app);
  auto menu = app->homeController();
  auto header = menu ? menu->headerView() : nullptr;
  if (!header) return;
  // The counter shows for women only; for anybody else the menu opens the same page.
  if (!header->giftButton->isHidden()) app->window()->tapView(header->giftButton);
  else menu->switchToViewController(57);
  tour.settle();
  auto received = std::dynamic_pointer_cast<KLGiftReceivedViewController>(nav->topViewController());
  if (!received) return;
  tour.step("gifts-received", "tapped the side menu's gift counter: " + std::to_string(received->listData().size()) +
                                  " gifts received, newest first");
  app->window()->tapView(received->subTabView()->tabArray()[1]);
  tour.settle();
  tour.step("gifts-free", "the \"免费\" tab: " + std::to_string(received->listData().size()) + " free gifts by rank");
  app->window()->layoutIfNeeded();
  for (const auto& ip : received->listView()->indexPathsForVisibleRows()) {
    auto cell = std::dynamic_pointer_cast<KLGiftListCell>(received->listView()->cellForRowAtIndexPath(ip));
    const auto& gift = received->listData()[static_cast<std::size_t>(ip.row)];
    if (!cell || !cell->btnAddFollow->isEnabled() || gift->userEntity->isFollowed != 0) continue;
    app->window()->tapView(cell->btnAddFollow);
    tour.settle();
    tour.step("gifts-follow", "followed " + gift->userEntity->nickname + " from a row: every row of theirs flips");
    break;
  }
  nav->backPush();
  tour.settle();
  tour.step("gifts-back", "back on the side menu");
  app->window()->tapView(header->giftRecordButton);
  tour.settle();
  auto sent = std::dynamic_pointer_cast<KLGiftSentViewController>(nav->topViewController());
  if (!sent) return;
  tour.step("gifts-sent", "tapped the gift-record button: " + std::to_string(sent->listData().size()) + " roses sent");
  if (auto tabs = sent->subTabView()) app->window()->tapView(tabs->tabArray()[1]);
  tour.settle();
  tour.step("gifts-paid", "the \"收费礼物\" tab: " + std::to_string(sent->listData().size()) +
                              " paid gifts, the newest still being sent");
  nav->backPush();
  tour.settle();
  tour.step("gifts-sent-back", "back on the side menu");
}

// What --open-url and --push hand over, once launch has settled; prints the app's answers.
// From the side menu's reply counter into the message centre: the shown tab tapped twice (a
// refresh), the conversations and the likes, a reply answered through the comment bar, back.
void messageCentreTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  openSideMenu(tour, app);
  auto menu = app->homeController();
  auto header = menu ? menu->headerView() : nullptr;
  if (!header) return;
  app->window()->tapView(header->commentButton);
  tour.settle();
  auto nav = app->navigationController();
  auto centre = nav ? std::dynamic_pointer_cast<KLMessageViewController>(nav->topViewController()) : nullptr;
  if (!centre) return;
  tour.step("msg-replies", "tapped the replies counter: the message centre, " +
                               std::to_string(centre->arrayComment().size()) + " replies");
  for (int i = 0; i < 2; ++i) app->window()->tapView(centre->tabButton(KLMessageViewController::kTabReplies));
  tour.settle();
  tour.step("msg-refresh", "tapped the shown tab twice: the replies refreshed");
  app->window()->tapView(centre->tabButton(KLMessageViewController::kTabPrivate));
  tour.settle();
  tour.step("msg-private", "the conversations tab: " +
                               std::to_string(centre->arrayPrivateMsg() ? centre->arrayPrivateMsg()->size() : 0) +
                               " conversations");
  app->window()->tapView(centre->tabButton(KLMessageViewController::kTabLikes));
  tour.settle();
  tour.step("msg-likes", "the likes tab: " + std::to_string(centre->arrayGift().size()) + " likes");
  app->window()->tapView(centre->tabButton(KLMessageViewController::kTabReplies));
  tour.settle();
  if (auto cell = centre->tableView(KLMessageViewController::kTabReplies)->cellForRowAtIndexPath({0, 0})) {
    app->window()->tapView(cell);
    if (auto sheets = pf::ActionSheet::visibleSheets(); !sheets.empty()) sheets.back()->tapButtonAtIndex(1);
    tour.settle();
    if (auto bar = centre->commentBarView(); bar && !bar->isHidden()) {
      bar->tvComment()->insertText("谢谢[微笑]");
      tour.step("msg-answer", "chose \"回复\" on the first reply and wrote an answer");
      app->window()->tapView(bar->btnSubmit());
      tour.settle();
      tour.step("msg-answered", "sent it: \"回复成功\"");
    }
  }
  app->window()->tapView(centre->backButton());
  tour.settle();
  tour.step("msg-back", "tapped the back button: the side menu again");
}

void handOver(Tour& tour, const Options& o) {
  auto& centre = pf::device::PushCenter::shared();
  if (!o.openURL.empty()) {
    bool took = centre.openURL(o.openURL, o.sourceApp);
    std::printf("open-url: %s from \"%s\": the app answered %s\n", o.openURL.c_str(), o.sourceApp.c_str(),
                took ? "YES" : "NO");
    tour.settle();
  }
  if (!o.pushJSON.empty()) {
    pf::Application::shared().enterBackground();
    centre.deliverRemoteNotification(o.push, true);
    auto app = KalimoraAppDelegate::appDelegate();
    std::printf("push: tapped in the background: destination %d\n", app ? app->pushStyle : -1);
    tour.settle();
    tour.step("push", "tapped the notification");
  }
  std::fflush(stdout);
}

// The own profile from the side menu's avatar, its followers, another user's profile from that
// list, a follow there, a photo to the pager and back; then the follow page from the side menu
// and a nickname search.
void profileTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto own = openOwnProfile(tour, app);
  if (!own) return;
  tour.step("profile", "tapped the side menu's picture: the own profile, " + std::to_string(own->listData().size()) +
                           " photos");
  app->window()->tapView(own->personalInfoView()->followerBtn);
  tour.settle();
  auto followers = std::dynamic_pointer_cast<SingleRelationViewController>(nav->topViewController());
  if (!followers || gStop) return;
  tour.step("followers", "tapped the followers count: " + std::to_string(followers->listData().size()) + " followers");
  std::size_t pick = 0;
  for (std::size_t i = 0; i < followers->listData().size(); ++i)
    if (followers->listData()[i]->isFollowed != 1) { pick = i; break; }
  app->window()->layoutIfNeeded();
  if (auto cell = followers->visibleCell(static_cast<int>(pick))) app->window()->tapView(cell->btnHeadView);
  tour.settle();
  auto other = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  if (!other || gStop) return;
  tour.step("other-profile", "tapped a follower's picture: " + (other->personInfoEntity() ? other->personInfoEntity()->nick_name : std::string()) +
                                 "'s profile");
  app->window()->tapView(other->personalInfoView()->followBtn);
  tour.settle();
  tour.step("followed", std::string("tapped follow: ") + (other->isFollowed() ? "followed" : "not followed"));
  app->window()->layoutIfNeeded();
  if (auto cells = other->listView()->visibleCells(); !cells.empty())
    if (auto grid = std::dynamic_pointer_cast<MainPageCell>(cells.front())) other->clickAction_withIndex(*grid, 0);
  tour.settle();
  if (std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) && !gStop) {
    tour.step("profile-pager", "tapped the first photo: the picture pager");
    nav->popViewControllerAnimated(true);
    tour.settle();
    tour.step("profile-back", "back on the profile");
  }
  nav->popToRootViewControllerAnimated(false);
  tour.settle();
  chooseMenuItem(tour, app, MainTabFollow);
  auto follow = std::dynamic_pointer_cast<FollowViewController>(main->currentController());
  if (!follow || gStop) return;
  tour.step("follow-page", "chose \"关注/粉丝\" in the menu: " + std::to_string(follow->followList().size()) + " followers");
  app->window()->tapView(follow->searchBox());
  follow->searchBox()->insertText("七");
  follow->textFieldShouldReturn(*follow->searchBox());
  tour.settle();
  tour.step("search", "searched a nickname: " + std::to_string(follow->searchList().size()) + " users found");
  follow->cancelSearchAction();
  tour.settle();
}


// A signed-out home signs the demo account in as a user would: the toolbar's sign-in button,
// the chooser's passport button, the account typed, "登 录"; then back on the main card.
void signInTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto session = LoginManage::instance();
  if (auto signIn = app->mainController()->toolBarButton(MenuBarTagSignIn); signIn && !signIn->isHidden())
    app->window()->tapView(signIn);
  tour.settle();
  auto chooser = session->loginController();
  tour.step("chooser", "tapped the toolbar's sign-in button: the chooser");
  if (!chooser || gStop) return;
  app->window()->tapView(chooser->tolvanButton());
  tour.settle();
  auto login = chooser->loginController();
  if (!login) return;
  for (auto [field, text] : {std::pair{login->txtUserName(), "demo"}, std::pair{login->txtPassWord(), "kalimora1"}}) {
    app->window()->tapView(field);
    field->insertText(text);
  }
  tour.settle();
  tour.step("passport-login", "tapped the passport button and typed the demo account");
  app->window()->tapView(login->btnLogin());
  // The passport answers through its own client, then the app server's login follows.
  pf::RunLoop::main().runUntil(
      [&] {
        return gStop || (session->isLogin() && !session->navController()) ||
               (login->btnLogin()->isEnabled() && !login->message().empty()) || !pf::AlertView::visibleAlerts().empty();
      },
      30);
  tour.settle();
  tour.step("signed-in", session->isLogin() ? "tapped \"登 录\": signed in as " + session->uid().value_or("")
                                            : "tapped \"登 录\": the demo user could not sign in");
}

// The own profile's details: the nickname editor and a save, the sex picker and a save, a new
// avatar through the camera's still and the square crop; then back to the main card.
void myDetailTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto own = openOwnProfile(tour, app);
  if (!own) return;
  app->window()->tapView(own->personalInfoView()->detailBtn);
  tour.settle();
  auto detail = std::dynamic_pointer_cast<MyDetail>(nav->topViewController());
  if (!detail || gStop) return;
  tour.step("my-detail", "tapped \"详细资料\" on the own profile: the details, " + detail->arrayContent()[1]);
  auto rowCell = [&](int row) { return detail->tableViewCtl()->cellForRowAtIndexPath(pf::IndexPath{0, row}); };
  if (auto cell = rowCell(1)) app->window()->tapView(cell);
  tour.settle();
  auto editor = std::dynamic_pointer_cast<editMyPage>(nav->topViewController());
  if (!editor || !editor->editTextName() || gStop) return;
  app->window()->tapView(editor->clearTextButton());
  editor->editTextName()->insertText("小茉莉");
  tour.step("nickname-editor", "tapped the nickname: the editor, a new name typed");
  if (auto item = editor->navigationItem().rightBarButtonItem(); item && item->customView())
    app->window()->tapView(item->customView());
  tour.settle();
  tour.step("nickname-saved", "tapped the tick: saved, the row shows " + detail->arrayContent()[1]);
  if (auto cell = rowCell(2)) app->window()->tapView(cell);
  tour.settle();
  if (detail->isPanelShown() && detail->pickerSex()) {
    detail->pickerSex()->pickRow(0, 0);
    tour.step("sex-picker", "tapped the sex: the picker, \"男\" chosen");
    if (auto done = detail->toolbar()->itemWithTag(MyDetail::kDoneTag)) app->window()->tapView(done->displayView());
    tour.settle();
    tour.step("sex-saved", "tapped Done: saved, the row shows " + detail->arrayContent()[2]);
  }
  if (auto cell = rowCell(0)) app->window()->tapView(cell);
  tour.settle();
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
  auto camera = presented ? std::dynamic_pointer_cast<CameraViewController>(presented->topViewController()) : nullptr;
  if (!camera || gStop) return;
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, 0.7);  // the iris opens
  tour.step("avatar-camera", "tapped the avatar: the camera");
  app->window()->tapView(camera->shutterButton());
  tour.settle();
  app->window()->tapView(camera->useButton());
  tour.settle();
  if (auto crop = std::dynamic_pointer_cast<ImageCropper>(presented->topViewController())) {
    tour.step("avatar-crop", "took the still and used it: the square crop");
    app->window()->tapView(crop->rightButton());
    tour.settle();
    tour.step("avatar-saved", std::string("saved the crop: the camera closed, the avatar ") +
                                  (detail->smallData() ? "uploaded" : "not uploaded"));
  }
  if (nav->presentedViewController()) nav->dismissViewControllerAnimated(false);
  nav->popToRootViewControllerAnimated(false);
  tour.settle();
}

// The anchors tab's video room: the live stream plays under the tap area, a tap hides the top
// bar and another shows it, back by the bar's own button (the stream stops).
void liveVideoTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || gStop) return;
  if (!openAnchorRoom(tour, app, AnchorRoom::Video)) return;
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  if (!room || !room->isVideoRoom() || gStop) return;
  auto player = LumoraPlayer::playInstance();
  auto video = player->player().view();
  // Prepared, then a moment for the first pictures to be drawn.
  pf::RunLoop::main().runUntil([&] { return gStop || video->superview() == room->view(); }, 20);
  if (!gStop) pf::RunLoop::main().runUntil([] { return gStop.load(); }, 1.5);
  tour.step("liveVideo", video->superview() == room->view()
                             ? "tapped the video anchor's tile: the live stream plays, " +
                                   player->btnCurrent()->currentTitle() + " watching"
                             : "tapped the video anchor's tile: the stream did not come");
  if (auto area = player->btnClick()) {
    app->window()->tapView(area);
    tour.settle();
    tour.step("liveVideo-tap", std::string("tapped the video: the top bar is ") +
                                   (room->videoAnchorTopBar() && room->videoAnchorTopBar()->isHidden() ? "hidden" : "shown"));
    app->window()->tapView(area);
    tour.settle();
  }
  auto bar = room->videoAnchorTopBar();
  if (bar && !bar->subviews().empty()) app->window()->tapView(bar->subviews().front());
  else room->backPush();
  tour.settle();
  tour.step("liveVideo-back", "tapped the top bar's back button: back on the anchors tab, the stream stopped");
}

// The side menu's "邀请好友": the invite page, its editors' picks, a recommended user's profile,
// and back.
void inviteTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || gStop) return;
  chooseMenuItem(tour, app, MainTabInvite);
  auto invite = std::dynamic_pointer_cast<InviteViewController>(main->currentController());
  if (!invite || gStop) return;
  tour.step("invite", "chose \"邀请好友\" in the menu: four ways to invite friends");
  if (auto cell = invite->tableView()->cellForRowAtIndexPath(pf::IndexPath{0, 3})) app->window()->tapView(cell);
  tour.settle();
  auto picks = std::dynamic_pointer_cast<CompilerRecommendController>(nav->topViewController());
  if (!picks || gStop) return;
  tour.step("picks", "tapped \"小编推荐好友\": " + std::to_string(picks->listData().size()) + " users the editors pick");
  if (auto cell = picks->listView()->cellForRowAtIndexPath(pf::IndexPath{0, 0})) app->window()->tapView(cell);
  tour.settle();
  if (std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController()))
    tour.step("picks-profile", "tapped the first user: the profile page");
  for (int i = 0; i < 2 && nav->viewControllers().size() > 1 && !gStop; ++i) {
    if (nav->buttonBack()) app->window()->tapView(nav->buttonBack());
    else nav->popViewControllerAnimated(true);
    tour.settle();
  }
  tour.step("invite-back", "back on the invite page");
}

// Another user's gift page from their profile: roses given (plus, give 2), then the purchase
// sheet as the header's index 1 opens it, 66 chosen, paid through the demo's payment app (9000),
// the alert; back.
void giftBuyTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto own = openOwnProfile(tour, app);
  if (!own) return;
  app->window()->tapView(own->personalInfoView()->followerBtn);
  tour.settle();
  auto followers = std::dynamic_pointer_cast<SingleRelationViewController>(nav->topViewController());
  if (!followers || followers->listData().empty() || gStop) return;
  app->window()->layoutIfNeeded();
  if (auto cell = followers->visibleCell(0)) app->window()->tapView(cell->btnHeadView);
  tour.settle();
  auto other = std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController());
  if (!other || gStop) return;
  const std::string nick = other->personInfoEntity() ? other->personInfoEntity()->nick_name : std::string();
  tour.step("giftbuy-profile", "tapped a follower's picture: " + nick + "'s profile");
  app->window()->tapView(other->personalInfoView()->giftBtn);
  tour.settle();
  auto page = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController());
  if (!page || gStop) return;
  tour.step("giftbuy-page", "tapped the gift button: " + nick + "'s givers, the viewer first, " +
                                std::to_string(page->listData().size()) + " rows");
  app->window()->tapView(page->viewGift()->btnRose);
  tour.settle();
  auto roses = page->flowerController();
  if (!roses || gStop) return;
  app->window()->tapView(roses->btnJia());
  tour.step("giftbuy-roses", "tapped the rose: " + roses->lbDisplay()->text() + ", plus tapped: " +
                                 roses->lbNumber()->text());
  app->window()->tapView(roses->btnSong());
  tour.settle();
  auto hud = pf::Hud::hudForView(app->window());
  tour.step("giftbuy-roses-given", "tapped \"送出礼物\": \"" + (hud && hud->isShowing() ? hud->text() : std::string()) +
                                       "\", the list refreshed (" + std::to_string(page->listData().size()) + " rows)");
  // The page offers the rose alone; the header's index 1 is what opens the purchase.
  page->btnGiftClickWithIndex(1);
  tour.settle();
  auto pay = AlipayController::instancePay();
  if (!pay->btnJia() || gStop) return;
  app->window()->tapView(pay->btnJia());
  tour.settle();
  if (auto picker = pay->pkView()) {
    for (int row = 0; row < picker->numberOfRowsInComponent(0); ++row)
      if (picker->titleForRow(row, 0) == "66") picker->pickRow(row, 0);
    tour.step("giftbuy-purchase-picker", "the purchase sheet, its count picker on 66");
    if (auto toolbar = pay->toolBar(); toolbar && !toolbar->items().empty()) toolbar->items().back()->trigger();
  }
  tour.settle();
  tour.step("giftbuy-purchase", "chose 66: " + (pay->lbMoney() ? pay->lbMoney()->text() : std::string()));
  if (pay->btnSong()) app->window()->tapView(pay->btnSong());
  tour.settle();
  auto alert = pay->paidAlert();
  tour.step("giftbuy-paid", "tapped \"支付宝支付\", the payment app returned 9000: " +
                                (alert ? alert->message().substr(1) : std::string("no confirmation")));
  pf::RunLoop::main().runUntil([] { return gStop.load(); }, AlipayController::kPaidAlertSeconds + 0.5);
  if (nav->topViewController() == page) nav->backPush();
  tour.settle();
  tour.step("giftbuy-back", "back on " + nick + "'s profile");
}

void runTour(Tour& tour) {
  auto app = KalimoraAppDelegate::appDelegate();
  tour.settle();
  tour.step("launch", "launched; set-up, statistics and version check sent");
  if (!LoginManage::instance()->isLogin()) signInTour(tour, app);
  auto main = app->mainController();
  auto page = main->homePage();
  if (auto hall = page->btnPicture(); page->currentItem() != hall) app->window()->tapView(hall);
  tour.settle();
  tour.step("wall", "the hall tab with its picture wall");
  if (auto list = page->currentController()) app->window()->pan(list->view(), {160, 420}, {160, 160});
  tour.settle();
  tour.step("scroll", "scrolled the wall up");
  openSideMenu(tour, app);
  tour.step("side-menu", "opened the side menu");
  auto menu = app->homeController();
  if (auto header = menu->headerView()) {
    app->window()->tapView(header->commentButton);
    tour.settle();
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
  if (auto cell = menu->listView()->cellForRowAtIndexPath(pf::IndexPath{0, MainTabStar})) app->window()->tapView(cell);
  tour.settle();
  tour.step("menu-item", "chose \"明星\" in the menu");
  chooseMenuItem(tour, app, MainTabHome);
  tour.step("back", "back to \"首页\" through the side menu");
  rankTour(tour, app);
  peopleTour(tour, app);
  settingsTour(tour, app);
  detailTour(tour, app);
  shareTour(tour, app);
  contestTour(tour, app);
  followingTour(tour, app);
  messageCentreTour(tour, app);
  chatTour(tour, app);
  profileTour(tour, app);
  giftsTour(tour, app);
  voiceTour(tour, app);
  liveRoomTour(tour, app);
  myDetailTour(tour, app);
  inviteTour(tour, app);
  giftBuyTour(tour, app);
  liveRoomMediaTour(tour, app);
  liveVideoTour(tour, app);
  tour.writeContactSheet();
}

// The application loop: launches the delegate, runs until the tour, the time, a signal or the
// window ends it, then lets the app resign and go to the background as the phone would. Its
// result is the process's exit status: 0 for a normal end.
int applicationMain(const Options& o) {
  prepareText();
  auto& loop = pf::RunLoop::main();
  watchSignals(loop);

  auto& app = pf::Application::shared();
  auto delegate = KalimoraAppDelegate::create();
  app.setDelegate(delegate);
  // Push payloads, URLs from other apps and shakes reach the delegate as on the phone; a socket
  // closed under a write is an error, never the end of the app.
  pf::device::CrashHooks::ignoreBrokenPipe();
  pf::device::connectApplication();
  // Web pages load over HTTP through the host map, as every request of the app.
  WebPageLoader::install();
  // ICU reads the C locale once, on its first formatter; doing that here, before workers parse
  // dates, keeps it from racing the display's own locale calls.
  { pf::DateFormatter warm("yyyy"); }
  app.launch(pf::device::launchOptions());

  Tour tour(o.snapshots);
  if (o.tour || o.window) scriptShareStandInsForDemo();
  if (o.tour || o.window) scriptInviteStandInsForDemo();
  if (o.tour || o.window) scriptPaymentStandInForDemo();
  if (o.tour || o.window) {
    // The tour walks as a signed-in demo user, so the side menu has its header and the toolbar
    // its side-menu button. A signed-out home signs the demo account in as a user would: the
    // tour by taps (its first steps), the window through the passport road directly.
    tour.settle();
    if (LoginManage::instance()->isLogin()) {
      std::printf("signed in as %s (kept from the last run)\n", LoginManage::instance()->uid().value_or("").c_str());
    } else if (o.tour) {
      std::printf("signed out: the tour signs the demo user in by taps\n");
    } else if (!gStop && DemoSignIn::signIn("demo", "kalimora1", 30, [] { return gStop.load(); })) {
      tour.settle();
      std::printf("signed in as the demo user %s through the passport\n",
                  LoginManage::instance()->uid().value_or("").c_str());
    } else {
      std::printf("the demo user could not sign in\n");
    }
  }
  // The camera's stand-in still is made once the launch's screens have loaded (the first
  // settle): it is the camera's, and drawing and encoding it held the main thread on the road to
  // the first wall row.
  useDemoStill();
  if (!o.openURL.empty() || !o.pushJSON.empty()) {
    tour.settle();
    handOver(tour, o);
  }
#ifdef KL_HAVE_DISPLAY
  std::unique_ptr<pf::display::Display> display;
  if (o.window) {
    std::string why;
    display = pf::display::Display::open(delegate->window(), pf::Screen::scale(), &why);
    if (!display) {
      std::fprintf(stderr, "kalimora: --window: %s\n", why.c_str());
      return 2;
    }
    // Closing the window ends the app as SIGTERM does.
    display->setCloseHandler([&loop] {
      gStop = true;
      loop.stop();
    });
  }
#endif
  if (o.tour) {
    runTour(tour);
  } else {
    // A picture of the launched app once its first requests are answered; that wait counts
    // towards --seconds.
    double started = pf::monotonicNow();
    if (!o.snapshots.empty()) {
      tour.settle(o.seconds >= 0 ? std::min(o.seconds, 8.0) : 8);
      tour.step("launch", "launched");
    }
    if (o.seconds >= 0) {
      // A signal ends the run at once, not at the end of the N seconds.
      loop.runUntil([] { return gStop.load(); }, std::max(0.0, o.seconds - (pf::monotonicNow() - started)));
      if (!o.snapshots.empty()) tour.step("after", "ran " + std::to_string(o.seconds) + " s");
    } else if (!gStop) {
      loop.run();
      // What the window showed when it was closed.
      if (o.window && !o.snapshots.empty()) tour.step("end", "the window was closed");
    }
  }
#ifdef KL_HAVE_DISPLAY
  display.reset();
#endif
  app.resignActive();
  app.enterBackground();
  // Nothing may still run when main returns: static destructors would free what it uses.
  if (!AppShutdown::finish()) {
    std::fprintf(stderr, "kalimora: work in flight abandoned after %.0f s\n", AppShutdown::kGraceSeconds);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--home" && i + 1 < argc) o.home = argv[++i];
    else if (a == "--snapshots" && i + 1 < argc) o.snapshots = argv[++i];
    else if (a == "--tour") o.tour = true;
    else if (a == "--seconds" && i + 1 < argc) o.seconds = std::atof(argv[++i]);
    else if (a == "--window") o.window = true;
    else if (a == "--open-url" && i + 1 < argc) o.openURL = argv[++i];
    else if (a == "--source-app" && i + 1 < argc) o.sourceApp = argv[++i];
    else if (a == "--push" && i + 1 < argc) o.pushJSON = argv[++i];
    else return usage();
  }
  if (!o.home.empty() && !pf::AppHome::setRoot(o.home)) {
    std::fprintf(stderr, "kalimora: cannot use %s as the app home\n", o.home.c_str());
    return 1;
  }
  if (!o.snapshots.empty() && !pf::files::makeDirs(o.snapshots)) {
    std::fprintf(stderr, "kalimora: cannot make %s\n", o.snapshots.c_str());
    return 1;
  }
  if (!o.sourceApp.empty() && o.openURL.empty()) return usage();
  if (!o.pushJSON.empty()) {
    auto payload = pf::json::parse(o.pushJSON);
    if (!payload.ok() || !payload->isDict()) {
      std::fprintf(stderr, "kalimora: --push: not a JSON object: %s\n", o.pushJSON.c_str());
      return 2;
    }
    o.push = *payload;
  }
  if (o.window && o.tour) {
    std::fprintf(stderr, "kalimora: --window and --tour do not go together\n");
    return 2;
  }
#ifdef KL_HAVE_DISPLAY
  if (o.window) {
    std::string why;
    if (!pf::display::Display::probe(&why)) {
      std::fprintf(stderr, "kalimora: --window: %s\n", why.c_str());
      return 2;
    }
  }
#else
  if (o.window) {
    std::fprintf(stderr, "kalimora: --window: this build has no display support (SDL2 was not found)\n");
    return 2;
  }
#endif
  if (pipe2(gSignalPipe, O_CLOEXEC) != 0) gSignalPipe[0] = gSignalPipe[1] = -1;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  return applicationMain(o);
}
