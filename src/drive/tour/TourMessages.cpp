// The tour of the messages: the message centre, a conversation and the blacklist.
#include "account/LoginManage.h"
#include "app/HomeController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/LeftCardHeadView.h"
#include "app/MainControl.h"
#include "app/SettViewController.h"
#include "detail/KLImageReplyViewController.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "messages/KLCommentBarView.h"
#include "messages/KLForbidViewController.h"
#include "messages/KLMessageViewController.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/display/display.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace tour {

// From the side menu's reply counter into the message centre: the shown tab tapped twice (a
// refresh), the conversations and the likes, a reply answered through the comment bar, back.
void messageCentreTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto centre = drive::openMessageCentre(tour.driver()).get();
  if (!centre) return;
  tour.step("msg-replies", "tapped the replies counter: the message centre, " +
                               std::to_string(centre->arrayComment().size()) + " replies");
  // Both taps run back to back with no settle between them. The second tap lands on the tab that
  // is already shown.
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
  // Only the first reply, at section 0 row 0, is answered. When that cell does not exist, the
  // answer steps are skipped.
  if (auto cell = centre->tableView(KLMessageViewController::kTabReplies)->cellForRowAtIndexPath({0, 0})) {
    app->window()->tapView(cell);
    // Tapping the reply opens a sheet, and button 1 of the topmost sheet is tapped.
    if (auto sheets = pf::ActionSheet::visibleSheets(); !sheets.empty()) sheets.back()->tapButtonAtIndex(1);
    tour.settle();
    // The answer is written only when the comment bar exists and is showing.
    if (auto bar = centre->commentBarView(); bar && !bar->isHidden()) {
      bar->tvComment()->insertText("谢谢[微笑]");
      tour.step("msg-answer", "chose \"回复\" on the first reply and wrote an answer");
      app->window()->tapView(bar->btnSubmit());
      const std::string said = tour.settleOnHeadsUp();
      // An empty heads-up text is reported as "no message came".
      tour.step("msg-answered", said.empty() ? "sent it: no message came" : "sent it: \"" + said + "\"");
      tour.settle();
    }
  }
  app->window()->tapView(centre->backButton());
  tour.settle();
  tour.step("msg-back", "tapped the back button: the side menu again");
}

// A conversation with a demo peer: a text sent with two quick taps (one request), a photo, back;
// then the blacklist from the settings, and a user unblocked by a swipe.
void chatTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto nav = app->navigationController();
  auto main = app->mainController();
  // A tour that is not logged in ends here without a step.
  if (!nav || tour.stopped() || !LoginManage::instance()->isLogin()) return;
  // Into the message centre again (the side menu shows), its conversations tab, the first one.
  auto menu = app->homeController();
  if (!menu || !menu->headerView()) return;
  auto centre = drive::openMessageCentre(tour.driver()).get();
  if (!centre) return;
  // When the conversation does not open, the tour ends before any message is sent.
  auto chat = drive::openConversation(tour.driver(), *centre).get();
  if (!chat) return;
  tour.step("chat", "a conversation: " + std::to_string(chat->arrayData().size()) + " messages, the newest at the bottom");
  if (auto bar = chat->inputToolBar()) {
    app->window()->tapView(bar->textView());
    bar->textView()->insertText("周末一起去拍照吧[微笑]");
    // The message count is taken before the two taps. The step reports the difference, so one new
    // message gives 1.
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
  // A conversation without a back button is left as it is.
  if (auto back = chat->backButton()) app->window()->tapView(back);
  tour.settle();
  tour.step("chat-back", "back from the conversation, on the conversations tab");
  app->window()->tapView(centre->backButton());
  tour.settle();

  // The centre's back button leaves the side menu open.
  drive::chooseMenuItem(tour.driver(), MainTabSettings);
  // The settings page is checked by casting the main control's current controller. The blacklist
  // is reached through row 2 of its functions section.
  auto settings = std::dynamic_pointer_cast<SettViewController>(main->currentController());
  if (!settings || tour.stopped()) return;
  if (auto cell = settings->listView()->cellForRowAtIndexPath(pf::IndexPath{SettViewController::SectionFunctions, 2}))
    app->window()->tapView(cell);
  tour.settle();
  auto forbid = std::dynamic_pointer_cast<KLForbidViewController>(nav->topViewController());
  if (!forbid || tour.stopped()) return;
  tour.step("blacklist", "tapped \"黑名单\" in the settings: " + std::to_string(forbid->arrayGift().size()) + " users blocked");
  auto table = forbid->tableView();
  // The layout pass places the table's rows before the swipe is dragged over them.
  app->window()->layoutIfNeeded();
  const auto before = forbid->arrayGift().size();
  // Drags 180 points to the left along y 32, from x 260 to x 80, in 6 steps over 0.2 seconds, to
  // reveal row 0's delete button.
  app->window()->pan(table, {260, 32}, {80, 32}, 6, 0.2);
  tour.settle();
  // When the swipe left no row showing its delete confirmation, the confirmation is shown on row 0
  // directly.
  if (!table->rowShowingDeleteConfirmation()) table->showDeleteConfirmationForRow({0, 0});
  if (auto cell = table->cellForRowAtIndexPath({0, 0}); cell && cell->deleteConfirmationButton())
    app->window()->tapView(cell->deleteConfirmationButton());
  tour.settle();
  // The number of users unblocked is the list's size before the swipe minus its size after.
  tour.step("blacklist-unblocked", "swiped the first user and tapped \"解除\": " +
                                       std::to_string(before - forbid->arrayGift().size()) + " unblocked");
}

}  // namespace tour
