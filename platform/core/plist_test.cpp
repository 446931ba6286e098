/*
 * Checks pf::plist against hand-written XML and against round trips. It covers every kind read
 * with its exact value, Values written and read back equal with key order kept, refusals for what
 * the format cannot hold, key collisions caused by invalid UTF-8, malformed and randomly damaged
 * input, deep nesting and reading from a file. wrap adds the XML header and the plist element, so
 * cases only give the body.
 */
#include "platform/core/plist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <unistd.h>

#include "platform/core/value.h"

namespace pf {
namespace {

std::string wrap(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

TEST(Plist, ReadsEveryKind) {
  // big and min sit at the 64-bit extremes, which reach integerOf's unsigned branch and its
  // negative branch.
  auto v = plist::parse(wrap(R"(
    <dict>
      <key>zeta</key><string>表情 &amp; &lt;b&gt;</string>
      <key>count</key><integer>-12</integer>
      <key>big</key><integer>18446744073709551615</integer>
      <key>min</key><integer>-9223372036854775808</integer>
      <key>ratio</key><real>0.25</real>
      <key>on</key><true/>
      <key>off</key><false/>
      <key>blob</key><data>aGVs
        bG8=</data>
      <key>when</key><date>2001-01-01T00:00:10Z</date>
      <key>list</key><array><integer>1</integer><array/><dict/></array>
    </dict>)"));
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_EQ(v->keys(), (std::vector<std::string>{"zeta", "count", "big", "min", "ratio", "on", "off", "blob",
                                                 "when", "list"}));
  EXPECT_EQ(v->get("zeta").text(), "表情 & <b>");
  EXPECT_EQ(v->get("count").asInt(), -12);
  EXPECT_EQ(v->get("big").description(), "18446744073709551615");
  EXPECT_EQ(v->get("min").asInt(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(v->get("ratio").asReal(), 0.25);
  EXPECT_TRUE(v->get("on").asBool());
  EXPECT_TRUE(v->get("off").isBool());
  // The base64 in blob runs across a line break and still decodes to "hello".
  EXPECT_EQ(v->get("blob").bytes(), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  // Ten seconds after the 2001 epoch is 978307200 + 10 in Unix seconds.
  EXPECT_EQ(v->get("when"), Value::date(978307210));
  EXPECT_EQ(v->get("list").description(), "[1,[],{}]");
}

TEST(Plist, WritesWhatItReadsBack) {
  // Every value can be held exactly: the date is a whole number of seconds and the integers fit in
  // 64 bits, so the read-back must compare equal.
  Value v = Value::dict({
      {"text", "a<b>&c 😀"},
      {"ints", Value::array({0, -1, std::numeric_limits<long long>::min(), 18446744073709551615ull})},
      {"real", 0.1},
      {"flag", true},
      {"data", Value(Bytes{0, 1, 2, 253, 254, 255})},
      {"date", Value::date(1700000000)},
      {"nested", Value::dict({{"empty", Value::array()}, {"$odd key", Value::dict()}})},
  });
  auto xml = plist::toXml(v);
  ASSERT_TRUE(xml.ok()) << xml.error().message;
  auto back = plist::parse(*xml);
  ASSERT_TRUE(back.ok()) << back.error().message << "\n" << *xml;
  EXPECT_EQ(*back, v);
  // Equal values alone do not prove key order, so the keys are compared too.
  EXPECT_EQ(back->keys(), v.keys());
  EXPECT_EQ(xml->find("DOCTYPE"), std::string::npos);
}

TEST(Plist, RefusesWhatItCannotHold) {
  EXPECT_FALSE(plist::toXml(Value::dict({{"n", Value()}})).ok());
  EXPECT_FALSE(plist::toXml(Value::array({std::make_shared<Object>()})).ok());
  // One more than 2^64-1 is refused.
  EXPECT_FALSE(plist::toXml(Value::number("18446744073709551616")).ok());
  // -1e12 seconds is far outside the 32-bit seconds counted from 2001.
  EXPECT_FALSE(plist::toXml(Value::date(-1e12)).ok());
  // The reader would refuse "&#0;", so such a text is refused when written.
  EXPECT_FALSE(plist::toXml(Value(std::string("a\0b", 3))).ok());
  EXPECT_FALSE(plist::toXml(Value::dict({{std::string("k\0", 2), 1}})).ok());
  // -2^63 is exactly at the negative limit and is accepted.
  EXPECT_TRUE(plist::toXml(Value::number("-9223372036854775808")).ok());
}

TEST(Plist, KeysThatWouldReadBackAsOneAreRefused) {
  // Invalid UTF-8 is written as U+FFFD; two such keys (or one and a real U+FFFD) would merge.
  for (const auto& [a, b] : {std::pair<std::string, std::string>{"k\xff", "k\xfe"},
                             {"k\xff", "k\xef\xbf\xbd"},
                             {"\xc3", "\x80"}}) {
    // The clashing dictionary sits inside an array inside a dictionary, so the key check must run
    // at every depth.
    auto nested = Value::dict({{"outer", Value::array({Value::dict({{a, 1}, {b, 2}})})}});
    auto xml = plist::toXml(nested);
    EXPECT_FALSE(xml.ok()) << "keys " << a << " and " << b;
    // Writing reports kUnsupported; reading the same clash reports kMalformed.
    EXPECT_EQ(xml.error().code, plist::kUnsupported);
  }
  // One such key alone loses nothing: written as before, and every entry reads back.
  auto single = Value::dict({{"k\xff", 1}, {"k", 2}, {"\xe4\xbd\xa0", 3}});
  auto xml = plist::toXml(single);
  ASSERT_TRUE(xml.ok()) << xml.error().message;
  auto back = plist::parse(*xml);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->size(), 3u);
  EXPECT_EQ(back->get("k\xef\xbf\xbd").asInt(), 1);
  // A file holding such keys (not one of ours) could never be written back whole: malformed.
  auto foreign = plist::parse(
      "<plist version=\"1.0\"><dict><key>k\xff</key><integer>1</integer><key>k\xfe</key><integer>2</integer>"
      "</dict></plist>");
  // Such keys read from a file make the whole parse fail.
  EXPECT_FALSE(foreign.ok());
}

TEST(Plist, MalformedInputIsAnError) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"blank", " \n "},
      {"not xml", "hello world"},
      {"unterminated", "<plist><dict><key>a</key>"},
      {"mismatched tags", wrap("<array><string>x</array>")},
      {"integer text", wrap("<integer>abc</integer>")},
      {"integer overflow", wrap("<integer>18446744073709551616</integer>")},
      {"negative overflow", wrap("<integer>-9223372036854775809</integer>")},
      {"empty integer", wrap("<integer></integer>")},
      {"real text", wrap("<real>1.5x</real>")},
      {"unterminated integer", "<plist><integer>12"},
      {"binary", std::string("bplist00\xd0\x08\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x09", 42)},
  };
  // Each case must fail rather than yield a value; the name labels the failure.
  for (const auto& c : cases) EXPECT_FALSE(plist::parse(c.bytes).ok()) << c.name;
}

TEST(Plist, RandomDamageNeverCrashes) {
  auto good = plist::toXml(Value::dict({{"a", Value::array({1, "two", 3.5, Value(Bytes{9})})},
                                        {"b", Value::dict({{"c", Value::date(1e9)}})}}));
  ASSERT_TRUE(good.ok());
  // A fixed seed makes every damaged input the same on each run.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    std::string bytes = *good;
    // Truncates to a random length from 0 to the full size, then overwrites up to three random
    // bytes.
    bytes.resize(rng() % (bytes.size() + 1));
    for (int k = 0; k < 3 && !bytes.empty(); ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    (void)plist::parse(bytes);  // only that it returns
  }
}

// 10000 nested arrays pass through convert and toXml, which walk with their own stacks.
TEST(Plist, DeepNestingReadsWithoutRecursion) {
  std::string xml = "<plist>";
  for (int i = 0; i < 10000; ++i) xml += "<array>";
  xml += "<true/>";
  for (int i = 0; i < 10000; ++i) xml += "</array>";
  xml += "</plist>";
  auto v = plist::parse(xml);
  ASSERT_TRUE(v.ok());
  auto out = plist::toXml(*v);
  ASSERT_TRUE(out.ok());
  // The written form must read back to the same value.
  EXPECT_EQ(*plist::parse(*out), *v);
}

TEST(Plist, ReadFile) {
  // The process id in the directory name keeps concurrent test runs apart.
  auto dir = std::filesystem::temp_directory_path() / ("pf_plist_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "table.plist").string();
  // The key "-1" must stay text and not be read as a number.
  std::ofstream(path) << wrap("<dict><key>-1</key><string>网络错误</string></dict>");
  auto v = plist::readFile(path);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->get("-1").text(), "网络错误");
  // A missing file is an error, not an empty value.
  EXPECT_FALSE(plist::readFile((dir / "missing.plist").string()).ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pf
