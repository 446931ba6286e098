// The capture session's rules and what its preview shows.
#include "platform/media/capture.h"

#include <gtest/gtest.h>

#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/media/capture_preview_view.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace pf {
namespace {

// Colours of the four test-card quarters in reading order. The index adds 2 for the lower half and
// 1 for the right half, as quarters builds it and as the checks compare against.
const Color kQuarter[4] = {Color(0xFFFF0000u), Color(0xFF00FF00u), Color(0xFF0000FFu), Color(0xFFFFFFFFu)};

// Red top left, green top right, blue bottom left, white bottom right.
std::shared_ptr<Image> quarters(int w, int h) {
  // RGBA bytes, four per pixel, rows from top to bottom. The size is computed in size_t so that w
  // times h times 4 is not limited to int.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color k = kQuarter[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = k.red8(), p[1] = k.green8(), p[2] = k.blue8(), p[3] = 255;
    }
  return Image::fromPixels(w, h, std::move(px));
}

// Compares only red, green and blue, each within tol, since the JPEG and scaling steps shift exact
// colours; alpha is ignored.
bool near(Color a, Color b, int tol = 40) {
  return std::abs(a.red8() - b.red8()) <= tol && std::abs(a.green8() - b.green8()) <= tol &&
         std::abs(a.blue8() - b.blue8()) <= tol;
}

class CaptureTest : public kltest::PlatformTest {
 protected:
  // Resetting both before and after gives every test two new cameras and a microphone, allowed
  // access, working stills and default scenes. It also stops one test's harness settings, such as
  // denied access or no cameras, from reaching the next.
  CaptureTest() { CaptureHarness::reset(); }
  ~CaptureTest() override { CaptureHarness::reset(); }

  // The connected camera at position p, or nullptr when there is none, for instance after
  // setCameras({}).
  std::shared_ptr<CaptureDevice> camera(CapturePosition p) {
    for (auto& d : CaptureDevice::devicesWithMediaType(CaptureMediaType::Video))
      if (d->position() == p) return d;
    return nullptr;
  }
};

TEST_F(CaptureTest, ASessionTakesOneCameraOneMicrophoneAndKnownPresets) {
  ASSERT_EQ(CaptureDevice::devices().size(), 3u) << "back, front, microphone";
  auto session = CaptureSession::create();
  auto back = CaptureDeviceInput::create(camera(CapturePosition::Back));
  auto front = CaptureDeviceInput::create(camera(CapturePosition::Front));
  auto mic = CaptureDeviceInput::create(CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Audio));
  ASSERT_TRUE(back && front && mic);
  // The sensor lies landscape, so the port's aperture is 640 wide by 480 high, while the preview
  // frame is 480 x 640.
  EXPECT_EQ(back->ports()[0].cleanAperture, (Size{640, 480}));
  session->addInput(back);
  EXPECT_FALSE(session->canAddInput(front)) << "one camera at a time";
  EXPECT_FALSE(session->canAddInput(back));
  EXPECT_TRUE(session->canAddInput(mic));
  session->addInput(mic);
  EXPECT_EQ(session->videoDevice(), back->device());
  EXPECT_FALSE(session->canSetSessionPreset("320x240"));
  session->setSessionPreset("320x240");
  EXPECT_EQ(session->sessionPreset(), kCaptureSessionPresetHigh);
  session->setSessionPreset(kCaptureSessionPreset640x480);
  EXPECT_EQ(session->sessionPreset(), kCaptureSessionPreset640x480);

  // The still connection follows the camera through a configuration.
  auto output = CaptureStillImageOutput::create();
  EXPECT_TRUE(output->connections().empty()) << "no connection outside a session";
  session->addOutput(output);
  auto connection = output->connections().at(0);
  EXPECT_EQ(connection->inputPorts().at(0).input.lock(), back);
  session->beginConfiguration();
  session->removeInput(back);
  session->addInput(front);
  EXPECT_EQ(connection->inputPorts().at(0).input.lock(), back) << "applied at commit";
  session->commitConfiguration();
  EXPECT_EQ(connection->inputPorts().at(0).input.lock(), front);
  session->removeInput(front);
  // Outside a configuration the removal applies at once, so the connection has no ports and is
  // inactive.
  EXPECT_TRUE(connection->inputPorts().empty());
  EXPECT_FALSE(connection->isActive());
}

