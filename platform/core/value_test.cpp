/*
 * Exercises pf::Value through its public interface with GoogleTest: shared references versus
 * copy(), the text that description() and asText() give, exact big integers from number(), lenient
 * conversions, ordered dictionaries and their look-ups, clamped array edits, deep equality,
 * non-recursive handling of deep trees, assignment from inside a value, and app objects carried
 * inside values. Each test builds its own values, so no test depends on another's state. One test
 * reads a single dictionary from several threads at once.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace pf {
namespace {

// A minimal pf::Object subclass with one field, so tests can check that objectAs gives back the
// same record and that deep copies share it.
struct Tag : Object {
  int n = 0;
};

TEST(Value, ArraysAndDictionariesAreSharedReferences) {
  Value record = Value::dict({{"list", Value::array({1, 2})}});
  Value handed = record;  // what a callee receives
  handed.set("added", "yes");
  // handed["list"] returns a Value by value, yet push reaches the array stored in `record` because
  // copying a Value that holds an array shares the array.
  handed["list"].push(3);
  EXPECT_EQ(record["added"].text(), "yes");
  EXPECT_EQ(record["list"].size(), 3u);
  EXPECT_TRUE(handed.sameRef(record));

  // copy() must detach nested containers too, which the sameRef check on "list" verifies, not only
  // the outer dictionary.
  Value copy = record.copy();
  copy["list"].push(4);
  copy.set("added", "no");
  EXPECT_EQ(record["list"].size(), 3u);
  EXPECT_EQ(record["added"].text(), "yes");
  EXPECT_FALSE(copy.sameRef(record));
  EXPECT_FALSE(copy["list"].sameRef(record["list"]));
}

// The real cases cover the shortest text that reads back (0.1, 3 with no fraction, exponent
// forms), a date prints its fractional seconds, bytes print as hex in groups of four, and
// containers print as JSON with null for a null element.
TEST(Value, DescriptionFollowsTheAppsTextRules) {
  auto object = std::make_shared<Tag>();
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value(), "<null>"},
      {Value(true), "1"},
      {Value(false), "0"},
      {Value(-42), "-42"},
      {Value(std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {Value(18446744073709551615ull), "18446744073709551615"},
      {Value(0.1), "0.1"},
      {Value(3.0), "3"},
      {Value(1e21), "1e+21"},
      {Value(2.5e-7), "2.5e-07"},
      {Value(1.0 / 3), "0.3333333333333333"},
      {Value("你好"), "你好"},
      {Value::date(1700000000.5), "1700000000.5"},
      {Value(Bytes{0xde, 0xad, 0xbe, 0xef, 0x01}), "<deadbeef 01>"},
      {Value::array({1, "a", Value()}), "[1,\"a\",null]"},
      {Value::dict({{"b", 1}, {"a", Value::dict()}}), "{\"b\":1,\"a\":{}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.description(), c.text) << c.text;
  // asText differs from description only for null here: it gives "" rather than "<null>".
  EXPECT_EQ(Value().asText(), "");
  EXPECT_EQ(Value(7).asText(), "7");
}

// number() keeps the decimal text, so description and numberText echo the input while asInt
// saturates at the int64 bounds.
TEST(Value, NumberKeepsIntegersOfAnySizeExactly) {
  struct Case {
    const char* text;
    std::int64_t asInt;
  } cases[] = {
      {"9007199254740993", 9007199254740993},  // 2^53 + 1: a double would lose it
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"18446744073709551617", std::numeric_limits<std::int64_t>::max()},  // 2^64 + 1 saturates
      {"123456789012345678901234567890", std::numeric_limits<std::int64_t>::max()},
      {"-123456789012345678901234567890", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    Value v = Value::number(c.text);
    EXPECT_TRUE(v.isInteger()) << c.text;
    EXPECT_EQ(v.description(), c.text);
    EXPECT_EQ(v.numberText(), c.text);
    EXPECT_EQ(v.asInt(), c.asInt) << c.text;
  }
  // Inputs that are not canonical are normalised, so description is not always the input text:
  // "-0" gives "0" and leading zeros drop.
  EXPECT_EQ(Value::number("-0").description(), "0");
  EXPECT_EQ(Value::number("007").description(), "7");
  Value real = Value::number("1.25e2");
  EXPECT_TRUE(real.isReal());
  EXPECT_EQ(real.asReal(), 125.0);

  // Two big ids that share their saturated int64 must still differ.
  EXPECT_NE(Value::number("18446744073709551617"), Value::number("18446744073709551618"));
  // Equality of big integers compares more than the saturated int64: 2^64+1 and 2^64+2 both give
  // INT64_MAX from asInt yet differ, while equal texts are equal.
  EXPECT_EQ(Value::number("18446744073709551617"), Value::number("18446744073709551617"));
  // 2^63 saturates to INT64_MAX through asInt but must still differ from a Value built from
  // INT64_MAX itself.
  EXPECT_NE(Value::number("9223372036854775808"), Value(std::numeric_limits<long long>::max()));
}

TEST(Value, LenientConversions) {
  // Text conversion skips leading spaces, parses the leading number and truncates toward zero, so
  // "-7.9" gives -7; text with no number gives 0.
  EXPECT_EQ(Value("  42abc").asInt(), 42);
  EXPECT_EQ(Value("-7.9").asInt(), -7);
  EXPECT_EQ(Value("x").asInt(), 0);
  EXPECT_EQ(Value("99999999999999999999").asInt(), std::numeric_limits<std::int64_t>::max());
  EXPECT_DOUBLE_EQ(Value(" 2.5kg").asReal(), 2.5);
  // Reals out of int64 range saturate, and NaN gives 0 rather than a bound.
  EXPECT_EQ(Value(1e300).asInt(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Value(std::nan("")).asInt(), 0);
  EXPECT_EQ(Value::date(12.75).asInt(), 12);
  // Text is true for "YES", "true" or any nonzero number such as " 0002" or "-3", and false for
  // "000", "abc" and "".
  for (const char* yes : {"1", "YES", "true", " 0002", "-3"}) EXPECT_TRUE(Value(yes).asBool()) << yes;
  for (const char* no : {"0", "NO", "false", "", "abc", "000"}) EXPECT_FALSE(Value(no).asBool()) << no;
  EXPECT_FALSE(Value().asBool());
  // A real of 0.5 is true, so asBool does not truncate to an integer first.
  EXPECT_TRUE(Value(0.5).asBool());
  // Reads of the wrong kind give empty results instead of failing.
  EXPECT_EQ(Value(5).text(), "");
  EXPECT_TRUE(Value("a").bytes().empty());
  EXPECT_TRUE(Value(5).at(0).isNull());
  EXPECT_TRUE(Value("a").get("k").isNull());
}

TEST(Value, DictionariesKeepInsertionOrder) {
  Value d = Value::dict();
  for (const char* k : {"zeta", "alpha", "mid"}) d.set(k, k);
  // Replacing keeps a key's position, but removing it and setting it again moves it to the end,
  // and description follows the same order.
  d.set("alpha", 1);  // replacing keeps the position
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  d.remove("zeta");
  d.set("zeta", 2);
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"alpha", "mid", "zeta"}));
  EXPECT_EQ(d.description(), "{\"alpha\":1,\"mid\":\"mid\",\"zeta\":2}");
}

TEST(Value, LargeDictionaryLookupsStayCorrectThroughEdits) {
  // Past the size where look-ups switch to the hash index.
  Value d = Value::dict();
  // 200 entries pass the size where, per the test's comment, look-ups use a hash index; the edits
  // then check the index after a removal, a replacement and an append.
  for (int i = 0; i < 200; ++i) d.set("k" + std::to_string(i), i);
  d.remove("k5");
  d.set("k7", "seven");
  d.set("new", true);
  EXPECT_FALSE(d.has("k5"));
  EXPECT_EQ(d["k6"].asInt(), 6);
  EXPECT_EQ(d["k7"].text(), "seven");
  EXPECT_EQ(d["k199"].asInt(), 199);
  EXPECT_EQ(d.size(), 200u);
  EXPECT_EQ(d.keys().back(), "new");
  // Removing k5 shifts every later entry down one slot, so position 5 now holds k6.
  EXPECT_EQ(d.keys()[5], "k6");
}

TEST(Value, FindGivesTheStoredValueInPlace) {
  // find must tell a stored null from an absent key and return a pointer into entries() itself; k1
  // sits at position 1 because k0 was set first.
  for (int n : {3, 200}) {  // scanned and indexed
    Value d = Value::dict();
    for (int i = 0; i < n; ++i) d.set("k" + std::to_string(i), i);
    d.set("k1", nullptr);
    d.set("inner", Value::array());
    const Value* one = d.find("k1");
    ASSERT_NE(one, nullptr);  // a present null is found
    EXPECT_TRUE(one->isNull());
    EXPECT_EQ(d.find("k2")->asInt(), 2);
    EXPECT_EQ(d.find("absent"), nullptr);
    EXPECT_EQ(one, &d.entries()[1].second);  // no copy
    EXPECT_TRUE(d.find("inner")->sameRef(d["inner"]));
  }
  // Values that are not dictionaries give nullptr rather than a pointer to a null value.
  EXPECT_EQ(Value::array().find("k"), nullptr);
  EXPECT_EQ(Value("text").find("k"), nullptr);
}

// Look-ups remember where a key was last found; records whose keys lie elsewhere, or are gone,
// must still be read right when asked with the same key text in turn.
TEST(Value, LookupsInRecordsOfDifferentShapesInTurn) {
  std::vector<Value> records;
  // Forward, reversed and every-other orders put the same key text at different positions or leave
  // it out, so a position remembered from one record is wrong for the next.
  for (int n : {3, 20}) {  // scanned and indexed
    Value forward = Value::dict(), backward = Value::dict(), partial = Value::dict();
    for (int i = 0; i < n; ++i) forward.set("k" + std::to_string(i), i);
    for (int i = n - 1; i >= 0; --i) backward.set("k" + std::to_string(i), i);
    for (int i = 0; i < n; i += 2) partial.set("k" + std::to_string(i), i);
    records.insert(records.end(), {forward, backward, partial});
  }
  const char* keys[] = {"k0", "k1", "k2", "k7", "k19"};
  // Three rounds reuse any remembered positions; the expected result comes from a plain scan of
  // entries().
  for (int round = 0; round < 3; ++round) {
    for (const Value& r : records) {
      for (const char* key : keys) {
        const Value* found = r.find(key);
        std::string want = "absent";  // by a plain scan
        for (const auto& [k, v] : r.entries())
          if (k == key) want = v.description();
        EXPECT_EQ(found ? found->description() : std::string("absent"), want) << key;
      }
    }
  }
  // After removing k1, a position remembered for it in the rounds above must not yield a stale
  // entry, and k2, now one slot earlier, must still be found.
  records[0].remove("k1");
  EXPECT_EQ(records[0].find("k1"), nullptr);
  EXPECT_EQ(records[0].find("k2")->asInt(), 2);
}

TEST(Value, ThreadsReadOneLargeDictionaryTogether) {
  // Nobody mutates it, so readers may share it; the index they find missing is made only once
  // in effect, whoever wins.
  for (int round = 0; round < 20; ++round) {
    // Each of 20 rounds builds a fresh dictionary, so the first look-ups of every round run on a
    // dictionary no thread has searched yet.
    Value d = Value::dict();
    for (int i = 0; i < 100; ++i) d.set("key" + std::to_string(i), i);
    Value shared = Value::dict({{"d", d}});
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      // Each thread counts failures only in its own slot of `wrong`, so the join is the only
      // synchronisation needed.
      readers.emplace_back([&shared, &wrong, t] {
        // Reading through a reference to the stored value avoids copying the Value on each thread.
        const Value& dict = shared.entries()[0].second;
        for (int i = 0; i < 100; ++i)
          if (dict.get("key" + std::to_string((i + t * 25) % 100)).asInt() != (i + t * 25) % 100) ++wrong[t];
      });
    }
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
  }
}

TEST(Value, ArrayEditsAreClamped) {
  Value a = Value::array({1, 2, 3});
  // An index past the end appends, so 4 lands after 3; inserting at 0 prepends.
  a.insert(99, 4);
  a.insert(0, 0);
  // After the inserts the size is 5, so set(5) is exactly one past the end and appends.
  a.set(5, 5);   // one past the end appends
  a.set(42, 9);  // further out is ignored
  a.removeAt(42);
  EXPECT_EQ(a.description(), "[0,1,2,3,4,5]");
  a.removeAt(0);
  EXPECT_EQ(a.at(0).asInt(), 1);
  a.clear();
  EXPECT_TRUE(a.empty());
}

TEST(Value, DeepEquality) {
  auto obj = std::make_shared<Tag>();
  Value a = Value::dict({{"x", Value::array({1, 2.5, "t", Value::dict({{"o", obj}})})}, {"y", Value()}});
  Value b = Value::dict({{"y", Value()}, {"x", Value::array({1.0, 2.5, "t", Value::dict({{"o", obj}})})}});
  // Key order and Integer 1 versus Real 1.0 do not matter, while the shared Tag makes the nested
  // objects equal.
  EXPECT_EQ(a, b);  // order of keys and Integer 1 vs Real 1.0 do not matter
  b["x"].push(1);
  EXPECT_NE(a, b);
  // Bool, Text and Date never equal an Integer of the same number, and two distinct Tag objects
  // differ even with equal fields.
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value(1), Value(1.5));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value(Bytes{1}), Value(Bytes{2}));
  EXPECT_NE(Value(obj), Value(std::make_shared<Tag>()));
  EXPECT_EQ(Value::date(5), Value::date(5));
  EXPECT_NE(Value::date(5), Value(5));
}

TEST(Value, DeepNestingIsCopiedComparedAndFreedWithoutRecursion) {
  constexpr int kDepth = 100000;
  Value root = Value::array();
  Value cur = root;
  // Each round pushes a new dict into cur, then stores a fresh array under "k" in that dict and
  // moves cur to it, building array, dict, array and so on 100000 levels deep; sharing keeps the
  // chain reachable from root.
  for (int i = 0; i < kDepth; ++i) {
    Value next = Value::dict();
    cur.push(next);
    cur = Value::array();
    next.set("k", cur);
  }
  // Dropping cur leaves root and copy as the only holders, so the two last assignments free the
  // whole chain.
  cur = Value();
  Value copy = root.copy();
  EXPECT_EQ(root, copy);
  EXPECT_EQ(root.description().size(), copy.description().size());
  root = Value();
  copy = Value();  // the destructors would overflow the stack if they recursed
}

TEST(Value, AssigningFromInsideItselfKeepsTheSourceAlive) {
  // Walking down a tree by assigning a child to the only holder of its parent.
  Value cur = Value::array({Value::array({Value::dict({{"leaf", "deep text that is not short"}})})});
  // The source is an element owned by the array that cur alone holds; operator= moves the old
  // payload aside before copying, so the element is still alive while it is copied.
  cur = cur.items()[0];
  ASSERT_TRUE(cur.isArray());
  cur = cur.items()[0];
  ASSERT_TRUE(cur.isDict());
  EXPECT_EQ(cur["leaf"].text(), "deep text that is not short");

  Value text = "a text long enough to live on the heap";
  Value& alias = text;
  // Copy and move assignment through an alias of the same value must leave the text intact, which
  // the this != &other check in both operators provides.
  text = alias;
  text = std::move(alias);
  EXPECT_EQ(text.text(), "a text long enough to live on the heap");

  // A moved-from value reads as null instead of as a container with no storage behind it.
  Value list = Value::array({1});
  // take() sets the source to Null, so list reads as an empty, null value rather than a container
  // with no storage.
  Value taken = std::move(list);
  EXPECT_TRUE(list.isNull());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(taken.size(), 1u);
}

TEST(Value, ObjectsTravelInsideValues) {
  auto tag = std::make_shared<Tag>();
  tag->n = 7;
  Value v = Value::dict({{"entity", tag}});
  EXPECT_TRUE(v["entity"].isObject());
  ASSERT_TRUE(v["entity"].objectAs<Tag>());
  EXPECT_EQ(v["entity"].objectAs<Tag>()->n, 7);
  // copy() is deep for containers but hands out the same shared_ptr for objects.
  EXPECT_EQ(v.copy()["entity"].object(), tag);  // deep copies share records
  // A null shared_ptr and a null const char* both make a Null value rather than an Object or Text.
  EXPECT_TRUE(Value(std::shared_ptr<Tag>()).isNull());
  EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).isNull());
}

}  // namespace
}  // namespace pf
