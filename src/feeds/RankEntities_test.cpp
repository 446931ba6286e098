// The ranking records as the replies fill them: persons, pictures, "list" tiles, contest entries,
// hot photos and banner items, with the empty and null rules that matter to the screens.
#include <gtest/gtest.h>

#include "feeds/KLRankEntity.h"
#include "net/Command.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tests/support/platform_test.h"

namespace {

// Every fixture below is well-formed JSON, so the parsed value is taken directly and handed to the
// entities as a reply would be.
pf::Value parse(const std::string& json) { return pf::json::parse(json).value(); }

class RankEntityTest : public kltest::PlatformTest {};

// One person element plus its category, where null, empty and number values each come out as text.
// A null title gives "<null>", the number uid 12 gives "12", a null nick_name gives "", an empty
// photo_count gives "0" and a missing ranking gives "-1". From the category's icon, the number
// width gives "300" and the null height gives "0".
TEST_F(RankEntityTest, APersonTakesItsFieldsAndItsStrip) {
  auto p = KLRankEntity::create();
  p->materialization_rankPerson(
      parse(R"({"head":"7,8","title":null,"uid":12,"nick_name":null,"photo_count":"","kiss_count":"12345",
                "signature":"hi","sex":"1","role":"2","pm_enable":"1","gift_enable":"yes","gfdiamond_enabled":0,
                "pmi_enable":"true"})"),
      parse(R"({"type":"user","name":"人气榜","reqtype":"pop","icon":{"contsign":"9,9","width":300,"height":null}})"));
  EXPECT_EQ(p->head, "7,8");
  EXPECT_EQ(p->title, "<null>");  // no badge is shown for it
  EXPECT_EQ(p->uid, "12");
  EXPECT_EQ(p->nickname, "");
  EXPECT_EQ(p->photocount, "0");
  EXPECT_EQ(p->kisscount, "12345");
  EXPECT_EQ(p->ranking, "-1");
  // "1", "yes" and "true" all read as true for the flags, while the number 0 reads as false.
  EXPECT_TRUE(p->openPm && p->haveGift && p->pmi);
  EXPECT_FALSE(p->haveDiamond);
  EXPECT_EQ(p->rankName, "人气榜");
  EXPECT_EQ(p->strType, "user");
  EXPECT_EQ(p->requestType, "pop");
  EXPECT_EQ(p->headSign, "9,9");
  EXPECT_EQ(p->iconWidh, "300");
  EXPECT_EQ(p->iconHeight, "0");

  // A category that is not a dictionary leaves the strip fields alone.
  auto q = KLRankEntity::create();
  // The element is still read, so uid comes from it, while rankName keeps "" and headSign keeps
  // "0,0".
  q->materialization_rankPerson(parse(R"({"uid":"5"})"), parse("[1]"));
  EXPECT_EQ(q->uid, "5");
  EXPECT_EQ(q->rankName, "");
  EXPECT_EQ(q->headSign, "0,0");
}

// An array, a string and null each leave every default in place through all four fill methods, and
// the banner reader answers false for each.
TEST_F(RankEntityTest, NonDictionariesLeaveTheDefaults) {
  for (const char* json : {"[1,2]", R"("text")", "null"}) {
    SCOPED_TRACE(json);
    auto e = KLRankEntity::create();
    e->materialization(parse(json));
    e->materializationPhoto(parse(json));
    e->materializationVoting(parse(json));
    // The category here is a dictionary with a sign, yet headSign stays "0,0": a non-dictionary
    // element stops the fill before the category is read.
    e->materialization_rankList(parse(json), parse(R"({"icon":{"contsign":"1"}})"));
    EXPECT_EQ(e->uid, "-1");
    EXPECT_EQ(e->mid, "-1");
    EXPECT_EQ(e->head, "0,0");
    EXPECT_EQ(e->headSign, "0,0");
    EXPECT_FALSE(CycleEntity::create()->materializationForCycle(parse(json)));
  }
}

