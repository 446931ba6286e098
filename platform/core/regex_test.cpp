// The ICU wrapper with the emoji patterns the app uses, positions in UTF-16 code units.
#include <gtest/gtest.h>

#include "platform/core/link_detector.h"
#include "platform/core/regex.h"

namespace {

// A bracketed token: one or more of the class's characters between [ and ]; an empty bracket never
// matches.
constexpr const char* kToken = "\\[[a-zA-Z0-9\\u4e00-\\u9fa5\\?]+\\]";
// Group 1 is the shortest text before a token, group 2 the token itself.
constexpr const char* kPiece = "(.*?)(\\[[a-zA-Z0-9\\u4e00-\\u9fa5\\?]+\\])";

TEST(RegexTest, TokenPatternFindsTokensAtUtf16Positions) {
  auto re = pf::Regex::compile(kToken);
  ASSERT_TRUE(re);
  // "😀" is two code units; the ideographs one each.
  auto found = re->findAll("😀[微笑]a[ b][]x[Hi?]");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "[微笑]");
  EXPECT_EQ(found[0].location, 2u);
  EXPECT_EQ(found[0].length, 4u);
  EXPECT_EQ(found[1].text, "[Hi?]");
  // 14 = 2 (emoji) + 4 ([微笑]) + 1 (a) + 4 ([ b]) + 2 ([]) + 1 (x).
  EXPECT_EQ(found[1].location, 14u);
  EXPECT_TRUE(re->matchesAnywhere("[?]"));
  // A space, an empty bracket and é all fall outside the class.
  EXPECT_FALSE(re->matchesAnywhere("[ ] [] [é]"));
}

TEST(RegexTest, PiecePatternIsLazyAndStopsAtLineBreaks) {
  auto re = pf::Regex::compile(kPiece);
  ASSERT_TRUE(re);
  auto found = re->findAll("ab[x][y]c\nd[z]");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].text, "ab[x]") << "the shortest run before a token";
  EXPECT_EQ(found[0].groups, (std::vector<std::string>{"ab", "[x]"}));
  // The lazy group 1 leaves the second token with an empty prefix.
  EXPECT_EQ(found[1].text, "[y]");
  EXPECT_EQ(found[2].text, "d[z]") << "\".\" does not cross the line break";
  // Units: a 0, b 1, [x] 2 to 4, [y] 5 to 7, c 8, the break 9, so d is at 10.
  EXPECT_EQ(found[2].location, 10u);
}

TEST(RegexTest, SplitKeepsEmptyParts) {
  auto re = pf::Regex::compile("\\[");
  ASSERT_TRUE(re);
  // Two matches give three parts; a match at either end leaves an empty part there.
  EXPECT_EQ(re->split("a[b[c]"), (std::vector<std::string>{"a", "b", "c]"}));
  EXPECT_EQ(re->split("[x]"), (std::vector<std::string>{"", "x]"}));
  EXPECT_EQ(re->split("x["), (std::vector<std::string>{"x", ""}));
  // Empty text has no match and still gives one part, the empty text.
  EXPECT_EQ(re->split(""), (std::vector<std::string>{""}));
}

TEST(RegexTest, BadPatternAndBadTextAreHandled) {
  std::string error;
  // An unterminated group and class fail to compile, and the reason is filled in.
  EXPECT_FALSE(pf::Regex::compile("([a-", &error));
  EXPECT_FALSE(error.empty());
  auto re = pf::Regex::compile(kToken);
  // An invalid byte counts as one code unit, as everywhere else.
  auto found = re->findAll(std::string("\xff[a]", 4));
  ASSERT_EQ(found.size(), 1u);
  // The invalid byte is unit 0, so the token starts at 1.
  EXPECT_EQ(found[0].location, 1u);
}

TEST(LinkDetectorTest, WebLinksAndPhoneNumbers) {
  auto both = pf::LinkDetector::create(pf::LinkDetector::kLink | pf::LinkDetector::kPhoneNumber);
  ASSERT_TRUE(both);
  struct Case {
    const char* text;
    std::vector<std::string> found;  // url or phone number, in order
    // Expected UTF-16 location of the first result; checked only when something is found.
    std::size_t firstLocation;
  } cases[] = {
      {"看 http://a.example.com/p?x=1。", {"http://a.example.com/p?x=1"}, 2},
      {"去www.kalimora.cn看看", {"http://www.kalimora.cn"}, 1},
      {"see kalimora.com, ok", {"http://kalimora.com"}, 4},
      {"链接https://x.org/a[微笑]", {"https://x.org/a"}, 2},
      {"电话 138 0013 8000 或 010-62345678", {"138 0013 8000", "010-62345678"}, 3},
      {"room 12345 and 3.14", {}, 0},
      {"http://a.com/1234567890", {"http://a.com/1234567890"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto links = both->detect(c.text);
    std::vector<std::string> got;
    // Link results are compared by url, the others by phone number.
    for (const auto& l : links) got.push_back(l.type == pf::LinkDetector::kLink ? l.url : l.phoneNumber);
    EXPECT_EQ(got, c.found);
    if (!links.empty()) {
      EXPECT_EQ(links[0].location, c.firstLocation);
    }
  }
  auto webOnly = pf::LinkDetector::create(pf::LinkDetector::kLink);
  // Without kPhoneNumber, a bare run of digits yields nothing.
  EXPECT_TRUE(webOnly->detect("13800138000").empty());
  EXPECT_FALSE(pf::LinkDetector::create(0));
  EXPECT_FALSE(pf::LinkDetector::create(1));
}

}  // namespace
