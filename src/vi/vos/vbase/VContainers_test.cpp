/*
 * Pins the observable behaviour of the framework containers: CVArray growth and insertion, CVMap
 * bucket placement and iteration order, the string- and pointer-keyed maps, and CVBundle filled
 * from JSON text. Several tests assert that a map releases its hash table and node blocks once it
 * becomes empty. The bundle tests read the type codes listed in VBundle.h, with JSON numbers
 * arriving as type 2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VBundle.h"
#include "vi/vos/vbase/VMap.h"
#include "vi/vos/vbase/VString.h"

using namespace _tolvan_vi;

namespace {

// An empty CVString reads as u"" without its buffer being touched.
std::u16string S(const CVString& s) { return s.IsEmpty() ? u"" : std::u16string(s.GetBuffer(0)); }

// Each case records the capacity expected after writing one element past the current size: 10
// grows to 14 and 10000 to 11024. A growth step given to SetSize (100 here) is used instead, and
// SetSize(0) frees the storage.
TEST(CVArray, GrowthSteps) {
  struct Case {
    int size;
    int capacityAfterOneMore;
  } cases[] = {{0, 1}, {10, 14}, {20, 24}, {40, 45}, {10000, 11024}};
  for (const auto& c : cases) {
    CVArray<int, int> a;
    if (c.size) a.SetSize(c.size);
    ASSERT_EQ(a.GetCapacity(), c.size);
    a.SetAtGrow(c.size, 7);
    EXPECT_EQ(a.GetSize(), c.size + 1);
    EXPECT_EQ(a.GetCapacity(), c.capacityAfterOneMore) << c.size;
    EXPECT_EQ(a[c.size], 7);
  }
  CVArray<int, int> fixed;
  fixed.SetSize(2, 100);
  fixed.SetAtGrow(2, 1);
  EXPECT_EQ(fixed.GetCapacity(), 102);
  fixed.SetSize(0);
  EXPECT_EQ(fixed.GetCapacity(), 0);
  EXPECT_EQ(fixed.GetData(), nullptr);
}

// InsertAt past the end pads with zero-valued elements before the inserted copies; inserting
// inside the array shifts the tail up.
TEST(CVArray, InsertAtAndStringElementsSurviveGrowth) {
  CVArray<int, int> a;
  for (int i = 0; i < 3; ++i) a.SetAtGrow(i, i + 1);
  a.InsertAt(5, 7, 2);
  std::vector<int> got(a.GetData(), a.GetData() + a.GetSize());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 0, 0, 7, 7}));
  a.InsertAt(1, 9, 2);
  got.assign(a.GetData(), a.GetData() + a.GetSize());
  EXPECT_EQ(got, (std::vector<int>{1, 9, 9, 2, 3, 0, 0, 7, 7}));

  // The strings must stay readable after many regrowths, and Copy must keep them after the source
  // is emptied.
  CVArray<CVString, CVString&> strings;
  for (int i = 0; i < 50; ++i) {
    CVString s;
    s.Format(u"s%d", i);
    strings.SetAtGrow(i, s);
  }
  EXPECT_EQ(S(strings[0]), u"s0");
  EXPECT_EQ(S(strings[49]), u"s49");
  CVArray<CVString, CVString&> copy;
  copy.Copy(strings);
  strings.SetSize(0);
  EXPECT_EQ(S(copy[17]), u"s17");
}

TEST(CVMap, IntMapInsertsIteratesAndReleases) {
  CVMap<int, int, int, int> m;
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  m[3] = 30;
  // 275 >> 4 = 17, and 17 % 17 = 0.
  m[3 + 17 * 16] = 40;  // same bucket as 3 (hash is the key shifted right by 4)
  EXPECT_EQ(m[99], 0);  // inserted with 0
  EXPECT_EQ(m.GetCount(), 3);
  std::vector<int> order;
  int k = 0, v = 0;
  for (VPOSITION p = m.GetStartPosition(); p;) {
    m.GetNextAssoc(p, k, v);
    order.push_back(k);
  }
  // 99 >> 4 = 6. Within bucket 0 the later insert sits at the head of the chain.
  EXPECT_EQ(order, (std::vector<int>{3 + 17 * 16, 3, 99}));  // bucket 0 newest first, then bucket 6
  m.RemoveAll();
  EXPECT_FALSE(m.HasHashTable());
  EXPECT_FALSE(m.HasBlocks());
}

TEST(CVMapStringToString, CollidingKeysIterateNewestFirstAndRemovalReleasesAll) {
  // "Ab" and "BA" share a hash (65 * 33 + 98 == 66 * 33 + 65), so they share a bucket.
  CVMapStringToString m;
  m.SetAt(u"Ab", CVString(u"1"));
  m.SetAt(u"BA", CVString(u"2"));
  m.SetAt(u"Ab", CVString(u"3"));  // replaces in place
  std::vector<std::u16string> keys;
  CVString k, v;
  for (VPOSITION p = m.GetStartPosition(); p;) {
    m.GetNextAssoc(p, k, v);
    keys.push_back(S(k) + u"=" + S(v));
  }
  // "BA" went in after "Ab", so it heads their shared bucket (2243 % 17 = 16). Replacing "Ab" left
  // its node where it was.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"BA=2", u"Ab=3"}));
  CVString out;
  EXPECT_EQ(m.Lookup(u"BA", out), 1);
  EXPECT_EQ(S(out), u"2");
  // A null key is never found.
  EXPECT_EQ(m.Lookup(nullptr, out), 0);
  EXPECT_EQ(m.Lookup(u"zz", out), 0);
  EXPECT_EQ(m.RemoveKey(u"zz"), 0);
  EXPECT_EQ(m.RemoveKey(u"Ab"), 1);
  // Removing the last entry makes the map free its table and blocks.
  EXPECT_EQ(m.RemoveKey(u"BA"), 1);
  EXPECT_EQ(m.GetCount(), 0);
  EXPECT_FALSE(m.HasHashTable());
  EXPECT_FALSE(m.HasBlocks());
}

// With a block size of 10, the 40 keys take four node blocks; every seventh key is checked.
TEST(CVMapStringToPtr, ManyKeysAcrossBlocks) {
  CVMapStringToPtr m(10);
  int values[40];
  for (int i = 0; i < 40; ++i) {
    CVString key;
    key.Format(u"key%d", i);
    m.SetAt(key.GetBuffer(0), &values[i]);
  }
  EXPECT_EQ(m.GetCount(), 40);
  for (int i = 0; i < 40; i += 7) {
    CVString key;
    key.Format(u"key%d", i);
    void* p = nullptr;
    ASSERT_EQ(m.Lookup(key.GetBuffer(0), p), 1);
    EXPECT_EQ(p, &values[i]);
  }
  CVMapPtrToPtr pm;
  pm[&values[0]] = &values[1];
  void* got = nullptr;
  EXPECT_EQ(pm.Lookup(&values[0], got), 1);
  EXPECT_EQ(got, &values[1]);
}

// Numbers become type 2 even when whole. An empty array, null and a mixed array produce no entry,
// which leaves four keys. GetString on a key of another type gives null.
TEST(CVBundle, FromJsonKeepsOnlyTypedValues) {
  CVBundle b;
  ASSERT_EQ(b.InitWithString(CVString(
                uR"({"k1":1,"k2":"x","k3":[1,2],"k4":[],"k5":null,"k6":[1,"x"],"k7":{"k8":true}})")),
            1);
  EXPECT_EQ(b.GetType(CVString(u"k1")), 2);
  EXPECT_EQ(b.GetType(CVString(u"k2")), 3);
  EXPECT_EQ(b.GetType(CVString(u"k3")), 5);
  EXPECT_EQ(b.GetType(CVString(u"k7")), 4);
  for (auto absent : {u"k4", u"k5", u"k6", u"nope"}) EXPECT_EQ(b.GetType(CVString(absent)), 0) << (int)absent[1];
  EXPECT_EQ(b.GetCount(), 4);
  ASSERT_NE(b.GetString(CVString(u"k2")), nullptr);
  EXPECT_EQ(S(*b.GetString(CVString(u"k2"))), u"x");
  EXPECT_EQ(b.GetString(CVString(u"k1")), nullptr);  // typed getter of another type
  EXPECT_EQ(b.GetInt(CVString(u"k1")), 1);
}

// Doubles truncate toward zero, true reads as 1, values out of int range clamp to the int limits,
// and strings read as 0.
TEST(CVBundle, GetIntTruncatesTowardZero) {
  CVBundle b;
  b.InitWithString(CVString(uR"({"a":2.9,"b":-2.9,"c":true,"d":1e300,"e":-1e300,"f":"7"})"));
  EXPECT_EQ(b.GetInt(CVString(u"a")), 2);
  EXPECT_EQ(b.GetInt(CVString(u"b")), -2);
  EXPECT_EQ(b.GetInt(CVString(u"c")), 1);
  EXPECT_EQ(b.GetInt(CVString(u"d")), 2147483647);  // clamped, not undefined
  EXPECT_EQ(b.GetInt(CVString(u"e")), -2147483647 - 1);
  EXPECT_EQ(b.GetInt(CVString(u"f")), 0);
  EXPECT_EQ(b.GetInt(CVString(u"absent")), 0);
}

// Supplementary characters and a non-ASCII key come through parsing and lookup unchanged.
TEST(CVBundle, TextOutsideCodePage936Survives) {
  CVBundle b;
  ASSERT_EQ(b.InitWithString(CVString(u"{\"name\":\"A\U0001F600\u4E2D\U00020BB7\",\"\u00E9\":[\"x\",\"\U0001F600\"]}")), 1);
  ASSERT_NE(b.GetString(CVString(u"name")), nullptr);
  EXPECT_EQ(S(*b.GetString(CVString(u"name"))), u"A\U0001F600\u4E2D\U00020BB7");
  auto* arr = b.GetStringArray(CVString(u"\u00E9"));
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(arr->GetSize(), 2);
  EXPECT_EQ(S((*arr)[1]), u"\U0001F600");
}

// Unparseable text, arrays, bare numbers and trailing commas still return 1 but add nothing. For a
// duplicated name, the later value wins.
TEST(CVBundle, InvalidJsonAndNonObjectsAddNothing) {
  for (auto text : {u"", u"{", u"[1,2]", u"42", u"{\"a\":1,}"}) {
    CVBundle b;
    EXPECT_EQ(b.InitWithString(CVString(text)), 1);
    EXPECT_EQ(b.GetCount(), 0);
  }
  CVBundle dup;
  dup.InitWithString(CVString(uR"({"a":1,"a":"later"})"));
  EXPECT_EQ(dup.GetType(CVString(u"a")), 3);
}

// Assignment and copy construction clone every nested value, so clearing the source leaves both
// copies whole.
TEST(CVBundle, CopiesAreDeep) {
  CVBundle src;
  src.InitWithString(CVString(uR"({"inner":{"s":"v","list":[{"x":1},{"x":2}]},"n":[1.5,2.5]})"));
  CVBundle copy;
  copy = src;
  CVBundle copy2(src);
  src.Clear();  // a shallow copy would now hold freed values (AddressSanitizer)
  EXPECT_EQ(src.GetCount(), 0);
  for (CVBundle* c : {&copy, &copy2}) {
    ASSERT_EQ(c->GetType(CVString(u"inner")), 4);
    EXPECT_EQ(c->GetType(CVString(u"n")), 5);
  }
  auto& same = copy;
  copy = same;  // self-assignment keeps everything
  EXPECT_EQ(copy.GetCount(), 2);
}

}  // namespace
