#include "camera/CameraViewController.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "camera/CameraTestSupport.h"
#include "camera/ImageCropper.h"
#include "camera/ImageUploadViewController.h"
#include "camera/UploadViewController.h"
#include "common/FileOperation.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/core/files.h"
#include "platform/media/sound_output.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/platform_test.h"

namespace {

// A screen of the presenting stack that takes the camera's picture.
class Receiver : public pf::ViewController, public CameraImageReceiver {
 public:
  static std::shared_ptr<Receiver> create() { return std::shared_ptr<Receiver>(new Receiver()); }
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override { pictures.push_back(picture); }
  std::vector<std::shared_ptr<const pf::Image>> pictures;
};

// A picture with some structure, so that every filter changes it in its own way.
std::shared_ptr<pf::Image> gradient(int w, int h, int tint) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>((tint + x * 200 / w) % 256);
      p[1] = static_cast<std::uint8_t>(60 + y * 150 / h);
      p[2] = static_cast<std::uint8_t>((tint * 3 + (x + y) * 90 / (w + h)) % 256);
      p[3] = 255;
    }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

class CameraScreenTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    still = writeStill("still.jpg", gradient(480, 640, 40));
    CameraViewController::setStillPath(still);
  }
  void TearDown() override {
    CameraViewController::setStillPath("");
    pf::SystemSound::reset();
  }

  std::string writeStill(const std::string& name, const std::shared_ptr<pf::Image>& picture) {
    const std::string path = homePath() + "/" + name;
    EXPECT_TRUE(pf::files::writeAtomic(path, picture->encodeJPEG(0.9)).ok());
    return path;
  }

  // The opener's stack with `below` under it, and the camera presented over it.
  std::shared_ptr<CameraViewController> open(int type, std::vector<std::shared_ptr<pf::ViewController>> below = {}) {
    opener = pf::NavigationController::create(pf::ViewController::create());
    window->setRootViewController(opener);
    for (auto& screen : below) opener->pushViewController(screen, false);
    auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", type);
    cameraNav = pf::NavigationController::create(camera);
    opener->topViewController()->presentViewController(cameraNav, true);
    run(1);
    return camera;
  }

  // The picture as the screen shows it after a filter (and smoothing) of the still.
  static std::shared_ptr<pf::Image> expected(const std::shared_ptr<pf::Image>& original, int filter, bool skin) {
    auto base = skin ? SXImageProcessingKit::BetterSkinImage_ratio(original, 0.5f) : original;
    return filter == -1 ? base : SXImageProcessingKit::filterImage_filterType(base, filter);
  }

  // The strip scrolled to the row, as a finger would, and the row tapped.
  void tapRow(const std::shared_ptr<CameraViewController>& camera, int row) {
    camera->filterTableView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    auto cell = camera->filterTableView()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << "row " << row;
    ASSERT_TRUE(window->tapView(cell)) << "row " << row;
  }
  // The newest result is shown once the blocking heads-up is gone.
  bool waitForResult(const std::shared_ptr<CameraViewController>& camera) {
    const bool done = kltest::runUntil([&] {
      auto hud = pf::Hud::hudForView(camera->view());
      return !hud || !hud->isShowing() || hud->alpha() < 0.5;  // hidden, or fading out
    });
    run(0.5);  // the heads-up fades
    return done;
  }

  std::string still;
  std::shared_ptr<pf::NavigationController> opener, cameraNav;
};

