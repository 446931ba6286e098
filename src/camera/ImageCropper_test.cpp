// The crop and confirm screens as the camera's navigation controller shows them: geometry of the
// box, moving and zooming by touch, what the crop holds, and to whom each save goes.
#include "camera/ImageCropper.h"

#include <gtest/gtest.h>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "camera/CameraAvatarReceiver.h"
#include "camera/CameraTestSupport.h"
#include "camera/CameraViewController.h"
#include "camera/CropView.h"
#include "camera/ImageUploadViewController.h"
#include "feeds/VotingController.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/files.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "profile/MyDetail.h"
#include "tests/support/platform_test.h"

namespace {

// Indexed the way quarters() picks a colour: 0 top left, 1 top right, 2 bottom left, 3 bottom
// right, so tests can name a quadrant by its index.
const pf::Color kQuarter[4] = {pf::Color(0xFFFF0000u), pf::Color(0xFF00FF00u), pf::Color(0xFF0000FFu),
                               pf::Color(0xFFFFFFFFu)};

// Red top left, green top right, blue bottom left, white bottom right.
std::shared_ptr<pf::Image> quarters(int w, int h) {
  // Four bytes per pixel (red, green, blue, alpha), row after row; the size_t cast keeps the
  // product from being taken in int.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The bottom half adds 2 and the right half adds 1. For 640 x 480, pixel (400, 300) gives 2
      // + 1 = 3, white. With an odd side the integer half puts the extra row or column in the
      // bottom or right quarter.
      const pf::Color k = kQuarter[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // Alpha is always 255, so near(), which ignores alpha, sees the whole colour.
      p[0] = k.red8(), p[1] = k.green8(), p[2] = k.blue8(), p[3] = 255;
    }
  return pf::Image::fromPixels(w, h, std::move(px));
}

// A small landscape: sky fading to pale at the horizon, a sun, green ground.
std::shared_ptr<pf::Image> scene(int w, int h) {
  pf::Canvas canvas({static_cast<double>(w), static_cast<double>(h)}, 1.0, true);
  // The sky gradient runs from the top to 60% of the height, where the green ground that follows
  // takes over.
  canvas.drawLinearGradient({{0, pf::Color(0xFF2F6FB5u)}, {1, pf::Color(0xFFBFD9F0u)}}, {0, 0}, {0, h * 0.6});
  canvas.setFillColor(pf::Color(0xFFF2C230u));
  // The sun's circle has a side of 22% of the width both ways, so it stays round in a portrait
  // scene.
  canvas.fillEllipse({w * 0.6, h * 0.12, w * 0.22, w * 0.22});
  canvas.setFillColor(pf::Color(0xFF4E8F3Au));
  canvas.fillRect({0, h * 0.6, static_cast<double>(w), h * 0.4});
  canvas.setFillColor(pf::Color(0xFF8A5A2Bu));
  // A small rectangle standing on the ground, giving the lower half some detail apart from plain
  // green.
  canvas.fillRect({w * 0.2, h * 0.68, w * 0.12, h * 0.2});
  return canvas.makeImage();
}

// Compares only red, green and blue, each within tol (40 by default); alpha plays no part.
bool near(pf::Color a, pf::Color b, int tol = 40) {
  return std::abs(a.red8() - b.red8()) <= tol && std::abs(a.green8() - b.green8()) <= tol &&
         std::abs(a.blue8() - b.blue8()) <= tol;
}

// A screen of the opener's stack that takes pictures; `avatar` makes it a personal-detail page.
class Receiver : public pf::ViewController, public CameraImageReceiver {
 public:
  // Keeps every picture in the order it arrived, so a test can count how many saves reached this
  // screen and compare the objects.
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override { got.push_back(picture); }
  std::vector<std::shared_ptr<const pf::Image>> got;
};
// The same recorder, but as a CameraAvatarReceiver, the kind of screen the crop's save looks for
// on the opener's stack.
class AvatarPage : public pf::ViewController, public CameraAvatarReceiver {
 public:
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override { got.push_back(picture); }
  std::vector<std::shared_ptr<const pf::Image>> got;
};

// The window is made in the constructor, so every test and the CropFromCameraTest subclass have
// one before they open any screen.
class CropScreensTest : public apptest::AppTest {
 protected:
  CropScreensTest() { makeWindow(); }

