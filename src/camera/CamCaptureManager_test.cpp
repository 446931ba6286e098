// The capture manager over the platform's capture session: which camera, what a still looks
// like from each camera and orientation, failures, settings and devices coming and going.
#include "camera/CamCaptureManager.h"

#include <thread>

#include <gtest/gtest.h>

#include "common/FileOperation.h"
#include "platform/core/run_loop.h"
#include "platform/device/orientation.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

// Records every delegate call. onMain latches to false once any call arrives off the main thread.
class Spy : public CamCaptureManagerDelegate {
 public:
  void captureManager_didFailWithError(CamCaptureManager&, const pf::CaptureError& e) override { errors.push_back(e.code); }
  void captureManagerStillImageCaptured(CamCaptureManager& m) override {
    ++stills;
    onMain = onMain && pf::isMainThread();
    last = m.image();
  }
  void captureManagerDeviceConfigurationChanged(CamCaptureManager&) override {
    ++changes;
    onMain = onMain && pf::isMainThread();
  }
  std::vector<int> errors;
  int stills = 0, changes = 0;
  bool onMain = true;
  std::shared_ptr<const pf::Image> last;
};

// Compares each 8-bit channel within `tol`, since stills pass through JPEG and their colors are
// not exact.
bool near(pf::Color a, pf::Color b, int tol = 40) {
  return std::abs(a.red8() - b.red8()) <= tol && std::abs(a.green8() - b.green8()) <= tol &&
         std::abs(a.blue8() - b.blue8()) <= tol;
}

// A scene whose four quarters tell every turn and mirroring apart.
std::shared_ptr<pf::Image> quarters() {
  // Pixels are RGBA, four bytes each, in row-major order.
  const int w = 120, h = 160;
  const pf::Color c[4] = {pf::Color(0xFFFF0000u), pf::Color(0xFF00FF00u), pf::Color(0xFF0000FFu), pf::Color(0xFFFFFFFFu)};
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The index is (lower half ? 2 : 0) + (right half ? 1 : 0). For example, (70, 90) lies in
      // the lower right, giving c[3]; (10, 10) lies in the upper left, giving c[0].
      const pf::Color k = c[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = k.red8(), p[1] = k.green8(), p[2] = k.blue8(), p[3] = 255;
    }
  return pf::Image::fromPixels(w, h, std::move(px));
}

class CamCaptureManagerTest : public kltest::PlatformTest {
 protected:
  // The harness and the orientation source are shared across tests, so each test starts from a
  // reset with the same scene on both cameras.
  CamCaptureManagerTest() {
    pf::CaptureHarness::reset();
    pf::device::DeviceOrientationSource::shared().reset();
    pf::CaptureHarness::setScene(pf::CapturePosition::Back, quarters());
    pf::CaptureHarness::setScene(pf::CapturePosition::Front, quarters());
  }
  // The manager is released first, so its destructor removes its observers and stops its session
  // while the harness still exists.
  ~CamCaptureManagerTest() override {
    manager.reset();
    pf::CaptureHarness::reset();
    pf::device::DeviceOrientationSource::shared().reset();
  }

  void make() {
    manager = CamCaptureManager::init();
    manager->setDelegate(spy);
  }
  void makeRunning() {
    make();
    ASSERT_TRUE(manager->setupSession());
    manager->session()->startRunning();
  }
  std::shared_ptr<const pf::Image> shoot() {
    const int before = spy->stills;
    manager->captureStillImage();
    // Cleared synchronously, even though the delivery arrives later through the main run loop.
    EXPECT_FALSE(manager->image()) << "cleared while the still is on its way";
    EXPECT_TRUE(kltest::runUntil([&] { return spy->stills == before + 1; }));
    return manager->image();
  }
  // Valid only while there is a current input.
  pf::CapturePosition position() const { return manager->videoInput()->device()->position(); }
  pf::Value stored() const { return FileOperation::getUserDefaultsForKey(CamCaptureManager::kCameraPositionKey); }

  std::shared_ptr<Spy> spy = std::make_shared<Spy>();
  std::shared_ptr<CamCaptureManager> manager;
};

