// The video view: its texture and scale tables, and a picture drawn by its shader and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/core/notification_center.h"
#include "platform/gfx/image.h"
#include "platform/media/photo_album.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "player/Clocks.h"
#include "player/OstravidEGLView.h"
#include "tests/support/platform_test.h"

namespace {

// Each case gives the core's picture size, the texture it should map to and the texel unit. The
// texture height is the luma rows plus half as many chroma rows, rounded up: 361 rows give 361 +
// 181 = 542. An odd width of 641 widens to the even pitch 642.
TEST(OstravidEGLViewTables, TexturesTakeTheStackedPlanesAndTheCoresEvenPitch) {
  struct Case {
    int w, h, tw, th;
    float texel;
  } cases[] = {
      {640, 360, 640, 540, 1.0f / 540},
      {641, 361, 642, 542, 1.0f / 542},  // odd: the core's rows are 642 bytes apart
      {1920, 1080, 1920, 1620, 1.0f / 1620},
      {4096, 2160, 4096, 3240, 0.001f},  // above 2,048 rows
  };
  for (const auto& c : cases) {
    auto size = OstravidEGLView::textureSizeFor(c.w, c.h);
    EXPECT_EQ(size.width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.th) << c.w << "x" << c.h;
    // For the first three cases the texel unit is 1 / texture height; for 2,160 rows the expected
    // unit is 0.001 instead of 1/3240.
    EXPECT_FLOAT_EQ(OstravidEGLView::texelUnitFor(c.h), c.texel) << c.h;
    // The texture holds exactly the picture the core hands over.
    EXPECT_EQ(static_cast<std::int64_t>(size.width) * size.height, ovd::stackedLayout(c.w, c.h).bytes);
  }
}

// Scales are fractions of the view's bounds on each axis. In mode 1 a 1920x1080 picture in 320x480
// bounds fits the width, so sy = (320 / (16/9)) / 480 = 0.375. Mode 2 fills the height instead, so
// sx = (480 × 16/9) / 320 ≈ 2.667.
TEST(OstravidEGLViewTables, DisplayModesScaleTheQuadWithRotation) {
  struct Case {
    int mode, vw, vh, bw, bh, turns;
    float sx, sy;
  } cases[] = {
      {1, 1920, 1080, 320, 480, 0, 1.0f, 0.375f},
      {2, 1920, 1080, 320, 480, 0, 2.6666667f, 1.0f},
      {1, 1920, 1080, 320, 480, 1, 0.84375f, 1.0f},   // a quarter turn: f = 16/9
      {1, 1920, 1080, 320, 480, 2, 1.0f, 0.375f},     // a half turn keeps the ratio
      {9, 1920, 1080, 320, 480, 0, 1.0f, 0.375f},     // unknown modes fit
      {0, 160, 120, 320, 480, 1, 0.5f, 0.25f},        // native size ignores rotation
      {3, 1920, 1080, 320, 480, 0, 1.0f, 0.8f / 1.5f},
      {4, 1920, 1080, 480, 320, 0, 0.6666667f / 0.75f, 1.0f},
      {5, 1920, 1080, 320, 480, 0, 1.0f, 0.5625f / 1.5f},
      {6, 1920, 1080, 320, 480, 1, 1.0f, 1.0f},
  };
  // Modes 3 to 5 expect a fixed ratio divided by the bounds' height over width: 480/320 = 1.5, or
  // 320/480 = 0.75 for the wide 480x320 bounds. Mode 0 divides the picture's own size by the
  // bounds', 160/320 = 0.5 and 120/480 = 0.25, whatever the turns.
  for (const auto& c : cases) {
    auto s = OstravidEGLView::scaleFor(c.mode, c.vw, c.vh, c.bw, c.bh, c.turns);
    EXPECT_NEAR(s.sx, c.sx, 1e-4) << "mode " << c.mode << " turns " << c.turns;
    EXPECT_NEAR(s.sy, c.sy, 1e-4) << "mode " << c.mode << " turns " << c.turns;
  }
  // Degrees map to quarter turns by truncating division: 359 gives 3 and -180 keeps its sign as
  // -2, while 450 is expected to give 0 rather than 1.
  EXPECT_EQ(OstravidEGLView::quarterTurnsFor(90), 1);
  EXPECT_EQ(OstravidEGLView::quarterTurnsFor(450), 0);
  EXPECT_EQ(OstravidEGLView::quarterTurnsFor(-180), -2);
  EXPECT_EQ(OstravidEGLView::quarterTurnsFor(359), 3);
}

// A view on the platform with a GLES2 context (llvmpipe).
class OstravidEGLViewTest : public kltest::PlatformTest {
 protected:
  // Set once for the whole suite, overwriting any existing value, before any view makes a context.
  static void SetUpTestSuite() { setenv("MESA_SHADER_CACHE_DISABLE", "true", 1); }
  // With a scale of 1 a view's points are its pixels, which is what lets a 64x48 view read back as
  // a 64x48 image below; the destructor resets the screen for the next test.
  OstravidEGLViewTest() { pf::Screen::setScale(1); }
  ~OstravidEGLViewTest() override { pf::Screen::reset(); }

