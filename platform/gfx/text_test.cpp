/*
 * Tests the Pango-backed text measuring and layout: sizes that are whole points and repeat,
 * wrapping and line limits per LineBreakMode, line spacing, font fallback, agreement across
 * threads, the UTF-16 ranges of AttributedText, and where TextLayout places its lines and inline
 * pictures. Most checks compare against the height of one line measured from "x" in the same font,
 * not against fixed numbers. Fixed numbers appear only where a size follows from the font size or
 * a picture's size, such as full-width CJK glyphs at one em. kLong mixes Latin words with CJK, so
 * narrow widths wrap it over several lines.
 */
#include "platform/gfx/text.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/utf16.h"
#include "platform/gfx/attributed_text.h"
#include "platform/gfx/image.h"

namespace pf {
namespace {

const std::string kLong =
    "The quick brown fox jumps over the lazy dog while 你好世界 says hello to everyone in the room";

TEST(TextMeasure, SizesAreRealWholeNumbersAndRepeatable) {
  Font f = Font::system(14);
  // A constraint of {0, 0} means unlimited in both directions, so the text stays on one line.
  Size a = measureText("你好", f, {0, 0});
  EXPECT_EQ(a.width, 28);  // full-width CJK glyphs advance one em
  // Line height depends on the font's ascent and descent, so only a range around the 14-point size
  // is checked.
  EXPECT_GE(a.height, 14);
  EXPECT_LE(a.height, 20);
  EXPECT_EQ(measureText("你好", f, {0, 0}), a);
  // The full-width comma counts as a CJK glyph: five glyphs at 14 points give 70, and the space
  // and "hello" push the width past 90 on the same single line.
  Size mixed = measureText("你好，世界 hello", f, {0, 0});
  EXPECT_GT(mixed.width, 90);
  EXPECT_EQ(mixed.height, a.height);
  EXPECT_GT(measureText("你好", Font::system(20), {0, 0}).width, a.width);
  EXPECT_GE(measureText("hello", Font::boldSystem(14), {0, 0}).width, measureText("hello", f, {0, 0}).width);
  // Empty text measures 0 x 0 even when room is offered.
  EXPECT_EQ(measureText("", f, {100, 100}), (Size{0, 0}));
}

TEST(TextMeasure, NarrowerWidthWrapsToMoreLines) {
  Font f = Font::system(14);
  // One line's height, measured unconstrained; the heights below are counted in this unit.
  const double line = measureText("x", f, {0, 0}).height;
  Size wide = measureText(kLong, f, {2000, 0});
  Size narrow = measureText(kLong, f, {100, 0});
  // At 2000 points all of kLong fits on one line.
  EXPECT_EQ(wide.height, line);
  EXPECT_GT(narrow.height, 3 * line);
  EXPECT_LE(narrow.width, 100);
  Size chars = measureText(kLong, f, {100, 0}, LineBreakMode::CharWrap);
  EXPECT_LE(chars.height, narrow.height);  // character wrapping fills lines at least as well
}

TEST(TextMeasure, LineCountHeightLimitAndModes) {
  Font f = Font::system(12);
  const double line = measureText("x", f, {0, 0}).height;
  struct Case { const char* name; Size limit; LineBreakMode mode; int lines; double maxHeight; double maxWidth; };
  // maxHeight bounds how many lines each limit may keep. A height of 20 holds one 12-point line
  // but not two, so those cases expect a single line.
  const Case cases[] = {
      {"two lines", {100, 0}, LineBreakMode::WordWrap, 2, 2 * line + 1, 100},
      {"height for one line", {260, 20}, LineBreakMode::Clip, 0, line, 260},
      {"height for one line wrapping", {100, 20}, LineBreakMode::WordWrap, 0, line, 100},
      {"tail truncation", {100, 0}, LineBreakMode::TruncateTail, 1, line, 100},
      {"middle truncation", {100, 0}, LineBreakMode::TruncateMiddle, 1, line, 100},
      {"clip keeps one line", {100, 0}, LineBreakMode::Clip, 0, line, 100},
  };
  for (const auto& c : cases) {
    Size s = measureText(kLong, f, c.limit, c.mode, c.lines);
    EXPECT_LE(s.height, c.maxHeight) << c.name;
    EXPECT_GE(s.height, line) << c.name;
    EXPECT_LE(s.width, c.maxWidth) << c.name;
    // More than half the limit means the kept line was filled up to the width, not left short.
    EXPECT_GT(s.width, c.maxWidth / 2) << c.name;
  }
}

TEST(TextMeasure, LineSpacingAddsBetweenLines) {
  ParagraphStyle plain;
  ParagraphStyle spaced;
  spaced.lineSpacing = 3;
  Font f = Font::system(13);
  Size a = measureText(kLong, f, {120, 0}, plain);
  Size b = measureText(kLong, f, {120, 0}, spaced);
  const double line = measureText("x", f, {0, 0}).height;
  // The line count of the plain layout is its height over one line's height, rounded to the
  // nearest whole number.
  const int lines = static_cast<int>(std::lround(a.height / line));
  ASSERT_GT(lines, 2);
  // n lines have n - 1 gaps, so 3 points of spacing over 5 lines add 12; the 1.5 tolerance absorbs
  // each height being rounded up separately.
  EXPECT_NEAR(b.height - a.height, 3 * (lines - 1), 1.5);
}

TEST(TextMeasure, NamedFontsFallBackToTheSystemFont) {
  // The missing family gives way to the system family, while the "-Bold" suffix and the size are
  // kept.
  Font missing = Font::named("NoSuchFamily-Bold", 15);
  EXPECT_EQ(missing.family, Font::kSystemFamily);
  EXPECT_TRUE(missing.bold);
  EXPECT_EQ(missing.size, 15);
  EXPECT_EQ(Font::named("Helvetica", 12).family, Font::kSystemFamily);
  EXPECT_EQ(Font::named(Font::kSystemFamily, 12), Font::system(12));
  EXPECT_TRUE(fontFamilyInstalled(Font::kSystemFamily));
}

TEST(TextMeasure, MeasuringFromManyThreadsAgrees) {
  Font f = Font::system(13);
  const Size expected = measureText(kLong, f, {150, 0});
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  // Eight threads each build 30 layouts with a picture and measure kLong. Each thread counts only
  // into its own slot of mismatches, so no counter is shared between threads.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        AttributedText a(kLong);
        a.setDefaultFont(f);
        a.appendAttachment({{15, 15}, 0, nullptr, "e"});
        auto layout = TextLayout::create(a, 150);
        if (measureText(kLong, f, {150, 0}) != expected || layout->lineCount() < 2) ++mismatches[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(AttributedTextTest, RangesAreUtf16AndRunsApply) {
  // "😀" is two UTF-16 units; "好" one.
  AttributedText t("😀好", Font::system(12), Color::red());
  // The emoji takes two UTF-16 units and "好" one, so the length is 3.
  EXPECT_EQ(t.length(), 3u);
  t.append("ab");
  // Location 3, length 1 is the "a" just appended.
  t.setColor(Color::blue(), {3, 1});
  EXPECT_EQ(t.colorAt(0), Color::red());
  EXPECT_EQ(t.colorAt(3), Color::blue());
  // Text appended without a color reads back as black, not the constructor's red.
  EXPECT_EQ(t.colorAt(4), Color::black());
  t.setFont(Font::boldSystem(20), {2, 100});  // clipped to the end
  EXPECT_EQ(t.fontAt(4), Font::boldSystem(20));
  // Index 1 is the emoji's second unit, before the range that starts at 2.
  EXPECT_EQ(t.fontAt(1), Font::system(12));
  std::size_t at = t.appendAttachment({{15, 15}, 0, nullptr, "smile"});
  // The picture goes at index 5: two units of emoji, one of "好", and "ab".
  EXPECT_EQ(at, 5u);
  // A prefix of 3 ends before the picture, so no attachment run carries over.
  AttributedText p = t.prefix(3);
  EXPECT_EQ(p.string(), "😀好");
  EXPECT_TRUE(p.attachmentRuns().empty());
  // Malformed UTF-8 is replaced, not passed to the layout.
  AttributedText bad(std::string("a\xFF\xFE" "b", 4));
  // The replacement keeps the length at four UTF-16 units, and the layout still makes one line.
  EXPECT_EQ(bad.length(), 4u);
  EXPECT_EQ(TextLayout::create(bad, 100)->lineCount(), 1);
}

TEST(TextLayoutTest, InlinePicturesTakeTheirSizeAtTheirPosition) {
  Font f = Font::system(13);
  AttributedText t("你好", f);
  t.appendAttachment({{15, 15}, 0, nullptr, "a"});
  t.append("😀", f);
  // The 3 here moves this picture's bottom 3 points below the baseline, as the check on
  // b.rect.maxY() expects.
  t.appendAttachment({{15, 15}, 3, nullptr, "b"});
  auto layout = TextLayout::create(t, 300);
  ASSERT_EQ(layout->attachments().size(), 2u);
  const auto& a = layout->attachments()[0];
  const auto& b = layout->attachments()[1];
  EXPECT_EQ(a.index, 2u);
  // 2 units of CJK, 1 for the first picture and 2 for the emoji give index 5.
  EXPECT_EQ(b.index, 5u);  // after the two units of the emoji character
  EXPECT_NEAR(a.rect.x(), 26, 0.01);  // two 13-point CJK glyphs before it
  EXPECT_EQ(a.rect.size, (Size{15, 15}));
  const double baseline = layout->lines()[0].baseline;
  EXPECT_NEAR(a.rect.maxY(), baseline, 0.01);
  EXPECT_NEAR(b.rect.maxY(), baseline + 3, 0.01);
  EXPECT_GT(b.rect.x(), a.rect.maxX());
  // Text of only pictures measures as the pictures.
  AttributedText only;
  only.appendAttachment({{15, 15}, 0, nullptr, ""});
  only.appendAttachment({{15, 15}, 0, nullptr, ""});
  // Two 15-point pictures side by side make the width 30.
  EXPECT_EQ(TextLayout::create(only, 0)->fittingSize().width, 30);
  // A placeholder of two UTF-16 units still takes the picture's size.
  AttributedText wide;
  wide.appendAttachment({{15, 15}, 0, nullptr, ""}, "😀");
  EXPECT_EQ(wide.length(), 2u);
  // The emoji placeholder counts as two units but is measured as the 15-point picture, not as the
  // emoji glyph.
  EXPECT_EQ(TextLayout::create(wide, 0)->fittingSize().width, 15);
  // A picture on a line cut off by the line limit is not placed.
  AttributedText cut(kLong, f);
  cut.appendAttachment({{15, 15}, 0, nullptr, "late"});
  ParagraphStyle one;
  one.numberOfLines = 1;
  cut.setParagraphStyle(one);
  // At width 100 with one line allowed, only the start of kLong is kept, so the picture at the
  // very end lies on a dropped line.
  auto l1 = TextLayout::create(cut, 100);
  EXPECT_EQ(l1->lineCount(), 1);
  EXPECT_TRUE(l1->attachments().empty());
}

TEST(TextLayoutTest, LinesAndCharacterIndexes) {
  AttributedText t(kLong, Font::system(14));
  auto layout = TextLayout::create(t, 120);
  ASSERT_GT(layout->lineCount(), 2);
  const auto& lines = layout->lines();
  EXPECT_EQ(lines[0].range.location, 0u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Each line starts where the previous one ended, so no character is skipped or counted twice.
    EXPECT_EQ(lines[i].range.location, lines[i - 1].range.end());
    EXPECT_GT(lines[i].rect.y(), lines[i - 1].rect.y());
  }
  EXPECT_EQ(lines.back().range.end(), t.length());
  // A point near the top-left corner maps to index 0.
  EXPECT_EQ(layout->characterIndexAt({0.5, 1}), 0u);
  auto second = layout->characterIndexAt({0.5, lines[1].rect.midY()});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, lines[1].range.location);
  // A point below the whole layout maps to no index.
  EXPECT_FALSE(layout->characterIndexAt({5, layout->size().height + 10}));
}

TEST(TextLayoutTest, CharacterOnALineAndNoHyphenAtABreak) {
  AttributedText t("abcdefghijklmnopqrstuvwxyzabcdefghijklmnop", Font::system(14));
  ParagraphStyle chars;
  chars.lineBreakMode = LineBreakMode::CharWrap;
  t.setParagraphStyle(chars);
  // At 60 points the unbroken letters must be cut inside the word, which only CharWrap allows.
  auto layout = TextLayout::create(t, 60);
  ASSERT_GT(layout->lineCount(), 2);
  for (const auto& line : layout->lines()) {
    // The line is as wide as its own characters: no hyphen was added after them.
    std::string own = utf16Substring(t.string(), line.range.location, line.range.length);
    // Each line's own characters are measured alone with Clip, so they stay on one line, and the
    // two widths must agree within a point.
    EXPECT_NEAR(line.rect.width(), measureText(own, Font::system(14), {0, 0}, LineBreakMode::Clip).width, 1.0) << own;
  }
  const auto& second = layout->lines()[1];
  // An x left of the line gives its first character and an x far right its last (end - 1); a line
  // index past the last line gives none.
  EXPECT_EQ(layout->characterIndexOnLine(1, -50), second.range.location);
  EXPECT_EQ(layout->characterIndexOnLine(1, 500), second.range.end() - 1);
  EXPECT_EQ(layout->characterIndexOnLine(1, 0.5), second.range.location);
  EXPECT_FALSE(layout->characterIndexOnLine(layout->lineCount(), 0));
}

}  // namespace
}  // namespace pf
