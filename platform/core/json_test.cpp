/*
 * Checks json::parse and json::serialize as a pair. Most tests parse a text and require that
 * serializing the result gives back the same bytes, so a change on either side shows up as a
 * mismatch. Other tests build values by hand to pin exact output forms, and feed malformed inputs
 * that must each fail with a message and an offset inside the text. The rest push depth, object
 * width and UTF-8 checking far enough to expose recursion, quadratic duplicate handling or
 * mistakes at block boundaries, and check that containers from a parsed tree can be edited,
 * outlive the root and be released on other threads.
 */
#include "platform/core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/tree_arena.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

namespace pf {
namespace {

// Each number sits just past a 64-bit limit: 2^53+1 cannot be held exactly by a double, 2^64+1
// overflows an unsigned 64-bit integer, and -2^63-1 is one below the signed minimum. Only keeping
// the exact digits lets them round-trip.
TEST(Json, BigIdsRoundTripToTheSameText) {
  const char* text =
      R"({"a":9007199254740993,"b":18446744073709551617,"c":123456789012345678901234567890,)"
      R"("d":-9223372036854775809,"e":0,"f":-1})";
  auto v = json::parse(text);
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_TRUE(v->get("c").isInteger());
  EXPECT_EQ(v->get("a").description(), "9007199254740993");
  EXPECT_EQ(v->get("b").description(), "18446744073709551617");
  // Byte-for-byte equality also pins the key order, the absence of spaces and the forms of 0 and
  // -1.
  EXPECT_EQ(json::serialize(*v), text);
}

TEST(Json, SerialisesInInsertionOrderWithExactForms) {
  Value v = Value::dict();
  v.set("z", "引号\"\\/\n\t\x01");
  // The expected text shows 3.0 printed as the integer form 3, while -0.0 keeps its fraction; NaN
  // and HUGE_VAL both become null.
  v.set("a", Value::array({0.1, 1e21, -0.0, 3.0, std::nan(""), HUGE_VAL}));
  // The bytes 'h', 'i', 0xff encode to the four base64 characters "aGn/", and the date prints as
  // its plain seconds value 1.5.
  v.set("m", Value::dict({{"bytes", Value(Bytes{'h', 'i', 0xff})}, {"date", Value::date(1.5)}}));
  v.set("o", std::make_shared<Object>());
  // The lone 0xff byte is replaced by U+FFFD, so the output stays valid UTF-8.
  v.set("bad", std::string("a\xff" "b"));
  EXPECT_EQ(json::serialize(v),
            R"({"z":"引号\"\\/\n\t\u0001","a":[0.1,1e+21,-0.0,3,null,null],)"
            R"("m":{"bytes":"aGn/","date":1.5},"o":null,"bad":"a�b"})");
  // Printing what was read gives the same text again: -0.0 must not come back as the integer 0.
  auto negativeZero = json::parse(json::serialize(-0.0));
  ASSERT_TRUE(negativeZero.ok());
  EXPECT_TRUE(negativeZero->isReal());
  EXPECT_EQ(json::serialize(*negativeZero), "-0.0");
  // Pretty output indents two spaces per level, puts ": " after keys and leaves an empty array as
  // [].
  EXPECT_EQ(json::serialize(Value::array({1, Value::dict({{"k", Value::array()}})}), true),
            "[\n  1,\n  {\n    \"k\": []\n  }\n]");
}

TEST(Json, ParsesEveryKindAndEscape) {
  // Whitespace around the root is allowed, and a surrogate pair decodes to one 4-byte character.
  auto v = json::parse(R"( {"t":true,"f":false,"n":null,"r":-1.5e-3,"s":"\u4e2d\ud83d\ude00\"\u0000x",)"
                       R"("a":[],"d":{},"dup":1,"dup":2} )");
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_TRUE(v->get("t").asBool());
  EXPECT_TRUE(v->get("f").isBool());
  EXPECT_TRUE(v->has("n") && v->get("n").isNull());
  EXPECT_TRUE(v->get("r").isReal());
  EXPECT_DOUBLE_EQ(v->get("r").asReal(), -1.5e-3);
  // The length 10 is needed because of the NUL: 3 bytes for 中, 4 for 😀, then the quote, the NUL
  // and x.
  EXPECT_EQ(v->get("s").text(), std::string("中😀\"\0x", 10));
  EXPECT_TRUE(v->get("a").isArray());
  // With a repeated key, the later value wins.
  EXPECT_EQ(v->get("dup").asInt(), 2);
  EXPECT_EQ(v->keys().back(), "dup");
  EXPECT_EQ(json::parse("\"top\"")->text(), "top");
  // Underflow reads as 0.0 rather than an error, unlike 1e999, which is kNumberRange.
  EXPECT_EQ(json::parse("1e-400")->asReal(), 0.0);
}

