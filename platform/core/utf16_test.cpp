#include "platform/core/utf16.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

const std::string kMixed = "a中😀b";  // units: a=1, 中=1, 😀=2, b=1; bytes 1+3+4+1

TEST(Utf16, CountsCodeUnitsAsThePhoneDid) {
  struct Case {
    std::string text;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"hello", 5},
      {"你好", 2},
      {"😀", 2},
      {kMixed, 5},
      {"👍🏽", 4},                 // emoji with a skin-tone modifier: two pairs
      {"\xff", 1},                // a stray byte reads as one U+FFFD
      {"\xe4\xb8", 2},            // truncated sequence: each byte replaced
      {"\xf0\x9f\x98", 3},
      {"\xc0\xaf", 2},            // overlong
      {"\xed\xa0\x80", 3},        // an encoded surrogate is not UTF-8
      {std::string("a\0b", 3), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16, SubstringClampsAndNeverSplitsACharacter) {
  struct Case {
    std::size_t start, length;
    std::string out;
  } cases[] = {
      {0, 5, kMixed},
      {0, 100, kMixed},
      {1, 1, "中"},
      {2, 2, "😀"},
      {2, 1, ""},     // only the first half of the pair
      {3, 2, "b"},    // starts on the second half: dropped
      {1, 2, "中"},   // ends inside the pair
      {5, 3, ""},
      {99, 1, ""},
      {0, 0, ""},
      {4, SIZE_MAX, "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16Substring(kMixed, c.start, c.length), c.out) << c.start << "," << c.length;
  EXPECT_EQ(utf16Substring("a\xff" "b", 0, 3), "a\xef\xbf\xbd" "b");
  EXPECT_TRUE(isValidUtf8(utf16Substring("\xe4\xb8\xad\xe4\xb8", 0, 10)));
}

TEST(Utf16, OffsetsConvertBothWays) {
  // Code unit -> byte offset of the character holding it.
  std::size_t bytes[] = {0, 1, 4, 4, 8, 9, 9};
  for (std::size_t unit = 0; unit < 7; ++unit) EXPECT_EQ(utf16ToByteOffset(kMixed, unit), bytes[unit]) << unit;
  // Byte -> code units before the character holding it.
  std::size_t units[] = {0, 1, 1, 1, 2, 2, 2, 2, 4, 5, 5};
  for (std::size_t b = 0; b < 11; ++b) EXPECT_EQ(byteToUtf16Offset(kMixed, b), units[b]) << b;
}

TEST(Utf16, ConvertsToAndFromUtf16) {
  EXPECT_EQ(toUtf16(kMixed), u"a中😀b");
  EXPECT_EQ(fromUtf16(u"a中😀b"), kMixed);
  EXPECT_EQ(toUtf16("x\xff"), u"x\uFFFD");
  const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDE00};
  EXPECT_EQ(fromUtf16(std::u16string_view(lone, 4)), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

TEST(Utf16, ValidatesUtf8) {
  for (const char* ok : {"", "plain", "中文", "😀", "\xef\xbf\xbd", "\xf4\x8f\xbf\xbf"}) EXPECT_TRUE(isValidUtf8(ok)) << ok;
  for (const char* bad : {"\x80", "\xc3", "\xc3\x28", "\xe0\x80\xaf", "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xfe"})
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace pf
