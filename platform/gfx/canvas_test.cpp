#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace pf {
namespace {

// Pixel at a point (not a pixel index) of an image of any scale.
Color at(const Image& img, double x, double y) {
  return img.pixel(static_cast<int>(x * img.scale()), static_cast<int>(y * img.scale()));
}

// Count of pixels in a point rectangle whose alpha passes a threshold and that are dark.
int darkPixels(const Image& img, Rect r) {
  int n = 0;
  for (int y = static_cast<int>(r.minY() * img.scale()); y < static_cast<int>(r.maxY() * img.scale()); ++y)
    for (int x = static_cast<int>(r.minX() * img.scale()); x < static_cast<int>(r.maxX() * img.scale()); ++x) {
      Color c = img.pixel(x, y);
      if (c.alpha8() > 100 && c.red8() < 120) ++n;
    }
  return n;
}

TEST(CanvasTest, ShapesLandInPointsAtAnyScale) {
  for (double scale : {1.0, 2.0}) {
    Canvas c({40, 30}, scale);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.pixelWidth(), static_cast<int>(40 * scale));
    c.setFillColor(Color::red());
    c.fillRect({10, 10, 10, 10});
    c.setFillColor(Color(0xFF0000FF));
    c.fillRoundedRect({25, 5, 10, 20}, 5);
    auto img = c.makeImage();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->scale(), scale);
    EXPECT_EQ(img->size(), (Size{40, 30}));
    EXPECT_EQ(at(*img, 15, 15), Color::red());
    EXPECT_EQ(at(*img, 5, 5).alpha8(), 0);
    EXPECT_EQ(at(*img, 30, 15), Color::blue());
    EXPECT_EQ(at(*img, 25.2, 5.2).alpha8(), 0);  // the rounded corner is cut
  }
}

TEST(CanvasTest, StateClipTransformAndAlpha) {
  Canvas c({40, 40}, 1);
  c.save();
  c.clipToRect({0, 0, 20, 40});
  c.translate(5, 0);
  EXPECT_EQ(c.transform(), AffineTransform::makeTranslation(5, 0));
  c.setFillColor(Color::green());
  c.fillRect({0, 0, 30, 10});  // clipped at x 20
  c.restore();
  EXPECT_TRUE(c.transform().isIdentity());
  c.setAlpha(0.5);
  c.setFillColor(Color::black());
  c.fillRect({0, 20, 40, 10});
  c.restore();  // unmatched: ignored
  auto img = c.makeImage();
  EXPECT_EQ(img->pixel(2, 5).alpha8(), 0);
  EXPECT_EQ(img->pixel(10, 5), Color::green());
  EXPECT_EQ(img->pixel(25, 5).alpha8(), 0);
  EXPECT_NEAR(img->pixel(10, 25).alpha8(), 128, 1);
}

TEST(CanvasTest, GradientImagesStretchingAndPatterns) {
  Canvas c({100, 100}, 2);
  c.save();
  c.clipToRect({0, 0, 100, 10});
  c.drawLinearGradient({{0, Color::black()}, {1, Color::white()}}, {0, 0}, {100, 0});
  c.restore();
  // A 2 x 2 picture scaled up keeps its quadrants.
  auto quad = Image::fromPixels(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  c.setInterpolation(Interpolation::None);
  c.drawImage(*quad, {0, 20, 20, 20});
  // A stretchable picture: 1-point red caps around a blue middle, drawn 40 wide.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      bool mid = x == 1 && y == 1;
      px.insert(px.end(), {static_cast<std::uint8_t>(mid ? 0 : 255), 0, static_cast<std::uint8_t>(mid ? 255 : 0), 255});
    }
  auto stretch = Image::fromPixels(3, 3, px)->withCapInsets({1, 1, 1, 1});
  c.drawImage(*stretch, {40, 20, 40, 20});
  c.drawPattern(*quad, {0, 60, 10, 4});
  auto img = c.makeImage();
  EXPECT_LT(at(*img, 2, 5).red8(), 30);
  EXPECT_GT(at(*img, 97, 5).red8(), 225);
  EXPECT_NEAR(at(*img, 50, 5).red8(), 128, 12);
  EXPECT_EQ(at(*img, 5, 25), Color::red());
  EXPECT_EQ(at(*img, 15, 25), Color::green());
  EXPECT_EQ(at(*img, 5, 35), Color::blue());
  EXPECT_EQ(at(*img, 40.2, 30), Color::red());   // left cap stays 1 point
  EXPECT_EQ(at(*img, 42, 30), Color::blue());    // the middle stretched
  EXPECT_EQ(at(*img, 79.8, 30), Color::red());
  EXPECT_EQ(at(*img, 0.5, 60.5), Color::red());  // the pattern repeats every 2 points
  EXPECT_EQ(at(*img, 2.5, 60.5), Color::red());
  EXPECT_EQ(at(*img, 3.5, 60.5), Color::green());
}