  // A w x h picture of one colour in the core's stacked layout.
  static std::vector<std::uint8_t> solid(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    // Luma rows sit at the layout's pitch, so padding bytes past w in each row keep the zero they
    // were filled with, as does anything outside the three planes.
    auto l = ovd::stackedLayout(w, h);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(l.bytes), 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) px[static_cast<std::size_t>(r * l.pitch + c)] = y;
    // Both chroma planes share the luma pitch and are filled at their own offsets, chromaHeight
    // rows of chromaWidth bytes each.
    for (int r = 0; r < l.chromaHeight; ++r)
      for (int c = 0; c < l.chromaWidth; ++c) {
        px[static_cast<std::size_t>(l.vOffset + r * l.pitch + c)] = v;
        px[static_cast<std::size_t>(l.uOffset + r * l.pitch + c)] = u;
      }
    return px;
  }

  // What the shader computes for one colour, in bytes.
  static std::array<int, 3> expected(int y, int u, int v) {
    // Luma loses 0.0625 and chroma 0.5 before the coefficients apply. For example, Y 200 with U =
    // V = 128 gives Y ≈ 0.7218, and red = 1.1643 × 0.7218 + 1.2802 × 0.00196 ≈ 0.843, which clamps
    // and rounds to byte 215.
    double Y = y / 255.0 - 0.0625, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
    auto byte = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return {byte(1.1643 * Y + 1.2802 * V), byte(1.1643 * Y - 0.214821 * U - 0.380589 * V), byte(1.1643 * Y + 2.127982 * U)};
  }

  // layoutIfNeeded gives the view something to draw into; an unlaid view captures nothing, as the
  // last test checks.
  std::shared_ptr<OstravidEGLView> laidOutView(double w, double h) {
    auto view = OstravidEGLView::initWithFrame({{0, 0}, {w, h}});
    view->layoutIfNeeded();
    return view;
  }
};

TEST_F(OstravidEGLViewTest, AKnownPictureIsDrawnWithTheShadersColoursAndReadBackUpright) {
  auto view = laidOutView(64, 48);
  ASSERT_TRUE(view->isReady()) << "no GLES2 here: is Mesa's surfaceless EGL installed?";
  // The shared context has to exist before setupTexture and updateTexture; closing it at the end
  // drops the textures too.
  ASSERT_TRUE(view->setupContextShared());
  struct Colour {
    std::uint8_t y, u, v;
  } colours[] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {200, 128, 128}};
  for (const auto& c : colours) {
    // Called every round with the same 32x24 size, which leaves the textures as they are.
    view->setupTexture(32, 24);
    auto px = solid(32, 24, c.y, c.u, c.v);
    view->updateTexture(px.data(), 32, 24);
    // An upload marks a frame ready only while the view is active, which a freshly made view is.
    ASSERT_TRUE(view->frameReady());
    view->mainRender();
    auto image = view->captureToUIImage();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 64);
    ASSERT_EQ(image->pixelHeight(), 48);
    auto want = expected(c.y, c.u, c.v);
    // Four bytes per pixel in rows 64 pixels wide: row 24, column 32 is the centre of the 64x48
    // image, well inside the full-size picture.
    const std::uint8_t* centre = image->pixels() + (24 * 64 + 32) * 4;
    // A tolerance of 2 absorbs rounding between the GPU's float maths and the double-precision
    // expectation.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], want[k], 2) << "channel " << k << " of Y " << int(c.y);
    EXPECT_EQ(centre[3], 255);
  }
  view->closeContextShared();
  EXPECT_EQ(view->videoWidth(), -1) << "the textures went with the upload context";
}

