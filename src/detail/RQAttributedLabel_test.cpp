// The rich-text label as the comment rows use it: drawn and measured by the same layout, the line
// limit, the pictures over their placeholders, tappable links with their 9-point slop, the
// touches it lets through, and the snapshot it draws from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/TestSingletons.h"
#include "detail/EmojiTestTable.h"
#include "detail/RQASMarkupParser.h"
#include "detail/RQAttributedLabel.h"
#include "detail/RichTextSizing.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/ui_test_fixture.h"

namespace {

constexpr pf::Color kRed{0xFFFF0000u};
constexpr pf::Color kBlue{0xFF0000FFu};

class LabelTest : public pf::testing::UiTest {
 protected:
  LabelTest() {
    appResources = pf::AppHome::resources();
    emojitest::installTable(homePath(), {{"[红]", "red.png", 1, kRed}, {"[蓝]", "blue.png", 2, kBlue},
                                         {"[无图]", "missing.png", 3}});
    pf::files::remove(pf::files::join(pf::files::join(homePath(), "bundle"), "missing.png"));
    makeWindow();
    window->setBackgroundColor(pf::Color::white());
  }
  ~LabelTest() override { apptest::resetAppSingletons(); }

  // A label as the rows make one: parsed text with the rows' paragraph style, sized to fit.
  std::shared_ptr<RQAttributedLabel> show(const std::string& text, double width, pf::Point at = {10, 20},
                                          const pf::Font& font = pf::Font::system(14)) {
    std::vector<InlineImageRecord> images;
    pf::AttributedText t = RichTextSizing::commentText(text, font, 3, &images);
    pf::Size size = RichTextSizing::sizeOfComment(text, font, width);
    auto label = RQAttributedLabel::initWithFrame({at.x, at.y, size.width, size.height});
    label->setAttString_withImages(t, images);
    label->recomputeLinksInTextIfNeeded();
    label->setUnderlineLinks(false);
    window->addSubview(label);
    return label;
  }

  std::string appResources;

  // The box holding every pixel that is not white.
  static pf::Rect ink(const pf::Image& shot) {
    int x0 = shot.pixelWidth(), y0 = shot.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < shot.pixelHeight(); ++y)
      for (int x = 0; x < shot.pixelWidth(); ++x)
        if (shot.pixel(x, y) != pf::Color::white()) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 < 0 ? pf::Rect{} : pf::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  }
};

TEST_F(LabelTest, DrawnSizeIsTheMeasuredSize) {
  struct Case {
    const char* text;
    double width;
  } cases[] = {
      {"今天的阳光刚刚好，周末去看海", 200},
      {"The quick brown fox jumps over the lazy dog", 200},
      {"[红]两头都有表情[蓝]", 200},
      {"[红]", 200},
      {"第一行\n第二行[蓝]\nthird line", 200},
      {"很长很长的一段评论文字[红]会折成好几行[蓝]再加一些English words too", 120},
      {"窄窄的[红][蓝]", 30},
      {"abcdefghij", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto label = show(c.text, c.width, {0, 0});
    const pf::Size measured = label->frame().size;
    EXPECT_EQ(label->sizeThatFits({c.width, 0}), measured) << "the label's own answer is the rows' size";
    auto shot = window->snapshot(1.0);
    auto frame = label->textFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->lineCount(), pf::TextLayout::create(label->attributedTextWithLinks().value(), c.width)->lineCount())
        << "the same lines as measured";
    const pf::Size drawn = frame->size();
    EXPECT_EQ(std::min(std::floor(drawn.width + 1), c.width), measured.width);
    EXPECT_EQ(std::floor(drawn.height + 1), measured.height);
    const pf::Rect painted = ink(*shot);
    EXPECT_LE(painted.maxX(), measured.width);
    EXPECT_LE(painted.maxY(), measured.height + RQAttributedLabel::kPictureDrop);
    EXPECT_GT(painted.maxY(), measured.height - 14) << "the last line is drawn";
    label->removeFromSuperview();
  }
}