TEST(Json, MalformedInputIsAnErrorWithAnOffset) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"blank", "  \n"},
      {"truncated object", R"({"a":1)"},
      {"truncated string", R"(["abc)"},
      {"truncated number", "[1."},
      {"missing value", R"({"a":})"},
      {"non-text key", R"({1:2})"},
      {"trailing comma", "[1,]"},
      {"single quotes", "['a']"},
      {"bare word", "nul"},
      {"leading zero", "012"},
      {"huge real", "1e999"},
      {"huge negative real", "[-1.5e400]"},
      {"trailing garbage", "{} x"},
      {"two roots", "1 2"},
      {"garbage after NUL", std::string("{}\0{", 4)},
      {"raw control char", "[\"a\x01\"]"},
      {"invalid UTF-8", "[\"\xc3\x28\"]"},
      {"overlong UTF-8", "[\"\xc0\xaf\"]"},
      {"encoded surrogate", "[\"\xed\xa0\x80\"]"},
      {"lone high surrogate", R"(["\ud800"])"},
      {"lone low surrogate", R"(["\udc00x"])"},
      {"lone surrogate key", R"({"\udfff":1})"},
      {"bad escape", R"(["\q"])"},
      {"unterminated deep nesting", std::string(10000, '[')},
      {"mismatched brackets", "[{]}"},
  };
  for (const auto& c : cases) {
    auto r = json::parse(c.text);
    EXPECT_FALSE(r.ok()) << c.name;
    if (!r.ok()) {
      EXPECT_FALSE(r.error().message.empty()) << c.name;
      // The offset may equal the size, because a truncated text fails at its end.
      EXPECT_LE(r.error().offset, c.text.size()) << c.name;
    }
  }
  // Offset 3 is the ']' that follows the trailing comma.
  EXPECT_EQ(json::parse("[1,]").error().offset, 3u);
  EXPECT_EQ(json::parse("1e999").error().code, json::kNumberRange);
  EXPECT_EQ(json::parse("[\"\xff\"]").error().code, json::kEncoding);
}

// Both arrays and objects go 10000 deep, and serialize must handle that depth as well as parse.
TEST(Json, TenThousandLevelsOfNestingParseAndPrint) {
  constexpr int kDepth = 10000;
  std::string text = std::string(kDepth, '[') + "1" + std::string(kDepth, ']');
  auto v = json::parse(text);
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_EQ(json::serialize(*v), text);

  std::string objects;
  for (int i = 0; i < kDepth; ++i) objects += "{\"k\":";
  objects += "null" + std::string(kDepth, '}');
  auto d = json::parse(objects);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(json::serialize(*d), objects);
}