TEST_F(CaptureTest, SettingsChangeOnlyUnderALockAndWhereSupported) {
  auto back = camera(CapturePosition::Back), front = camera(CapturePosition::Front);
  EXPECT_FALSE(back->setFlashMode(FlashMode::On)) << "not locked";
  ASSERT_TRUE(back->lockForConfiguration());
  EXPECT_TRUE(back->setFlashMode(FlashMode::On));
  EXPECT_TRUE(back->setTorchMode(TorchMode::Auto));
  back->unlockForConfiguration();
  EXPECT_EQ(back->flashMode(), FlashMode::On);
  ASSERT_TRUE(front->lockForConfiguration());
  EXPECT_FALSE(front->hasFlash());
  EXPECT_FALSE(front->setFlashMode(FlashMode::On));
  // The front camera supports an exposure point but no focus point, so only the second setter
  // succeeds under the lock.
  EXPECT_FALSE(front->setFocusPointOfInterest({0.1, 0.1}));
  EXPECT_TRUE(front->setExposurePointOfInterest({0.1, 0.1}));
  front->unlockForConfiguration();
  // From here on the back camera's locks fail, and the failure fills the error's code and both
  // texts.
  back->setLockFails(true);
  CaptureError error;
  EXPECT_FALSE(back->lockForConfiguration(&error));
  EXPECT_EQ(error.code, kCaptureLockFailed);
  EXPECT_FALSE(error.localizedDescription.empty());
  EXPECT_FALSE(error.localizedFailureReason.empty());

  // Denied access refuses only camera inputs; a microphone input can still be made.
  CaptureHarness::setCameraAccessDenied(true);
  EXPECT_FALSE(CaptureDeviceInput::create(front, &error));
  EXPECT_EQ(error.code, kCaptureNotAuthorized);
  EXPECT_TRUE(CaptureDeviceInput::create(CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Audio)))
      << "the microphone is not the camera";
  // Removing every camera disconnects the old device objects, so front reports not connected
  // although the test still holds it.
  CaptureHarness::setCameras({});
  EXPECT_TRUE(CaptureDevice::devicesWithMediaType(CaptureMediaType::Video).empty());
  EXPECT_FALSE(front->isConnected());
}

TEST_F(CaptureTest, AStillIsTheSensorPictureWithTheConnectionsTurnInItsExif) {
  CaptureHarness::setScene(CapturePosition::Back, quarters(48, 64));
  auto session = CaptureSession::create();
  session->addInput(CaptureDeviceInput::create(camera(CapturePosition::Back)));
  auto output = CaptureStillImageOutput::create();
  session->addOutput(output);
  session->startRunning();
  auto connection = output->connections().at(0);
  // Each video orientation gives one EXIF orientation. Portrait tags Right, so the 640 x 480
  // sensor picture displays upright as 480 x 640; upside down tags Left, and the landscape turns
  // tag Up and Down.
  struct Case { VideoOrientation turn; Orientation exif; } cases[] = {
      {VideoOrientation::Portrait, Orientation::Right},
      {VideoOrientation::PortraitUpsideDown, Orientation::Left},
      {VideoOrientation::LandscapeRight, Orientation::Up},
      {VideoOrientation::LandscapeLeft, Orientation::Down},
  };
  for (const auto& c : cases) {
    connection->setVideoOrientation(c.turn);
    std::shared_ptr<const CaptureSampleBuffer> got;
    bool done = false, onMain = true;
    // The handler records whether it runs on the main thread, stores the buffer and wakes the main
    // loop. waitForStills below ensures it has run before done is checked.
    output->captureStillImageAsynchronouslyFromConnection(connection, [&](auto buffer, auto error) {
      onMain = isMainThread();
      EXPECT_FALSE(error);
      got = buffer;
      done = true;
      wakeMain();
    });
    CaptureHarness::waitForStills();
    ASSERT_TRUE(done);
    EXPECT_FALSE(onMain) << "delivered on the capture thread";
    ASSERT_TRUE(got);
    auto still = Image::decode(CaptureStillImageOutput::jpegStillImageDataRepresentation(*got));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelWidth(), 640);
    EXPECT_EQ(still->pixelHeight(), 480);
    EXPECT_EQ(still->orientation(), c.exif);
    // Only portrait is checked by pixels. Upright the still is 480 x 640, so (20, 20) lies in the
    // red top-left quarter and (460, 620) in the white bottom-right one.
    if (c.turn == VideoOrientation::Portrait) {
      auto up = still->upright();
      EXPECT_TRUE(near(up->pixel(20, 20), kQuarter[0])) << "portrait shows the scene upright";
      EXPECT_TRUE(near(up->pixel(460, 620), kQuarter[3]));
    }
  }
  // A connection of another output, or a stopped session: an error and no buffer.
  session->stopRunning();
  std::optional<CaptureError> failure;
  // After stopRunning the still fails: the handler gets no buffer and a kCaptureStillFailed error.
  output->captureStillImageAsynchronouslyFromConnection(connection, [&](auto buffer, auto error) {
    EXPECT_FALSE(buffer);
    failure = error;
  });
  CaptureHarness::waitForStills();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, kCaptureStillFailed);
}