// With no stored choice, the manager uses the front camera, while the back camera's flash and
// torch are still set to auto.
TEST_F(CamCaptureManagerTest, TheSessionUsesTheRememberedCameraFrontWhenNoneIsStored) {
  makeRunning();
  EXPECT_EQ(position(), pf::CapturePosition::Front);
  EXPECT_EQ(manager->session()->inputs().size(), 1u);
  EXPECT_EQ(manager->session()->outputs().size(), 1u);
  EXPECT_EQ(manager->session()->sessionPreset(), pf::kCaptureSessionPreset640x480);
  EXPECT_EQ(manager->stillImageOutput()->outputSettings()[pf::kVideoCodecKey].asText(), pf::kVideoCodecJPEG);
  auto back = manager->backFacingCamera();
  EXPECT_EQ(back->flashMode(), pf::FlashMode::Auto) << "the back camera's flash follows the light";
  EXPECT_EQ(back->torchMode(), pf::TorchMode::Auto);

  // Storing false before a second set-up shows that the choice is read again each time.
  FileOperation::setUserDefaults_forKey(pf::Value(false), CamCaptureManager::kCameraPositionKey);
  auto first = manager->session();
  manager->setupSession();
  EXPECT_NE(manager->session(), first) << "each set-up makes a new session";
  EXPECT_EQ(position(), pf::CapturePosition::Back);
}

TEST_F(CamCaptureManagerTest, AStillFromEachCameraIsASensorPictureTurnedByTheOrientation) {
  struct Case {
    bool front;
    pf::device::DeviceOrientation turn;
    pf::Size size;
    pf::Orientation orientation;
  } cases[] = {
      {true, pf::device::DeviceOrientation::Portrait, {480, 640}, pf::Orientation::Right},
      {false, pf::device::DeviceOrientation::Portrait, {480, 640}, pf::Orientation::Right},
      {false, pf::device::DeviceOrientation::LandscapeLeft, {640, 480}, pf::Orientation::Up},
      {false, pf::device::DeviceOrientation::PortraitUpsideDown, {480, 640}, pf::Orientation::Left},
      // Face up keeps the last upright orientation.
      {false, pf::device::DeviceOrientation::FaceUp, {480, 640}, pf::Orientation::Left},
  };
  // One manager is reused across cases; each case stores the camera choice, sets up a new session,
  // and then turns the device before shooting.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.turn));
    FileOperation::setUserDefaults_forKey(pf::Value(c.front), CamCaptureManager::kCameraPositionKey);
    if (!manager) make();
    manager->setupSession();
    manager->session()->startRunning();
    // Setting the orientation fires the notice that updates the orientation used for the next
    // still.
    pf::device::DeviceOrientationSource::shared().setOrientation(c.turn);
    auto still = shoot();
    ASSERT_TRUE(still);
    // The pixel buffer is always 640 x 480; only the orientation tag changes, and with it the
    // reported size.
    EXPECT_EQ(still->pixelWidth(), 640) << "the sensor lies landscape";
    EXPECT_EQ(still->pixelHeight(), 480);
    EXPECT_EQ(still->orientation(), c.orientation);
    EXPECT_EQ(still->size(), c.size);
  }
  EXPECT_TRUE(spy->onMain);
  EXPECT_TRUE(spy->errors.empty());
}

TEST_F(CamCaptureManagerTest, TheFrontStillRemadeLeftMirroredIsTheUprightMirrorOfTheScene) {
  makeRunning();
  ASSERT_EQ(position(), pf::CapturePosition::Front);
  auto still = shoot();
  ASSERT_TRUE(still);
  auto plain = still->upright();
  ASSERT_EQ(plain->pixelWidth(), 480);
  // The upright portrait image is 480 x 640. Pixel (30, 30) falls in the scene's top-left quarter
  // (c[0]), and (450, 600) falls in the bottom-right quarter (c[3]).
  EXPECT_TRUE(near(plain->pixel(30, 30), pf::Color(0xFFFF0000u))) << "portrait still reads as the scene";
  EXPECT_TRUE(near(plain->pixel(450, 600), pf::Color(0xFFFFFFFFu)));
  auto mirrored = still->withOrientation(pf::Orientation::LeftMirrored)->upright();
  ASSERT_EQ(mirrored->pixelWidth(), 480);
  ASSERT_EQ(mirrored->pixelHeight(), 640);
  // Mirroring swaps the quarters sideways: the top-left now shows c[1], the top-right shows c[0],
  // and the bottom-left shows c[3].
  EXPECT_TRUE(near(mirrored->pixel(30, 30), pf::Color(0xFF00FF00u))) << "left and right change places";
  EXPECT_TRUE(near(mirrored->pixel(450, 30), pf::Color(0xFFFF0000u)));
  EXPECT_TRUE(near(mirrored->pixel(30, 600), pf::Color(0xFFFFFFFFu)));
}