TEST_F(OstravidEGLViewTest, AFittedPictureLeavesBlackBarsAndTheTopRowComesFirst) {
  // A 4:3 picture in a tall view: fitted in the middle, black above and below.
  auto view = laidOutView(40, 80);
  ASSERT_TRUE(view->isReady());
  ASSERT_TRUE(view->setupContextShared());
  // A 32x24 picture fitted to 40x80 bounds is 40 wide and 30 high. So sy = 30/80 = 0.375, and the
  // picture spans rows 25 to 55, leaving bars at rows 2 and 77.
  const int w = 32, h = 24;
  auto px = solid(w, h, 235, 128, 128);  // white
  // The top half of the picture dark: the read-back must show it above the white half.
  auto l = ovd::stackedLayout(w, h);
  // Luma 16 lands at the shader's black (16/255 − 0.0625 ≈ 0) and 235 reads back as 255, so the
  // two halves differ by far more than the limits below.
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w; ++c) px[static_cast<std::size_t>(r * l.pitch + c)] = 16;
  view->setupTexture(w, h);
  view->updateTexture(px.data(), w, h);
  view->mainRender();
  auto image = view->captureToUIImage();
  ASSERT_TRUE(image);
  // Reads the red byte of an RGBA pixel in the 40-pixel-wide image. Row 34 falls in the picture's
  // upper half (rows 25 to 40) and row 46 in its lower half.
  auto at = [&](int x, int y) { return image->pixels()[(y * 40 + x) * 4]; };
  EXPECT_LT(at(20, 2), 10) << "bar above";
  EXPECT_LT(at(20, 77), 10) << "bar below";
  EXPECT_LT(at(20, 34), 40) << "the picture's top half, dark";
  EXPECT_GT(at(20, 46), 220) << "its bottom half, white";
  EXPECT_NEAR(view->vertScale().sy, 0.375f, 1e-4);
  view->closeContextShared();
}

TEST_F(OstravidEGLViewTest, ALayerPictureHeldElsewhereKeepsItsPixelsWhileLaterFramesAreShown) {
  // The layer's pictures reuse their memory frame after frame; one still held (a snapshot, say)
  // must never be written by a later frame.
  auto view = laidOutView(24, 16);
  ASSERT_TRUE(view->isReady());
  ASSERT_TRUE(view->setupContextShared());
  view->setupTexture(16, 12);
  // Each call uploads a fresh one-colour picture and renders it, which replaces the layer's
  // contents.
  auto draw = [&](std::uint8_t y) {
    auto px = solid(16, 12, y, 128, 128);
    view->updateTexture(px.data(), 16, 12);
    view->mainRender();
  };
  draw(40);
  // Keeps a reference to the first frame's image; its bytes are copied so they can be compared
  // after four more frames.
  auto held = view->layer().contents;
  ASSERT_TRUE(held);
  std::vector<std::uint8_t> before(held->pixels(), held->pixels() + held->byteCount());
  for (std::uint8_t y : {90, 140, 190, 235}) {
    draw(y);
    auto shown = view->layer().contents;
    ASSERT_TRUE(shown);
    // Every later frame has to arrive in a different image object from the one still held.
    ASSERT_NE(shown, held);
    auto capture = view->captureToUIImage();
    ASSERT_TRUE(capture);
    ASSERT_EQ(shown->byteCount(), capture->byteCount());
    // The layer's image and a fresh capture must match byte for byte, so both are upright.
    EXPECT_TRUE(std::equal(shown->pixels(), shown->pixels() + shown->byteCount(), capture->pixels()))
        << "the layer shows the frame just drawn, top row first, Y " << int(y);
    // Row 8, column 12 is the centre of the 24x16 layer image; byte 0 of the pixel is red.
    EXPECT_NEAR(shown->pixels()[(8 * 24 + 12) * 4], expected(y, 128, 128)[0], 2);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), held->pixels())) << "the held picture was overwritten";
  view->closeContextShared();
}

