/*
 * Drives the camera screen end to end through a test window and the capture harness, with no real
 * camera: each test opens the screen over a navigation stack, shoots or picks a picture, and
 * checks the review, filter, smoothing, timer, focus, flash and hand-on behaviour. SetUp points
 * both cameras at a generated still, and TearDown clears that path and the recorded system sounds
 * so tests do not leak into each other. Asynchronous work is waited on by running the event loop
 * for fixed times or until a condition holds, so the order of runs and taps in each test matters.
 */
#include "camera/CameraViewController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "app/AppTestFixture.h"
#include "app/AppImages.h"
#include "camera/CamCaptureManager.h"
#include "camera/CameraImageReceiver.h"
#include "camera/CameraTestSupport.h"
#include "camera/CircleDownCounter.h"
#include "camera/ISIrisView.h"
#include "camera/OpenAlPlayer.h"
#include "camera/ImageCropper.h"
#include "camera/ImageUploadViewController.h"
#include "camera/PresentingStack.h"
#include "camera/UploadViewController.h"
#include "common/FileOperation.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/core/files.h"
#include "platform/core/operation_queue.h"
#include "platform/media/capture.h"
#include "platform/media/capture_preview_view.h"
#include "platform/media/image_picker.h"
#include "platform/media/photo_album.h"
#include "platform/media/sound_output.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/platform_test.h"

namespace {

// A screen of the presenting stack that takes the camera's picture.
class Receiver : public pf::ViewController, public CameraImageReceiver {
 public:
  // The constructor is not public to make_shared, so the shared pointer is built from a raw new.
  static std::shared_ptr<Receiver> create() { return std::shared_ptr<Receiver>(new Receiver()); }
  // Records every picture handed on, so a test can count them and tell which of several stacked
  // receivers got one.
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override { pictures.push_back(picture); }
  std::vector<std::shared_ptr<const pf::Image>> pictures;
};

// A picture with some structure, so that every filter changes it in its own way.
std::shared_ptr<pf::Image> gradient(int w, int h, int tint) {
  // Four bytes per pixel in RGBA order; the size is computed in std::size_t so that w * h * 4
  // cannot overflow int.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      // Red climbs across the width and wraps at 256; with the SetUp tint of 40 on a 480-wide
      // picture, x = 240 gives 40 + 240 * 200 / 480 = 140.
      p[0] = static_cast<std::uint8_t>((tint + x * 200 / w) % 256);
      p[1] = static_cast<std::uint8_t>(60 + y * 150 / h);
      // Blue mixes x and y, so neither axis is uniform and a filter or a turn of the picture
      // changes the pixels measurably.
      p[2] = static_cast<std::uint8_t>((tint * 3 + (x + y) * 90 / (w + h)) % 256);
      p[3] = 255;
    }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

class CameraScreenTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    // A 480 x 640 JPEG under the test's home folder; every test shoots this unless it sets its own
    // scene or still.
    still = writeStill("still.jpg", gradient(480, 640, 40));
    CameraViewController::setStillPath(still);
  }
  void TearDown() override {
    // An empty path sends the cameras back to the default scene, so the next test starts clean.
    CameraViewController::setStillPath("");
    pf::SystemSound::reset();
    AppTest::TearDown();
  }

  std::string writeStill(const std::string& name, const std::shared_ptr<pf::Image>& picture) {
    const std::string path = homePath() + "/" + name;
    // Written atomically so that a camera reading the path never sees a half-written file.
    EXPECT_TRUE(pf::files::writeAtomic(path, picture->encodeJPEG(0.9)).ok());
    return path;
  }

  // The opener's stack with `below` under it, and the camera presented over it.
  std::shared_ptr<CameraViewController> open(int type, std::vector<std::shared_ptr<pf::ViewController>> below = {}) {
    // A fresh root each call, so a test that opens the camera in a loop does not stack openers.
    opener = pf::NavigationController::create(pf::ViewController::create());
    window->setRootViewController(opener);
    // Pushed without animation so the stack is complete before the camera is presented.
    for (auto& screen : below) opener->pushViewController(screen, false);
    auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", type);
    cameraNav = pf::NavigationController::create(camera);
    opener->topViewController()->presentViewController(cameraNav, true);
    // One second lets the presentation finish and the first appearance build the session and open
    // the iris.
    run(1);
    return camera;
  }

  // The picture as the screen shows it after a filter (and smoothing) of the still.
  static std::shared_ptr<pf::Image> expected(const std::shared_ptr<pf::Image>& original, int filter, bool skin) {
    // Smoothing is applied first at ratio 0.5 and the filter second; filter -1 means no filter, so
    // expected(original, -1, false) is the original itself.
    auto base = skin ? SXImageProcessingKit::BetterSkinImage_ratio(original, 0.5f) : original;
    return filter == -1 ? base : SXImageProcessingKit::filterImage_filterType(base, filter);
  }

  // The strip scrolled to the row, as a finger would, and the row tapped.
  void tapRow(const std::shared_ptr<CameraViewController>& camera, int row) {
    // Cells exist only for visible rows, so the row is scrolled to the middle and laid out before
    // it is looked up and tapped.
    camera->filterTableView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    auto cell = camera->filterTableView()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << "row " << row;
    ASSERT_TRUE(window->tapView(cell)) << "row " << row;
  }
  // The newest result is shown once the blocking heads-up is gone.
  bool waitForResult(const std::shared_ptr<CameraViewController>& camera) {
    // The result counts as shown once the heads-up is absent, hidden, or below half opacity, which
    // is taken as already fading out.
    const bool done = kltest::runUntil([&] {
      auto hud = pf::Hud::hudForView(camera->view());
      return !hud || !hud->isShowing() || hud->alpha() < 0.5;  // hidden, or fading out
    });
    // Lets the fade end so the heads-up no longer catches the next tap.
    run(0.5);  // the heads-up fades
    return done;
  }

  std::string still;
  std::shared_ptr<pf::NavigationController> opener, cameraNav;
};