// A failed still clears image(), the delegate still hears that the capture ended, and no error is
// reported.
TEST_F(CamCaptureManagerTest, AFailedStillReportsNoPictureNotThePreviousOne) {
  makeRunning();
  ASSERT_TRUE(shoot());
  pf::CaptureHarness::setStillsFail(true);
  EXPECT_FALSE(shoot());
  EXPECT_EQ(spy->stills, 2);
  EXPECT_FALSE(spy->last);
  EXPECT_TRUE(spy->errors.empty()) << "a failed still is not an error report";
  // A stopped session delivers nothing either.
  pf::CaptureHarness::setStillsFail(false);
  // Once the session is stopped, a still still ends in a delegate call, but without a picture.
  manager->session()->stopRunning();
  EXPECT_FALSE(shoot());
}

TEST_F(CamCaptureManagerTest, OnlyTheLatestOfTwoQuickStillsSpeaks) {
  makeRunning();
  manager->captureStillImage();
  pf::CaptureHarness::setStillsFail(true);
  manager->captureStillImage();
  // Both results are produced before the main loop runs: the first succeeds and the second fails.
  pf::CaptureHarness::waitForStills();
  EXPECT_TRUE(kltest::runUntil([&] { return spy->stills >= 1; }));
  // The extra loop turns give any queued result from the first capture its chance to arrive; its
  // serial is stale, so the count stays at 1.
  for (int i = 0; i < 3; ++i) pf::RunLoop::main().runOnce();
  EXPECT_EQ(spy->stills, 1);
  EXPECT_FALSE(manager->image()) << "the earlier success does not stand in for the later failure";
}

TEST_F(CamCaptureManagerTest, SwitchingCamerasRemembersTheChoiceAndNeedsTwoCameras) {
  makeRunning();
  ASSERT_EQ(position(), pf::CapturePosition::Front);
  EXPECT_EQ(manager->cameraCount(), 2u);
  EXPECT_TRUE(manager->toggleCamera());
  EXPECT_EQ(position(), pf::CapturePosition::Back);
  EXPECT_FALSE(stored().asBool());
  EXPECT_EQ(manager->session()->inputs().size(), 1u);
  EXPECT_EQ(manager->session()->videoDevice(), manager->backFacingCamera());
  EXPECT_EQ(manager->session()->sessionPreset(), pf::kCaptureSessionPreset640x480);
  auto still = shoot();
  ASSERT_TRUE(still) << "the still connection follows the new camera";
  EXPECT_TRUE(manager->toggleCamera());
  EXPECT_EQ(position(), pf::CapturePosition::Front);
  EXPECT_TRUE(stored().asBool());

  // A failed switch: the old camera stays, the remembered one has already changed.
  pf::CaptureHarness::setCameraAccessDenied(true);
  // With access denied, the other camera's input cannot be made, and the delegate receives the
  // platform's not-authorized code.
  EXPECT_FALSE(manager->toggleCamera());
  EXPECT_EQ(spy->errors, std::vector<int>{pf::kCaptureNotAuthorized});
  EXPECT_EQ(position(), pf::CapturePosition::Front);
  // The front camera stays in use, but the stored choice already reads back, because it is written
  // before the input is made.
  EXPECT_FALSE(stored().asBool());
}