TEST_F(CaptureTest, ThePreviewDrawsTheRunningCameraByGravityMirroredForTheFront) {
  CaptureHarness::setScene(CapturePosition::Back, quarters(48, 64));
  CaptureHarness::setScene(CapturePosition::Front, quarters(48, 64));
  auto session = CaptureSession::create();
  auto input = CaptureDeviceInput::create(camera(CapturePosition::Back));
  session->addInput(input);
  auto window = Window::create({0, 0, 200, 200});
  auto preview = CapturePreviewView::create(session, {0, 0, 200, 200});
  window->addSubview(preview);
  // Takes a new window snapshot on each call, so every check sees the view as drawn after the
  // latest change.
  auto at = [&](double x, double y) { return window->snapshot()->pixel(static_cast<int>(x), static_cast<int>(y)); };
  EXPECT_TRUE(near(at(20, 100), Color::black())) << "nothing while the session stands still";
  session->startRunning();
  preview->setVideoGravity(VideoGravity::ResizeAspect);
  // 480 x 640 fitted in 200 x 200: 150 x 200 centred, black bars of 25 on each side.
  EXPECT_EQ(preview->pictureRect(), (Rect{25, 0, 150, 200}));
  // x 10 lies in the left black bar (0 to 25). (40, 50) lies in the picture's red top-left
  // quarter, which covers x 25 to 100 and y 0 to 100, and (160, 150) lies in the white
  // bottom-right one.
  EXPECT_TRUE(near(at(10, 50), Color::black()));
  EXPECT_TRUE(near(at(40, 50), kQuarter[0]));
  EXPECT_TRUE(near(at(160, 150), kQuarter[3]));
  preview->setVideoGravity(VideoGravity::ResizeAspectFill);
  // Aspect-fill scales by 200/480, making the picture 200 x 266.7 and moving it up by 33.3 to
  // centre it; the overflow at top and bottom is clipped.
  EXPECT_EQ(preview->pictureRect(), (Rect{0, -(800.0 / 3 - 200) / 2, 200, 800.0 / 3}));
  EXPECT_TRUE(near(at(5, 5), kQuarter[0]));
  EXPECT_FALSE(preview->isMirrored());

  // Swaps cameras inside one configuration; the preview's automatic mirroring then follows the
  // session's new front device.
  session->beginConfiguration();
  session->removeInput(input);
  session->addInput(CaptureDeviceInput::create(camera(CapturePosition::Front)));
  session->commitConfiguration();
  EXPECT_TRUE(preview->isMirrored()) << "the front camera shows as a mirror";
  // Mirrored, the green top-right quarter shows on the left and red shows on the right.
  EXPECT_TRUE(near(at(5, 5), kQuarter[1]));
  EXPECT_TRUE(near(at(195, 5), kQuarter[0]));
  // Choosing a mirror value turns off the automatic choice for good, so the front camera now draws
  // unflipped, with red at top left.
  preview->setMirrored(false);
  EXPECT_FALSE(preview->automaticallyAdjustsMirroring());
  EXPECT_TRUE(near(at(5, 5), kQuarter[0]));
  kltest::keepSnapshot("capture-preview-front.png", window->snapshot()->encodePNG());
}

}  // namespace
}  // namespace pf
