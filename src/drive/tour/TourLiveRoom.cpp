// The tour of the live rooms: the chat room, its media and gifts, the video room.
#include "app/HeadView.h"
#include "app/HomeController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "camera/VoicePlayer.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "feeds/ShowViewController.h"
#include "gifts/FlowersController.h"
#include "gifts/KLGiftReceivedOthersViewController.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomAudienceCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/KLPhotoBrowser.h"
#include "liveroom/LumoraPlayer.h"
#include "model/LiveRoomMsgEntity.h"
#include "platform/core/run_loop.h"
#include "platform/display/display.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace tour {

// From wherever the tour stands: the side menu's home, the anchors tab, and the first tile of a
// live chat (or video) anchor tapped. False when the tab does not show.
bool enterAnchorRoom(Tour& tour, drive::AnchorRoom kind) {
  const drive::Driver& d = tour.driver();
  auto nav = KalimoraAppDelegate::appDelegate()->navigationController();
  while (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(false);
  drive::chooseMenuItem(d, MainTabHome);
  // The result is false when the anchors tab does not cast to ShowViewController, or when the tour
  // stops after opening it.
  if (!drive::openHomeTab(d, drive::HomeTab::Anchors).as<ShowViewController>("the anchors tab") || tour.stopped())
    return false;
  // The result is true whether or not a room actually opened. Each caller checks the top
  // controller itself.
  drive::openAnchorRoom(d, kind);
  return true;
}

// The anchors tab's chat room: a poll, the emoji keyboard, a text with an emoji sent, an anchor
// picture opened and closed, an audience portrait's "@ TA", a voice bubble played, back.
void liveRoomTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || tour.stopped()) return;
  if (!enterAnchorRoom(tour, drive::AnchorRoom::Chat)) return;
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  if (!room || tour.stopped()) return;
  // The lambda reads both arrays on every call, so the counts reported after the wait include
  // whatever the poll added.
  auto counts = [&] {
    return std::to_string(room->arrayAnchor().size()) + " anchor and " + std::to_string(room->arrayAudience().size()) +
           " audience messages";
  };
  tour.step("liveRoom", "tapped the chat anchor's tile: the chat room, " + counts());
  // Waits 5.5 seconds, or less if the tour stops, to give the room time for a poll. The step then
  // reports flagOffsetAnchor.
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 5.5);
  tour.settle();
  tour.step("liveRoom-poll", "a poll later: " + counts() + ", the anchor asks from lmid " +
                                 std::to_string(room->flagOffsetAnchor()));
  auto bar = room->inputToolBar();
  if (!bar || tour.stopped()) return;
  // The text view is tapped first so it takes focus. Then the text is inserted and the emoji key
  // is pressed through its action.
  app->window()->tapView(bar->textView());
  bar->textView()->insertText("主播好");
  bar->btnEmojiAction(bar->btnEmoji().get());
  tour.settle();
  tour.step("liveRoom-emoji", "typed a text and tapped the emoji key: the bar and the halves rose 216 points");
  // The emoji is appended, and the submit status is refreshed so the button is enabled. The
  // button's action is then sent directly instead of being tapped.
  bar->emojiSelected("[微笑]");
  bar->refreshButtonSubmitStatus();
  bar->btnSubmit()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
  tour.settle();
  // Returning the bar to its normal state drops the keyboard before the sent text is read.
  bar->setInputStatusNormal();
  tour.settle();
  tour.step("liveRoom-sent", "typed a text with an emoji and sent it: \"" +
                                 (room->arrayAudience().empty() ? std::string() : room->arrayAudience().back()->msgEntity->content) +
                                 "\" shows once");
  // The anchor's first picture that has arrived.
  for (std::size_t i = 0; i < room->arrayAnchor().size(); ++i) {
    const auto& m = *room->arrayAnchor()[i]->msgEntity;
    // Only anchor messages with type "3" and lstatus 0 qualify. The break below ends the search at
    // the first of them, even when its cell could not be obtained.
    if (m.type != "3" || m.lstatus != 0) continue;
    // Scrolling the row to the middle without animation, followed by a layout pass, makes
    // cellForRowAtIndexPath return a live cell.
    room->tableViewAnchor()->scrollToRowAtIndexPath({0, static_cast<int>(i)}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    if (auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(
            room->tableViewAnchor()->cellForRowAtIndexPath({0, static_cast<int>(i)})))
      cell->btnPicture()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
    break;
  }
  tour.settle();
  // The picture steps are recorded only when the tap actually pushed a KLPhotoBrowser.
  if (auto viewer = std::dynamic_pointer_cast<KLPhotoBrowser>(nav->topViewController())) {
    tour.step("liveRoom-picture", "tapped the anchor's picture: the picture viewer");
    // The viewer's own back button is used when it has one. Otherwise the viewer is popped
    // directly.
    if (viewer->backButton()) app->window()->tapView(viewer->backButton());
    else nav->popViewControllerAnimated(true);
    tour.settle();
    tour.step("liveRoom-picture-back", "back in the room");
  }
  // An audience member's portrait: "@ TA".
  for (std::size_t i = 0; i < room->arrayAudience().size(); ++i) {
    // Audience messages with type "2" are skipped. The first message of any other type is the one
    // whose portrait is tapped.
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
    // Taps the button one past firstOtherButtonIndex on the topmost sheet.
    sheets.back()->tapButtonAtIndex(sheets.back()->firstOtherButtonIndex() + 1);
    tour.settle();
    tour.step("liveRoom-mention", "chose \"@ TA\": \"" + bar->textView()->text() + "\"");
    // The mention text is cleared and the bar is reset, so later steps start with an empty input.
    bar->textView()->setText("");
    bar->setInputStatusNormal();
    tour.settle();
  }
  // A voice bubble of the anchor.
  for (std::size_t i = 0; i < room->arrayAnchor().size(); ++i) {
    const auto& m = *room->arrayAnchor()[i]->msgEntity;
    // Only anchor messages with type "4" and lstatus 0 qualify, and only the first of them is
    // tapped.
    if (m.type != "4" || m.lstatus != 0) continue;
    room->tableViewAnchor()->scrollToRowAtIndexPath({0, static_cast<int>(i)}, pf::TableViewScrollPosition::Middle, false);
    app->window()->layoutIfNeeded();
    if (auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(
            room->tableViewAnchor()->cellForRowAtIndexPath({0, static_cast<int>(i)})))
      cell->ivBackgroundBtn()->sendActionsForControlEvents(pf::ControlEvent::TouchUpInside);
    break;
  }
  tour.settle();
  // Reports the player's current audioID, and whether it is already playing or still being
  // fetched.
  tour.step("liveRoom-voice", "tapped a voice bubble: clip " + VoicePlayer::instance()->audioID() +
                                  (VoicePlayer::instance()->isPlaying() ? " plays" : " is fetched"));
  room->backPush();
  tour.settle();
  tour.step("liveRoom-back", "back on the anchors tab");
}