  // The opener's stack of `screens`, the camera presented over it, and `top` pushed on the camera.
  void open(std::vector<std::shared_ptr<pf::ViewController>> screens, std::shared_ptr<pf::ViewController> top) {
    // A camera left over from an earlier open() in the same test is dismissed first. This is what
    // lets a test such as the confirm one open three times in a row.
    if (opener && opener->presentedViewController()) opener->dismissViewControllerAnimated(false);
    // screens must not be empty: front() is taken without a check, and openCropper supplies one
    // screen when it gets none.
    opener = pf::NavigationController::create(screens.front());
    for (std::size_t i = 1; i < screens.size(); ++i) opener->pushViewController(screens[i], false);
    window->setRootViewController(opener);
    // The camera's root; the back tests expect to find this very controller on top of cameraNav
    // again.
    camera = pf::ViewController::create();
    cameraNav = pf::NavigationController::create(camera);
    // The root screen runs without a bar. The pushed crop or confirm screen shows the bar on
    // appearing and hides it on going back.
    cameraNav->setNavigationBarHidden(true, false);
    // Presented from the opener, so cameraClosed() can tell from the opener alone whether the
    // camera is still up.
    opener->presentViewController(cameraNav, false);
    run(1);
    // Pushed animated like the real camera does; the following run(1) lets the push finish before
    // the test reads any geometry.
    cameraNav->pushViewController(top, true);
    run(1);
  }
  std::shared_ptr<ImageCropper> openCropper(std::shared_ptr<const pf::Image> picture,
                                            std::vector<std::shared_ptr<pf::ViewController>> screens = {}) {
    // A single plain screen when the caller names none, so open() always has a root for the
    // opener.
    if (screens.empty()) screens.push_back(pf::ViewController::create());
    auto crop = ImageCropper::initWithNibName_bundle_Image("ImageCropper", "", std::move(picture));
    open(std::move(screens), crop);
    // Forces layout now, so the crop view and its scroll view have real frames and content sizes
    // before the first check.
    window->layoutIfNeeded();
    return crop;
  }
  // Closed means the opener presents nothing any more.
  bool cameraClosed() { return !opener->presentedViewController(); }

  std::shared_ptr<pf::NavigationController> opener, cameraNav;
  std::shared_ptr<pf::ViewController> camera;
};

// The picture is scaled so its shorter side is 311. 640 x 480 becomes 414.67 x 311 and moves only
// across; 480 x 640 moves only up and down; 300 x 300 is scaled up to exactly 311 x 311 and does
// not move at all.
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
    // The box is centred across the crop view, rounded down to a whole point.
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

// The zoom is clamped to [1, 4]. At 1 the picture just covers the box; at 4 a 640 x 480 picture is
// 311 x 4 = 1244 points high.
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
  // Point (2, 2) is a corner of the crop view, well outside the box, yet it still hits the scroll
  // view.
  EXPECT_EQ(cv->hitTest({2, 2}), sv) << "every touch on the crop view goes to the picture";
}

