/*
 * Tests the archive round trip end to end: every kind of value, records nested in records and in
 * plain values, damaged files, joined lists, and bodies that pass the framing check but were never
 * written by the archiver. Each test gets its own empty temporary directory from the fixture, and
 * the fixture registers the Photo factory before the test runs, so files written by one test never
 * reach another. Values go through real files via write() and read(), and through bytes only via
 * encode() and decode().
 */
#include "platform/core/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/files.h"
#include "platform/core/value.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// A record with a nested list of records, as the app's cached entities are.
struct Photo : Archivable {
  std::string title;
  Value meta;
  // Holds shared pointers so one reply can appear twice in the list; the test checks that both
  // entries come back, not that they come back as one object.
  std::vector<std::shared_ptr<Photo>> replies;

  std::string archiveClassName() const override { return "Photo"; }
  void encode(Value& keyed) const override {
    keyed.set("title", title);
    keyed.set("meta", meta);
    Value list = Value::array();
    for (const auto& r : replies) list.push(r);
    keyed.set("replies", list);
  }
  // The factory registered as "Photo". A missing key is read through operator[] and text(), so a
  // partial dictionary still yields a record rather than null.
  static std::shared_ptr<Archivable> decode(const Value& keyed) {
    auto p = std::make_shared<Photo>();
    p->title = keyed["title"].text();
    p->meta = keyed["meta"];
    // Replies that did not rebuild as a Photo are dropped, so a list holding a record with no
    // factory comes back shorter instead of holding nulls.
    for (const auto& r : keyed["replies"].items())
      if (auto reply = r.objectAs<Photo>()) p->replies.push_back(reply);
    return p;
  }
};

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart, and the counter keeps tests within one
    // process apart, so no test sees another's files.
    dir_ = fs::temp_directory_path() /
           ("pf_archive_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    // Registered again in every SetUp; the header allows registration at any time, so repeating it
    // is harmless.
    archive::registerClass("Photo", &Photo::decode);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// One of each kind, including the edges of numbers: a big integer beyond 64 bits, the largest
// unsigned 64-bit value, negative zero and negative infinity. It also holds keys and a nested
// "$bytes" key that look like tags but must stay plain text, and empty bytes, lists and
// dictionaries. NaN is left out because NaN never equals itself; it is checked apart.
Value everyKind() {
  return Value::dict({
      {"null", Value()},
      {"bool", false},
      {"int", -5},
      {"big", Value::number("123456789012345678901234567890")},
      {"u64", 18446744073709551615ull},
      {"real", 0.1},
      {"whole real", 3.0},
      {"negative zero", -0.0},
      {"infinite", -HUGE_VAL},
      {"text", "文字 \"quoted\"\n"},
      {"bytes", Value(Bytes{0, 255, 10})},
      {"empty bytes", Value(Bytes{})},
      {"date", Value::date(1700000000.123)},
      {"$dollar", Value::dict({{"$bytes", "not a tag"}, {"$$", 1}})},
      {"list", Value::array({Value::array(), Value::dict(), "x"})},
  });
}

// Equality that also insists on the same kinds and key order all the way down.
void expectIdentical(const Value& a, const Value& b) {
  // Asserted rather than expected, so a kind mismatch stops here instead of cascading into
  // confusing member comparisons below.
  ASSERT_EQ(a.kind(), b.kind()) << a.description() << " vs " << b.description();
  EXPECT_EQ(a, b);
  if (a.isReal()) {
    // Negative zero equals positive zero under ==, so only the sign bit shows whether it survived.
    EXPECT_EQ(std::signbit(a.asReal()), std::signbit(b.asReal()));
  }
  if (a.isInteger()) {
    // Comparing the printed form checks the integer digit for digit, which matters for the big and
    // u64 entries.
    EXPECT_EQ(a.description(), b.description());
  }
  // keys() is compared as a sequence, so a dictionary that comes back with the same entries in
  // another order fails here.
  EXPECT_EQ(a.keys(), b.keys());
  for (std::size_t i = 0; i < a.size() && a.isArray(); ++i) expectIdentical(a[i], b[i]);
  for (const auto& [k, v] : a.entries()) expectIdentical(v, b[k]);
}

TEST_F(Archive, EveryKindRoundTripsExactly) {
  Value v = everyKind();
  ASSERT_TRUE(archive::write(path("a.archive"), v).ok());
  auto back = archive::read(path("a.archive"));
  ASSERT_TRUE(back);
  expectIdentical(v, *back);
  // Through encode and decode alone: NaN must come back as a real that is still NaN, which
  // expectIdentical could not check.
  auto nan = archive::decode(archive::encode(Value(std::nan(""))));
  ASSERT_TRUE(nan && nan->isReal());
  EXPECT_TRUE(std::isnan(nan->asReal()));
}

TEST_F(Archive, NestedRecordsAreRebuilt) {
  auto reply = std::make_shared<Photo>();
  reply->title = "reply";
  reply->meta = Value(Bytes{1, 2});
  Photo top;
  top.title = "top";
  top.meta = Value::dict({{"$class", "not a record"}, {"when", Value::date(1)}});
  // The same record twice: each occurrence is encoded, and two replies must come back.
  top.replies = {reply, reply};
  ASSERT_TRUE(archive::writeObject(path("photo"), top).ok());

  auto back = archive::readObjectAs<Photo>(path("photo"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "top");
  // A user key named "$class" inside meta must come back as plain text, not be taken for a
  // record's class tag.
  EXPECT_EQ(back->meta["$class"].text(), "not a record");
  EXPECT_EQ(back->meta["when"], Value::date(1));
  ASSERT_EQ(back->replies.size(), 2u);
  EXPECT_EQ(back->replies[1]->title, "reply");
  EXPECT_EQ(back->replies[1]->meta.bytes(), (Bytes{1, 2}));

  // Records inside a plain value, and ones nobody can rebuild.
  struct Stranger : Archivable {
    std::string archiveClassName() const override { return "Stranger"; }
    void encode(Value& keyed) const override { keyed.set("x", 1); }
  };
  // Mixes a registered record, an Archivable with no factory, a plain Object and an integer; the
  // last three show what becomes null and that neighbours survive.
  Value list = Value::array({reply, std::make_shared<Stranger>(), std::make_shared<Object>(), 4});
  auto decoded = archive::decode(archive::encode(list));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->at(0).objectAs<Photo>()->title, "reply");
  // "Stranger" is encoded but has no factory, so it reads as null; the plain Object is not
  // Archivable and was written as null.
  EXPECT_TRUE(decoded->at(1).isNull());
  EXPECT_TRUE(decoded->at(2).isNull());
  EXPECT_EQ(decoded->at(3).asInt(), 4);
}

TEST_F(Archive, DamagedFilesReadAsNothingAndStayInPlace) {
  std::string good = archive::encode(everyKind());
  std::string wrongVersion = good;
  // The header begins "pfarchive 1", as the frame in the last test shows; replacing its first 11
  // bytes changes only the version number.
  wrongVersion.replace(0, 11, "pfarchive 2");
  std::string flippedBody = good;
  // A single bit flipped near the end of the body, where only the checksum can catch it.
  flippedBody[flippedBody.size() - 5] ^= 0x01;
  std::string flippedHeader = good;
  // Flips bit 0x20 of the fourth byte, which changes the case of one letter of the magic word.
  flippedHeader[3] ^= 0x20;
  std::string badTag = archive::encode(Value::dict({{"x", 1}}));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"header only", good.substr(0, good.find('\n') + 1)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte long", good + " "},
      {"flipped body byte", flippedBody},
      {"flipped header byte", flippedHeader},
      {"wrong version", wrongVersion},
      {"plain JSON", "{\"x\":1}"},
      {"zeros", std::string(64, '\0')},
  };
  for (const auto& c : cases) {
    std::string p = path("damaged");
    // Written with the plain file helper, not the archiver, so the bytes land exactly as given.
    ASSERT_TRUE(files::writeAtomic(p, c.bytes).ok());
    EXPECT_FALSE(archive::read(p)) << c.name;
    EXPECT_FALSE(archive::readObject(p)) << c.name;
    // Reading must not delete, rename or repair a bad file; the bytes must be exactly as written.
    EXPECT_EQ(files::read(p).value(), c.bytes) << c.name << ": the file must be left as it was";
  }
  EXPECT_FALSE(archive::read(path("missing")));

  // A good write replaces the damaged file.
  ASSERT_TRUE(archive::write(path("damaged"), 42).ok());
  // The file that held damaged bytes is replaced by a good write, so the next read succeeds.
  EXPECT_EQ(archive::read(path("damaged"))->asInt(), 42);
}