// Checks shooting to reviewing, the thumbnails, the strip's hide and show gesture, and that a
// retake resets the filter state before a second shot.
TEST_F(CameraScreenTest, AShotGoesUnderReviewWithElevenThumbnailsAndARetakeShootsAgain) {
  auto camera = open(CameraTypePost);
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->takePicToolbar()->isHidden());
  EXPECT_TRUE(camera->confirmToolbar()->isHidden());
  // The camera's own navigation bar stays hidden while shooting; it shows only once a post screen
  // is pushed.
  EXPECT_TRUE(cameraNav->isNavigationBarHidden());

  // The shot must succeed before any review state is checked.
  ASSERT_TRUE(camtest::shoot(*window, camera));
  EXPECT_TRUE(camera->takePicToolbar()->isHidden());
  EXPECT_FALSE(camera->confirmToolbar()->isHidden());
  EXPECT_FALSE(camera->filterDockView()->isHidden());
  EXPECT_FALSE(camera->isImageFromGallery());
  ASSERT_TRUE(camera->originalImage());
  EXPECT_EQ(camera->originalImage()->pixelWidth(), 480);
  EXPECT_EQ(camera->originalImage()->pixelHeight(), 640);
  // Before any filter is tapped, the displayed picture is the original.
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), camera->originalImage()));
  // Thumbnails come from one base whose shorter side is 110.
  EXPECT_EQ(camera->filterImage()->pixelWidth(), 110);
  // Row 0 is skipped: its key is -1, the unfiltered picture, which no filter call produces.
  for (std::size_t row = 1; row < CameraViewController::filterKeys().size(); ++row) {
    const int key = CameraViewController::filterKeys()[row];
    EXPECT_TRUE(apptest::samePicture(camera->filterCellsDict().at(key),
                                     SXImageProcessingKit::filterImage_filterType(camera->filterImage(), key)))
        << CameraViewController::filterNames()[row];
  }
  // Every visible cell shows its thumbnail and name.
  window->layoutIfNeeded();
  // Row 3 carries filter key 35, so its cell must show the label and the thumbnail stored under
  // 35.
  auto cell = std::dynamic_pointer_cast<FilterTableViewCell>(camera->filterTableView()->cellForRowAtIndexPath({0, 3}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->filterTextLabel->text(), "复古");
  EXPECT_TRUE(apptest::samePicture(cell->filterImageView->image(), camera->filterCellsDict().at(35)));
  run(1);
  kltest::keepSnapshot("camera_review.png", window->snapshot()->encodePNG());

  // Tapping the picture hides the strip and the smoothing switch; again brings them back.
  const double dockY = camera->filterDockView()->frame().y();
  // The first tap on the picture slides the dock 84 points down and fades the smoothing button to
  // 0.
  ASSERT_TRUE(window->tapView(camera->displayImageView()));
  EXPECT_FALSE(camera->isFiltersTableViewVisible());
  EXPECT_EQ(camera->filterDockView()->frame().y(), dockY + 84);
  EXPECT_EQ(camera->betterSkinBtn()->alpha(), 0);
  run(1);
  // The second tap restores both, so the gesture is a toggle.
  ASSERT_TRUE(window->tapView(camera->displayImageView()));
  EXPECT_EQ(camera->filterDockView()->frame().y(), dockY);
  EXPECT_EQ(camera->betterSkinBtn()->alpha(), 1);
  run(1);

  // A filter is chosen before the retake so that the reset of the strip and of selectedFilterID is
  // observable.
  tapRow(camera, 3);
  ASSERT_TRUE(waitForResult(camera));
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->takePicToolbar()->isHidden());
  EXPECT_TRUE(camera->takePicToolbar()->isUserInteractionEnabled());
  // The retake empties the thumbnail map, so a new shot rebuilds every thumbnail.
  EXPECT_TRUE(camera->filterCellsDict().empty());
  EXPECT_EQ(camera->selectedFilterID(), -1);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), camera->originalImage()));
}

// Forcing the harness to fail the still shows that a failed capture leaves the shooting state
// intact.
TEST_F(CameraScreenTest, AFailedCaptureLeavesTheScreenShootingWithTheShutterBack) {
  auto camera = open(CameraTypePost);
  pf::CaptureHarness::setStillsFail(true);
  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  // Blocks until the harness has answered the pending still request, so the failure has been
  // delivered before the event loop runs.
  pf::CaptureHarness::waitForStills();
  run(1);
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->originalImage());
  EXPECT_TRUE(camera->takePicToolbar()->isUserInteractionEnabled());
  // The session keeps running after the failure, so the next shutter press works without a new
  // session.
  EXPECT_TRUE(camera->captureManager()->session()->isRunning());
  // The next press takes the picture the camera sees now.
  pf::CaptureHarness::setStillsFail(false);
  ASSERT_TRUE(camtest::shoot(*window, camera));
}

// A picture whose four quarters differ, so that every turn and mirroring shows.
std::shared_ptr<pf::Image> quarters(int w, int h) {
  // Four distinct colours, one per quarter, so any rotation or mirroring moves a known colour to a
  // known place.
  const pf::Color tl(0xFFE03020u), tr(0xFF20A040u), bl(0xFF2040E0u), br(0xFFF0F0F0u);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const pf::Color c = y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br);
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = c.red8(), p[1] = c.green8(), p[2] = c.blue8(), p[3] = 255;
    }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

// Whether two colours are alike within a JPEG's error.
bool near(pf::Color a, pf::Color b) {
  // JPEG encoding shifts colours slightly; a difference below 40 in each channel counts as the
  // same colour, far less than the gap between the quarters.
  return std::abs(a.red8() - b.red8()) < 40 && std::abs(a.green8() - b.green8()) < 40 &&
         std::abs(a.blue8() - b.blue8()) < 40;
}