// One row per case: the zoom asked for, the zoom that holds after clamping, and the screen scale.
// The scale changes only the pixel size of the crop, never its point size.
TEST_F(CropScreensTest, ZoomAndTheScreensScaleAsATable) {
  struct Row {
    int w, h;
    pf::Size covering;  // the content at zoom 1
    double ask, zoom;   // the zoom asked for and the one that holds
    double screen;      // the screen's scale
  } rows[] = {
      {640, 480, {640.0 * 311 / 480, 311}, 10, 4, 2},  {640, 480, {640.0 * 311 / 480, 311}, 0.2, 1, 2},
      {480, 640, {311, 640.0 * 311 / 480}, 2.5, 2.5, 1}, {480, 640, {311, 640.0 * 311 / 480}, 1, 1, 3},
      {300, 300, {311, 311}, 4, 4, 3},                   {300, 300, {311, 311}, 0.5, 1, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << ", zoom " << r.ask << ", scale " << r.screen);
    // Set before the cropper opens, so the crop's pixel size follows it: ceil(311 x 2) = 622, and
    // 933 at 3.
    pf::Screen::setScale(r.screen);
    auto cv = openCropper(quarters(r.w, r.h))->imageCropView();
    auto sv = cv->scrollView();
    sv->setZoomScale(r.ask);
    EXPECT_DOUBLE_EQ(sv->zoomScale(), r.zoom);
    EXPECT_NEAR(sv->contentSize().width, r.covering.width * r.zoom, 1e-6);
    EXPECT_NEAR(sv->contentSize().height, r.covering.height * r.zoom, 1e-6);
    // How far the picture moves under the box.
    EXPECT_NEAR(sv->maximumOffset().x, r.covering.width * r.zoom - 311, 1e-6);
    EXPECT_NEAR(sv->maximumOffset().y, r.covering.height * r.zoom - 311, 1e-6);
    auto picture = cv->croppedImage();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (pf::Size{311, 311}));
    EXPECT_EQ(picture->pixelWidth(), static_cast<int>(std::ceil(311 * r.screen)));
    EXPECT_EQ(picture->pixelHeight(), picture->pixelWidth());
  }
  // Back to 2, the scale that the x * 2 pixel lookups and Screen::scale() in the other tests take
  // for granted.
  pf::Screen::setScale(2);
}

// After a fast flick the picture stays where the finger let go and does not coast on.
TEST_F(CropScreensTest, AFlickStopsWhereTheFingerLeavesThePicture) {
  auto cv = openCropper(quarters(480, 640))->imageCropView();
  // 50 points up in a twentieth of a second: a fast flick.
  window->pan(cv, {160, 300}, {160, 250}, 5, 0.05);
  run(1);
  // A 480 x 640 picture can move up 414.67 - 311 = 103.67 points, so 50 fits with no clamping.
  EXPECT_NEAR(cv->scrollView()->contentOffset().y, 50, 1e-6);
  EXPECT_EQ(cv->scrollView()->contentOffset().x, 0);
}

