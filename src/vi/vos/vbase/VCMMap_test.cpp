/*
 * Checks the converters against fixed byte and unit strings. Tests in the CodePages fixture run
 * between VInit and VUnInit, which the code page 936 cases rely on for their tables. Plain TESTs
 * run without that setup, so code page 936 sees empty tables there, while UTF-8 needs no tables at
 * all. Decode and Encode wrap the converters with the sizing each direction needs.
 */
#include "vi/vos/vbase/VCMMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;

namespace {

class CodePages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VInit(), 1); }
  void TearDown() override { VUnInit(); }
};

// Each byte yields at most one unit, so the input size plus one is enough room; the result is
// trimmed to the returned count.
std::u16string Decode(unsigned cp, const std::string& bytes) {
  std::u16string out(bytes.size() + 1, u'\0');
  int n = MultiByteToUnicode(cp, bytes.data(), static_cast<int>(bytes.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

// Sizes with a null output, then writes. The UTF-8 count includes a terminator that is never
// written, so it is trimmed; the code page 936 count has none.
std::string Encode(unsigned cp, const std::u16string& units) {
  int n = UnicodeToMultiByte(cp, units.c_str(), static_cast<int>(units.size()), nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  UnicodeToMultiByte(cp, units.c_str(), static_cast<int>(units.size()), out.data());
  if (cp != 0 && n) out.resize(static_cast<size_t>(n - 1));  // UTF-8 counts a terminator
  return out;
}

// Decoding cases. The "\xB0\0\xA1" case shows that a zero byte right after a lead byte ends the
// text just as the end of input does.
TEST_F(CodePages, CodePage936Table) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\xB0\xA1", u"\u554A"},
      {"\x80", u"\u20AC"},
      {"a\xFF" "b", u"ab"},          // 0xFF is dropped
      {"\x81\x7F", u"?"},            // trail 0x7F reads "?"
      {"\xA1\xE9", u"\uFFE0"},
      {"\xB0", u""},                 // a lead byte without its trail ends the text
      {std::string("\xB0\0\xA1", 3), u""},
      {"\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(0, c.bytes), c.units) << c.bytes;
  EXPECT_EQ(Encode(0, u"\u00A2"), "\xA1\xE9");
  EXPECT_EQ(Encode(0, u"a\u554A"), "a\xB0\xA1");
  // Surrogates are looked up one unit at a time, and neither has a two-byte value, so only 'x'
  // remains.
  EXPECT_EQ(Encode(0, u"\U0001F600x"), "x");  // a surrogate pair has no code
  EXPECT_EQ(Encode(0, u"\u20AC"), "");        // no single-byte "WM" value
}

// Reads the built-in blobs with the layout LoadCodePageTable expects: the range count at offset 4,
// (first, count) pairs from offset 8, and values after them. The test checks the counts, and
// checks that every mapped encode value keeps its lead byte in the low byte, which ToCp936 writes
// first.
TEST_F(CodePages, BuiltInTablesHaveTheirShape) {
  auto read16 = [](const unsigned char* p) { return p[0] | p[1] << 8; };
  const unsigned char* mm = kVCodePageMM;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mm), 2), "MM");
  EXPECT_EQ(read16(mm + 2), 0x0200);
  int ranges = read16(mm + 4), entries = 0;
  for (int i = 0; i < ranges; ++i) entries += read16(mm + 10 + 4 * i);
  EXPECT_EQ(ranges, 127);
  EXPECT_EQ(entries, 22175);
  const unsigned char* wm = kVCodePageWM;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wm), 2), "WM");
  int wmRanges = read16(wm + 4);
  ASSERT_GT(wmRanges, 0);
  EXPECT_EQ(read16(wm + 8), 0x00A2);
  int wmEntries = 0;
  for (int i = 0; i < wmRanges; ++i) wmEntries += read16(wm + 10 + 4 * i);
  const unsigned char* values = wm + 8 + 4 * wmRanges;
  for (int i = 0; i < wmEntries; ++i) {
    int v = read16(values + 2 * i);
    ASSERT_TRUE(v == 0xFFFF || (v & 0xFF) >= 0x81) << i;  // every mapped value has a lead byte
  }
}

// Without the fixture no table is loaded. B0 A1 is consumed as an unmapped pair, and U+554A finds
// no value, so only the ASCII letters come through.
TEST(CodePagesUnloaded, OnlyAsciiSurvivesWithoutTables) {
  EXPECT_EQ(Decode(0, "a\xB0\xA1z"), u"az");
  EXPECT_EQ(Encode(0, u"a\u554Az"), "az");
}

// Each case must round-trip, including supplementary characters written as surrogate pairs.
TEST(Utf8, PairsSurrogatesBothWays) {
  struct Case {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"a", "a"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u4E2D", "\xE4\xB8\xAD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"x\U00020BB7y", "x\xF0\xA0\xAE\xB7y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(kVCodePageUtf8, c.units), c.bytes);
    EXPECT_EQ(Decode(kVCodePageUtf8, c.bytes), c.units);
  }
  // A high surrogate not followed by a low one is written as EF BF BD.
  EXPECT_EQ(Encode(kVCodePageUtf8, std::u16string(1, u'\xD83D') + u"a"), "\xEF\xBF\xBD" "a");  // lone surrogate
  EXPECT_EQ(UnicodeToMultiByte(kVCodePageUtf8, u"\u00E9", -1, nullptr), 3);
  // Empty input gives 0, not 1 for a terminator.
  EXPECT_EQ(UnicodeToMultiByte(kVCodePageUtf8, u"", -1, nullptr), 0);
}

// F8 is no lead byte and the bytes after it are stray continuations, so each of the five bytes is
// replaced. A zero byte ends decoding.
TEST(Utf8, MalformedInputGivesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\x80" "a", u"\uFFFD" "a"},            // stray continuation byte
      {"\xC3", u"\uFFFD"},                    // truncated
      {"\xE4\xB8" "a", u"\uFFFDa"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {std::string("a\0b", 3), u"a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(kVCodePageUtf8, c.bytes), c.units);
}

TEST(Utf8, ToUtf8BufferWritesOnlyWhenItFits) {
  CVString s(u"\u00E9a");
  EXPECT_EQ(ToUtf8Buffer(s, nullptr, 0), 4);
  char small[3] = {'x', 'x', 'x'};
  EXPECT_EQ(ToUtf8Buffer(s, small, 3), 0);
  EXPECT_EQ(small[0], 'x');
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ToUtf8Buffer(s, buf, 8), 4);
  EXPECT_STREQ(buf, "\xC3\xA9" "a");
  EXPECT_EQ(buf[7], 0);  // the whole buffer is zero-filled
  EXPECT_EQ(ToUtf8Buffer(CVString(), buf, 8), 0);
}

// Only letters and digits are kept. The two cases with U+4E2D show the lead-byte pairing that
// decides whether 'B' or 'A' is escaped.
TEST(UrlEncode, Table) {
  struct Case {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"a b", u"a%20b"},
      {u"\u00E9", u"%C3%A9"},
      {u"\u00E9" "B", u"%C3%A9B"},
      {u"\u4E2D" "B", u"%E4%B8%AD%42"},
      {u"\u4E2D" "A", u"%E4%B8%ADA"},
      {u"Az09-_.~", u"Az09%2D%5F%2E%7E"},
      {u"\U0001F600", u"%F0%9F%98%80"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    CVString r = UrlEncode(CVString(c.in.c_str()));
    EXPECT_EQ(r.IsEmpty() ? std::u16string() : std::u16string(r.GetBuffer(0)), c.out);
  }
}

}  // namespace
