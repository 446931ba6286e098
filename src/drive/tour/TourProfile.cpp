// The tour of the people: the settings, the own profile and others', the own details, the invite
// page.
#include "app/FeedbackVC.h"
#include "app/HomeController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "app/SettViewController.h"
#include "app/UIPlaceHolderTextView.h"
#include "camera/CameraViewController.h"
#include "camera/ImageCropper.h"
#include "detail/ImagesBrowser.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "feeds/FlowEntity.h"
#include "gifts/KLRuleViewController.h"
#include "model/FansEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/run_loop.h"
#include "platform/display/display.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "profile/CompilerRecommendController.h"
#include "profile/FollowViewController.h"
#include "profile/InviteViewController.h"
#include "profile/KLFollowListCell.h"
#include "profile/MainPageCell.h"
#include "profile/MyDetail.h"
#include "profile/PersonalInfoView.h"
#include "profile/ProfileViewController.h"
#include "profile/editMyPage.h"

namespace tour {

// Settings from the side menu: the private-message switch off and on, feedback with an opinion
// sent (the screen goes back by itself), back on the settings.
void settingsTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || tour.stopped()) return;
  // The centre's back button leaves the side menu open.
  drive::chooseMenuItem(tour.driver(), MainTabSettings);
  auto settings = std::dynamic_pointer_cast<SettViewController>(main->currentController());
  if (!settings || tour.stopped()) return;
  tour.step("settings", "chose \"设置\" in the menu");
  // The switch is tapped twice. Its isOn state is read after each settle, so each step shows the
  // state the tap produced.
  app->window()->tapView(settings->switchPrivateView());
  tour.settle();
  tour.step("private-off", std::string("turned private messages off: the switch is ") +
                               (settings->switchPrivateView()->isOn() ? "on" : "off"));
  app->window()->tapView(settings->switchPrivateView());
  tour.settle();
  tour.step("private-on", std::string("and on again: the switch is ") + (settings->switchPrivateView()->isOn() ? "on" : "off"));
  // Row 0 of the "other" section is the one tapped to open feedback.
  if (auto cell = settings->listView()->cellForRowAtIndexPath(pf::IndexPath{SettViewController::SectionOther, 0}))
    app->window()->tapView(cell);
  tour.settle();
  auto feedback = std::dynamic_pointer_cast<FeedbackVC>(nav->topViewController());
  if (!feedback || tour.stopped()) return;
  // The text view becomes first responder before insertText, so the typed opinion goes into it.
  feedback->contentTextView()->becomeFirstResponder();
  feedback->contentTextView()->insertText("拍照很好玩，希望多一些滤镜。");
  tour.step("feedback", "tapped \"意见反馈\" and wrote an opinion");
  app->window()->tapView(feedback->rightButton());
  const std::string said = tour.settleOnHeadsUp();
  // The quoted heads-up text is added only when one appeared.
  tour.step("feedback-sent", "sent it: the server took it" + std::string(said.empty() ? "" : " (\"" + said + "\")") +
                                 " and the screen went back");
  tour.settle();
}