// Shoots once with each camera, checking upright pictures, front-camera mirroring, the iris
// closing and reopening, and which camera is remembered.
TEST_F(CameraScreenTest, EachCameraShootsAnUprightPictureAndTheFrontOneIsMirroredLikeItsPreview) {
  auto scene = quarters(480, 640);
  // Both cameras see the same scene, so only the mirroring tells the two shots apart.
  pf::CaptureHarness::setScene(pf::CapturePosition::Back, scene);
  pf::CaptureHarness::setScene(pf::CapturePosition::Front, scene);
  auto camera = open(CameraTypePost);
  // No camera remembered: the front one, running behind an open iris, its preview mirrored.
  auto manager = camera->captureManager();
  ASSERT_TRUE(manager);
  // With no stored position the front camera is chosen first.
  EXPECT_EQ(manager->session()->videoDevice()->position(), pf::CapturePosition::Front);
  EXPECT_EQ(manager->session()->sessionPreset(), pf::kCaptureSessionPreset640x480);
  EXPECT_TRUE(manager->session()->isRunning());
  ASSERT_TRUE(camera->captureVideoPreviewLayer());
  // The preview fills a 320 x 426 area although the session delivers 640 x 480, so the sensor
  // picture is scaled and cut to fit.
  EXPECT_EQ(camera->captureVideoPreviewLayer()->frame(), pf::Rect(0, 0, 320, 426));
  EXPECT_TRUE(camera->captureVideoPreviewLayer()->isMirrored());
  EXPECT_EQ(camera->shelterView()->currentAction(), ISIrisView::kOpen);
  // Once the iris is fully open its view is hidden so that it does not cover the preview.
  EXPECT_TRUE(camera->shelterView()->isHidden()) << "the blades are out of the way";
  EXPECT_TRUE(camera->shelterView()->statisIrisView()->isHidden());
  kltest::keepSnapshot("camera_shooting.png", window->snapshot()->encodePNG());

  struct Shot {
    const char* camera;
    bool mirrored;
  };
  // The loop relies on ordering: the first pass uses the front camera, then the camera button at
  // its end switches to the back one for the second pass.
  for (const Shot& shot : {Shot{"front", true}, Shot{"back", false}}) {
    SCOPED_TRACE(shot.camera);
    ASSERT_TRUE(camtest::shoot(*window, camera));
    // Reviewing: the camera stands still behind the closed iris.
    EXPECT_FALSE(manager->session()->isRunning());
    EXPECT_EQ(camera->shelterView()->currentAction(), ISIrisView::kClose);
    EXPECT_FALSE(camera->shelterView()->statisIrisView()->isHidden());
    auto picture = camera->originalImage();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (pf::Size{480, 640}));
    EXPECT_EQ(picture->orientation(), pf::Orientation::Up) << "redrawn upright";
    for (const pf::Point at : {pf::Point{60, 80}, pf::Point{60, 560}, pf::Point{420, 80}}) {
      // Mirroring flips x: the front shot's pixel at (60, 80) must match the scene at (420, 80),
      // the other top quarter, while the back shot's matches (60, 80) itself.
      const int sx = shot.mirrored ? 480 - static_cast<int>(at.x) : static_cast<int>(at.x);
      EXPECT_TRUE(near(picture->pixel(static_cast<int>(at.x), static_cast<int>(at.y)),
                       scene->pixel(sx, static_cast<int>(at.y))))
          << at.x << "," << at.y;
    }
    ASSERT_TRUE(window->tapView(camera->retakeButton()));
    // After 0.2 s the iris is still opening and visible; by 1 s it is hidden and the session runs
    // again.
    run(0.2);
    EXPECT_EQ(camera->shelterView()->currentAction(), ISIrisView::kOpen) << "the iris opens again";
    EXPECT_FALSE(camera->shelterView()->isHidden());
    if (shot.mirrored) kltest::keepSnapshot("camera_iris_opening.png", window->snapshot()->encodePNG());
    run(0.8);
    EXPECT_TRUE(camera->shelterView()->isHidden());
    EXPECT_TRUE(manager->session()->isRunning());
    // To the other camera, which is remembered.
    ASSERT_TRUE(window->tapView(camera->cameraBtn()));
    run(1);
  }
  EXPECT_EQ(manager->session()->videoDevice()->position(), pf::CapturePosition::Front);
  // A stored true stands for the front camera, since the front one is selected here.
  EXPECT_TRUE(FileOperation::getUserDefaultsForKey("cameraPosition").asBool());
}