// With only a back camera, the wanted front camera falls back to the back one, and switching fails
// before anything is stored.
TEST_F(CamCaptureManagerTest, WithOneCameraNothingSwitchesAndTheFlashIsThatCamerasOwn) {
  pf::CaptureHarness::setCameras({pf::CapturePosition::Back});
  makeRunning();
  EXPECT_FALSE(manager->frontFacingCamera());
  ASSERT_TRUE(manager->videoInput()) << "the front camera is wanted but missing: the one there is serves";
  ASSERT_EQ(position(), pf::CapturePosition::Back);
  auto input = manager->videoInput();
  EXPECT_EQ(manager->cameraCount(), 1u);
  EXPECT_FALSE(manager->toggleCamera());
  EXPECT_EQ(manager->videoInput(), input);
  EXPECT_TRUE(stored().isNull()) << "nothing remembered";
  auto back = manager->backFacingCamera();
  // The flash mode arrives as an int cast to the platform enum: 1 gives On and 0 gives Off.
  manager->toggleFlashMode(1);
  EXPECT_EQ(back->flashMode(), pf::FlashMode::On);
  manager->toggleFlashMode(0);
  EXPECT_EQ(back->flashMode(), pf::FlashMode::Off);

  // The front camera alone has no flash: nothing changes, nothing is reported.
  pf::CaptureHarness::setCameras({pf::CapturePosition::Front});
  // The harness now lists only a front camera, which has no flash, so toggleFlashMode() finds the
  // mode unsupported.
  FileOperation::setUserDefaults_forKey(pf::Value(true), CamCaptureManager::kCameraPositionKey);
  manager->setupSession();
  ASSERT_EQ(position(), pf::CapturePosition::Front);
  manager->toggleFlashMode(1);
  EXPECT_EQ(manager->videoInput()->device()->flashMode(), pf::FlashMode::Off);
  EXPECT_TRUE(spy->errors.empty());
}

