// The markup parser over a table of texts: what text comes out, where the placeholders sit (in
// UTF-16 code units), and that no text is lost around line breaks and stray brackets.
#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "detail/EmojiTestTable.h"
#include "detail/RQASMarkupParser.h"
#include "tests/support/platform_test.h"

namespace {

class ParserTest : public kltest::PlatformTest {
 protected:
  ParserTest() {
    // Installs a three-entry emoji table in the test home. Names match case for case, so "[hi]" is
    // not "[Hi]".
    emojitest::installTable(homePath(), {{"[微笑]", "smile.png", 1}, {"[Hi]", "hi.png", 2}, {"[大笑]", "laugh.png", 3}});
  }
  ~ParserTest() override { apptest::resetAppSingletons(); }
};

TEST_F(ParserTest, TextsAndPlaceholders) {
  struct Case {
    const char* in;
    const char* out;
    std::vector<std::size_t> locations;
    std::vector<std::string> pictures;
  } cases[] = {
      {"", "", {}, {}},
      {"你好 hello", "你好 hello", {}, {}},
      {"[微笑]", "*", {0}, {"smile.png"}},
      {"[微笑][Hi]", "**", {0, 1}, {"smile.png", "hi.png"}},
      {"a😀[大笑]b", "a😀*b", {3}, {"laugh.png"}},
      {"好[未知]的[hi]", "好[未知]的[hi]", {}, {}},       // unlisted (and case differs): kept as text
      {"a[?]b[?]", "ab", {}, {}},                        // "[?]" unlisted: dropped wherever it is
      {"[ ] [] [微笑", "[ ] [] [微笑", {}, {}},            // not token-shaped
      {"[微笑]]", "*]", {0}, {"smile.png"}},
      // Kept although the plain "text then token" reading loses them:
      {"hello\nworld", "hello\nworld", {}, {}},
      {"一行[微笑]\n二行\r\n[Hi]三行", "一行*\n二行\r\n*三行", {2, 8}, {"smile.png", "hi.png"}},
      {"a[b[微笑]c", "a[b*c", {3}, {"smile.png"}},
      {"[[Hi]]", "[*]", {1}, {"hi.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // A fresh parser for each case, since one parser appends the records of every text it reads.
    RQASMarkupParser parser;
    pf::AttributedText t = parser.attributeStringFromEmojiString(c.in);
    EXPECT_EQ(t.string(), c.out);
    std::vector<std::size_t> locations, boxes;
    std::vector<std::string> pictures;
    // Each record carries width and height 20 and an empty type, although its placeholder box is
    // 15 x 15.
    for (const auto& r : parser.images()) {
      locations.push_back(r.location);
      pictures.push_back(r.fileName);
      EXPECT_EQ(r.width, 20);
      EXPECT_EQ(r.height, 20);
      EXPECT_EQ(r.type, "");
    }
    // Each placeholder is one character long, 15 x 15 with descent 0.
    for (const auto& run : t.attachmentRuns()) {
      boxes.push_back(run.range.location);
      EXPECT_EQ(run.range.length, 1u);
      EXPECT_EQ(run.value.size, (pf::Size{15, 15}));
      EXPECT_EQ(run.value.descent, 0);
    }
    // Locations count UTF-16 code units. In "a😀[大笑]b" the emoji takes two, so the placeholder sits
    // at 3. In the line-break case "一行" fills 0 to 1, the first placeholder is 2, "\n二行\r\n" fills
    // 3 to 7 and the second is 8.
    EXPECT_EQ(locations, c.locations);
    EXPECT_EQ(boxes, c.locations) << "each record names its own placeholder";
    EXPECT_EQ(pictures, c.pictures);
  }
}

TEST_F(ParserTest, TextRunsCarryTheParsersFontAndColour) {
  RQASMarkupParser parser;
  pf::AttributedText t = parser.attributeStringFromEmojiString("ab[微笑]c");
  // Text on both sides of a placeholder takes the 13-point font.
  EXPECT_EQ(t.fontAt(0).size, 13);
  EXPECT_EQ(t.fontAt(3).size, 13);
  EXPECT_EQ(t.colorAt(3), parser.color());
  // The default colour is not black.
  EXPECT_NE(parser.color(), pf::Color::black());
}

TEST_F(ParserTest, OneParserAppendsTheRecordsOfEachText) {
  RQASMarkupParser parser;
  (void)parser.attributeStringFromEmojiString("[微笑]");
  (void)parser.attributeStringFromEmojiString("ab[Hi]");
  // The second text's record follows the first's, with its location counted within its own text:
  // "ab[Hi]" puts it at 2.
  ASSERT_EQ(parser.images().size(), 2u);
  EXPECT_EQ(parser.images()[1].location, 2u);
  EXPECT_EQ(parser.images()[1].fileName, "hi.png");
}

TEST_F(ParserTest, AListedEndMarkerEndsEveryTextWithItsPicture) {
  // Once "[?]" is listed, the end marker added to every text becomes a picture after its last
  // character.
  emojitest::installTable(homePath(), {{"[?]", "q.png", 1}});
  RQASMarkupParser parser;
  EXPECT_EQ(parser.attributeStringFromEmojiString("ab").string(), "ab*");
  ASSERT_EQ(parser.images().size(), 1u);
  EXPECT_EQ(parser.images()[0].location, 2u);
}

TEST_F(ParserTest, AnEmptyTableLeavesEveryTokenText) {
  // With no entries every token stays text and no records are made.
  emojitest::installTable(homePath(), {});
  RQASMarkupParser parser;
  EXPECT_EQ(parser.attributeStringFromEmojiString("[微笑]x").string(), "[微笑]x");
  EXPECT_TRUE(parser.images().empty());
}

}  // namespace