TEST_F(CameraScreenTest, AShotGoesUnderReviewWithElevenThumbnailsAndARetakeShootsAgain) {
  auto camera = open(CameraTypePost);
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->takePicToolbar()->isHidden());
  EXPECT_TRUE(camera->confirmToolbar()->isHidden());
  EXPECT_TRUE(cameraNav->isNavigationBarHidden());

  ASSERT_TRUE(camtest::shoot(*window, camera));
  EXPECT_TRUE(camera->takePicToolbar()->isHidden());
  EXPECT_FALSE(camera->confirmToolbar()->isHidden());
  EXPECT_FALSE(camera->filterDockView()->isHidden());
  EXPECT_FALSE(camera->isImageFromGallery());
  ASSERT_TRUE(camera->originalImage());
  EXPECT_EQ(camera->originalImage()->pixelWidth(), 480);
  EXPECT_EQ(camera->originalImage()->pixelHeight(), 640);
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), camera->originalImage()));
  // Thumbnails come from one base whose shorter side is 110.
  EXPECT_EQ(camera->filterImage()->pixelWidth(), 110);
  for (std::size_t row = 1; row < CameraViewController::filterKeys().size(); ++row) {
    const int key = CameraViewController::filterKeys()[row];
    EXPECT_TRUE(apptest::samePicture(camera->filterCellsDict().at(key),
                                     SXImageProcessingKit::filterImage_filterType(camera->filterImage(), key)))
        << CameraViewController::filterNames()[row];
  }
  // Every visible cell shows its thumbnail and name.
  window->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<FilterTableViewCell>(camera->filterTableView()->cellForRowAtIndexPath({0, 3}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->filterTextLabel->text(), "复古");
  EXPECT_TRUE(apptest::samePicture(cell->filterImageView->image(), camera->filterCellsDict().at(35)));
  run(1);
  kltest::keepSnapshot("camera_review.png", window->snapshot()->encodePNG());

  // Tapping the picture hides the strip and the smoothing switch; again brings them back.
  const double dockY = camera->filterDockView()->frame().y();
  ASSERT_TRUE(window->tapView(camera->displayImageView()));
  EXPECT_FALSE(camera->isFiltersTableViewVisible());
  EXPECT_EQ(camera->filterDockView()->frame().y(), dockY + 84);
  EXPECT_EQ(camera->betterSkinBtn()->alpha(), 0);
  run(1);
  ASSERT_TRUE(window->tapView(camera->displayImageView()));
  EXPECT_EQ(camera->filterDockView()->frame().y(), dockY);
  EXPECT_EQ(camera->betterSkinBtn()->alpha(), 1);
  run(1);

  tapRow(camera, 3);
  ASSERT_TRUE(waitForResult(camera));
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->takePicToolbar()->isHidden());
  EXPECT_TRUE(camera->takePicToolbar()->isUserInteractionEnabled());
  EXPECT_TRUE(camera->filterCellsDict().empty());
  EXPECT_EQ(camera->selectedFilterID(), -1);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), camera->originalImage()));
}

TEST_F(CameraScreenTest, AFailedCaptureLeavesTheScreenShootingWithTheShutterBack) {
  auto camera = open(CameraTypePost);
  CameraViewController::setStillPath(homePath() + "/none.jpg");
  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  run(1);
  EXPECT_FALSE(camera->isReviewing());
  EXPECT_FALSE(camera->originalImage());
  EXPECT_TRUE(camera->takePicToolbar()->isUserInteractionEnabled());
  // The next press takes the picture that is there now.
  CameraViewController::setStillPath(still);
  ASSERT_TRUE(camtest::shoot(*window, camera));
}

TEST_F(CameraScreenTest, TheSelfTimerShootsAfterThreeSecondsAndIsRemembered) {
  auto camera = open(CameraTypePost);
  EXPECT_FALSE(camera->isTiming()) << "absent means off";
  ASSERT_TRUE(window->tapView(camera->timerBtn()));
  EXPECT_TRUE(camera->isTiming());
  EXPECT_TRUE(FileOperation::getUserDefaultsForKey("cameraTimer").asBool());
  auto hud = pf::Hud::hudForView(camera->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->text(), "倒计时已开启");
  run(2);

  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  EXPECT_FALSE(camera->takePicToolbar()->isUserInteractionEnabled()) << "no second press while counting";
  run(2.9);
  EXPECT_FALSE(camera->isReviewing());
  run(0.2);
  EXPECT_TRUE(camtest::waitForReview(camera));

  // A new camera starts with the timer on; turning it off is stored too.
  auto again = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypePost);
  EXPECT_TRUE(again->isTiming());
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  ASSERT_TRUE(window->tapView(camera->timerBtn()));
  EXPECT_FALSE(FileOperation::getUserDefaultsForKey("cameraTimer").asBool());
}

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
    EXPECT_EQ(camera->filterSelectedView()->frame(), pf::Rect(0, 70.0 * last, 55, 55));
  }
}