// The own profile from the side menu's avatar, its followers, another user's profile from that
// list, a follow there, a photo to the pager and back; then the follow page from the side menu
// and a nickname search.
void profileTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  const drive::Driver& d = tour.driver();
  auto own = drive::openOwnProfile(d).get();
  if (!own) return;
  tour.step("profile", "tapped the side menu's picture: the own profile, " + std::to_string(own->listData().size()) +
                           " photos");
  if (auto rules = drive::openLevelRules(d, *own); rules && !tour.stopped()) {
    // The rules count as loaded only when the web content exists and is not empty.
    const bool loaded = rules->webContent() && !rules->webContent()->content().empty();
    tour.step("level-rules", "tapped the level badge: \"" + std::string(KLRuleViewController::kTitle) + "\", the rules of " +
                                 (rules->type() == 1 ? "the star" : rules->type() == 0 ? "the fans" : "the wealth") +
                                 " level" + (loaded ? "" : ", not loaded"));
    drive::back(d);
  }
  auto followers = drive::openFollowers(d, *own).get();
  if (!followers || tour.stopped()) return;
  tour.step("followers", "tapped the followers count: " + std::to_string(followers->listData().size()) + " followers");
  // Picks the first follower whose isFollowed is not 1. When there is none, pick stays at 0.
  std::size_t pick = 0;
  for (std::size_t i = 0; i < followers->listData().size(); ++i)
    if (followers->listData()[i]->isFollowed != 1) { pick = i; break; }
  auto other = drive::openFollowerProfile(d, *followers, static_cast<int>(pick)).get();
  if (!other || tour.stopped()) return;
  tour.step("other-profile", "tapped a follower's picture: " + (other->personInfoEntity() ? other->personInfoEntity()->nick_name : std::string()) +
                                 "'s profile");
  // The follow button is tapped, and after the settle isFollowed is read to report the result.
  app->window()->tapView(other->personalInfoView()->followBtn);
  tour.settle();
  tour.step("followed", std::string("tapped follow: ") + (other->isFollowed() ? "followed" : "not followed"));
  app->window()->layoutIfNeeded();
  if (auto cells = other->listView()->visibleCells(); !cells.empty())
    if (auto grid = std::dynamic_pointer_cast<MainPageCell>(cells.front())) other->clickAction_withIndex(*grid, 0);
  tour.settle();
  // The pager steps are recorded only when an ImagesBrowser ended up on top.
  if (std::dynamic_pointer_cast<ImagesBrowser>(nav->topViewController()) && !tour.stopped()) {
    tour.step("profile-pager", "tapped the first photo: the picture pager");
    nav->popViewControllerAnimated(true);
    tour.settle();
    tour.step("profile-back", "back on the profile");
  }
  // The stack is popped to its root without animation, so the menu item is chosen from the main
  // card.
  nav->popToRootViewControllerAnimated(false);
  tour.settle();
  drive::chooseMenuItem(d, MainTabFollow);
  auto follow = std::dynamic_pointer_cast<FollowViewController>(main->currentController());
  if (!follow || tour.stopped()) return;
  tour.step("follow-page", "chose \"关注/粉丝\" in the menu: " + std::to_string(follow->followList().size()) + " followers");
  app->window()->tapView(follow->searchBox());
  follow->searchBox()->insertText("七");
  // textFieldShouldReturn is called directly to start the search after the nickname fragment is
  // inserted.
  follow->textFieldShouldReturn(*follow->searchBox());
  tour.settle();
  tour.step("search", "searched a nickname: " + std::to_string(follow->searchList().size()) + " users found");
  // Cancelling the search leaves the follow page without a search running, after the count has
  // been reported.
  follow->cancelSearchAction();
  tour.settle();
}