TEST_F(LabelTest, LineLimitDrawsOnlyTheFirstLines) {
  // Five lines; the picture of line 4 must not be painted once the label stops after line 2.
  const std::string text = "一\n二\n三\n[红]四\n五";
  const double line = pf::TextLayout::create(RichTextSizing::commentText("一", pf::Font::system(14)), 200)->size().height;
  auto label = show(text, 200);
  label->setFrame({10, 20, 200, 3 * line + 2 * 3 + 1});  // room for three lines
  label->setNumberOfLines(2);
  auto shot = window->snapshot(1.0);
  ASSERT_TRUE(label->textFrame());
  EXPECT_EQ(label->textFrame()->lineCount(), 2);
  EXPECT_EQ(label->textFrame()->text().string(), "一\n二");
  const pf::Rect painted = ink(*shot);
  EXPECT_LT(painted.maxY(), 20 + 2 * line + 3 + 2);
  for (int y = 0; y < shot->pixelHeight(); ++y)
    for (int x = 0; x < shot->pixelWidth(); ++x) ASSERT_NE(shot->pixel(x, y), kRed) << x << "," << y;

  // A limit above what the bounds hold cuts nothing: every line is laid out.
  label->setNumberOfLines(3);
  label->setFrame({10, 20, 200, 2 * line + 3});
  (void)window->snapshot(1.0);
  EXPECT_EQ(label->textFrame()->lineCount(), 5);
  // 0 leaves the last limit in place.
  label->setFrame({10, 20, 200, 5 * line + 20});
  label->setNumberOfLines(0);
  EXPECT_EQ(label->lineNumber(), 3);
  (void)window->snapshot(1.0);
  EXPECT_EQ(label->textFrame()->lineCount(), 3);
}

TEST_F(LabelTest, PicturesArePaintedOverTheirPlaceholders) {
  auto label = show("ab[红][蓝][无图]", 200);
  auto shot = window->snapshot(1.0);
  auto frame = label->textFrame();
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->attachments().size(), 3u);
  const pf::Rect red = frame->attachments()[0].rect, blue = frame->attachments()[1].rect;
  EXPECT_EQ(blue.x() - red.x(), 15) << "two placeholders in a row, 15 points apart";
  const double baseline = frame->lines()[0].baseline;
  // Each picture fills its 15-point square, its bottom 3 points below the baseline.
  auto at = [&](double x, double y) { return shot->pixel(static_cast<int>(10 + x), static_cast<int>(20 + y)); };
  EXPECT_EQ(at(red.midX(), baseline - 6), kRed);
  EXPECT_EQ(at(blue.midX(), baseline - 6), kBlue);
  EXPECT_EQ(at(red.midX(), baseline + 2.5), kRed);
  EXPECT_NE(at(red.midX(), baseline + 3.5), kRed);
  EXPECT_NE(at(red.midX(), baseline - 12.5), kRed);
  // A picture that cannot be read leaves its square empty; the placeholder itself is never drawn.
  const pf::Rect gap = frame->attachments()[2].rect;
  for (double y = gap.minY() + 1; y < gap.maxY() + 3; y += 1)
    for (double x = gap.minX() + 1; x < gap.maxX() - 1; x += 1) ASSERT_EQ(at(x, y), pf::Color::white());
}

