// The tour of the gifts: the side menu's gift pages, another user's gift page and a purchase.
#include "app/HomeController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/LeftCardHeadView.h"
#include "app/MainControl.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "feeds/FlowEntity.h"
#include "gifts/AlipayController.h"
#include "gifts/FlowersController.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "gifts/KLGiftSentViewController.h"
#include "model/GiftListEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/run_loop.h"
#include "platform/display/display.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "profile/PersonalInfoView.h"
#include "profile/ProfileViewController.h"
#include "profile/SingleRelationViewController.h"

namespace tour {

// Back to the side menu, then its gift counter: the received gifts, the "免费" tab, a giver
// followed from a row, back; its gift-record button: the sent gifts, the "收费礼物" tab, back.
void giftsTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  if (!nav || tour.stopped()) return;
  // Pops one screen at a time and settles after each pop, until only the root is left or the tour
  // stops. For example, a stack of three screens takes two pops.
  while (nav->viewControllers().size() > 1 && !tour.stopped()) {
    nav->backPush();
    tour.settle();
  }
  // The stack is already at its root here, so the side menu opens over the main card and its
  // header view can be read next.
  drive::openSideMenu(tour.driver());
  auto menu = app->homeController();
  auto header = menu ? menu->headerView() : nullptr;
  // With no menu or header there is nothing to tap, so the tour ends here without a step.
  if (!header) return;
  // The counter shows for women only; for anybody else the menu opens the same page.
  if (!header->giftButton->isHidden()) app->window()->tapView(header->giftButton);
  else menu->switchToViewController(57);
  // Settling lets the push finish, so topViewController is the page that was just opened. If the
  // cast fails, the tour ends.
  tour.settle();
  auto received = std::dynamic_pointer_cast<KLGiftReceivedViewController>(nav->topViewController());
  if (!received) return;
  tour.step("gifts-received", "tapped the side menu's gift counter: " + std::to_string(received->listData().size()) +
                                  " gifts received, newest first");
  // Index 1 is the second tab, so tabArray must hold at least two tabs. The next step reads
  // listData again, after the tab has replaced its contents.
  app->window()->tapView(received->subTabView()->tabArray()[1]);
  tour.settle();
  tour.step("gifts-free", "the \"免费\" tab: " + std::to_string(received->listData().size()) + " free gifts by rank");
  // The layout pass makes indexPathsForVisibleRows and cellForRowAtIndexPath reflect what is
  // actually on screen before the rows are scanned.
  app->window()->layoutIfNeeded();
  for (const auto& ip : received->listView()->indexPathsForVisibleRows()) {
    auto cell = std::dynamic_pointer_cast<KLGiftListCell>(received->listView()->cellForRowAtIndexPath(ip));
    // The row number is used directly as the index into listData, so rows and list entries must
    // match one to one.
    const auto& gift = received->listData()[static_cast<std::size_t>(ip.row)];
    // Rows with no cell, a disabled follow button or a giver already followed are skipped. The
    // first row left is tapped, and the break keeps it to one follow at most.
    if (!cell || !cell->btnAddFollow->isEnabled() || gift->userEntity->isFollowed != 0) continue;
    app->window()->tapView(cell->btnAddFollow);
    tour.settle();
    tour.step("gifts-follow", "followed " + gift->userEntity->nickname + " from a row: every row of theirs flips");
    break;
  }
  nav->backPush();
  tour.settle();
  tour.step("gifts-back", "back on the side menu");
  // The header object read before the pages were pushed is reused, so the record button is tapped
  // on the same side menu.
  app->window()->tapView(header->giftRecordButton);
  tour.settle();
  auto sent = std::dynamic_pointer_cast<KLGiftSentViewController>(nav->topViewController());
  if (!sent) return;
  tour.step("gifts-sent", "tapped the gift-record button: " + std::to_string(sent->listData().size()) + " roses sent");
  // If there is no sub-tab view, no tab is tapped. The paid step then reports the same list as the
  // sent step.
  if (auto tabs = sent->subTabView()) app->window()->tapView(tabs->tabArray()[1]);
  tour.settle();
  tour.step("gifts-paid", "the \"收费礼物\" tab: " + std::to_string(sent->listData().size()) +
                              " paid gifts, the newest still being sent");
  nav->backPush();
  tour.settle();
  tour.step("gifts-sent-back", "back on the side menu");
}