TEST(CanvasTest, AspectModesAndStartingFromAnImage) {
  auto red = Image::create(20, 10, 1, Color::red());
  Canvas c({40, 40}, 1);
  c.drawImage(*red, {0, 0, 40, 40}, ContentMode::AspectFit);
  auto fit = c.makeImage();
  EXPECT_EQ(fit->pixel(20, 5).alpha8(), 0);
  EXPECT_EQ(fit->pixel(20, 20), Color::red());
  Canvas again(*fit);
  again.setFillColor(Color::blue());
  again.fillRect({0, 0, 5, 5});
  auto both = again.makeImage();
  EXPECT_EQ(both->pixel(20, 20), Color::red());
  EXPECT_EQ(both->pixel(1, 1), Color::blue());
}

// A 1x picture on a 2x screen, or a small one in a big view, is scaled up smoothly (no hard
// blocks) however it is drawn; a picture at the canvas's own scale is copied pixel for pixel.
TEST(CanvasTest, PicturesScaledUpAreSmoothAndOneToOneCopiesExact) {
  // Black and white halves, 2 x 1 pixels at scale 1.
  auto halves = Image::fromPixels(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
  auto stretchable = Image::fromPixels(2, 1, {0, 0, 0, 255, 255, 255, 255, 255})->withCapInsets({0, 0, 0, 0.01});
  struct Case {
    const char* how;
    std::function<void(Canvas&)> draw;
  } cases[] = {
      {"drawImage", [&](Canvas& c) { c.drawImage(*halves, {0, 0, 16, 4}); }},
      {"aspect fill", [&](Canvas& c) { c.drawImage(*halves, {0, 0, 16, 4}, ContentMode::AspectFill); }},
      {"stretchable", [&](Canvas& c) { c.drawImage(*stretchable, {0, 0, 16, 4}); }},
      {"pattern", [&](Canvas& c) { c.drawPattern(*halves, {0, 0, 16, 4}); }},
  };
  for (const auto& k : cases) {
    Canvas c({16, 4}, 2, true);
    k.draw(c);
    auto img = c.makeImage();
    // Where black meets white (x 1 point for the pattern's 2-point tile, 8 for the others) a
    // scaled-up picture blends; a blocky one jumps from 0 to 255.
    const int edge = std::string(k.how) == "pattern" ? 2 : 16;
    int between = 0;
    for (int x = edge - 2; x <= edge + 1; ++x) {
      const int v = img->pixel(x, 4).red8();
      if (v > 20 && v < 235) ++between;
    }
    EXPECT_GE(between, 2) << k.how;
  }
  // Drawn at its own scale and on whole pixels, a picture's pixels come through unchanged.
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 16; ++i) px.insert(px.end(), {static_cast<std::uint8_t>(i * 16), 7, 200, 255});
  auto fine = Image::fromPixels(4, 4, px, 2);
  Canvas c({10, 10}, 2, true);
  c.drawImage(*fine, {3, 2.5, 2, 2});
  auto img = c.makeImage();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img->pixel(6 + x, 5 + y), fine->pixel(x, y)) << x << "," << y;
}

TEST(CanvasTest, BadSizesGiveAnInertCanvas) {
  for (Size s : {Size{0, 10}, Size{-5, 10}, Size{1e9, 1e9}, Size{NAN, 3}}) {
    Canvas c(s, 2);
    EXPECT_FALSE(c.ok());
    c.fillRect({0, 0, 10, 10});
    c.drawText("x", {0, 0, 10, 10}, Font::system(12), Color::black());
    c.restore();
    EXPECT_FALSE(c.makeImage());
  }
  Canvas c({10, 10}, 1);
  c.scaleBy(0, 0);  // would break cairo's matrix
  c.setFillColor(Color::red());
  c.fillRect({0, 0, 10, 10});
  EXPECT_EQ(c.makeImage()->pixel(5, 5), Color::red());
}

