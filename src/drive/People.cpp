// The roads to people and messages: the own profile, followers, a follower's profile; the
// message centre and a conversation.
#include "app/GBCardStackController.h"
#include "app/HeadView.h"
#include "app/HomeController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/LeftCardHeadView.h"
#include "app/MainControl.h"
#include "drive/Drive.h"
#include "gifts/KLRuleViewController.h"
#include "messages/KLMessageViewController.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "profile/KLFollowListCell.h"
#include "profile/PersonalInfoView.h"
#include "profile/ProfileViewController.h"
#include "profile/SingleRelationViewController.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace drive {

Reached<ProfileViewController> openOwnProfile(const Driver& d) {
  auto app = d.app();
  auto nav = app->navigationController();
  if (!nav || !app->mainController() || !app->homeController()) return {nullptr, "openOwnProfile: no frame"};
  // Checked before popping, so a stopped run leaves the stack as it was.
  if (d.stopped()) return {nullptr, "openOwnProfile: stopped"};
  // Pops without animation so the menu is always reached from the main card's root.
  nav->popToRootViewControllerAnimated(false);
  d.settle();
  auto menu = openSideMenu(d);
  if (!menu) return {nullptr, menu.failure()};
  auto header = menu->headerView();
  // An avatar with no gesture recognizer is taken as the signed-out header, which opens nothing.
  if (!header || header->avartaImageView->gestureRecognizers().empty())
    return {nullptr, "openOwnProfile: the menu has no signed-in header"};
  d.tap(header->avartaImageView);
  d.settle();
  if (d.stopped()) return {nullptr, "openOwnProfile: stopped"};
  // The profile is read as the main card's current screen, not from the navigation stack.
  return {std::dynamic_pointer_cast<ProfileViewController>(app->mainController()->currentController()),
          "openOwnProfile: the picture opened no profile"};
}

Reached<SingleRelationViewController> openFollowers(const Driver& d, const ProfileViewController& profile) {
  // Assumes the profile has its info view. The tap's result is not checked, and the list is judged
  // by what tops the stack.
  d.tap(profile.personalInfoView()->followerBtn);
  d.settle();
  auto nav = d.app()->navigationController();
  return {std::dynamic_pointer_cast<SingleRelationViewController>(nav->topViewController()),
          "openFollowers: the count opened no list"};
}

Reached<ProfileViewController> openFollowerProfile(const Driver& d, const SingleRelationViewController& followers,
                                                   int row) {
  // Lays out first so that visibleCell can find the row's cell on a freshly pushed list.
  d.window().layoutIfNeeded();
  auto cell = followers.visibleCell(row);
  // The tap goes to the row's head button, not the cell, so it opens that follower's profile.
  if (cell) d.tap(cell->btnHeadView);
  d.settle();
  if (!cell) return {nullptr, "openFollowerProfile: no row " + std::to_string(row)};
  auto nav = d.app()->navigationController();
  return {std::dynamic_pointer_cast<ProfileViewController>(nav->topViewController()),
          "openFollowerProfile: the picture opened no profile"};
}

Reached<KLRuleViewController> openLevelRules(const Driver& d, const ProfileViewController& profile) {
  const auto& info = *profile.personalInfoView();
  bool tapped = false;
  // Tries the star, wealth and fans badges in that order. It taps the first one that exists, is
  // visible and is in a window, and taps only that one.
  for (const auto& badge : {info.starRankBtn, info.wealthRankBtn, info.fansRankBtn})
    if (badge && !badge->isHidden() && badge->window()) {
      tapped = d.tap(badge);
      break;
    }
  d.settle();
  // Fails both when no badge qualifies and when the tap itself is refused.
  if (!tapped) return {nullptr, "openLevelRules: no level badge shows"};
  auto nav = d.app()->navigationController();
  return {std::dynamic_pointer_cast<KLRuleViewController>(nav->topViewController()),
          "openLevelRules: the badge opened no rules"};
}

Reached<KLMessageViewController> openMessageCentre(const Driver& d) {
  auto menu = openSideMenu(d);
  if (!menu) return {nullptr, menu.failure()};
  auto header = menu->headerView();
  if (!header) return {nullptr, "openMessageCentre: the menu has no signed-in header"};
  // The replies counter sits in the signed-in header, so a missing header fails before any tap.
  d.tap(header->commentButton);
  d.settle();
  auto nav = d.app()->navigationController();
  // Guards a missing navigation controller, which the other roads here dereference.
  return {nav ? std::dynamic_pointer_cast<KLMessageViewController>(nav->topViewController()) : nullptr,
          "openMessageCentre: the counter opened no centre"};
}

Reached<KLPrivateMsgDetailViewController> openConversation(const Driver& d, KLMessageViewController& centre, int row) {
  // Switches to the private-messages tab first, because each tab has its own table.
  d.tap(centre.tabButton(KLMessageViewController::kTabPrivate));
  d.settle();
  // Conversations are rows of section 0 of that tab's table.
  auto cell = centre.tableView(KLMessageViewController::kTabPrivate)->cellForRowAtIndexPath({0, row});
  if (cell) d.tap(cell);
  d.settle();
  if (!cell) return {nullptr, "openConversation: no conversation in row " + std::to_string(row)};
  auto nav = d.app()->navigationController();
  return {std::dynamic_pointer_cast<KLPrivateMsgDetailViewController>(nav->topViewController()),
          "openConversation: the row opened no conversation"};
}

}  // namespace drive