TEST_F(CropScreensTest, TheBoxShowsWhatIsKeptAndDimsTheRest) {
  auto crop = openCropper(scene(480, 640));
  auto cv = crop->imageCropView();
  // Moves the picture 52 points up under the box.
  cv->scrollView()->setContentOffset({0, 52});
  window->layoutIfNeeded();
  // The box in window coordinates, so it can be compared point for point with the window snapshot.
  const pf::Rect box = cv->convertRectTo(cv->cropBox(), window.get());
  EXPECT_EQ(box.size, (pf::Size{311, 311}));
  // A snapshot at scale 2, so screen point (x, y) is snapshot pixel (2x, 2y); inCrop uses the same
  // factor for the crop made at scale 2.
  auto shot = window->snapshot(2);
  auto crop2 = cv->croppedImage();
  ASSERT_TRUE(shot && crop2);
  auto onScreen = [&](double x, double y) { return shot->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
  auto inCrop = [&](double x, double y) { return crop2->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
  // The colour expected outside the box: each channel multiplied by 1 - CropView::kOutsideDim.
  auto dimmed = [](pf::Color c) {
    const double k = 1 - CropView::kOutsideDim;
    return pf::Color::fromRGBA(c.r() * k, c.g() * k, c.b() * k);
  };
  // Inside: the picture as it is kept; the crop has no line and no dimming at its edges.
  for (pf::Point p : {pf::Point{30, 30}, pf::Point{155, 155}, pf::Point{280, 290}})
    EXPECT_TRUE(near(onScreen(box.x() + p.x, box.y() + p.y), inCrop(p.x, p.y), 3)) << p.x << "," << p.y;
  // 311 points show 480 pixels, so 52 points down the picture is pixel row 52 * 480 / 311 = 80
  // after integer division.
  EXPECT_TRUE(near(inCrop(0.25, 0.25), scene(480, 640)->pixel(0, 52 * 480 / 311), 12)) << "the crop's corner is picture";
  // The line just outside the box, then the picture beyond it, dimmed.
  EXPECT_TRUE(near(onScreen(box.x() + 150, box.y() - 0.25), pf::Color::white(), 10));
  EXPECT_TRUE(near(onScreen(box.x() + 150, box.maxY() + 0.25), pf::Color::white(), 10));
  const pf::Color above = onScreen(box.x() + 150, box.y() - 20);
  // Twenty points above the box is content y 32, which is pixel row 15360 / 311 = 49; x 150 is
  // pixel column 231.
  const pf::Color under = scene(480, 640)->pixel(150 * 480 / 311, (52 - 20) * 480 / 311);
  EXPECT_TRUE(near(above, dimmed(under), 8)) << "above the box";
  // The dimming has to lower blue by more than 40, so the sky above the box is plainly darker than
  // the sky inside it.
  EXPECT_LT(above.blue8(), under.blue8() - 40);
  // The overlay takes no touches, so drags over the box reach the scroll view underneath.
  EXPECT_FALSE(cv->boxOverlay()->isUserInteractionEnabled());
  kltest::keepSnapshot("camera-crop.png", shot->encodePNG());
}

// The crop is exactly what lies under the box, in points, at the screen's pixel scale.
TEST_F(CropScreensTest, TheCropIsWhatLiesUnderTheBoxAtTheScreensScale) {
  auto crop = openCropper(quarters(640, 480));
  auto cv = crop->imageCropView();
  auto picture = cv->croppedImage();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), (pf::Size{311, 311}));
  // At scale 2 the product is already whole, so no ceil is needed, unlike in the table test.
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
  // At zoom 4 the content is 1658.67 x 1244. The far offsets, 1347.67 and 933, both lie past the
  // white quarter's start at (829.33, 622).
  cv->scrollView()->setZoomScale(4);
  cv->scrollView()->setContentOffset(cv->scrollView()->maximumOffset());
  picture = cv->croppedImage();
  EXPECT_TRUE(near(px(10, 10), kQuarter[3]));
  EXPECT_TRUE(near(px(300, 300), kQuarter[3]));
}

// The save goes to every AvatarPage on the stack, whatever its depth, and skips a screen that only
// takes pictures.
TEST_F(CropScreensTest, SavingTheCropGoesToEveryPersonalDetailPageAndClosesTheCamera) {
  auto first = std::make_shared<AvatarPage>();
  auto other = std::make_shared<Receiver>();  // a screen that takes pictures but is no detail page
  auto second = std::make_shared<AvatarPage>();
  auto crop = openCropper(quarters(480, 640), {first, other, second});
  // The camera's navigation bar was hidden when it opened; the crop screen shows it.
  EXPECT_FALSE(cameraNav->isNavigationBarHidden()) << "the crop screen shows the bar";
  window->tapView(crop->rightButton());
  run(1);
  ASSERT_EQ(first->got.size(), 1u);
  ASSERT_EQ(second->got.size(), 1u);
  // Both pages get the very same image object, so the crop is made once and shared.
  EXPECT_EQ(first->got[0], second->got[0]);
  EXPECT_EQ(first->got[0]->size(), (pf::Size{311, 311}));
  EXPECT_TRUE(other->got.empty());
  EXPECT_TRUE(cameraClosed());
}

// Back pops to the camera, hides the bar again, keeps the camera open and sends nothing.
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