// A parsed tree's containers share its arena; each must still behave as a container of its own.
TEST(Json, ParsedContainersCanBeEditedKeptAndLetGoAnywhere) {
  auto parsed = json::parse(R"({"list":[1,"two",{"k":3}],"info":{"a":1,"b":2,"a":9},"empty":[],"e":{}})");
  ASSERT_TRUE(parsed.ok());
  Value root = *parsed;
  // The repeated "a" keeps its first position but takes the last value, 9.
  EXPECT_EQ(json::serialize(root), R"({"list":[1,"two",{"k":3}],"info":{"a":9,"b":2},"empty":[],"e":{}})");

  // Edits reach every holder of the same container.
  Value list = root.get("list");
  // Trace: [1,"two",{k:3}] becomes [1,"two",{k:3},4] after push, then ["zero",1,"two",{k:3},4]
  // after insert, and removeAt(2) drops "two".
  list.push(4);
  list.insert(0, "zero");
  list.removeAt(2);
  Value info = root.get("info");
  info.set("c", 3);
  // Setting an existing key keeps its position; only the value changes.
  info.set("a", 10);
  info.remove("b");
  // The value returned by get is a temporary, yet the push still shows in root.
  root.get("empty").push(true);
  root.get("e").set("x", Value());
  EXPECT_EQ(json::serialize(root),
            R"({"list":["zero",1,{"k":3},4],"info":{"a":10,"c":3},"empty":[true],"e":{"x":null}})");

  // Parts outlive the root, and are let go on other threads while others still read theirs.
  Value inner = list.at(2);
  // The copy is taken after the edits and must still print them once every other holder is gone.
  Value copy = root.copy();
  // Dropping both the Result and root leaves only the parts and the copy holding the tree.
  parsed = Error{};
  root = Value();
  std::vector<std::thread> threads;
  std::vector<Value> parts = {list, info, inner};
  // Each thread takes ownership of its part and drops it. inner is still held by this thread,
  // although list, which contains it, is released elsewhere.
  for (auto& part : parts) threads.emplace_back([p = std::move(part)]() mutable { p = Value(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(json::serialize(inner), R"({"k":3})");
  EXPECT_EQ(json::serialize(copy),
            R"({"list":["zero",1,{"k":3},4],"info":{"a":10,"c":3},"empty":[true],"e":{"x":null}})");
  inner.set("k", 4);
  EXPECT_EQ(inner.get("k").asInt(), 4);

  // A failed parse frees what it had built; the spare blocks can be handed back at any time.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(json::parse(R"({"a":[{"b":[1,2]},{"c":{}}],"d":)").ok());
  TreeArena::releaseSpareMemory();
  auto again = json::parse(R"([{"a":[]},{"b":{}}])");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(json::serialize(*again), R"([{"a":[]},{"b":{}}])");
}

TEST(Json, ManyKeysInOneObject) {
  // Duplicate detection must not turn quadratic on a wide object.
  std::string text = "{";
  // The first key has no leading comma; every later key starts with ",\"".
  for (int i = 0; i < 50000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
  text += ",\"7\":\"again\"}";
  auto v = json::parse(text);
  ASSERT_TRUE(v.ok());
  // The final "7" replaces the value of an existing key, so the count stays 50000.
  EXPECT_EQ(v->size(), 50000u);
  EXPECT_EQ(v->get("7").text(), "again");
  EXPECT_EQ(v->get("49999").asInt(), 49999);
}

TEST(Json, Utf8CheckAgreesWithTheReferenceAtEveryPosition) {
  // Strings of random lengths built from bytes that form and break sequences, so faults land on
  // every position around the checker's 8- and 16-byte blocks; the verdict must match the
  // byte-at-a-time reference.
  const unsigned char alphabet[] = {'a',  ' ',  0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                    0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
  const char* pieces[] = {"中", "😀", "é", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf", "abcdefgh"};
  std::mt19937 rng(7);
  int valid = 0, invalid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The loop may overshoot this length, because a piece appends several bytes at once.
    std::size_t length = rng() % 48;
    while (text.size() < length) {
      if (rng() % 3) {
        text += pieces[rng() % std::size(pieces)];
      } else {
        text.push_back(static_cast<char>(alphabet[rng() % std::size(alphabet)]));
      }
    }
    // isValidUtf8 is the byte-at-a-time reference the parser's verdict is compared with.
    bool expected = isValidUtf8(text);
    expected ? ++valid : ++invalid;
    auto r = json::parse("[\"" + text + "\"]");
    ASSERT_EQ(r.ok(), expected) << round;
    if (expected) {
      EXPECT_EQ(r->at(0).text(), text);
    } else {
      EXPECT_EQ(r.error().code, json::kEncoding);
    }
  }
  // Both verdicts must come up often, or the comparison would prove little.
  EXPECT_GT(valid, 1000);
  EXPECT_GT(invalid, 1000);
}

TEST(Json, NestingAroundTheRecursionLimitReadsTheSame) {
  // Depths 127 to 130 sit on either side of 128, and 1 and 500 are far below and above it.
  for (int depth : {1, 127, 128, 129, 130, 500}) {
    // Values before and after the deep part, so a read that starts over must drop what it built.
    std::string text = R"({"before":[1,"two",{"k":3.5}],"deep":)" + std::string(depth, '[') + "\"x\"" +
                       std::string(depth, ']') + R"(,"after":{"k":null}})";
    auto v = json::parse(text);
    ASSERT_TRUE(v.ok()) << depth << ": " << v.error().message;
    EXPECT_EQ(json::serialize(*v), text) << depth;
    EXPECT_EQ(v->get("before").size(), 3u);

    std::string broken = std::string(depth, '[') + "1,]" + std::string(depth, ']');
    auto e = json::parse(broken);
    ASSERT_FALSE(e.ok()) << depth;
    // For depth 1 the text is "[1,]" and the fault is the ']' at offset 3; each added '[' moves it
    // by one.
    EXPECT_EQ(e.error().offset, static_cast<std::size_t>(depth) + 2) << depth;
  }
}

TEST(Json, KeysThatLookAlikeAreNotDuplicates) {
  // Same length and same first, middle and last bytes.
  auto v = json::parse(R"({"axxb":1,"ayxb":2,"azxb":3,"axxb":4})");
  ASSERT_TRUE(v.ok());
  // The later "axxb" updates the first entry instead of adding a fourth key.
  EXPECT_EQ(v->keys(), (std::vector<std::string>{"axxb", "ayxb", "azxb"}));
  EXPECT_EQ(v->get("axxb").asInt(), 4);
  EXPECT_EQ(v->get("ayxb").asInt(), 2);
}

}  // namespace
}  // namespace pf