// Another user's gift page from their profile: roses given (plus, give 2), then the purchase
// sheet as the header's index 1 opens it, 66 chosen, paid through the demo's payment app (9000),
// the alert; back.
void giftBuyTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  const drive::Driver& d = tour.driver();
  // Each drive helper's result is unwrapped with get(). A null result ends the tour before any
  // step is recorded.
  auto own = drive::openOwnProfile(d).get();
  if (!own) return;
  auto followers = drive::openFollowers(d, *own).get();
  // At least one follower is required, because row 0 is opened next.
  if (!followers || followers->listData().empty() || tour.stopped()) return;
  auto other = drive::openFollowerProfile(d, *followers, 0).get();
  if (!other || tour.stopped()) return;
  // The nickname is empty when the profile has no person info. Every later step's text then shows
  // no name.
  const std::string nick = other->personInfoEntity() ? other->personInfoEntity()->nick_name : std::string();
  tour.step("giftbuy-profile", "tapped a follower's picture: " + nick + "'s profile");
  app->window()->tapView(other->personalInfoView()->giftBtn);
  tour.settle();
  auto page = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController());
  if (!page || tour.stopped()) return;
  tour.step("giftbuy-page", "tapped the gift button: " + nick + "'s givers, the viewer first, " +
                                std::to_string(page->listData().size()) + " rows");
  app->window()->tapView(page->viewGift()->btnRose);
  tour.settle();
  auto roses = page->flowerController();
  if (!roses || tour.stopped()) return;
  // The plus button is tapped with no settle in between, so the labels are read straight after the
  // tap.
  app->window()->tapView(roses->btnJia());
  tour.step("giftbuy-roses", "tapped the rose: " + roses->lbDisplay()->text() + ", plus tapped: " +
                                 roses->lbNumber()->text());
  app->window()->tapView(roses->btnSong());
  // settleOnHeadsUp returns the text of the heads-up that appeared. The row count after it comes
  // from the list as refreshed by the gift.
  const std::string said = tour.settleOnHeadsUp();
  tour.step("giftbuy-roses-given", "tapped \"送出礼物\": \"" + said + "\", the sheet closed, the list refreshed (" +
                                       std::to_string(page->listData().size()) + " rows)");
  tour.settle();
  // The page offers the rose alone; the header's index 1 is what opens the purchase.
  page->btnGiftClickWithIndex(1);
  tour.settle();
  // The payment controller is reached through its shared instance. Without a plus button the sheet
  // is not built, and the tour ends.
  auto pay = AlipayController::instancePay();
  if (!pay->btnJia() || tour.stopped()) return;
  app->window()->tapView(pay->btnJia());
  tour.settle();
  if (auto picker = pay->pkView()) {
    // Every row of component 0 is checked against the title "66". The loop does not break, so the
    // last matching row is the one picked. With no match, the picker stays where it was.
    for (int row = 0; row < picker->numberOfRowsInComponent(0); ++row)
      if (picker->titleForRow(row, 0) == "66") picker->pickRow(row, 0);
    tour.step("giftbuy-purchase-picker", "the purchase sheet, its count picker on 66");
    // The toolbar's last item is triggered to confirm the picker, and only when the toolbar has
    // items.
    if (auto toolbar = pay->toolBar(); toolbar && !toolbar->items().empty()) toolbar->items().back()->trigger();
  }
  tour.settle();
  tour.step("giftbuy-purchase", "chose 66: " + (pay->lbMoney() ? pay->lbMoney()->text() : std::string()));
  if (pay->btnSong()) app->window()->tapView(pay->btnSong());
  tour.settle();
  auto alert = pay->paidAlert();
  tour.step("giftbuy-paid", "tapped \"支付宝支付\", the payment app returned 9000: " +
                                (alert ? alert->message().substr(1) : std::string("no confirmation")));
  // The wait lasts the paid alert's lifetime plus half a second, so the alert is gone before the
  // page is popped.
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, AlipayController::kPaidAlertSeconds + 0.5);
  // The page is popped only if it is still on top, so a page that has already left is not popped a
  // second time.
  if (nav->topViewController() == page) nav->backPush();
  tour.settle();
  tour.step("giftbuy-back", "back on " + nick + "'s profile");
}

}  // namespace tour