// The stack is lower, room, then a plain screen. The nearest screen from the top that takes
// pictures is room, so only room gets the picture.
TEST_F(CropScreensTest, TheConfirmScreenHandsThePictureToTheNearestScreenThatTakesIt) {
  auto lower = std::make_shared<Receiver>();
  auto room = std::make_shared<Receiver>();
  auto picture = scene(480, 640);
  auto confirm = ImageUploadViewController::initWithImage(picture);
  open({lower, room, pf::ViewController::create()}, confirm);
  // The whole picture is fitted into the view, not cropped.
  EXPECT_EQ(confirm->imageView()->contentMode(), pf::ViewContentMode::AspectFit);
  EXPECT_EQ(confirm->imageView()->image(), picture);
  kltest::keepSnapshot("camera-confirm.png", window->snapshot(2)->encodePNG());
  window->tapView(confirm->rightButton());
  run(1);
  ASSERT_EQ(room->got.size(), 1u);
  // The same object that was handed to the confirm screen, with no copy and no crop.
  EXPECT_EQ(room->got[0], picture) << "the picture whole";
  EXPECT_TRUE(lower->got.empty());
  EXPECT_TRUE(cameraClosed());

  // Nobody takes it: the camera only closes. Back: the review again.
  auto alone = ImageUploadViewController::initWithImage(picture);
  // A stack whose only screen takes no pictures: saving just dismisses the camera.
  open({pf::ViewController::create()}, alone);
  window->tapView(alone->rightButton());
  run(1);
  EXPECT_TRUE(cameraClosed());
  auto back = ImageUploadViewController::initWithImage(picture);
  // room is reused, so its count must still be the 1 from the first save.
  open({room}, back);
  window->tapView(back->leftButton());
  run(1);
  EXPECT_EQ(cameraNav->topViewController(), camera);
  EXPECT_TRUE(cameraNav->isNavigationBarHidden());
  EXPECT_EQ(room->got.size(), 1u);
}

// A real MyDetail page, deepest on the stack, under a contest screen and a conversation that takes
// pictures. Only the detail page uploads, and only once.
TEST_F(CropScreensTest, SavingReachesTheSignedInUsersDetailPageOnly) {
  constexpr char kHeadPath[] = "/photos/LOGIC/user/update_head.php";
  constexpr char kContestPath[] = "/photos/LOGIC/message/add.php";
  // The fake server answers the head update with status 0.
  server.route("POST", kHeadPath, apptest::reply(200, R"({"status":0,"image_contsign":"55,66"})"));
  // Signed in as uid 7, the same uid as the entity the detail page is given below.
  LoginManage::instance()->setSession("7", "me", "t&k+1", "tolvan");
  auto me = PersonInfoEntity::create();
  me->uid = "7";
  LoginManage::instance()->savePersonInfo(me);
  auto detail = MyDetail::init();
  detail->setPersonInfoEntity(me);
  detail->setIsModify(true);
  auto contest = VotingController::init();    // takes a contest entry, not a picture
  auto conversation = std::make_shared<Receiver>();  // takes pictures, but no avatar
  auto crop = openCropper(quarters(640, 480), {contest, conversation, detail});
  const auto kept = crop->imageCropView()->croppedImage();
  window->tapView(crop->rightButton());
  // Waits for the single upload before checking anything that follows it.
  ASSERT_TRUE(waitForRequests(kHeadPath, 1));
  settle();
  run(1);
  EXPECT_TRUE(cameraClosed());
  EXPECT_EQ(requestsTo(kHeadPath).size(), 1u);
  // VotingController posts nothing to the contest path on a save.
  EXPECT_TRUE(requestsTo(kContestPath).empty()) << "the contest enters nothing";
  EXPECT_TRUE(conversation->got.empty());
  // The page stored and sent the square under the box: left red and blue, a strip of green.
  auto stored = pf::Image::load(MyDetail::selfHeadPath());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pixelWidth(), kept->pixelWidth());
  EXPECT_EQ(stored->pixelHeight(), kept->pixelHeight());
  const int n = stored->pixelWidth();
  EXPECT_TRUE(near(stored->pixel(n / 10, n / 10), kQuarter[0]));
  EXPECT_TRUE(near(stored->pixel(n / 10, n - n / 10), kQuarter[2]));
  // Four pixels from the right edge, at the top, is the green strip: the box covers points 0 to
  // 311, and green starts at 207.33.
  EXPECT_TRUE(near(stored->pixel(n - 4, n / 10), kQuarter[1]));
}