// Checks the timer toggle and its stored setting, the on-screen countdown with its ticks,
// cancellation by leaving the app, and a shutter that fires at once when the timer is off.
TEST_F(CameraScreenTest, TheSelfTimerCountsThreeSecondsOnScreenWithTicksAndIsRemembered) {
  auto camera = open(CameraTypePost);
  // The stored timer key is absent at this point and reads as off.
  EXPECT_FALSE(camera->isTiming()) << "absent means off";
  ASSERT_TRUE(window->tapView(camera->timerBtn()));
  EXPECT_TRUE(camera->isTiming());
  EXPECT_TRUE(FileOperation::getUserDefaultsForKey("cameraTimer").asBool());
  auto hud = pf::Hud::hudForView(camera->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->text(), "倒计时已开启");
  // Two seconds let the heads-up leave before the shutter is tapped.
  run(2);

  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  // While counting, the shutter bar and the preview refuse touches, so neither a second shot nor a
  // focus tap can start.
  EXPECT_FALSE(camera->takePicToolbar()->isUserInteractionEnabled()) << "no second press while counting";
  EXPECT_FALSE(camera->videoPreviewView()->isUserInteractionEnabled()) << "no focus tap while counting";
  auto counter = CircleDownCounter::circleViewInView(camera->view());
  ASSERT_TRUE(counter);
  // A 200 x 200 box centred at (160, 284), that is x = 60 + 100 and y = 184 + 100.
  EXPECT_EQ(counter->frame(), pf::Rect(60, 184, 200, 200)) << "200 x 200 in the middle of the screen";
  ASSERT_TRUE(counter->player() && counter->player()->output());
  auto tick = counter->player()->output();
  // The number shows 3, 2, 1, with a tick at the start and after 1 and 2 seconds.
  struct Step {
    double at;
    const char* shown;
    int ticks;
  };
  double now = 0;
  // Ticks come at 0, 1 and 2 seconds, so sampling at 0.5, 1.5 and 2.5 seconds sees 3, 2 and 1 with
  // one, two and three ticks.
  for (const Step& step : {Step{0.5, "3", 1}, Step{1.5, "2", 2}, Step{2.5, "1", 3}}) {
    run(step.at - now);
    now = step.at;
    EXPECT_EQ(counter->text(), step.shown) << step.at;
    EXPECT_EQ(tick->playCount(), step.ticks) << step.at;
    EXPECT_FALSE(camera->isReviewing()) << step.at;
    if (step.at == 0.5) kltest::keepSnapshot("camera_countdown.png", window->snapshot()->encodePNG());
  }
  // At 2.95 s the picture is not taken yet; by 3.05 s the counter is removed and its sound closed.
  run(0.45);
  EXPECT_FALSE(camera->isReviewing());
  run(0.1);
  EXPECT_FALSE(counter->superview()) << "the counter has gone";
  EXPECT_TRUE(tick->isClosed()) << "and freed its sound";
  EXPECT_EQ(tick->playCount(), 3);
  EXPECT_TRUE(camtest::waitForReview(camera));

  // A new camera starts with the timer on; turning it off is stored too.
  auto again = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypePost);
  EXPECT_TRUE(again->isTiming());
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  run(1);
  // Leaving the app mid-count ends the count; the shutter works again on return.
  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  run(1);
  camera->willResignActive();
  EXPECT_FALSE(CircleDownCounter::circleViewInView(camera->view()));
  camera->didBecomeActive();
  // Four seconds is past when the count would have ended; still no review and the shutter is
  // usable again.
  run(4);
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_TRUE(camera->takePicToolbar()->isUserInteractionEnabled());
  // Turning the timer off is stored as false, and the next shot is taken without a countdown.
  ASSERT_TRUE(window->tapView(camera->timerBtn()));
  EXPECT_FALSE(FileOperation::getUserDefaultsForKey("cameraTimer").asBool());
  run(2);
  EXPECT_TRUE(camtest::shoot(*window, camera)) << "off: the shutter fires at once";
}

// Two quick filter choices in several orders; whichever computation finishes first, the last
// choice must be what is displayed.
TEST_F(CameraScreenTest, OnlyTheNewestOfQuickFilterTapsIsShown) {
  auto camera = open(CameraTypePost);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  const auto original = camera->originalImage();
  // Heavy then light and light then heavy: whichever finishes first, the last tap wins.
  for (const auto& [first, last] : std::vector<std::pair<int, int>>{{10, 0}, {0, 3}, {3, 10}, {9, 1}}) {
    tapRow(camera, first);
    // The heads-up now takes the finger; the second choice reaches the screen as the strip hands it on.
    camera->tableView_didSelectRowAtIndexPath(*camera->filterTableView(), {0, last});
    ASSERT_TRUE(waitForResult(camera));
    run(0.5);
    const int key = CameraViewController::filterKeys()[static_cast<std::size_t>(last)];
    EXPECT_EQ(camera->selectedFilterID(), key);
    EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), expected(original, key, false)))
        << "rows " << first << " then " << last;
    // Rows are 70 points high, so the 55 x 55 marker of row 10 sits at y = 700.
    EXPECT_EQ(camera->filterSelectedView()->frame(), pf::Rect(0, 70.0 * last, 55, 55));
  }
}

// The first picture's thumbnails are held on their workers until the second picture's are all
// shown, then let go: landing last, they must still not replace the newer ones.
TEST_F(CameraScreenTest, ThumbnailsOfAnEarlierPictureNeverReplaceTheNewOnes) {
  // Holds each worker that passes through the thumbnail hook until release, counting the held
  // ones, so the test controls when the first picture's thumbnails land.
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool holding = true, open = false;
    std::size_t held = 0;
    void pass() {
      std::unique_lock hold(lock);
      if (!holding) return;
      ++held;
      changed.notify_all();
      // Waits only while open is false; stopHolding makes later passes return at once without
      // counting.
      changed.wait(hold, [&] { return open; });
    }
    void release() {
      std::lock_guard hold(lock);
      open = true;
      changed.notify_all();
    }
    std::size_t count() {
      std::lock_guard hold(lock);
      return held;
    }
    void stopHolding() {
      std::lock_guard hold(lock);
      holding = false;
    }
  };
  auto gate = std::make_shared<Gate>();
  // Runs on every exit, including a failed ASSERT, so held workers are freed and drained before
  // the hook and the queue limit are reset; clearing the hook while workers still wait inside it
  // would not release them.
  struct Restore {
    std::shared_ptr<Gate> gate;
    ~Restore() {
      gate->release();
      pf::OperationQueue::global().waitUntilAllDone();
      CameraViewController::setThumbnailHook(nullptr);
      pf::OperationQueue::global().setMaxConcurrent(pf::OperationQueue::kDefaultLimit);
    }
  } restore{gate};
  // Every held thumbnail keeps a worker of its own; the second picture's need theirs too.
  pf::OperationQueue::global().setMaxConcurrent(32);
  CameraViewController::setThumbnailHook([gate] { gate->pass(); });
  // Row 0 is the unfiltered picture and does not go through the hook, so one row fewer than the
  // keys is held.
  const std::size_t strip = CameraViewController::filterKeys().size() - 1;  // the rows that are filtered

  auto camera = open(CameraTypePost);
  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  ASSERT_TRUE(kltest::runUntil([&] { return camera->isReviewing(); }));
  // Every filtered thumbnail of the first picture is now parked at the gate.
  ASSERT_TRUE(kltest::runUntil([&] { return gate->count() == strip; }));
  // The second picture's thumbnails must pass freely while the first picture's stay held.
  gate->stopHolding();
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  // A different tint makes the second picture, and so every thumbnail, distinct from the first.
  CameraViewController::setStillPath(writeStill("other.jpg", gradient(480, 640, 170)));
  ASSERT_TRUE(camtest::shoot(*window, camera));
  // The map is full for the second picture, counting the unfiltered entry, before the old workers
  // are let go.
  ASSERT_TRUE(kltest::runUntil([&] { return camera->filterCellsDict().size() == strip + 1; }));
  gate->release();
  pf::OperationQueue::global().waitUntilAllDone();
  run(1);
  // After the old thumbnails have landed, every entry must still be made from the second picture's
  // base.
  for (std::size_t row = 0; row < CameraViewController::filterKeys().size(); ++row) {
    const int key = CameraViewController::filterKeys()[row];
    auto want = key == -1 ? camera->filterImage() : SXImageProcessingKit::filterImage_filterType(camera->filterImage(), key);
    EXPECT_TRUE(apptest::samePicture(camera->filterCellsDict().at(key), want)) << CameraViewController::filterNames()[row];
  }
}

