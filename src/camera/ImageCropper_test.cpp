// The crop and confirm screens as the camera's navigation controller shows them: geometry of the
// box, moving and zooming by touch, what the crop holds, and to whom each save goes.
#include "camera/ImageCropper.h"

#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "camera/CameraAvatarReceiver.h"
#include "camera/CropView.h"
#include "camera/ImageUploadViewController.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_test_fixture.h"
#include "tests/support/platform_test.h"

namespace {

const pf::Color kQuarter[4] = {pf::Color(0xFFFF0000u), pf::Color(0xFF00FF00u), pf::Color(0xFF0000FFu),
                               pf::Color(0xFFFFFFFFu)};

// Red top left, green top right, blue bottom left, white bottom right.
std::shared_ptr<pf::Image> quarters(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const pf::Color k = kQuarter[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = k.red8(), p[1] = k.green8(), p[2] = k.blue8(), p[3] = 255;
    }
  return pf::Image::fromPixels(w, h, std::move(px));
}

bool near(pf::Color a, pf::Color b, int tol = 40) {
  return std::abs(a.red8() - b.red8()) <= tol && std::abs(a.green8() - b.green8()) <= tol &&
         std::abs(a.blue8() - b.blue8()) <= tol;
}

// A screen of the opener's stack that takes pictures; `avatar` makes it a personal-detail page.
class Receiver : public pf::ViewController, public CameraImageReceiver {
 public:
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override { got.push_back(picture); }
  std::vector<std::shared_ptr<const pf::Image>> got;
};
class AvatarPage : public pf::ViewController, public CameraAvatarReceiver {
 public:
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override { got.push_back(picture); }
  std::vector<std::shared_ptr<const pf::Image>> got;
};

class CropScreensTest : public pf::testing::UiTest {
 protected:
  CropScreensTest() { makeWindow(); }
  ~CropScreensTest() override { apptest::resetAppSingletons(); }

  // The opener's stack of `screens`, the camera presented over it, and `top` pushed on the camera.
  void open(std::vector<std::shared_ptr<pf::ViewController>> screens, std::shared_ptr<pf::ViewController> top) {
    if (opener && opener->presentedViewController()) opener->dismissViewControllerAnimated(false);
    opener = pf::NavigationController::create(screens.front());
    for (std::size_t i = 1; i < screens.size(); ++i) opener->pushViewController(screens[i], false);
    window->setRootViewController(opener);
    camera = pf::ViewController::create();
    cameraNav = pf::NavigationController::create(camera);
    cameraNav->setNavigationBarHidden(true, false);
    opener->presentViewController(cameraNav, false);
    run(1);
    cameraNav->pushViewController(top, true);
    run(1);
  }
  std::shared_ptr<ImageCropper> openCropper(std::shared_ptr<const pf::Image> picture,
                                            std::vector<std::shared_ptr<pf::ViewController>> screens = {}) {
    if (screens.empty()) screens.push_back(pf::ViewController::create());
    auto crop = ImageCropper::initWithNibName_bundle_Image("ImageCropper", "", std::move(picture));
    open(std::move(screens), crop);
    window->layoutIfNeeded();
    return crop;
  }
  bool cameraClosed() { return !opener->presentedViewController(); }