// The anchors tab's chat room again: the anchor's new clips heard in turn, a gift growing and
// fading in the middle, the gift button's page of the anchor, back in the room, back.
void liveRoomMediaTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  if (!nav || !main || tour.stopped()) return;
  if (!enterAnchorRoom(tour, drive::AnchorRoom::Chat)) return;
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  if (!room || tour.stopped()) return;
  tour.step("liveRoomMedia", "the chat room again: the clips heard before stay heard");
  // Runs the loop in 0.05-second slices and checks done between slices. It ends early on a stop or
  // when done is true. For example, 30 seconds is at most 600 slices.
  auto wait = [&](double seconds, const std::function<bool()>& done) {
    for (double t = 0; t < seconds && !tour.stopped() && !done(); t += 0.05)
      pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 0.05);
  };
  std::vector<std::string> heard;
  wait(30, [&] {
    auto player = VoicePlayer::instance();
    // Each clip ID is recorded while it plays. An ID equal to the previous one is not recorded
    // again.
    if (player->isPlaying() && (heard.empty() || heard.back() != player->audioID())) heard.push_back(player->audioID());
    // Finishes once two clips have been heard and nothing is playing, downloading or auto-playing.
    return heard.size() >= 2 && !player->isPlaying() && !player->isDownloading() && !room->isAutoPlaying();
  });
  std::string clips;
  // Joins the heard IDs with ", ". For example, the IDs a and b give "a, b".
  for (const auto& id : heard) clips += (clips.empty() ? "" : ", ") + id;
  tour.step("liveRoom-clips", "a poll brought the anchor's new clips: heard one after another from a second after it: " +
                                  (clips.empty() ? std::string("none") : clips));
  wait(25, [&] {
    const auto& gifts = room->giftImgViewArray();
    // Finishes when the first queued gift image is in a view and its presentation layer's opacity
    // has fallen to 0.55 or below, which means it is mid-fade.
    return !gifts.empty() && gifts.front()->superview() && pf::Animation::presentation(*gifts.front()).opacity <= 0.55;
  });
  if (!room->giftImgViewArray().empty())
    tour.step("liveRoom-gift", "a poll reported gifts to the anchor: the first grows and fades in the middle (half-way), " +
                                   std::to_string(room->giftImgViewArray().size()) + " queued");
  // Waits up to 10 seconds for the gift queue to empty before the gift button is tapped.
  wait(10, [&] { return room->giftImgViewArray().empty(); });
  auto bar = room->inputToolBar();
  if (bar && bar->btnGift() && !tour.stopped()) {
    app->window()->tapView(bar->btnGift());
    tour.settle();
    if (auto page = std::dynamic_pointer_cast<KLGiftReceivedOthersViewController>(nav->topViewController())) {
      tour.step("liveRoom-giftPage", "tapped the gift button: the anchor's gift page");
      if (page->viewGift() && page->viewGift()->btnRose) app->window()->tapView(page->viewGift()->btnRose);
      tour.settle();
      if (auto roses = page->flowerController(); roses && !tour.stopped()) {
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

// The anchors tab's video room: the live stream plays under the tap area, a tap hides the top
// bar and another shows it, back by the bar's own button (the stream stops).
void liveVideoTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  auto menu = app->homeController();
  if (!nav || !main || !menu || tour.stopped()) return;
  if (!enterAnchorRoom(tour, drive::AnchorRoom::Video)) return;
  auto room = std::dynamic_pointer_cast<KLLiveRoomViewController>(nav->topViewController());
  // Only a video room continues. A chat room reached here ends the tour.
  if (!room || !room->isVideoRoom() || tour.stopped()) return;
  auto player = LumoraPlayer::playInstance();
  // This is the player's own view. The checks below treat its superview becoming the room's view
  // as the sign that the stream is showing.
  auto video = player->player().view();
  // Prepared, then a moment for the first pictures to be drawn.
  pf::RunLoop::main().runUntil([&] { return tour.stopped() || video->superview() == room->view(); }, 20);
  if (!tour.stopped()) pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 1.5);
  tour.step("liveVideo", video->superview() == room->view()
                             ? "tapped the video anchor's tile: the live stream plays, " +
                                   player->btnCurrent()->currentTitle() + " watching"
                             : "tapped the video anchor's tile: the stream did not come");
  // Two taps on the same area toggle the top bar twice. It ends as it started, and only the first
  // toggle is reported.
  if (auto area = player->btnClick()) {
    app->window()->tapView(area);
    tour.settle();
    tour.step("liveVideo-tap", std::string("tapped the video: the top bar is ") +
                                   (room->videoAnchorTopBar() && room->videoAnchorTopBar()->isHidden() ? "hidden" : "shown"));
    app->window()->tapView(area);
    tour.settle();
  }
  auto bar = room->videoAnchorTopBar();
  // The top bar's first subview is tapped as its back button. When the bar is missing or empty,
  // backPush is called instead.
  if (bar && !bar->subviews().empty()) app->window()->tapView(bar->subviews().front());
  else room->backPush();
  tour.settle();
  tour.step("liveVideo-back", "tapped the top bar's back button: back on the anchors tab, the stream stopped");
}

}  // namespace tour