// The scroll view keeps a zoom view smaller than itself centred, and one larger at its origin.
class CropScrollViewTest : public pf::testing::UiTest {};

// A 311 x 311 scroll view. A view narrower than the box is centred across ((311 - 200) / 2 = 55.5)
// and a shorter one down ((311 - 100) / 2 = 105.5); a larger side stays at 0.
TEST_F(CropScrollViewTest, ASmallerPictureStaysCentredALargerOneAtTheOrigin) {
  struct Zooming : pf::ScrollViewDelegate {
    std::shared_ptr<pf::View> view;
    std::shared_ptr<pf::View> viewForZoomingInScrollView(pf::ScrollView&) override { return view; }
  };
  struct Row {
    pf::Size picture;
    pf::Point origin;
  } rows[] = {{{200, 100}, {55.5, 105.5}}, {{400, 100}, {0, 105.5}}, {{200, 500}, {55.5, 0}}, {{311, 311}, {0, 0}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.picture.width << " x " << r.picture.height);
    auto sv = ScrollView::create({0, 0, 311, 311});
    auto zooming = std::make_shared<Zooming>();
    zooming->view = pf::View::create({0, 0, r.picture.width, r.picture.height});
    zooming->view->setBackgroundColor(pf::Color::red());
    sv->addSubview(zooming->view);
    sv->setDelegate(zooming);
    // Layout places the zoom view.
    sv->layoutSubviews();
    EXPECT_EQ(zooming->view->frame(), (pf::Rect{r.origin.x, r.origin.y, r.picture.width, r.picture.height}));
    // Layout also clears the zoom view's background, so the red set above is gone.
    EXPECT_EQ(zooming->view->backgroundColor(), pf::Color::clear());
  }
}

// Through the real camera: a shot, the use button, the crop or confirm screen, back to the review
// and on again, then the save.
class CropFromCameraTest : public CropScreensTest {
 protected:
  void SetUp() override {
    still = homePath() + "/still.jpg";
    // The scene is written as a JPEG at quality 0.9, and its path is handed to the camera through
    // setStillPath.
    ASSERT_TRUE(pf::files::writeAtomic(still, scene(480, 640)->encodeJPEG(0.9)).ok());
    CameraViewController::setStillPath(still);
  }
  void TearDown() override {
    // The path is cleared so no later test inherits this still; the base TearDown then runs as
    // usual.
    CameraViewController::setStillPath("");
    CropScreensTest::TearDown();
  }