// Smoothing combined with filter 40 from row 10: computed once, kept under the filter, undone and
// redone without recomputing.
TEST_F(CameraScreenTest, SmoothingUnderBlackAndWhiteIsComputedOnceAndKeepsTheFilter) {
  auto camera = open(CameraTypePost);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  const auto original = camera->originalImage();
  tapRow(camera, 10);
  ASSERT_TRUE(waitForResult(camera));
  EXPECT_EQ(camera->selectedFilterID(), 40);

  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  EXPECT_TRUE(camera->isSkined());
  ASSERT_TRUE(pf::Hud::hudForView(camera->view()));
  // A heads-up with this text appears while smoothing runs.
  EXPECT_EQ(pf::Hud::hudForView(camera->view())->text(), "正在美肤");
  ASSERT_TRUE(waitForResult(camera));
  run(1.5);
  // The expected picture is smoothed first and filtered second.
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), expected(original, 40, true)));
  EXPECT_TRUE(camera->skinedImage());
  // The chime sounds once the picture has cleared.
  ASSERT_NE(camera->soundID(), 0u);
  // Exactly one system sound, the one the screen registered, has played.
  EXPECT_EQ(pf::SystemSound::played(), std::vector<unsigned>{camera->soundID()});
  run(1);
  kltest::keepSnapshot("camera_review_skin.png", window->snapshot()->encodePNG());

  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  run(1);
  // Turning smoothing off returns to the filter over the unsmoothed original.
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), expected(original, 40, false)));
  // "原图" with smoothing on shows the smoothed picture alone.
  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  tapRow(camera, 0);
  ASSERT_TRUE(waitForResult(camera));
  // With the unfiltered row and smoothing on, the smoothed picture is shown unchanged.
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), camera->skinedImage()));
  // Three toggles and two filter choices share one computation.
  EXPECT_EQ(camera->skinComputations(), 1);
}

// Two direct toggles before the first result finishes: smoothing ends off, and the computation is
// done only once.
TEST_F(CameraScreenTest, TwoQuickSmoothingTogglesComputeItOnce) {
  auto camera = open(CameraTypePost);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  const auto original = camera->originalImage();
  // The second press lands before the first result: the heads-up blocks a finger, not the button's action.
  camera->skinBtnAction();
  camera->skinBtnAction();
  ASSERT_TRUE(waitForResult(camera));
  run(1.5);
  EXPECT_FALSE(camera->isSkined());
  EXPECT_EQ(camera->skinComputations(), 1);
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), original));
  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  // Turning smoothing on afterwards reuses the result computed for the quick toggles.
  EXPECT_EQ(camera->skinComputations(), 1);
  // A new picture is smoothed anew.
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  ASSERT_TRUE(camtest::shoot(*window, camera));
  // A new picture drops the old smoothed one and starts with smoothing off.
  EXPECT_FALSE(camera->skinedImage());
  EXPECT_FALSE(camera->isSkined());
  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  EXPECT_EQ(camera->skinComputations(), 2);
}