TEST_F(CamCaptureManagerTest, FocusExposureAndWhiteBalanceAtAPoint) {
  // Storing false first makes the session use the back camera, which supports points of interest.
  FileOperation::setUserDefaults_forKey(pf::Value(false), CamCaptureManager::kCameraPositionKey);
  makeRunning();
  auto back = manager->videoInput()->device();
  std::vector<std::optional<int>> seen;
  auto owner = std::make_shared<int>(0);
  // The observer is registered after set-up, so `seen` collects only focus-mode notices, not the
  // report from setting the input.
  manager->observeFocusMode(owner, [&](std::optional<int> m) { seen.push_back(m); });

  struct Case {
    const char* name;
    void (CamCaptureManager::*call)(pf::Point);
    pf::Point point;
    pf::FocusMode focus;
    pf::Point focusPoint;
    pf::Point exposurePoint;
  } cases[] = {
      {"auto focus", &CamCaptureManager::autoFocusAtPoint, {0.2, 0.7}, pf::FocusMode::AutoFocus, {0.2, 0.7}, {0.5, 0.5}},
      {"continuous focus", &CamCaptureManager::continuousFocusAtPoint, {0.9, 0.1}, pf::FocusMode::ContinuousAutoFocus, {0.9, 0.1}, {0.5, 0.5}},
      {"exposure", &CamCaptureManager::exposureAtPoint, {0.3, 0.4}, pf::FocusMode::ContinuousAutoFocus, {0.9, 0.1}, {0.3, 0.4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ((*manager).*c.call)(c.point);
    // The exposure case leaves focus as the previous case set it, and the exposure point stays at
    // its default of 0.5, 0.5 until that case runs.
    EXPECT_EQ(back->focusMode(), c.focus);
    EXPECT_EQ(back->focusPointOfInterest(), c.focusPoint);
    EXPECT_EQ(back->exposurePointOfInterest(), c.exposurePoint);
    EXPECT_FALSE(back->isLockedForConfiguration());
  }
  EXPECT_EQ(back->exposureMode(), pf::ExposureMode::ContinuousAutoExposure);
  // Each focus change arrives as a platform notice; the ints are the enum values cast by
  // focusMode(): 1 for auto focus and 2 for continuous.
  EXPECT_EQ(seen, (std::vector<std::optional<int>>{1, 2})) << "the focus mode is observed as it changes";

  // An auto focus settles and locks, which the screen hears to hide its focus box.
  manager->autoFocusAtPoint({0.5, 0.5});
  // Auto focus settles to Locked after the device's focus duration, and the focus notice reports
  // it as 0.
  pf::RunLoop::main().runFor(pf::CaptureDevice::kAutoFocusDuration);
  EXPECT_EQ(back->focusMode(), pf::FocusMode::Locked);
  EXPECT_EQ(seen.back(), std::optional<int>(0));

  // Mode 1 (a one-time balance) is kept following the light.
  ASSERT_TRUE(back->lockForConfiguration());
  // The test locks and sets the device directly, so the manager sees the locked mode it must
  // change.
  back->setWhiteBalanceMode(pf::WhiteBalanceMode::Locked);
  back->unlockForConfiguration();
  EXPECT_TRUE(manager->hasWhiteBalance());
  // Mode 1 is remapped to 2 before the supported-mode check.
  manager->setWhiteBalanceMode(1);
  EXPECT_EQ(manager->whiteBalanceMode(), 2);

  // A camera that cannot be locked keeps its settings and says why.
  back->setLockFails(true);
  manager->continuousFocusAtPoint({0.1, 0.1});
  manager->toggleFlashMode(1);
  // The earlier auto focus at 0.5, 0.5 set this point, so an unchanged value shows the locked-out
  // change never ran.
  EXPECT_EQ(back->focusPointOfInterest(), (pf::Point{0.5, 0.5}));
  EXPECT_NE(back->flashMode(), pf::FlashMode::On);
  // One report for the focus call and one for the flash call; both reached configure() and failed
  // to lock.
  EXPECT_EQ(spy->errors, (std::vector<int>{pf::kCaptureLockFailed, pf::kCaptureLockFailed}));

  // The front camera has a fixed focus: a focus point does nothing and reports nothing.
  manager->toggleCamera();
  ASSERT_EQ(position(), pf::CapturePosition::Front);
  const auto errors = spy->errors.size();
  // The front camera does not support a focus point, so the call returns before configure() and
  // nothing is reported.
  manager->autoFocusAtPoint({0.2, 0.2});
  EXPECT_EQ(manager->videoInput()->device()->focusPointOfInterest(), (pf::Point{0.5, 0.5}));
  EXPECT_EQ(spy->errors.size(), errors);
}

TEST_F(CamCaptureManagerTest, AForbiddenCameraLeavesNoInputAndNoFocusMode) {
  pf::CaptureHarness::setCameraAccessDenied(true);
  make();
  std::vector<std::optional<int>> seen;
  auto owner = std::make_shared<int>(0);
  // Registering before set-up lets the observer hear setVideoInput() report that there is no focus
  // mode.
  manager->observeFocusMode(owner, [&](std::optional<int> m) { seen.push_back(m); });
  manager->setupSession();
  EXPECT_FALSE(manager->videoInput());
  EXPECT_TRUE(manager->session()->inputs().empty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]) << "the screen hears that there is no focus mode";
  manager->session()->startRunning();
  // Even with no input, the capture ends in a delegate call, but with no picture.
  EXPECT_FALSE(shoot());
  manager->autoFocusAtPoint({0.5, 0.5});
  // Without a current device, the focus call returns early and reports nothing.
  EXPECT_TRUE(spy->errors.empty());
}

TEST_F(CamCaptureManagerTest, DevicesComingAndGoingReachTheDelegateOnTheMainThread) {
  makeRunning();
  ASSERT_EQ(manager->session()->inputs().size(), 1u);
  std::shared_ptr<pf::CaptureDevice> mic;
  // Connecting from another thread posts the notice there; the handler reaches the manager only
  // through the main run loop.
  std::thread other([&] { mic = pf::CaptureHarness::connect(pf::CaptureMediaType::Audio, pf::CapturePosition::Unspecified); });
  other.join();
  // The delegate call is queued on the main loop, so the test has to run it before checking.
  ASSERT_TRUE(kltest::runUntil([&] { return spy->changes == 1; }));
  EXPECT_TRUE(spy->onMain);
  ASSERT_EQ(manager->session()->inputs().size(), 2u) << "a microphone joins a session without one";
  EXPECT_EQ(manager->session()->inputs()[1]->device(), mic);

  // Disconnecting from the main thread runs the handler inline, so the count is already 2 on the
  // next line.
  pf::CaptureHarness::disconnect(mic);
  EXPECT_EQ(spy->changes, 2);
  EXPECT_EQ(manager->session()->inputs().size(), 2u) << "a microphone leaving removes nothing";
  ASSERT_TRUE(manager->videoInput());

  std::vector<std::optional<int>> seen;
  auto owner = std::make_shared<int>(0);
  manager->observeFocusMode(owner, [&](std::optional<int> m) { seen.push_back(m); });
  // The camera leaving drops the current input, so the session has no video device.
  pf::CaptureHarness::disconnect(manager->videoInput()->device());
  EXPECT_EQ(spy->changes, 3);
  EXPECT_FALSE(manager->videoInput());
  EXPECT_FALSE(manager->session()->videoDevice());
  // The observer hears exactly one report: no focus mode.
  EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt}));
}

}  // namespace
