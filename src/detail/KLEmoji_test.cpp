// The emoji table read from a resource folder of the test's own.
#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "detail/KLEmoji.h"
#include "platform/core/value.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "tests/support/platform_test.h"

namespace {

class KLEmojiTest : public kltest::PlatformTest {
 protected:
  // Resetting the singletons drops the shared table, so each test loads its own file.
  ~KLEmojiTest() override { apptest::resetAppSingletons(); }
  // Writes the items into a plist array at bundle/emoji.plist under the test's home and makes that
  // folder the resource folder.
  void table(const std::string& items) {
    std::string folder = pf::files::join(homePath(), "bundle");
    pf::files::makeDirs(folder);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + items +
                      "</array></plist>\n";
    ASSERT_TRUE(pf::files::writeAtomic(pf::files::join(folder, "emoji.plist"), xml).ok());
    pf::AppHome::setResources(folder);
  }
  // id is raw plist XML, so an entry can give its id as an integer or as a string.
  static std::string entry(const std::string& name, const std::string& png, const std::string& id) {
    return "<dict><key>name</key><string>" + name + "</string><key>png</key><string>" + png +
           "</string><key>id</key>" + id + "</dict>";
  }
};

TEST_F(KLEmojiTest, LookupsByNameAndId) {
  // Five dicts: two named [笑], ids given as an integer, a string and non-numeric text, and one
  // entry without a picture.
  table(entry("[笑]", "a.png", "<integer>1</integer>") + entry("[笑]", "b.png", "<string>2</string>") +
        entry("[Hi]", "c.png", "<integer>2</integer>") + entry("[x]", "d.png", "<string>abc</string>") +
        "<dict><key>name</key><string>[no]</string></dict>");
  auto e = KLEmoji::shared();
  EXPECT_EQ(e->arrayEmoji().size(), 4u) << "an entry without a picture is left out";
  EXPECT_EQ(e->emojiPNGWithName("[笑]"), std::optional<std::string>("a.png")) << "the first entry";
  EXPECT_EQ(e->getExpressionImageFromName("[笑]"), "b.png") << "the last entry";
  // Id 2 is on the second [笑] as a string and on [Hi] as an integer; [Hi] comes later.
  EXPECT_EQ(e->emojiNameWithTid(2), "[Hi]") << "the last entry with that id";
  // The non-numeric "abc" reads as 0.
  EXPECT_EQ(e->emojiNameWithTid(0), "[x]") << "a non-numeric id reads 0";
  EXPECT_EQ(e->emojiNameWithTid(9), "");
  EXPECT_FALSE(e->emojiPNGWithName("[hi]")) << "case matters";
  EXPECT_EQ(e->getExpressionImageFromName("Hi"), "") << "brackets matter";
  EXPECT_EQ(EmojiLookup::shared(), e) << "installed for the records";
  EXPECT_EQ(KLEmoji::shared(), e);
}

TEST_F(KLEmojiTest, MissingOrDamagedFileGivesAnEmptyTable) {
  table("");
  std::string path = pf::files::join(pf::files::join(homePath(), "bundle"), "emoji.plist");
  // Replaces the empty table with truncated XML that does not parse.
  ASSERT_TRUE(pf::files::writeAtomic(path, "<plist><array><dict>").ok());
  auto e = KLEmoji::shared();
  EXPECT_TRUE(e->arrayEmoji().empty());
  EXPECT_EQ(e->getExpressionImageFromName("[笑]"), "");
  KLEmoji::releaseShared();
  // With the file gone, the reloaded table is again empty.
  pf::files::remove(path);
  EXPECT_TRUE(KLEmoji::shared()->arrayEmoji().empty());
}

TEST_F(KLEmojiTest, TokenQueriesSeeOnlyListedTokens) {
  table(entry("[笑]", "a.png", "<integer>1</integer>") + entry("[Hi]", "c.png", "<integer>2</integer>"));
  auto e = KLEmoji::shared();
  // [无] has the token shape but is not listed, so the transform keeps it as text and the picture
  // lists skip it.
  const std::string text = "x[笑]y[无][Hi]";
  EXPECT_EQ(e->emojiStringTransform(text),
            "x<img src='a.png' width='20' height='20'>y[无]<img src='c.png' width='20' height='20'>");
  EXPECT_EQ(e->arrayEmojiImagesFromEmojiString(text), (std::vector<std::string>{"a.png", "c.png"}));
  auto entries = e->arrayEmojiFromEmojiString(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].png, "c.png");
  // Entries built from text carry only the picture; the name stays empty.
  EXPECT_EQ(entries[1].name, "");
  // A space, an empty name, an accented letter outside the class and a missing "]" each fail the
  // token pattern; "?" passes.
  struct Shape {
    const char* text;
    bool token;
  } shapes[] = {{"[?]", true}, {"a[无]b", true}, {"[a b]", false}, {"[]", false}, {"[é]", false}, {"[笑", false}};
  for (const Shape& s : shapes) EXPECT_EQ(KLEmoji::existEmojiString(s.text), s.token) << s.text;
}

TEST_F(KLEmojiTest, AnEntryRoundTripsThroughItsKeyedForm) {
  EmojiEntity e;
  e.tid = 7;
  e.name = "[笑]";
  e.png = "a.png";
  e.width = 15;
  e.location = 3;
  pf::Value keyed = pf::Value::dict();
  e.encode(keyed);
  EmojiEntity back = EmojiEntity::decode(keyed);
  EXPECT_EQ(back.tid, 7);
  EXPECT_EQ(back.name, "[笑]");
  EXPECT_EQ(back.png, "a.png");
  EXPECT_EQ(back.width, 15);
  // height was never set, so its default of 20 survives the round trip.
  EXPECT_EQ(back.height, 20);
  EXPECT_EQ(back.location, 3);
  EmojiEntity empty = EmojiEntity::decode(pf::Value::dict());
  EXPECT_EQ(empty.tid, 0);
  // Decoding an empty dict gives 0 for width, not the struct's default of 20.
  EXPECT_EQ(empty.width, 0) << "missing keys read as zero";
}

}  // namespace
