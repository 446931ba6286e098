/*
 * Checks CVString and the 16-bit helpers at their edges: the several empty forms, the source
 * length limit, deep copies, comparison order, slicing and searching, in-place changes, Format
 * past its stack buffer, code-page conversion once VInit has run, and the clocks.
 */
#include "vi/vos/vbase/VString.h"

#include <gtest/gtest.h>

#include <string>

#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;

namespace {

// An empty string has no buffer, so it is mapped to u"" rather than read through a null pointer.
std::u16string S(const CVString& s) { return s.IsEmpty() ? u"" : std::u16string(s.GetBuffer(0), static_cast<size_t>(s.GetLength())); }

// None of the five empty forms has a block, so GetBuffer gives null and every search returns -1.
TEST(CVString, EmptyForms) {
  for (const CVString& s : {CVString(), CVString(static_cast<const char*>(nullptr)), CVString(""),
                            CVString(static_cast<const char16_t*>(nullptr)), CVString(u"")}) {
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetBuffer(0), nullptr);
    EXPECT_EQ(s.Find(u'a'), -1);
    EXPECT_EQ(s.Find(u"a"), -1);
    EXPECT_EQ(s.GetAt(0), 0);
  }
}

// 65534 units is the longest length kept; one more makes the constructor reject the whole source.
TEST(CVString, WideSourceLengthLimit) {
  std::u16string longest(65534, u'x'), tooLong(65535, u'x');
  EXPECT_EQ(CVString(longest.c_str()).GetLength(), 65534);
  EXPECT_TRUE(CVString(tooLong.c_str()).IsEmpty());
}

// Upper-casing b leaves a alone because the copy constructor allocates a block of its own.
TEST(CVString, CopiesAreDeep) {
  CVString a(u"abc");
  CVString b(a);
  b.MakeUpper();
  EXPECT_EQ(S(a), u"abc");
  EXPECT_EQ(S(b), u"ABC");
  auto& same = a;
  a = same;  // self-assignment keeps the text
  EXPECT_EQ(S(a), u"abc");
  a = static_cast<const char*>(nullptr);
  EXPECT_TRUE(a.IsEmpty());
}