  std::shared_ptr<CameraViewController> openCamera(int type, std::vector<std::shared_ptr<pf::ViewController>> screens) {
    opener = pf::NavigationController::create(screens.front());
    for (std::size_t i = 1; i < screens.size(); ++i) opener->pushViewController(screens[i], false);
    window->setRootViewController(opener);
    auto shooting = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", type);
    cameraNav = pf::NavigationController::create(shooting);
    // Presented from the top screen of the opener, animated; run(1) lets the presentation finish.
    opener->topViewController()->presentViewController(cameraNav, true);
    run(1);
    return shooting;
  }
  // The use button, and the screen it pushes once it is in place.
  template <class Screen>
  std::shared_ptr<Screen> use(const std::shared_ptr<CameraViewController>& shooting) {
    // Tap the use button, let the push finish and lay out. The cast gives null if the top screen
    // is of another type, which the callers assert against.
    EXPECT_TRUE(window->tapView(shooting->useButton()));
    run(1);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<Screen>(cameraNav->topViewController());
  }
  // Back from the pushed screen: the camera again, still reviewing its picture, without a bar.
  void back(const std::shared_ptr<NaviParentViewController>& screen,
            const std::shared_ptr<CameraViewController>& shooting) {
    // Checked before tapping: the pushed screen must have shown the bar.
    EXPECT_FALSE(cameraNav->isNavigationBarHidden()) << "the pushed screen shows the bar";
    EXPECT_TRUE(window->tapView(screen->leftButton()));
    run(1);
    EXPECT_EQ(cameraNav->topViewController(), shooting);
    EXPECT_TRUE(cameraNav->isNavigationBarHidden());
    // The camera is still reviewing the same shot, so use can be tapped again without shooting.
    EXPECT_TRUE(shooting->isReviewing());
    EXPECT_FALSE(cameraClosed());
  }
  std::string still;
};

TEST_F(CropFromCameraTest, AnAvatarShotIsCroppedFromThePictureUnderReview) {
  auto page = std::make_shared<AvatarPage>();
  auto conversation = std::make_shared<Receiver>();
  auto shooting = openCamera(CameraTypeAvatar, {conversation, page});
  ASSERT_TRUE(camtest::shoot(*window, shooting));
  auto shown = shooting->displayImageView()->image();
  auto crop = use<ImageCropper>(shooting);
  ASSERT_TRUE(crop);
  // The cropper is given the very image shown in review.
  EXPECT_EQ(crop->imageCropView()->imageToCrop(), shown);
  back(crop, shooting);
  EXPECT_TRUE(page->got.empty());

  // A second use after back pushes a new cropper over the same shot.
  crop = use<ImageCropper>(shooting);
  ASSERT_TRUE(crop);
  // The user moves the picture up a little and saves.
  window->pan(crop->imageCropView(), {160, 300}, {160, 260});
  run(1);
  // Dragged 40 points up, the offset is 40, within the 103.67 that a 480 x 640 picture allows.
  EXPECT_NEAR(crop->imageCropView()->scrollView()->contentOffset().y, 40, 1e-6);
  const auto kept = crop->imageCropView()->croppedImage();
  ASSERT_TRUE(window->tapView(crop->rightButton()));
  run(1);
  ASSERT_EQ(page->got.size(), 1u);
  // The saved picture matches the crop that was on screen just before the tap.
  EXPECT_TRUE(apptest::samePicture(page->got[0], kept));
  EXPECT_EQ(page->got[0]->size(), (pf::Size{311, 311}));
  EXPECT_TRUE(conversation->got.empty());
  EXPECT_TRUE(cameraClosed());
}

TEST_F(CropFromCameraTest, ALiveRoomPictureIsConfirmedThenSavedOrTakenBack) {
  auto lower = std::make_shared<Receiver>();
  auto room = std::make_shared<Receiver>();
  auto shooting = openCamera(CameraTypeConfirm, {lower, room, pf::ViewController::create()});
  ASSERT_TRUE(camtest::shoot(*window, shooting));
  auto shown = shooting->displayImageView()->image();
  auto confirm = use<ImageUploadViewController>(shooting);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->imageView()->image(), shown);
  back(confirm, shooting);
  EXPECT_TRUE(room->got.empty()) << "back sends nothing";

  // After back, use pushes a new confirm screen.
  confirm = use<ImageUploadViewController>(shooting);
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(window->tapView(confirm->rightButton()));
  run(1);
  ASSERT_EQ(room->got.size(), 1u);
  // The same object as the one in review: the confirm screen passes it on untouched.
  EXPECT_EQ(room->got[0], shown) << "the picture whole, as reviewed";
  EXPECT_TRUE(lower->got.empty());
  EXPECT_TRUE(cameraClosed());
}

}  // namespace