// Each camera type, including undefined values, checked against where the use button sends the
// picture.
TEST_F(CameraScreenTest, EveryCameraTypeHandsThePictureOnItsWay) {
  struct Row {
    int type;
    const char* expect;  // "post", "crop", "confirm", "return"
  };
  // The undefined types 2, 5 and -1 are expected to go to the post screen.
  for (const Row& row : {Row{CameraTypeAvatar, "crop"}, Row{CameraTypePost, "post"}, Row{2, "post"},
                         Row{CameraTypeConfirm, "confirm"},
                         Row{CameraTypeReturn, "return"}, Row{5, "post"}, Row{-1, "post"}}) {
    SCOPED_TRACE(row.type);
    auto lower = Receiver::create();
    auto upper = Receiver::create();
    // Two receivers with plain screens between and above them, so the test can tell that the
    // topmost receiver, not the top screen, gets the picture.
    auto camera = open(row.type, {lower, pf::ViewController::create(), upper, pf::ViewController::create()});
    EXPECT_EQ(camera->cameraType(), row.type);
    ASSERT_TRUE(camtest::shoot(*window, camera));
    tapRow(camera, 3);
    ASSERT_TRUE(waitForResult(camera));
    // Captured before use, since the hand-on must deliver the filtered picture as displayed.
    auto shown = camera->displayImageView()->image();
    // The session is kept so that after the post screen is popped the test can check a new session
    // replaced it.
    auto session = camera->captureManager()->session();
    ASSERT_TRUE(window->tapView(camera->useButton()));
    run(1);
    const std::string expect = row.expect;
    if (expect == "post") {
      auto post = std::dynamic_pointer_cast<UploadViewController>(cameraNav->topViewController());
      ASSERT_TRUE(post);
      EXPECT_FALSE(cameraNav->isNavigationBarHidden());
      // The camera underneath is shooting again, with an empty strip.
      EXPECT_FALSE(camera->isReviewing());
      EXPECT_TRUE(camera->filterCellsDict().empty());
      // Popping the post screen brings the camera back, which must show its hidden bar and start a
      // new live session.
      cameraNav->popViewControllerAnimated(false);
      run(1);
      EXPECT_TRUE(cameraNav->isNavigationBarHidden());
      EXPECT_FALSE(camera->takePicToolbar()->isHidden());
      // A live camera again, on a new session.
      EXPECT_FALSE(session->isRunning());
      ASSERT_NE(camera->captureManager()->session(), session);
      EXPECT_TRUE(camera->captureManager()->session()->isRunning());
      EXPECT_EQ(camera->captureVideoPreviewLayer()->session(), camera->captureManager()->session());
      EXPECT_EQ(camera->captureVideoPreviewLayer()->superview(), camera->videoPreviewView());
    } else if (expect == "crop") {
      EXPECT_TRUE(std::dynamic_pointer_cast<ImageCropper>(cameraNav->topViewController()));
    } else if (expect == "confirm") {
      EXPECT_TRUE(std::dynamic_pointer_cast<ImageUploadViewController>(cameraNav->topViewController()));
      // Nothing reaches a receiver yet: the picture waits for the confirm screen.
      EXPECT_TRUE(upper->pictures.empty()) << "the picture waits for the confirm screen's save";
    } else {
      // The topmost screen that takes a picture gets the filtered one; the camera closes.
      ASSERT_EQ(upper->pictures.size(), 1u);
      // Stack order root, lower, plain, upper, plain: the upper receiver is the nearest one below
      // the camera and gets the one picture.
      EXPECT_TRUE(apptest::samePicture(upper->pictures[0], shown));
      EXPECT_TRUE(lower->pictures.empty());
      EXPECT_FALSE(opener->topViewController()->presentedViewController());
    }
    // Dismissed after every row so the next open starts from a fresh stack.
    opener->topViewController()->dismissViewControllerAnimated(false);
    run(1);
  }
}

// A return-type camera over a stack without any receiver: the use button just closes the camera.
TEST_F(CameraScreenTest, AReturnCameraWithNobodyToTakeThePictureJustCloses) {
  auto camera = open(CameraTypeReturn, {pf::ViewController::create()});
  EXPECT_EQ(presentingStackOf(camera).size(), 2u);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  ASSERT_TRUE(window->tapView(camera->useButton()));
  run(1);
  EXPECT_FALSE(opener->topViewController()->presentedViewController());
}

// When the opener is the window's root and not inside a navigation stack, the return type hands
// the picture to it directly.
TEST_F(CameraScreenTest, AReturnCameraOpenedOutsideANavigationStackGivesTheOpenerThePicture) {
  auto receiver = Receiver::create();
  window->setRootViewController(receiver);
  auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypeReturn);
  cameraNav = pf::NavigationController::create(camera);
  receiver->presentViewController(cameraNav, true);
  run(1);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  auto shown = camera->displayImageView()->image();
  ASSERT_TRUE(window->tapView(camera->useButton()));
  run(1);
  ASSERT_EQ(receiver->pictures.size(), 1u);
  EXPECT_TRUE(apptest::samePicture(receiver->pictures[0], shown));
  EXPECT_FALSE(receiver->presentedViewController());
}

// For back only, front only and two cameras, checks which camera opens first, where switching
// leads, whether the position is stored, and whether the flash is usable.
TEST_F(CameraScreenTest, FlashAndSwitchingFollowTheCamerasThereAre) {
  using P = pf::CapturePosition;
  struct Row {
    const char* name;
    std::vector<P> cameras;
    P first, afterSwitch;
    bool flashAfterSwitch;
  };
  for (const Row& row : {Row{"back only", {P::Back}, P::Back, P::Back, true},
                         Row{"front only", {P::Front}, P::Front, P::Front, false},
                         Row{"two", {P::Back, P::Front}, P::Front, P::Back, true}}) {
    SCOPED_TRACE(row.name);
    pf::CaptureHarness::setCameras(row.cameras);
    // A null value erases the stored position so each row starts from the default.
    FileOperation::setUserDefaults_forKey(pf::Value(), "cameraPosition");
    auto camera = open(CameraTypePost);
    auto manager = camera->captureManager();
    ASSERT_TRUE(manager->session()->videoDevice());
    EXPECT_EQ(manager->session()->videoDevice()->position(), row.first);
    EXPECT_TRUE(pf::AlertView::visibleAlerts().empty());

    ASSERT_TRUE(window->tapView(camera->cameraBtn()));
    auto device = manager->session()->videoDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->position(), row.afterSwitch);
    // With a single camera the switch changes nothing and nothing is stored.
    EXPECT_EQ(FileOperation::getUserDefaultsForKey("cameraPosition").isNull(), row.cameras.size() < 2)
        << "one camera: nothing remembered";
    EXPECT_EQ(camera->flashBtn()->isEnabled(), row.flashAfterSwitch);
    if (row.flashAfterSwitch) {
      // The session set the back camera's flash to auto; the first press turns it on.
      EXPECT_EQ(device->flashMode(), pf::FlashMode::Auto);
      ASSERT_TRUE(window->tapView(camera->flashBtn()));
      EXPECT_TRUE(camera->isFlash());
      EXPECT_EQ(device->flashMode(), pf::FlashMode::On);
      EXPECT_EQ(camera->flashBtn()->imageForState(pf::ControlState::Normal), AppImages::named("zq_icon_light.png"));
      ASSERT_TRUE(window->tapView(camera->flashBtn()));
      EXPECT_FALSE(camera->isFlash());
      EXPECT_EQ(device->flashMode(), pf::FlashMode::Off);
    }
    // Every row, whether flash was toggled or is unavailable, ends with the flash-off icon.
    EXPECT_EQ(camera->flashBtn()->imageForState(pf::ControlState::Normal), AppImages::named("zq_icon_stop light.png"));
    ASSERT_TRUE(camtest::shoot(*window, camera)) << "the camera there is takes the picture";
    opener->topViewController()->dismissViewControllerAnimated(false);
    run(1);
  }
}

