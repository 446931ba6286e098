// The tour of the camera and posting: a wall clip, the camera, a post with a recorded clip.
#include "app/GBCardStackController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "app/UIPlaceHolderTextView.h"
#include "camera/CameraViewController.h"
#include "camera/KLPlayButton.h"
#include "camera/UploadViewController.h"
#include "camera/VoicePlayer.h"
#include "drive/Drive.h"
#include "drive/tour/Tour.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallCell.h"
#include "platform/core/run_loop.h"
#include "platform/display/display.h"
#include "platform/media/audio_recorder.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace tour {

// A wall clip played (downloaded from the picture host), then a post with a recorded clip: the
// camera button, the camera's still, a 3-second recording from a tone, its playback, a caption,
// "发布".
void voiceTour(Tour& tour, const std::shared_ptr<KalimoraAppDelegate>& app) {
  auto main = app->mainController();
  auto nav = app->navigationController();
  // Returns without any step when there is no navigation controller or a stop was asked for.
  if (!nav || tour.stopped()) return;
  while (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(false);
  // Leaves the side menu, or any other main screen, for the home screen before the hall tab is
  // opened.
  if (app->rootController()->currentCardId() == CardIdLeft || main->currentController() != main->controllers()[MainTabHome])
    drive::chooseMenuItem(tour.driver(), MainTabHome);
  auto page = main->homePage();
  drive::openHomeTab(tour.driver(), drive::HomeTab::Hall);
  auto wall = page->pictureWall();
  if (!wall || tour.stopped()) return;
  wall->listView()->scrollToTop();
  // Scrolls to the top and lays out so the first rows of section 1 have cells to look at.
  app->window()->layoutIfNeeded();
  // Takes the first of up to six rows whose head view shows a play button. The break means at most
  // one "wall-clip" step, and none if no row has the button.
  for (int row = 0; row < 6 && !tour.stopped(); ++row) {
    auto cell = std::dynamic_pointer_cast<PictureWallCell>(wall->listView()->cellForRowAtIndexPath({1, row}));
    if (!cell || !cell->headView()->btnPlay() || cell->headView()->btnPlay()->isHidden()) continue;
    app->window()->tapView(cell->headView()->btnPlay());
    // Waits up to 8 s for the downloaded clip to start, then half a second more so the picture
    // catches it playing.
    pf::RunLoop::main().runUntil([&] { return tour.stopped() || VoicePlayer::instance()->isPlaying(); }, 8);
    pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 0.5);
    tour.step("wall-clip", "tapped a picture's voice button: the clip downloaded and plays, its arc growing");
    break;
  }
  // Waits up to 5 s for the clip to end, so it is not still playing when the camera opens.
  pf::RunLoop::main().runUntil([&] { return tour.stopped() || !VoicePlayer::instance()->isPlaying(); }, 5);
  if (tour.stopped()) return;

  auto shooter = drive::openCamera(tour.driver()).get();
  if (!shooter || tour.stopped()) return;
  auto presented = std::dynamic_pointer_cast<pf::NavigationController>(app->window()->rootViewController()->presentedViewController());
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 0.7);  // the iris opens
  tour.step("camera", "tapped the camera button: the camera, its iris opened on the live preview");
  app->window()->tapView(shooter->shutterButton());
  // The review is ready once there is a filter cell for every filter key, up to 10 s.
  pf::RunLoop::main().runUntil([&] {
    return tour.stopped() || shooter->filterCellsDict().size() == CameraViewController::filterKeys().size();
  }, 10);
  tour.settle();
  tour.step("camera-review", "took the still: the review with its filter strip");
  // "复古", the strip's fourth row.
  shooter->filterTableView()->scrollToRowAtIndexPath({0, 3}, pf::TableViewScrollPosition::Middle, false);
  app->window()->layoutIfNeeded();
  if (auto row = shooter->filterTableView()->cellForRowAtIndexPath({0, 3})) app->window()->tapView(row);
  // Applying a filter puts a heads-up over the camera's view. The wait ends when there is none, it
  // is not showing, or it has faded below half alpha.
  pf::RunLoop::main().runUntil([&] {
    auto hud = pf::Hud::hudForView(shooter->view());
    return tour.stopped() || !hud || !hud->isShowing() || hud->alpha() < 0.5;
  }, 10);
  tour.settle();
  tour.step("camera-filter", "chose \"复古\": the picture in that filter");
  app->window()->tapView(shooter->useButton());
  tour.settle();
  auto post = std::dynamic_pointer_cast<UploadViewController>(presented->topViewController());
  if (!post || tour.stopped()) return;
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
  // A point inside the record button, in window coordinates. The same point is used for touch down
  // and touch up, so the press stays on the button.
  const pf::Point hold = post->recordBtn()->convertPointTo({40, 20}, nullptr);
  app->window()->touchDown(hold, 1);
  // The hold lasts 1.5 s before the picture and 1.5 s after it, which gives the 3 s in the
  // "post-recorded" line.
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 1.5);
  tour.step("post-recording", "holding the record button: the overlay shows the level and the turning dot");
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 1.5);
  app->window()->touchUp(hold, 1);
  tour.settle(2);
  tour.step("post-recorded", "released after 3 s: a " + std::to_string(post->duration()) + "-second clip");
  app->window()->tapView(post->playBtn());
  pf::RunLoop::main().runUntil([&] { return tour.stopped(); }, 1.2);
  tour.step("post-playback", "tapped the clip's button: it plays back");
  // Waits up to 5 s for the playback to end before typing.
  pf::RunLoop::main().runUntil([&] { return tour.stopped() || !VoicePlayer::instance()->isPlaying(); }, 5);
  post->textView()->becomeFirstResponder();
  post->textView()->insertText("海边的风");
  // Resigning closes the keyboard before the caption's picture is taken.
  post->textView()->resignFirstResponder();
  tour.settle(1);
  tour.step("post-caption", "typed a caption");
  if (auto send = post->sendButton()) app->window()->tapView(send);
  // The wall says when the upload is in.
  const std::string said = tour.settleOnHeadsUp(20);
  tour.step("posted", "tapped \"发布\": the camera closed, the wall uploaded the post with its clip" +
                          std::string(said.empty() ? "" : ": \"" + said + "\""));
  tour.settle();
}

}  // namespace tour