TEST_F(LabelTest, ALinkOpensWithinNinePointsOfWhereTheTouchBegan) {
  const std::string before = "call 138 0013 8000 or see ";
  auto label = show(before + "www.kalimora.cn", 300);
  (void)window->snapshot(1.0);
  const double start = 10 + pf::measureText(before, pf::Font::system(14), {0, 0}).width;
  const double y = 20 + label->bounds().height() / 2;
  auto& app = pf::Application::shared();

  window->tap({start + 3, y});
  ASSERT_EQ(app.openedURLs().size(), 1u);
  EXPECT_EQ(app.openedURLs().back(), "http://www.kalimora.cn");

  struct Case {
    double moved;  // to the left, off the link
    bool opens;
  } cases[] = {{9.9, true}, {10.1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    const std::size_t opened = app.openedURLs().size();
    window->touchDown({start + 0.05, y});
    EXPECT_TRUE(label->activeLink());
    window->touchUp({start + 0.05 - c.moved, y});
    EXPECT_FALSE(label->activeLink());
    EXPECT_EQ(app.openedURLs().size(), opened + (c.opens ? 1 : 0));
  }
  // Far away but still on the same link opens it too.
  const std::size_t opened = app.openedURLs().size();
  window->touchDown({start + 1, y});
  window->touchUp({start + 60, y});
  EXPECT_EQ(app.openedURLs().size(), opened + 1);

  // The phone number opens without its blanks.
  window->tap({10 + pf::measureText("call 13", pf::Font::system(14), {0, 0}).width, y});
  EXPECT_EQ(app.openedURLs().back(), "tel:13800138000");
}

TEST_F(LabelTest, TouchesOffLinksReachTheViewBehindAndADelegateMayRefuse) {
  auto behind = pf::View::create({0, 0, 320, 100});
  window->addSubview(behind);
  auto label = show("看看 www.kalimora.cn 吧", 300);
  (void)window->snapshot(1.0);
  const double y = 20 + label->bounds().height() / 2;
  EXPECT_EQ(window->hitTest({14, y}), behind) << "plain text lets the touch through";
  const double link = 10 + pf::measureText("看看 www", pf::Font::system(14), {0, 0}).width;
  EXPECT_EQ(window->hitTest({link, y}), label);
  label->setOnlyCatchTouchesOnLinks(false);
  EXPECT_EQ(window->hitTest({14, y}), label);

  struct Refuse : RQAttributedLabelDelegate {
    std::optional<bool> attributedLabel_shouldFollowLink(RQAttributedLabel&, const pf::DetectedLink& l) override {
      asked.push_back(l.url);
      return false;
    }
    std::vector<std::string> asked;
  };
  auto refuse = std::make_shared<Refuse>();
  label->setDelegate(refuse);
  window->tap({link, y});
  EXPECT_EQ(refuse->asked, std::vector<std::string>{"http://www.kalimora.cn"});
  EXPECT_TRUE(pf::Application::shared().openedURLs().empty());
}

TEST_F(LabelTest, DrawsTheSnapshotUntilANewOneIsTaken) {
  auto label = show("第一版[红]", 200);
  (void)window->snapshot(1.0);
  label->setAttributedText(pf::AttributedText("第二版"));
  (void)window->snapshot(1.0);
  EXPECT_EQ(label->textFrame()->text().string(), "第一版*");
  label->recomputeLinksInTextIfNeeded();
  label->setNeedsDisplay();
  (void)window->snapshot(1.0);
  EXPECT_EQ(label->textFrame()->text().string(), "第二版");
  // Measuring takes a snapshot too.
  label->setAttributedText(pf::AttributedText("第三版"));
  (void)label->sizeThatFits({200, 0});
  EXPECT_EQ(label->attributedTextWithLinks()->string(), "第三版");
}

// A label with a shadow casts it from its pictures too: a red picture's shadow lies beside it.
TEST_F(LabelTest, TheShadowFallsFromThePicturesToo) {
  const pf::Color shade{0xFF00FF00u};
  auto label = show("[红]", 200);
  label->setShadowColor(shade);
  label->setShadowOffset({3, 3});
  auto shot = window->snapshot(1.0);
  auto frame = label->textFrame();
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->attachments().size(), 1u);
  const pf::Rect red = frame->attachments()[0].rect;
  const double baseline = frame->lines()[0].baseline;
  auto at = [&](double x, double y) { return shot->pixel(static_cast<int>(10 + x), static_cast<int>(20 + y)); };
  EXPECT_EQ(at(red.midX(), baseline - 6), kRed);
  // Right of the picture and below it, within the offset: the shadow's colour.
  EXPECT_EQ(at(red.maxX() + 1.5, baseline - 6), shade);
  EXPECT_EQ(at(red.midX(), baseline + 3 + 1.5), shade);
  EXPECT_EQ(at(red.maxX() + 4.5, baseline - 6), pf::Color::white());
}