// The close button alone must dismiss the presented camera.
TEST_F(CameraScreenTest, TheCloseButtonDismisses) {
  auto camera = open(CameraTypePost);
  ASSERT_TRUE(window->tapView(camera->closeButton()));
  run(1);
  EXPECT_FALSE(opener->topViewController()->presentedViewController());
}

// Checks the preview-to-sensor point mapping for each gravity and mirroring, then a real focus
// tap, a focus lock failure, and the front camera ignoring taps.
TEST_F(CameraScreenTest, ATapFocusesTheBackCameraWhereTheFingerIs) {
  // Stored false selects the back camera, which is the one with a focus point.
  FileOperation::setUserDefaults_forKey(pf::Value(false), "cameraPosition");
  auto camera = open(CameraTypePost);
  auto device = camera->captureManager()->session()->videoDevice();
  ASSERT_EQ(device->position(), pf::CapturePosition::Back);
  auto preview = camera->captureVideoPreviewLayer();
  ASSERT_FALSE(preview->isMirrored());

  // Where a point of the 320 x 426 preview lies on the 640 x 480 sensor, by gravity and mirroring.
  using G = pf::VideoGravity;
  struct Row {
    G gravity;
    bool mirrored;
    pf::Point at, expect;
  };
  // Aspect-fill scales the landscape 640 x 480 sensor, turned upright, to 320 points wide: 640 *
  // 320 / 480 = 426.67 high, one third of a point cut at each end.
  const double fillH = 426.0 + 2.0 / 3;  // aspect-fill shows the sensor 426.67 points high
  const double cut = (fillH - 426) / 2;  // a third of a point cut above and below
  // The point's y becomes x of interest and 1 - x / 320 becomes y; (80, 100) gives (100.33 /
  // 426.67, 0.75), and mirroring turns 0.75 into 0.25.
  for (const Row& row : {Row{G::ResizeAspectFill, false, {160, 213}, {0.5, 0.5}},
                         Row{G::ResizeAspectFill, false, {0, 0}, {cut / fillH, 1}},
                         Row{G::ResizeAspectFill, false, {320, 426}, {(426 + cut) / fillH, 0}},
                         Row{G::ResizeAspectFill, false, {80, 100}, {(100 + cut) / fillH, 0.75}},
                         Row{G::ResizeAspectFill, true, {80, 100}, {(100 + cut) / fillH, 0.25}},
                         Row{G::Resize, false, {80, 106.5}, {0.25, 0.75}},
                         Row{G::Resize, true, {80, 106.5}, {0.25, 0.25}},
                         Row{G::ResizeAspect, false, {160, 213}, {0.5, 0.5}},
                         Row{G::ResizeAspect, false, {0.25 + 319.5 / 4, 0}, {0, 0.75}},
                         Row{G::ResizeAspect, false, {0.1, 100}, {0.5, 0.5}}}) {  // on the bar
    SCOPED_TRACE(testing::Message() << "gravity " << static_cast<int>(row.gravity) << (row.mirrored ? " mirrored" : "")
                                    << " at " << row.at.x << "," << row.at.y);
    preview->setVideoGravity(row.gravity);
    preview->setMirrored(row.mirrored);
    const pf::Point poi = camera->convertToPointOfInterestFromViewCoordinates(row.at);
    EXPECT_NEAR(poi.x, row.expect.x, 1e-6);
    EXPECT_NEAR(poi.y, row.expect.y, 1e-6);
  }
  // The preview is put back to aspect-fill, unmirrored, so the real tap below uses the first row's
  // mapping.
  preview->setVideoGravity(G::ResizeAspectFill);
  preview->setMirrored(false);

  // A tap: the camera focuses there once; the marker shows and goes when the focus locks.
  const pf::Point tap{80, 100};
  auto inWindow = [&](pf::Point p) { return camera->videoPreviewView()->convertPointTo(p, nullptr); };
  ASSERT_TRUE(window->tap(inWindow(tap)));
  EXPECT_EQ(device->focusMode(), pf::FocusMode::AutoFocus);
  EXPECT_NEAR(device->focusPointOfInterest().x, (100 + cut) / fillH, 1e-6);
  EXPECT_NEAR(device->focusPointOfInterest().y, 0.75, 1e-6);
  EXPECT_FALSE(camera->focusBox()->isHidden());
  EXPECT_EQ(camera->focusBox()->center(), tap);
  // The marker pulses: its opacity falls from 1 to 0 in 0.3 s, then comes back.
  run(0.1);
  // The opacity falls linearly from 1 to 0 over 0.3 s, so at 0.1 s it is 2/3; at 0.4 s it is 0.1 s
  // into the climb back, 1/3.
  EXPECT_NEAR(pf::Animation::presentation(*camera->focusBox()).opacity, 2.0 / 3, 1e-6);
  run(0.3);
  EXPECT_NEAR(pf::Animation::presentation(*camera->focusBox()).opacity, 1.0 / 3, 1e-6) << "on its way back";
  run(0.1);
  // By 0.5 s the focus has locked and the marker is hidden.
  EXPECT_EQ(device->focusMode(), pf::FocusMode::Locked);
  EXPECT_TRUE(camera->focusBox()->isHidden());

  // A camera that cannot be locked: an alert with the platform's words, nothing changed.
  device->setLockFails(true);
  ASSERT_TRUE(window->tap(inWindow({200, 300})));
  // The failure alert is posted for a later turn of the event loop, so none shows right after the
  // tap.
  EXPECT_TRUE(pf::AlertView::visibleAlerts().empty()) << "the alert comes on a later turn";
  run(0.1);
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_FALSE(alerts[0]->title().empty());
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
  // The failed lock leaves the earlier mode and point untouched.
  EXPECT_EQ(device->focusMode(), pf::FocusMode::Locked);
  EXPECT_NEAR(device->focusPointOfInterest().y, 0.75, 1e-6);
  ASSERT_TRUE(window->tapView(alerts[0]->buttonAtIndex(0)));
  run(0.5);
  device->setLockFails(false);

  // The front camera has no focus point: a tap does nothing.
  ASSERT_TRUE(window->tapView(camera->cameraBtn()));
  auto front = camera->captureManager()->session()->videoDevice();
  ASSERT_EQ(front->position(), pf::CapturePosition::Front);
  ASSERT_TRUE(window->tap(inWindow(tap)));
  // The marker's centre stays at (200, 300), where the failed tap placed it, and the front camera
  // keeps its default point.
  EXPECT_EQ(camera->focusBox()->center(), (pf::Point{200, 300})) << "the marker stays where it was";
  EXPECT_EQ(front->focusPointOfInterest(), (pf::Point{0.5, 0.5}));
}