TEST_F(Archive, AppendedListsReadAsOneEncodedList) {
  auto reply = std::make_shared<Photo>();
  reply->title = "reply";
  reply->meta = Value(Bytes{1, 2});
  Value stored = Value::array({everyKind(), reply});
  Value more = Value::array({Value::date(5), reply, Value::array()});
  struct Case {
    const char* name;
    Value first, second;
  } cases[] = {
      {"both hold elements", stored, more},
      {"empty stored list", Value::array(), more},
      {"nothing added", stored, Value::array()},
      {"both empty", Value::array(), Value::array()},
  };
  for (const auto& c : cases) {
    // The expected result is built by copying the first list and pushing every element of the
    // second.
    Value joined = c.first.copy();
    for (const Value& v : c.second.items()) joined.push(v);
    // Both inputs are complete archives; appendList joins them without decoding, and the four
    // cases cover both lists, either list and neither list being empty.
    auto bytes = archive::appendList(archive::encode(c.first), archive::encode(c.second));
    ASSERT_TRUE(bytes) << c.name;
    // Byte for byte what encoding the whole list writes, so readers of either cannot tell.
    EXPECT_EQ(*bytes, archive::encode(joined)) << c.name;
    auto back = archive::decode(*bytes);
    ASSERT_TRUE(back) << c.name;
    ASSERT_EQ(back->size(), joined.size()) << c.name;
  }

  // Only intact list archives join.
  std::string list = archive::encode(stored);
  std::string damaged = list;
  // A bit flipped in the body of an otherwise valid list archive, which appendList must notice.
  damaged[damaged.size() - 3] ^= 0x01;
  // Non-list roots, a damaged archive and bare JSON without a header are refused, with the bad
  // archive in either position.
  for (const std::string& other : {archive::encode(Value::dict()), archive::encode(Value(7)), damaged,
                                   std::string("[1]")}) {
    EXPECT_FALSE(archive::appendList(list, other));
    EXPECT_FALSE(archive::appendList(other, list));
  }
}