  std::shared_ptr<pf::NavigationController> opener, cameraNav;
  std::shared_ptr<pf::ViewController> camera;
};

TEST_F(CropScreensTest, ThePictureJustCoversTheBoxAndMovesOnlyAlongItsLongerSide) {
  struct Case {
    int w, h;
    pf::Size content;
    bool movesX, movesY;
  } cases[] = {
      {640, 480, {640.0 * 311 / 480, 311}, true, false},
      {480, 640, {311, 640.0 * 311 / 480}, false, true},
      {300, 300, {311, 311}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    auto crop = openCropper(quarters(c.w, c.h));
    auto cv = crop->imageCropView();
    auto sv = cv->scrollView();
    const double x = std::floor((cv->bounds().width() - 311) / 2);
    EXPECT_EQ(sv->frame(), (pf::Rect{x, CropView::kBoxTop, 311, 311}));
    EXPECT_NEAR(sv->contentSize().width, c.content.width, 1e-9);
    EXPECT_NEAR(sv->contentSize().height, c.content.height, 1e-9);
    EXPECT_EQ(cv->imageView()->frame().size, sv->contentSize());
    EXPECT_EQ(sv->zoomScale(), 1.0);
    // Drag up and to the left, starting outside the box: the picture follows where it can.
    window->pan(cv, {5, 400}, {-195, 200});
    run(1);
    const pf::Point o = sv->contentOffset();
    EXPECT_NEAR(o.x, c.movesX ? c.content.width - 311 : 0, 1e-6);
    EXPECT_NEAR(o.y, c.movesY ? c.content.height - 311 : 0, 1e-6);
  }
}

TEST_F(CropScreensTest, ZoomStaysBetweenCoveringTheBoxAndFourTimesThat) {
  auto crop = openCropper(quarters(640, 480));
  auto cv = crop->imageCropView();
  auto sv = cv->scrollView();
  sv->setZoomScale(10);
  EXPECT_EQ(sv->zoomScale(), 4.0);
  EXPECT_NEAR(sv->contentSize().height, 311 * 4, 1e-6);
  EXPECT_EQ(cv->imageView()->frame().size, sv->contentSize());
  sv->setZoomScale(0.2);
  EXPECT_EQ(sv->zoomScale(), 1.0);
  EXPECT_NEAR(sv->contentSize().height, 311, 1e-6);
  // Two fingers below the box zoom the picture too.
  window->pinch(cv, {160, 420}, 40, 120);
  run(1);
  EXPECT_NEAR(sv->zoomScale(), 3.0, 0.2);
  EXPECT_GT(sv->contentSize().height, 311 * 2.5);
  EXPECT_EQ(cv->hitTest({2, 2}), sv) << "every touch on the crop view goes to the picture";
  kltest::keepSnapshot("camera-crop.png", window->snapshot(2)->encodePNG());
}

TEST_F(CropScreensTest, TheCropIsWhatLiesUnderTheBoxAtTheScreensScale) {
  auto crop = openCropper(quarters(640, 480));
  auto cv = crop->imageCropView();
  auto picture = cv->croppedImage();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), (pf::Size{311, 311}));
  EXPECT_EQ(picture->pixelWidth(), static_cast<int>(311 * pf::Screen::scale()));
  // At the start the box holds the left 311 of 414.67 points: red and blue, a strip of green.
  auto px = [&](double x, double y) { return picture->pixel(static_cast<int>(x * picture->scale()), static_cast<int>(y * picture->scale())); };
  EXPECT_TRUE(near(px(10, 10), kQuarter[0]));
  EXPECT_TRUE(near(px(10, 300), kQuarter[2]));
  EXPECT_TRUE(near(px(300, 10), kQuarter[1]));
  // Moved to the far right and zoomed into the bottom right: white only.
  cv->scrollView()->setContentOffset(cv->scrollView()->maximumOffset());
  picture = cv->croppedImage();
  EXPECT_TRUE(near(px(10, 10), kQuarter[0])) << "the right 311 points still start in red";
  EXPECT_TRUE(near(px(300, 300), kQuarter[3]));
  cv->scrollView()->setZoomScale(4);
  cv->scrollView()->setContentOffset(cv->scrollView()->maximumOffset());
  picture = cv->croppedImage();
  EXPECT_TRUE(near(px(10, 10), kQuarter[3]));
  EXPECT_TRUE(near(px(300, 300), kQuarter[3]));
}

TEST_F(CropScreensTest, SavingTheCropGoesToEveryPersonalDetailPageAndClosesTheCamera) {
  auto first = std::make_shared<AvatarPage>();
  auto other = std::make_shared<Receiver>();  // a screen that takes pictures but is no detail page
  auto second = std::make_shared<AvatarPage>();
  auto crop = openCropper(quarters(480, 640), {first, other, second});
  EXPECT_FALSE(cameraNav->isNavigationBarHidden()) << "the crop screen shows the bar";
  window->tapView(crop->rightButton());
  run(1);
  ASSERT_EQ(first->got.size(), 1u);
  ASSERT_EQ(second->got.size(), 1u);
  EXPECT_EQ(first->got[0], second->got[0]);
  EXPECT_EQ(first->got[0]->size(), (pf::Size{311, 311}));
  EXPECT_TRUE(other->got.empty());
  EXPECT_TRUE(cameraClosed());
}

TEST_F(CropScreensTest, BackFromTheCropReturnsToTheCameraWithoutTheBar) {
  auto page = std::make_shared<AvatarPage>();
  auto crop = openCropper(quarters(480, 640), {page});
  window->tapView(crop->leftButton());
  run(1);
  EXPECT_EQ(cameraNav->topViewController(), camera);
  EXPECT_TRUE(cameraNav->isNavigationBarHidden());
  EXPECT_FALSE(cameraClosed());
  EXPECT_TRUE(page->got.empty());
}

TEST_F(CropScreensTest, TheConfirmScreenHandsThePictureToTheNearestScreenThatTakesIt) {
  auto lower = std::make_shared<Receiver>();
  auto room = std::make_shared<Receiver>();
  auto picture = quarters(480, 640);
  auto confirm = ImageUploadViewController::initWithImage(picture);
  open({lower, room, pf::ViewController::create()}, confirm);
  EXPECT_EQ(confirm->imageView()->contentMode(), pf::ViewContentMode::AspectFit);
  EXPECT_EQ(confirm->imageView()->image(), picture);
  kltest::keepSnapshot("camera-confirm.png", window->snapshot(2)->encodePNG());
  window->tapView(confirm->rightButton());
  run(1);
  ASSERT_EQ(room->got.size(), 1u);
  EXPECT_EQ(room->got[0], picture) << "the picture whole";
  EXPECT_TRUE(lower->got.empty());
  EXPECT_TRUE(cameraClosed());

  // Nobody takes it: the camera only closes. Back: the review again.
  auto alone = ImageUploadViewController::initWithImage(picture);
  open({pf::ViewController::create()}, alone);
  window->tapView(alone->rightButton());
  run(1);
  EXPECT_TRUE(cameraClosed());
  auto back = ImageUploadViewController::initWithImage(picture);
  open({room}, back);
  window->tapView(back->leftButton());
  run(1);
  EXPECT_EQ(cameraNav->topViewController(), camera);
  EXPECT_TRUE(cameraNav->isNavigationBarHidden());
  EXPECT_EQ(room->got.size(), 1u);
}

}  // namespace