// With camera access denied no device is attached, and the single alert button dismisses the
// camera.
TEST_F(CameraScreenTest, AForbiddenCameraSaysSoAndItsButtonClosesTheCamera) {
  pf::CaptureHarness::setCameraAccessDenied(true);
  auto camera = open(CameraTypePost);
  EXPECT_FALSE(camera->captureManager()->session()->videoDevice());
  auto alerts = pf::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "设置提示");
  EXPECT_EQ(alerts[0]->message(), "您在隐私设置中禁用了摄像头");
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确 定");
  kltest::keepSnapshot("camera_forbidden.png", window->snapshot()->encodePNG());
  ASSERT_TRUE(window->tapView(alerts[0]->buttonAtIndex(0)));
  run(1);
  EXPECT_FALSE(opener->topViewController()->presentedViewController());
}

// An album pick goes under review at 480 wide; a pick that is not a picture and a cancel both
// return to shooting without running the iris again.
TEST_F(CameraScreenTest, TheAlbumsPickGoesUnderReviewAWrongPickOrACancelKeepsShooting) {
  bool saved = false;
  // Saves a 600 x 800 picture to the album; the callback's empty error string means success.
  pf::PhotoAlbum::shared().writeImage(gradient(600, 800, 90), [&](const std::string& e) { saved = e.empty(); });
  run(0.1);
  ASSERT_TRUE(saved);
  // A non-picture file in the album folder; the test relies on the picker listing it second.
  ASSERT_TRUE(pf::files::writeAtomic(pf::files::join(pf::PhotoAlbum::folder(), "zz_clip.mov"), "not a picture").ok());
  auto camera = open(CameraTypePost);
  auto session = camera->captureManager()->session();
  auto picker = [&] { return std::dynamic_pointer_cast<pf::ImagePickerController>(cameraNav->presentedViewController()); };
  // How many times the iris has opened.
  auto opens = [&] {
    int n = 0;
    for (const auto& record : pf::Animation::log())
      n += record.name == "open" && record.view.lock() == camera->shelterView()->blades()[0];
    return n;
  };

  // A pick: the picture at 480 wide, under review, marked as the album's.
  ASSERT_TRUE(window->tapView(camera->albumButton()));
  run(1);
  ASSERT_TRUE(picker());
  EXPECT_TRUE(camera->isPresentImagePicker());
  // While the picker covers the screen, the session stops but the iris stays open.
  EXPECT_FALSE(session->isRunning()) << "the camera rests while the album covers it";
  EXPECT_EQ(camera->shelterView()->currentAction(), ISIrisView::kOpen) << "with the iris open";
  ASSERT_EQ(picker()->itemButtons().size(), 2u);
  ASSERT_TRUE(window->tapView(picker()->itemButtons()[0]));
  EXPECT_TRUE(camtest::waitForReview(camera));
  EXPECT_FALSE(camera->isPresentImagePicker());
  run(1);
  EXPECT_FALSE(cameraNav->presentedViewController());
  EXPECT_TRUE(camera->isImageFromGallery());
  ASSERT_TRUE(camera->originalImage());
  // 600 x 800 scaled to 480 wide becomes 480 x 640.
  EXPECT_EQ(camera->originalImage()->size(), (pf::Size{480, 640}));
  EXPECT_EQ(camera->shelterView()->currentAction(), ISIrisView::kClose);
  auto loading = pf::Hud::hudForView(camera->view());
  EXPECT_FALSE(loading && loading->isShowing()) << "\"加载中\" has gone";
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  run(1);
  EXPECT_TRUE(session->isRunning());

  // A pick that is no picture: an error, and the camera shoots again without running the iris.
  const int opened = opens();
  ASSERT_TRUE(window->tapView(camera->albumButton()));
  run(1);
  ASSERT_TRUE(picker());
  ASSERT_TRUE(window->tapView(picker()->itemButtons()[1]));
  auto hud = pf::Hud::hudForView(camera->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->text(), "照片格式不对，请重新选择");
  // The wrong pick shows an error-style heads-up with this text and the session runs again.
  EXPECT_EQ(hud->style(), pf::HudStyle::Error);
  run(1);
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->isPresentImagePicker());
  EXPECT_TRUE(session->isRunning());
  EXPECT_EQ(opens(), opened);

  // The error heads-up would otherwise take the next tap on the album button.
  run(1);  // the heads-up goes

  // Cancel: the same, without a word.
  ASSERT_TRUE(window->tapView(camera->albumButton()));
  run(1);
  ASSERT_TRUE(picker());
  ASSERT_TRUE(window->tapView(picker()->cancelButton()));
  run(1);
  EXPECT_FALSE(cameraNav->presentedViewController());
  EXPECT_FALSE(camera->isPresentImagePicker());
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_TRUE(session->isRunning());
  EXPECT_EQ(opens(), opened);
  // After the cancel a normal shot still works and is not marked as the album's.
  EXPECT_TRUE(camtest::shoot(*window, camera));
  EXPECT_FALSE(camera->isImageFromGallery());
}

}  // namespace