TEST(CanvasText, TextAndInlinePicturesDrawWhereLaidOut) {
  Canvas c({260, 41}, 2);
  Font f = Font::system(12);
  auto smile = Image::create(40, 40, 2, Color::red());
  AttributedText t("评论", f, Color::black());
  t.appendAttachment({{20, 20}, 3, smile, "smile"});
  t.append(" ok", f, Color::black());
  auto layout = TextLayout::create(t, 260);
  c.drawTextLayout(*layout, {0, 3});
  Size drawn = c.drawText("3分钟前", {0, 22, 260, 20}, f, Color::black());
  auto img = c.makeImage();
  ASSERT_EQ(layout->attachments().size(), 1u);
  Rect box = layout->attachments()[0].rect.offsetBy(0, 3);
  EXPECT_NEAR(box.x(), 24, 0.01);
  EXPECT_EQ(at(*img, box.midX(), box.midY()), Color::red());
  EXPECT_EQ(at(*img, box.minX() + 1, box.minY() + 1), Color::red());
  EXPECT_GT(darkPixels(*img, {0, 3, 24, 18}), 20);   // the two CJK glyphs
  EXPECT_EQ(darkPixels(*img, {150, 0, 110, 41}), 0);  // nothing far right
  EXPECT_GT(darkPixels(*img, {0, 22, drawn.width, drawn.height}), 20);
  EXPECT_EQ(drawn, measureText("3分钟前", f, {260, 20}));
}

TEST(CanvasText, ClipModeCutsAtTheWidthAndAlignmentMoves) {
  Font f = Font::system(14);
  ParagraphStyle clip;
  clip.lineBreakMode = LineBreakMode::Clip;
  Canvas c({100, 60}, 1);
  c.drawText("你好你好你好你好你好你好你好你好", {0, 0, 50, 20}, f, Color::black(), clip);
  ParagraphStyle right;
  right.alignment = TextAlignment::Right;
  c.drawText("你好", {0, 30, 100, 20}, f, Color::black(), right);
  auto img = c.makeImage();
  EXPECT_GT(darkPixels(*img, {0, 0, 50, 20}), 30);
  EXPECT_EQ(darkPixels(*img, {50, 0, 50, 20}), 0);
  EXPECT_EQ(darkPixels(*img, {0, 30, 70, 20}), 0);
  EXPECT_GT(darkPixels(*img, {70, 30, 30, 20}), 20);
}

TEST(CanvasTest, ShadowsAreBlurredByTheirRadiusAndMovedByTheirOffset) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    auto shadowed = [&](double blur) {
      Canvas c({60, 60}, scale);
      c.setShadow({10, 0}, blur, Color::black());
      c.setFillColor(Color::white());
      c.fillRect({10, 20, 20, 20});
      return c.makeImage();
    };
    // No blur: a hard copy of the square, 10 points to the right, under the white square.
    auto hard = shadowed(0);
    EXPECT_EQ(at(*hard, 20, 30), Color::white());
    EXPECT_EQ(at(*hard, 35, 30).alpha8(), 255);
    EXPECT_EQ(at(*hard, 35, 30).red8(), 0);
    EXPECT_EQ(at(*hard, 42, 30).alpha8(), 0);
    // Blurred: the edge softens and the shadow reaches past it, further with a larger radius.
    auto soft = shadowed(6), softer = shadowed(12);
    EXPECT_GT(at(*soft, 42, 30).alpha8(), 0);
    EXPECT_LT(at(*soft, 39.5, 30).alpha8(), 255);
    EXPECT_GT(at(*softer, 46, 30).alpha8(), at(*soft, 46, 30).alpha8());
    EXPECT_EQ(at(*soft, 20, 30), Color::white());  // the shape itself stays on top
  }
}

TEST(CanvasTest, TextCastsABlurredShadowAndRestoreDropsIt) {
  Canvas c({120, 40}, 2.0);
  c.save();
  c.setShadow({0, 0}, 7, Color::black());
  c.drawText("WWW", {20, 10, 100, 20}, Font::boldSystem(14), Color::white());
  c.restore();
  c.setFillColor(Color::white());
  c.fillRect({0, 0, 10, 10});
  auto img = c.makeImage();
  // A glow around the white glyphs, none around the square drawn after restore().
  int glow = 0;
  for (double x = 14; x < 19; x += 0.5) glow += at(*img, x, 18).alpha8() > 0;
  EXPECT_GT(glow, 0);
  EXPECT_EQ(at(*img, 12, 5).alpha8(), 0);
}

}  // namespace
}  // namespace pf