TEST_F(OstravidEGLViewTest, ThePictureOnScreenGoesToTheAlbumUprightAndNothingWhileInactive) {
  // The album is shared, so it is emptied at the start and again at the end.
  auto& album = pf::PhotoAlbum::shared();
  album.reset();
  auto view = laidOutView(32, 24);
  ASSERT_TRUE(view->isReady());
  ASSERT_TRUE(view->setupContextShared());
  // 16x12 in a 32x24 view has the same 4:3 ratio, so the picture fills the whole image with no
  // bars.
  view->setupTexture(16, 12);
  auto px = solid(16, 12, 145, 54, 34);
  // Rows are indexed with 16 as the pitch, which equals the layout's pitch for this even width.
  for (int r = 0; r < 6; ++r)  // the top half black
    for (int c = 0; c < 16; ++c) px[static_cast<std::size_t>(r * 16 + c)] = 16;
  view->updateTexture(px.data(), 16, 12);
  view->mainRender();
  view->captureToPhotoAlbum();
  ASSERT_EQ(album.savedFiles().size(), 1u);
  auto saved = pf::Image::load(album.savedFiles()[0]);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->pixelWidth(), 32);
  ASSERT_EQ(saved->pixelHeight(), 24);
  // Row 3 lies in the picture's darkened upper half and row 20 in its coloured lower half. The
  // saved file is checked with a looser tolerance of 8.
  EXPECT_LT(saved->pixel(16, 3).red8(), 40) << "the picture's top half comes first";
  auto want = expected(145, 54, 34);
  pf::Color below = saved->pixel(16, 20);
  EXPECT_NEAR(below.red8(), want[0], 8);
  EXPECT_NEAR(below.green8(), want[1], 8);
  EXPECT_NEAR(below.blue8(), want[2], 8);

  // While inactive the view has nothing on screen, so a capture adds no file.
  view->setActive(false);
  view->captureToPhotoAlbum();
  EXPECT_EQ(album.savedFiles().size(), 1u) << "nothing on screen, nothing saved";
  album.reset();
  view->closeContextShared();
}

TEST_F(OstravidEGLViewTest, ANewVideoSizeReturnsToAspectFitAndRotationTurnsTheFit) {
  auto view = laidOutView(32, 48);
  ASSERT_TRUE(view->isReady());
  view->setupTexture(64, 36);
  view->setDisplayMode(6);
  EXPECT_EQ(view->displayMode(), 6);
  view->setupTexture(64, 36);  // same size: nothing
  // The chosen mode survives the repeated size; only the new size below returns it to mode 1.
  EXPECT_EQ(view->displayMode(), 6);
  view->setDisplayRotation(90);
  // After a quarter turn the 32x18 picture stands as 18x32 in the 32x48 view. It takes the full
  // height and a width of 48 × 18/32 = 27, so sx = 27/32 = 0.84375. The texture is 32 wide and 18
  // + 9 = 27 rows high.
  view->setupTexture(32, 18);
  EXPECT_EQ(view->displayMode(), 1);
  EXPECT_EQ(view->quarterTurns(), 1);
  EXPECT_NEAR(view->vertScale().sx, 0.84375f, 1e-4);
  EXPECT_EQ(view->textureSize().width, 32);
  EXPECT_EQ(view->textureSize().height, 27);
}

TEST_F(OstravidEGLViewTest, InactiveOrNotLaidOutTheViewNeitherUploadsNorDraws) {
  // Never laid out, so there is no drawable and a capture returns null.
  auto unlaid = OstravidEGLView::initWithFrame({{0, 0}, {32, 32}});
  EXPECT_EQ(unlaid->captureToUIImage(), nullptr) << "no picture before the first layout";

  auto view = laidOutView(32, 24);
  ASSERT_TRUE(view->isReady());
  ASSERT_TRUE(view->setupContextShared());
  view->setupTexture(16, 12);
  // Presents are counted from here, so the checks below see only these renders.
  int presents = view->presentCount();
  // The notification alone makes the view inactive; no call on the view is needed.
  pf::NotificationCenter::shared().post(pf::kApplicationWillResignActiveNotification);
  EXPECT_FALSE(view->isActive());
  auto px = solid(16, 12, 200, 128, 128);
  view->updateTexture(px.data(), 16, 12);
  // An upload while inactive does not mark a frame ready, and neither mainRender nor drawView
  // presents.
  EXPECT_FALSE(view->frameReady());
  view->mainRender();
  view->drawView();
  EXPECT_EQ(view->presentCount(), presents);
  EXPECT_EQ(view->captureToUIImage(), nullptr);

  pf::NotificationCenter::shared().post(pf::kApplicationDidBecomeActiveNotification);
  // Once active again, the same upload makes a frame ready and one render presents exactly once.
  view->updateTexture(px.data(), 16, 12);
  EXPECT_TRUE(view->frameReady());
  view->mainRender();
  EXPECT_EQ(view->presentCount(), presents + 1);
  view->closeContextShared();
}

}  // namespace