// The own profile's details: the nickname editor and a save, the sex picker and a save, a new
// avatar through the camera's still and the square crop; then back to the main card.
void myDetailTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto own = drive::openOwnProfile(tour.driver()).get();
  if (!own) return;
  app->window()->tapView(own->personalInfoView()->detailBtn);
  tour.settle();
  auto detail = std::dynamic_pointer_cast<MyDetail>(nav->topViewController());
  if (!detail || tour.stopped()) return;
  // arrayContent is indexed at 1 here and at 2 below, so it must hold at least three entries.
  tour.step("my-detail", "tapped \"详细资料\" on the own profile: the details, " + detail->arrayContent()[1]);
  // Returns the cell at section 0 of the given row, or null when that row has no cell.
  auto rowCell = [&](int row) { return detail->tableViewCtl()->cellForRowAtIndexPath(pf::IndexPath{0, row}); };
  if (auto cell = rowCell(1)) app->window()->tapView(cell);
  tour.settle();
  auto editor = std::dynamic_pointer_cast<editMyPage>(nav->topViewController());
  if (!editor || !editor->editTextName() || tour.stopped()) return;
  // The clear button is tapped first, so the typed name replaces the old one.
  app->window()->tapView(editor->clearTextButton());
  editor->editTextName()->insertText("小茉莉");
  tour.step("nickname-editor", "tapped the nickname: the editor, a new name typed");
  // The tick is the right bar item's custom view. When there is none, nothing is saved.
  if (auto item = editor->navigationItem().rightBarButtonItem(); item && item->customView())
    app->window()->tapView(item->customView());
  tour.settle();
  tour.step("nickname-saved", "tapped the tick: saved, the row shows " + detail->arrayContent()[1]);
  if (auto cell = rowCell(2)) app->window()->tapView(cell);
  tour.settle();
  // The sex steps run only when the panel is shown and has a picker. Row 0 of component 0 is
  // picked.
  if (detail->isPanelShown() && detail->pickerSex()) {
    detail->pickerSex()->pickRow(0, 0);
    tour.step("sex-picker", "tapped the sex: the picker, \"男\" chosen");
    // The Done item is found by its tag, and its display view is tapped.
    if (auto done = detail->toolbar()->itemWithTag(MyDetail::kDoneTag)) app->window()->tapView(done->displayView());
    tour.settle();
    tour.step("sex-saved", "tapped Done: saved, the row shows " + detail->arrayContent()[2]);
  }
  if (auto cell = rowCell(0)) app->window()->tapView(cell);
  tour.settle();
  // The camera is presented in its own navigation controller. Its top must be a
  // CameraViewController, or the tour ends.
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
  auto camera = presented ? std::dynamic_pointer_cast<CameraViewController>(presented->topViewController()) : nullptr;
  if (!camera || tour.stopped()) return;
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 0.7);  // the iris opens
  tour.step("avatar-camera", "tapped the avatar: the camera");
  // The shutter and then the use button are tapped. The crop is looked for on the same presented
  // navigation stack.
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
  // Any presentation still open is dismissed before the stack is popped to its root.
  if (nav->presentedViewController()) nav->dismissViewControllerAnimated(false);
  nav->popToRootViewControllerAnimated(false);
  tour.settle();
}

// The side menu's "邀请好友": the invite page, its editors' picks, a recommended user's profile,
// and back.
void inviteTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || tour.stopped()) return;
  drive::chooseMenuItem(tour.driver(), MainTabInvite);
  auto invite = std::dynamic_pointer_cast<InviteViewController>(main->currentController());
  if (!invite || tour.stopped()) return;
  tour.step("invite", "chose \"邀请好友\" in the menu: four ways to invite friends");
  // Row 3 of section 0 opens the editors' picks.
  if (auto cell = invite->tableView()->cellForRowAtIndexPath(pf::IndexPath{0, 3})) app->window()->tapView(cell);
  tour.settle();
  auto picks = std::dynamic_pointer_cast<CompilerRecommendController>(nav->topViewController());
  if (!picks || tour.stopped()) return;
  tour.step("picks", "tapped \"小编推荐好友\": " + std::to_string(picks->listData().size()) + " users the editors pick");
  // Only the first recommended user is opened. The profile step is recorded only when a
  // ProfileViewController is on top.
  if (auto cell = picks->listView()->cellForRowAtIndexPath(pf::IndexPath{0, 0})) app->window()->tapView(cell);
  tour.settle();
  if (std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController()))
    tour.step("picks-profile", "tapped the first user: the profile page");
  // At most two backs are taken, and only while the stack is deeper than its root. The bar's back
  // button is used when there is one, otherwise a plain pop.
  for (int i = 0; i < 2 && nav->viewControllers().size() > 1 && !tour.stopped(); ++i) {
    if (nav->buttonBack()) app->window()->tapView(nav->buttonBack());
    else nav->popViewControllerAnimated(true);
    tour.settle();
  }
  tour.step("invite-back", "back on the invite page");
}

}  // namespace tour