// kept is the stored text and shown is what kissCountText makes of it. Below 10000 the number
// shows as is; from 10000 it shows whole tens of thousands with "w", so 250000 / 10000 = 25 gives
// "25w". JSON null and an empty string are both stored as "0".
TEST_F(RankEntityTest, PictureKissCountsKeepTheNumberAndShowTensOfThousandsShort) {
  struct Case {
    const char* sent;
    const char* kept;
    const char* shown;
  } cases[] = {{"9999", "9999", "9999"}, {"10000", "10000", "1w"}, {"250000", "250000", "25w"},
               {"null", "0", "0"},       {"\"\"", "0", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    auto e = KLRankEntity::create();
    // The sent text is spliced in raw, so "null" becomes JSON null and the escaped quotes become
    // an empty string.
    e->materializationPhoto(parse(std::string(R"({"kiss_count":)") + c.sent + "}"));
    EXPECT_EQ(e->kisscount, c.kept);
    EXPECT_EQ(KLRankEntity::kissCountText(e->kisscount), c.shown);
  }
}

// For a list tile, name, type and reqtype come from the element, along with the sign ("3,3") and
// width of the element's own icon. headSign ("1,1") comes from the category's icon.
TEST_F(RankEntityTest, ListTilesContestEntriesAndHotPhotos) {
  auto tile = KLRankEntity::create();
  tile->materialization_rankList(
      parse(R"({"name":"北京榜","type":"user","reqtype":"bj","icon":{"contsign":"3,3","width":"200","height":"100"}})"),
      parse(R"({"type":"list","icon":{"contsign":"1,1","width":"90","height":"90"}})"));
  EXPECT_EQ(tile->rankName, "北京榜");
  EXPECT_EQ(tile->strType, "user");
  EXPECT_EQ(tile->requestType, "bj");
  EXPECT_EQ(tile->headSign, "1,1");
  EXPECT_EQ(tile->head, "3,3");
  EXPECT_EQ(tile->hotWidh, "200");

  auto entry = KLRankEntity::create();
  // The title fills rankName, ticketcount fills commendCount, and a null image_contsign leaves
  // head at "0,0".
  entry->materializationVoting(parse(R"({"mid":"4","title":"春","ticketcount":"17","image_contsign":null})"));
  EXPECT_EQ(entry->ranking, "");  // no rank sent: no text at all, not "-1"
  EXPECT_EQ(entry->rankName, "春");
  EXPECT_EQ(entry->commendCount, "17");
  EXPECT_EQ(entry->head, "0,0");

  // The expected size and path are computed with the same Command calls, from 600 x 1000 into a
  // 305 x 412 target, so only the wiring is checked, not the resulting text.
  auto hot = HotPhotoEntity::create();
  hot->materializationPhoto_width_height(
      parse(R"({"mid":"88","image_contsign":"5,6","width":"600","height":"1000","pmi_enable":"1"})"), 305, 412);
  EXPECT_EQ(hot->imageSize, Command::currentWidth_height_targetWidth_height(600, 1000, 305, 412));
  EXPECT_EQ(hot->filePath, Command::getFilePathForPhoto_imageSize("5,6", hot->imageSize));
  EXPECT_TRUE(hot->pmi);
}

// Voting and list items with tsid 0 are dropped, and an unknown type with a tsid is kept as
// "voting". A list item's picture array leaves headSign at "0,0", and a user item with two
// pictures takes the second one's sign. rightSign comes from a pic item's image_contsign and from
// a chatroom's head.
TEST_F(RankEntityTest, BannerItemsAreKeptOrDropped) {
  struct Case {
    const char* json;
    bool kept;
    const char* type;
    const char* headSign;
    const char* rightSign;
  } cases[] = {
      {R"({"type":"voting","tsid":0})", false, "", "0,0", ""},
      {R"({"type":"list","tsid":0})", false, "", "0,0", ""},
      {R"({"type":"anything","tsid":"3","pic":{"contsign":"8,8","width":620,"height":400}})", true, "voting", "8,8", ""},
      {R"({"type":"list","tsid":3,"pic":[{"contsign":"8,8"}],"data":[{"head":"2,2"}]})", true, "list", "0,0", ""},
      {R"({"type":"user","pic":[{"contsign":"1,1"},{"contsign":"9,9","width":"620","height":"420"}],
           "data":[{"uid":"1","head":"x"},{"uid":"44","nick_name":"小美","head":"","image_contsign":"<null>"}]})",
       true, "user", "9,9", ""},
      {R"({"type":"pic","pic":[{"contsign":"9,9"}],"data":[{"head":null,"image_contsign":"6,6"}]})", true, "pic", "9,9",
       "6,6"},
      {R"({"type":"chatroom","pic":[{"contsign":"9,9"}],"data":[{"uid":"31","nick_name":"主播","head":"4,4"}]})", true,
       "chatroom", "9,9", "4,4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto e = CycleEntity::create();
    // ASSERT stops a case whose keep-or-drop answer is wrong before its fields are compared.
    ASSERT_EQ(e->materializationForCycle(parse(c.json)), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(e->strType, c.type);
    EXPECT_EQ(e->headSign, c.headSign);
    EXPECT_EQ(e->rightSign, c.rightSign);
  }
  // Case 4 again, for fields outside the table: uid and nickname come from the second data entry,
  // and the icon width comes from the second picture.
  auto user = CycleEntity::create();
  user->materializationForCycle(parse(cases[4].json));
  EXPECT_EQ(user->uid, "44");
  EXPECT_EQ(user->nickname, "小美");
  EXPECT_EQ(user->iconWidh, "620");
}

}  // namespace