// Empty strings sort first only in the CVString overloads; the pointer overloads follow the other
// rules checked below.
TEST(CVString, CompareOrdersEmptyStringsFirstOrLast) {
  CVString empty, abc(u"abc"), abd(u"abd");
  EXPECT_EQ(empty.Compare(abc), -1);
  EXPECT_EQ(abc.Compare(empty), 1);
  EXPECT_EQ(empty.Compare(empty), 0);
  EXPECT_EQ(empty.Compare("abc"), 1);  // against a narrow or 16-bit argument an empty string gives 1
  EXPECT_EQ(empty.Compare(u"abc"), 1);
  EXPECT_EQ(abc.Compare(""), 1);
  EXPECT_EQ(empty.Compare(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(abc.Compare(abd), -1);
  EXPECT_EQ(abd.Compare(u"abc"), 1);
  EXPECT_EQ(abc.Compare("abc"), 0);
  EXPECT_EQ(CVString(u"\uFFFF").Compare(u"a"), 1);  // units compare unsigned
  EXPECT_EQ(CVString(u"ABC").CompareNoCase(CVString(u"abc")), 0);
  EXPECT_EQ(CVString(u"a").CompareNoCase(CVString(u"[")), u'a' - u'[');  // a letter against a non-letter is raw
}

// Find(u"", 1) gives 1 because a zero-length needle matches wherever the search starts, as long as
// some text remains.
TEST(CVString, SlicesAndSearches) {
  CVString s(u"abcdef");
  EXPECT_EQ(S(s.Right(3)), u"def");
  EXPECT_EQ(S(s.Right(10)), u"abcdef");
  EXPECT_EQ(S(s.Right(-1)), u"");
  EXPECT_EQ(S(s.Mid(2, 100)), u"cdef");
  EXPECT_TRUE(s.Mid(6, 1).IsEmpty());
  EXPECT_TRUE(s.Mid(1, 0).IsEmpty());
  EXPECT_EQ(S(s.Mid(-3)), u"abcdef");
  EXPECT_EQ(S(s.Mid(4)), u"ef");
  EXPECT_EQ(S(s.Left(2)), u"ab");
  EXPECT_EQ(s.Find(u'c', -5), 2);
  EXPECT_EQ(s.Find(u'c', 3), -1);
  EXPECT_EQ(s.Find(u'a', 6), -1);
  EXPECT_EQ(s.Find(u"de"), 3);
  EXPECT_EQ(s.Find("cd", 1), 2);
  EXPECT_EQ(s.Find(u"cd", 7), -1);
  EXPECT_EQ(s.Find(u"", 1), 1);
  EXPECT_EQ(s.Find("", s.GetLength()), -1);  // an empty rest holds nothing, not even ""
  EXPECT_EQ(CVString(u"").Find(u""), -1);
  EXPECT_EQ(s.Find(static_cast<const char16_t*>(nullptr)), -1);
  EXPECT_EQ(CVString(u"a/b/c").ReverseFind(u'/'), 3);
  EXPECT_EQ(s.ReverseFind(u'z'), -1);
  EXPECT_EQ(s.GetAt(5), u'f');
  EXPECT_EQ(s.GetAt(6), 0);  // checked: outside the string gives 0
  EXPECT_EQ(s.GetAt(-1), 0);
}

// Appending null or empty sources changes nothing, and s += s doubles the text through a temporary
// copy.
TEST(CVString, Modifications) {
  CVString s;
  s += u'x';
  s += "yz";
  s += CVString();
  s += static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(S(s), u"xyz");
  s += s;
  EXPECT_EQ(S(s), u"xyzxyz");
  EXPECT_EQ(S(CVString(u"a") + CVString(u"b") + "c"), u"abc");
  EXPECT_EQ(s.Replace(u'x', u'x'), 0);
  EXPECT_EQ(s.Replace(u'x', u'X'), 2);
  EXPECT_EQ(S(s), u"XyzXyz");
  // Only ASCII letters change case; the accented unit and the digit stay as they are.
  CVString mixed(u"aB1\u00E9");
  mixed.MakeUpper();
  EXPECT_EQ(S(mixed), u"AB1\u00E9");
  mixed.MakeLower();
  EXPECT_EQ(S(mixed), u"ab1\u00E9");
  CVString t(u"a//");
  t.TrimRight(u'/');
  EXPECT_EQ(S(t), u"a");
  CVString u(u"//");
  u.TrimRight(u'/');
  EXPECT_TRUE(u.IsEmpty());
  CVString v(u"ab");
  v.TrimRight(u'/');
  EXPECT_EQ(S(v), u"ab");
}

// The last call needs 3002 bytes, more than Format's 512-byte stack buffer, so the heap path must
// keep all of it.
TEST(CVString, FormatIsBoundedAndGrowsPastTheStackBuffer) {
  CVString s;
  s.Format(u"bytes=%d-%d", 5, 99);
  EXPECT_EQ(S(s), u"bytes=5-99");
  s.Format(u"%04d/%02d", 7, 3);
  EXPECT_EQ(S(s), u"0007/03");
  std::string big(3000, 'q');
  s.Format(u"<%s>", big.c_str());
  EXPECT_EQ(s.GetLength(), 3002);
  EXPECT_EQ(s.GetAt(3001), u'>');
}

// VWideToInt accepts no sign but '-' and no leading space, and its 32-bit wrap turns twenty nines
// into -1.
TEST(VWide, Functions) {
  EXPECT_EQ(VWideToInt(u"-12x"), -12);
  EXPECT_EQ(VWideToInt(u" 5"), 0);
  EXPECT_EQ(VWideToInt(u"+5"), 0);
  EXPECT_EQ(VWideToInt(u""), 0);
  EXPECT_EQ(VWideToInt(u"99999999999999999999"), -1);  // wraps at 32 bits without overflowing
  EXPECT_EQ(VWideLength(u"abc"), 3);
  char16_t buf[16];
  VWideCopy(buf, u"ab");
  VWideAppend(buf, u"cd");
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(VWideCompare(u"a", u"b"), -1);
  EXPECT_EQ(VWideCompareNoCase(u"HeLLo", u"hello"), 0);
  EXPECT_EQ(VWideCompareN(u"abcx", u"abcy", 3), 0);
  EXPECT_EQ(VWideCompareN(u"abcx", u"abcy", 4), u'x' - u'y');
  EXPECT_EQ(VWideCompareN(u"a", u"b", 0), 0);
  const char16_t* s = u"a/b/c";
  EXPECT_EQ(VWideFindChar(s, u'/'), s + 1);
  EXPECT_EQ(VWideFindLastChar(s, u'/'), s + 3);
  EXPECT_EQ(VWideFindChar(s, u'z'), nullptr);
  EXPECT_EQ(VWideFindString(s, u"b/"), s + 2);
  // An empty haystack finds nothing, not even an empty needle.
  EXPECT_EQ(VWideFindString(u"", u""), nullptr);
  VWideUpper(buf);
  EXPECT_EQ(std::u16string(buf), u"ABCD");
  VWideLower(buf);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  char n[] = "AbC-1";
  VAsciiLower(n);
  EXPECT_STREQ(n, "abc-1");
}

// Before VInit the narrow conversion keeps only the ASCII byte; after it, the two-byte sequence
// becomes one unit and converts back to the same bytes.
TEST(CVString, NarrowTextIsCodePage936OnceStarted) {
  EXPECT_EQ(S(CVString("a\xB0\xA1")), u"a");  // without the tables only ASCII survives
  ASSERT_EQ(VInit(), 1);
  CVString s("a\xB0\xA1");
  EXPECT_EQ(S(s), u"a\u554A");
  char* narrow = CVStringToNarrow(s);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "a\xB0\xA1");
  VMemFree(narrow);
  VUnInit();
}

// Only checks that the values fall in plausible ranges, since the actual time is unknown.
TEST(VClock, LocalTimeAndSeconds) {
  VLocalTime t{};
  EXPECT_EQ(VGetLocalTime(&t), 1);
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1u);
  EXPECT_LE(t.month, 12u);
  EXPECT_GE(t.day, 1u);
  EXPECT_GT(VGetTimeSeconds(), 1600000000u);
}

}  // namespace