TEST_F(CameraScreenTest, ThumbnailsOfAnEarlierPictureNeverReplaceTheNewOnes) {
  auto camera = open(CameraTypePost);
  ASSERT_TRUE(window->tapView(camera->shutterButton()));
  ASSERT_TRUE(kltest::runUntil([&] { return camera->isReviewing(); }));
  // Retake and shoot another picture before the first one's thumbnails are all in.
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  CameraViewController::setStillPath(writeStill("other.jpg", gradient(480, 640, 170)));
  ASSERT_TRUE(camtest::shoot(*window, camera));
  run(1);
  for (std::size_t row = 0; row < CameraViewController::filterKeys().size(); ++row) {
    const int key = CameraViewController::filterKeys()[row];
    auto want = key == -1 ? camera->filterImage() : SXImageProcessingKit::filterImage_filterType(camera->filterImage(), key);
    EXPECT_TRUE(apptest::samePicture(camera->filterCellsDict().at(key), want)) << CameraViewController::filterNames()[row];
  }
}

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
  EXPECT_EQ(pf::Hud::hudForView(camera->view())->text(), "正在美肤");
  ASSERT_TRUE(waitForResult(camera));
  run(1.5);
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), expected(original, 40, true)));
  EXPECT_TRUE(camera->skinedImage());
  // The chime sounds once the picture has cleared.
  ASSERT_NE(camera->soundID(), 0u);
  EXPECT_EQ(pf::SystemSound::played(), std::vector<unsigned>{camera->soundID()});
  run(1);
  kltest::keepSnapshot("camera_review_skin.png", window->snapshot()->encodePNG());

  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  run(1);
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), expected(original, 40, false)));
  // "原图" with smoothing on shows the smoothed picture alone.
  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  tapRow(camera, 0);
  ASSERT_TRUE(waitForResult(camera));
  EXPECT_TRUE(apptest::samePicture(camera->displayImageView()->image(), camera->skinedImage()));
  EXPECT_EQ(camera->skinComputations(), 1);
}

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
  EXPECT_EQ(camera->skinComputations(), 1);
  // A new picture is smoothed anew.
  ASSERT_TRUE(window->tapView(camera->retakeButton()));
  ASSERT_TRUE(camtest::shoot(*window, camera));
  EXPECT_FALSE(camera->skinedImage());
  EXPECT_FALSE(camera->isSkined());
  ASSERT_TRUE(window->tapView(camera->betterSkinBtn()));
  ASSERT_TRUE(waitForResult(camera));
  EXPECT_EQ(camera->skinComputations(), 2);
}

TEST_F(CameraScreenTest, EveryCameraTypeHandsThePictureOnItsWay) {
  struct Row {
    int type;
    const char* expect;  // "post", "crop", "confirm", "return"
  };
  for (const Row& row : {Row{CameraTypeAvatar, "crop"}, Row{CameraTypePost, "post"}, Row{2, "post"},
                         Row{CameraTypeConfirm, "confirm"},
                         Row{CameraTypeReturn, "return"}, Row{5, "post"}, Row{-1, "post"}}) {
    SCOPED_TRACE(row.type);
    auto lower = Receiver::create();
    auto upper = Receiver::create();
    auto camera = open(row.type, {lower, pf::ViewController::create(), upper, pf::ViewController::create()});
    EXPECT_EQ(camera->cameraType(), row.type);
    ASSERT_TRUE(camtest::shoot(*window, camera));
    tapRow(camera, 3);
    ASSERT_TRUE(waitForResult(camera));
    auto shown = camera->displayImageView()->image();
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
      cameraNav->popViewControllerAnimated(false);
      run(1);
      EXPECT_TRUE(cameraNav->isNavigationBarHidden());
      EXPECT_FALSE(camera->takePicToolbar()->isHidden());
    } else if (expect == "crop") {
      EXPECT_TRUE(std::dynamic_pointer_cast<ImageCropper>(cameraNav->topViewController()));
    } else if (expect == "confirm") {
      EXPECT_TRUE(std::dynamic_pointer_cast<ImageUploadViewController>(cameraNav->topViewController()));
      EXPECT_TRUE(upper->pictures.empty()) << "the picture waits for the confirm screen's save";
    } else {
      // The topmost screen that takes a picture gets the filtered one; the camera closes.
      ASSERT_EQ(upper->pictures.size(), 1u);
      EXPECT_TRUE(apptest::samePicture(upper->pictures[0], shown));
      EXPECT_TRUE(lower->pictures.empty());
      EXPECT_FALSE(opener->topViewController()->presentedViewController());
    }
    opener->topViewController()->dismissViewControllerAnimated(false);
    run(1);
  }
}

TEST_F(CameraScreenTest, AReturnCameraWithNobodyToTakeThePictureJustCloses) {
  auto camera = open(CameraTypeReturn, {pf::ViewController::create()});
  EXPECT_EQ(CameraViewController::presentingStackOf(camera).size(), 2u);
  EXPECT_FALSE(CameraViewController::nearestImageReceiver(camera));
  ASSERT_TRUE(camtest::shoot(*window, camera));
  ASSERT_TRUE(window->tapView(camera->useButton()));
  run(1);
  EXPECT_FALSE(opener->topViewController()->presentedViewController());
}

TEST_F(CameraScreenTest, TheFlashSwitchShowsItsStateAndTheCloseButtonDismisses) {
  auto camera = open(CameraTypePost);
  EXPECT_FALSE(camera->isFlash());
  ASSERT_TRUE(window->tapView(camera->flashBtn()));
  EXPECT_TRUE(camera->isFlash());
  ASSERT_TRUE(window->tapView(camera->flashBtn()));
  EXPECT_FALSE(camera->isFlash());
  ASSERT_TRUE(window->tapView(camera->closeButton()));
  run(1);
  EXPECT_FALSE(opener->topViewController()->presentedViewController());
}

}  // namespace