TEST_F(Archive, MalformedBodiesWithAValidChecksumAreRejected) {
  // Framing is intact but the body is not something the archiver wrote.
  auto frame = [](const std::string& body) {
    // Standard CRC-32 (reflected, initial and final value all ones), written as the eight
    // lowercase hex digits the header expects, so each body below passes the framing check and
    // only its content is tested.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : body) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", c);
    // The frame is the magic word and version, the checksum, the body length in bytes, a newline,
    // then the body.
    return "pfarchive 1 " + std::string(hex) + " " + std::to_string(body.size()) + "\n" + body;
  };
  // A key beginning "$$" is accepted as an ordinary body, unlike the tag-shaped objects below.
  EXPECT_TRUE(archive::decode(frame("[1,{\"$$k\":2}]")));
  // Each body is valid framing around content the archiver would never write: cut-off JSON, tags
  // whose values have the wrong form, an unknown tag, a non-text class name, an unknown "$" key in
  // a record, and a tag mixed with a plain key.
  for (const char* body : {"[1,", "{\"$bytes\":\"!!\"}", "{\"$date\":5}", "{\"$real\":\"x\"}", "{\"$what\":1}",
                           "{\"$class\":7}", "{\"$class\":\"Photo\",\"$x\":1}", "{\"a\":1,\"$real\":\"1\"}"}) {
    EXPECT_FALSE(archive::decode(frame(body))) << body;
  }
  // Ten thousand nested empty lists: decoding must succeed at this depth.
  std::string deep = std::string(10000, '[') + std::string(10000, ']');
  auto v = archive::decode(frame(deep));
  ASSERT_TRUE(v);
  // Re-encoding yields the same frame byte for byte, so the deep value was kept whole.
  EXPECT_EQ(archive::encode(*v), frame(deep));
}

}  // namespace
}  // namespace pf