TEST_F(LabelTest, PlainTextIsTrimmedAndKeepsTheLabelsProperties) {
  auto label = RQAttributedLabel::initWithFrame({0, 0, 200, 40});
  label->setFont(pf::Font::system(20));
  label->setText("  一行\r\n二行 \n");
  EXPECT_EQ(label->attributedText().string(), "一行\n二行");
  EXPECT_EQ(label->attributedText().fontAt(0).size, 20);
  label->setTextColor(kBlue);
  EXPECT_EQ(label->attributedText().colorAt(1), kBlue);
  label->setTextAlignment(pf::TextAlignment::Center);
  EXPECT_EQ(label->attributedText().paragraphStyle().alignment, pf::TextAlignment::Center);
  EXPECT_EQ(label->sizeThatFits({200, 0}), RichTextSizing::fittingSize(label->attributedText(), {200, 0}));
  // Every kind of blank goes from both ends (the ideographic and no-break spaces, line and
  // paragraph separators, next-line); blanks inside stay.
  struct Case {
    const char* given;
    const char* kept;
  } cases[] = {{"\u3000\u3000你好\u3000", "你好"},
               {"\u00a0hi\u2028", "hi"},
               {"\u2029\u0085\t\v\f a\u3000b \r\n", "a\u3000b"},
               {"\u3000\u00a0 \n", ""}};
  for (const auto& c : cases) {
    label->setText(c.given);
    EXPECT_EQ(label->text(), c.kept) << c.given;
    EXPECT_EQ(label->attributedText().string(), c.kept) << c.given;
  }
}

TEST_F(LabelTest, PictureOfALabelWithEmoji) {
  apptest::resetAppSingletons();
  pf::AppHome::setResources(appResources);
  AppImages::bundleCache().clear();
  auto card = pf::View::create({0, 0, 320, 140});
  card->setBackgroundColor(pf::Color::white());
  window->addSubview(card);
  auto label = show("小鹿: 今天的阳光刚刚好[微笑][太阳] 周末一起去看海吧[爱心]，电话 138 0013 8000，"
                    "照片在 www.kalimora.cn[大笑][玫瑰][星星]",
                    200, {20, 20});
  auto shot = window->snapshot(2.0);
  const auto& placed = label->textFrame()->attachments();
  EXPECT_EQ(placed.size(), 6u);
  // Each emoji of the app's table is painted in its own square (colour where text is black and
  // grey), and the text keeps to the label's 200 points.
  auto colourful = [](pf::Color c) {
    const int hi = std::max({c.red8(), c.green8(), c.blue8()}), lo = std::min({c.red8(), c.green8(), c.blue8()});
    return hi - lo > 60;
  };
  for (const auto& box : placed) {
    const pf::Rect r = box.rect.offsetBy(20, 20 + RQAttributedLabel::kPictureDrop);
    int coloured = 0, all = 0;
    for (int y = static_cast<int>(2 * r.minY()); y < static_cast<int>(2 * r.maxY()); ++y)
      for (int x = static_cast<int>(2 * r.minX()); x < static_cast<int>(2 * r.maxX()); ++x, ++all)
        coloured += colourful(shot->pixel(x, y));
    EXPECT_GT(coloured * 4, all) << "the emoji at " << box.index;
  }
  const pf::Rect painted = ink(*shot->cropped({0, 0, 640, 280}));
  EXPECT_GE(painted.minX(), 2 * 20);
  EXPECT_LE(painted.maxX(), 2 * (20 + 200));
  kltest::keepSnapshot("rich_text_label.png", shot->cropped({0, 0, 640, 280})->encodePNG());
}

}  // namespace
