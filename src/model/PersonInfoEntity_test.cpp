/*
 * GoogleTest cases that pin down how PersonInfoEntity reads a reply, which defaults survive, how
 * the gift list applies and which fields the stored copy keeps. Further cases check how
 * HeadPersonInfo reads each key. The table-driven cases pass entitytest::checkTextFields a list of
 * rows (reply key, member, expected rule, optional fallback) and a maker that builds a record from
 * a reply. A row here and the matching kReplyFields entry must therefore change together. The
 * remaining cases trace single fixtures and compare exact texts, and each PersonInfoEntity case
 * first creates a kltest::TempHome.
 */
#include "model/PersonInfoEntity.h"

#include <gtest/gtest.h>

#include "common/FileOperation.h"
#include "model/EntityFieldTable.h"
#include "model/HeadPersonInfo.h"
#include "platform/core/json.h"
#include "tests/support/platform_test.h"

namespace {

using entitytest::Rule;
using P = PersonInfoEntity;

// Unwraps the parse result directly, so every fixture passed to it must be valid JSON.
pf::Value parse(const char* json) { return pf::json::parse(json).value(); }

// Rows follow kReplyFields one for one; a fourth value gives the fallback where the row names one,
// as pm_enable with "1" and sex_editable with "0".
TEST(PersonInfoEntity, EveryReplyFieldFollowsItsRule) {
  kltest::TempHome home;
  const std::vector<entitytest::TextRow<P>> rows = {
      {"uid", &P::uid, Rule::Int},
      {"user_name", &P::user_name, Rule::Text},
      {"nick_name", &P::nick_name, Rule::Text},
      {"head", &P::head, Rule::Text},
      {"sex", &P::sex, Rule::Int},
      {"birth", &P::birth, Rule::Text},
      {"loc1", &P::loc1, Rule::Text},
      {"loc2", &P::loc2, Rule::Text},
      {"signature", &P::signature, Rule::Text},
      {"follower_count", &P::followedcount, Rule::Int},
      {"view_count", &P::viewcount, Rule::Int},
      {"kiss_count", &P::kisscount, Rule::Int},
      {"reply_count", &P::replycount, Rule::Int},
      {"photo_count", &P::photocount, Rule::Int},
      {"pm_count", &P::privateMsgcount, Rule::Int},
      {"pm_enable", &P::privateEnable, Rule::Int, "1"},
      {"goddes_count", &P::followingCount, Rule::Int},
      {"create_time", &P::createTime, Rule::Text},
      {"qq", &P::qq, Rule::Text},
      {"weibo", &P::weibo, Rule::Text},
      {"title", &P::title, Rule::Text},
      {"role", &P::role, Rule::Text},
      {"is_realname", &P::isRealName, Rule::Int},
      {"distance", &P::distance, Rule::Text},
      {"followed", &P::followed, Rule::Int},
      {"received_rose", &P::received_rose, Rule::Int},
      {"received_diamond", &P::received_diamond, Rule::Int},
      {"rose_can_be_sent", &P::rose_can_be_sent, Rule::Int},
      {"credit_level", &P::credit_level, Rule::Int},
      {"credit_exp", &P::credit_exp, Rule::Int},
      {"contribution_level", &P::contribution_level, Rule::Int},
      {"contribution_exp", &P::contribution_exp, Rule::Int},
      {"anchor_level", &P::anchor_level, Rule::Int},
      {"anchor_role", &P::anchor_role, Rule::Int},
      {"anchor_title", &P::anchor_title, Rule::Raw},
      {"notify_rose", &P::notify_rose, Rule::Int},
      {"notify_diamond", &P::notify_diamond, Rule::Int},
      {"notify_necklace", &P::notify_necklace, Rule::Raw},
      {"notify_crown", &P::notify_crown, Rule::Raw},
      {"notify_car", &P::notify_car, Rule::Raw},
      {"notify_house", &P::notify_villa, Rule::Raw},
      {"gift_enable", &P::gift_enable, Rule::Int},
      {"gfdiamond_enabled", &P::gfdiamond_enabled, Rule::Int},
      {"sex_editable", &P::sex_editable, Rule::Int, "0"},
      {"sex_prompt", &P::sex_prompt, Rule::Raw},
      {"wealth_level", &P::wealthLevel, Rule::Int},
      {"wealth", &P::wealthNum, Rule::Float},
      {"online", &P::isOnline, Rule::Int},
      {"chat_room_enble", &P::isChatRoomEnable, Rule::Int},
      {"total_online", &P::total_online, Rule::Int},
      {"is_video_anchor", &P::isVideoAnchor, Rule::Int},
      {"cur_online", &P::cur_online, Rule::Int},
      {"limit", &P::limit, Rule::Int},
      {"video_online", &P::isVideoOnline, Rule::Int},
      {"is_anchor", &P::isAnchor, Rule::Int},
      {"mg_enable", &P::mgEnable, Rule::Int},
  };
  // The name labels failures, and P::createWithDictionary is the maker under test.
  entitytest::checkTextFields<P>("PersonInfoEntity", P::createWithDictionary, rows);
}

TEST(PersonInfoEntity, DefaultsAndFieldsWithoutReplyKeys) {
  kltest::TempHome home;
  auto fresh = P::create();
  EXPECT_EQ(fresh->uid, "0");
  EXPECT_EQ(fresh->privateEnable, "1");
  EXPECT_EQ(fresh->received_villa, "0");
  EXPECT_EQ(fresh->anchor_title, "");

  // Gives "head" a plain id and adds a "request" key, which the parser must ignore.
  auto e = P::createWithDictionary(parse(R"({"head":"12,34","request":1})"));
  EXPECT_FALSE(e->request);
  EXPECT_EQ(e->headPath, FileOperation::getImagePath_folderType("12,34", FolderTypeImageCache));
  // Keeps the equality above from passing with two empty paths.
  EXPECT_NE(e->headPath, "");
  // Only the gift list fills these; a missing list leaves their defaults.
  EXPECT_EQ(e->received_necklace, "0");
  EXPECT_EQ(e->received_villa, "0");
  // An avatar id that is not a plain file name gets no cache path.
  EXPECT_EQ(P::createWithDictionary(parse(R"({"head":"../../x"})"))->headPath, "");
  // Not an object at all: every field as if its key were missing.
  auto odd = P::createWithDictionary(parse("[1,2]"));
  EXPECT_EQ(odd->uid, "0");
  EXPECT_EQ(odd->privateEnable, "1");
  EXPECT_EQ(odd->anchor_title, "");
}

TEST(PersonInfoEntity, GiftListFillsReceivedCounters) {
  kltest::TempHome home;
  // Trace: crown 3 gives "3". "rocket" has no counter and "not an object" has no type, so neither
  // changes anything and necklace stays "0". The 23-digit house count is kept digit for digit
  // because received_villa has no rule. "car" without a count becomes "".
  auto e = P::createWithDictionary(parse(R"({
      "received_diamond": 4,
      "gift_list": [
        {"type": "crown", "receive_num": 3},
        {"type": "rocket", "receive_num": 9},
        "not an object",
        {"type": "house", "receive_num": "12345678901234567890123"},
        {"type": "car"},
        {"type": "diamond", "receive_num": "7x"}
      ]})"));
  EXPECT_EQ(e->received_crown, "3");
  EXPECT_EQ(e->received_necklace, "0");
  EXPECT_EQ(e->received_villa, "12345678901234567890123");
  EXPECT_EQ(e->received_car, "");  // read as no value, and left raw
  EXPECT_EQ(e->received_diamond, "0");  // the list wins, then the integer rule rejects "7x"
  // A gift list that is not an array is ignored.
  EXPECT_EQ(P::createWithDictionary(parse(R"({"gift_list":{"type":"crown"}})"))->received_crown, "0");
}

TEST(PersonInfoEntity, StoredCopyRoundTripsItsStoredFieldsOnly) {
  kltest::TempHome home;
  auto e = P::create();
  // Twenty digits, too large for a 64-bit integer, show that the stored form moves text rather
  // than a parsed number.
  e->uid = "98765432109876543210";
  e->nick_name = "Ann";
  e->privateEnable = "0";
  e->followed = "1";
  e->wealthLevel = "5";
  e->received_crown = "3";
  e->notify_villa = "2";
  e->anchor_title = "";  // no value: not written
  pf::Value stored = e->storedDictionary();
  EXPECT_EQ(stored.get("PersonInfoUid").text(), "98765432109876543210");
  EXPECT_EQ(stored.get("PrivateMsgEnable").text(), "0");
  EXPECT_FALSE(stored.has("PersonInfoAnchor_title"));

  auto back = P::createWithStoredDictionary(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uid, "98765432109876543210");
  EXPECT_EQ(back->nick_name, "Ann");
  EXPECT_EQ(back->privateEnable, "0");
  // followed and wealthLevel have no stored key, so the values set above are lost and the defaults
  // return.
  EXPECT_EQ(back->followed, "0");
  EXPECT_EQ(back->wealthLevel, "0");
  // received_crown and notify_villa are filled from the gift list or kept raw when parsed, yet
  // both have stored keys and survive the round trip.
  EXPECT_EQ(back->received_crown, "3");
  EXPECT_EQ(back->notify_villa, "2");

  // Without "PersonInfoUid" the stored form is rejected, and so is a value that is not a
  // dictionary.
  stored.remove("PersonInfoUid");
  EXPECT_EQ(P::createWithStoredDictionary(stored), nullptr);
  EXPECT_EQ(P::createWithStoredDictionary(pf::Value("x")), nullptr);
}

// Every HeadPersonInfo key is expected to follow the one-line rule except signature, which is read
// raw; note the key "notify_Followed" with a capital F.
TEST(HeadPersonInfo, EveryKeyReadsAsOneLineOrZero) {
  using H = HeadPersonInfo;
  const std::vector<entitytest::TextRow<H>> rows = {
      {"status", &H::status, Rule::OneLineOr},
      {"uid", &H::uid, Rule::OneLineOr},
      {"user_name", &H::user_name, Rule::OneLineOr},
      {"nick_name", &H::nick_name, Rule::OneLineOr},
      {"head", &H::head, Rule::OneLineOr},
      {"sex", &H::sex, Rule::OneLineOr},
      {"birth", &H::birth, Rule::OneLineOr},
      {"loc1", &H::loc1, Rule::OneLineOr},
      {"loc2", &H::loc2, Rule::OneLineOr},
      {"create_time", &H::create_time, Rule::OneLineOr},
      {"update_time", &H::update_time, Rule::OneLineOr},
      {"is_dedounce", &H::is_dedounce, Rule::OneLineOr},
      {"del_flag", &H::del_flag, Rule::OneLineOr},
      {"follower_count", &H::followedcount, Rule::OneLineOr},
      {"view_count", &H::viewcount, Rule::OneLineOr},
      {"kiss_count", &H::kisscount, Rule::OneLineOr},
      {"reply_count", &H::replycount, Rule::OneLineOr},
      {"photo_count", &H::photocount, Rule::OneLineOr},
      {"notify_kissed", &H::notifykissed, Rule::OneLineOr},
      {"notify_Followed", &H::notifyFollowed, Rule::OneLineOr},
      {"notify_replyed", &H::notifyreplyed, Rule::OneLineOr},
      {"followed", &H::followed, Rule::OneLineOr},
      {"signature", &H::signature, Rule::Raw},
  };
  // Wraps HeadPersonInfo's two steps, create and then InitVaribles, as the single-call Maker that
  // checkTextFields expects.
  entitytest::Maker<H> make = [](const pf::Value& reply) {
    auto h = H::create();
    h->InitVaribles(reply);
    return h;
  };
  entitytest::checkTextFields<H>("HeadPersonInfo", make, rows);
}

TEST(HeadPersonInfo, FillsEveryFieldWithItsOwnRule) {
  auto h = HeadPersonInfo::create();
  // In this fixture nick_name loses its line breaks. null, "<N/A>", "", "<null>" and the missing
  // loc2 all read as "0", and true reads as "1". The 20-digit uid keeps every digit, and signature
  // keeps its line break.
  h->InitVaribles(parse(R"({
      "status": 0, "uid": 12345678901234567890, "nick_name": "A\nB\n", "head": null,
      "sex": "<N/A>", "birth": "", "loc1": "<null>", "follower_count": 5, "view_count": 6,
      "kiss_count": 7, "reply_count": 8, "photo_count": 9, "notify_kissed": 1,
      "notify_Followed": 2, "notify_replyed": 3, "followed": true, "signature": "two\nlines"})"));
  EXPECT_EQ(h->status, "0");
  EXPECT_EQ(h->uid, "12345678901234567890");
  EXPECT_EQ(h->nick_name, "AB");
  EXPECT_EQ(h->head, "0");
  EXPECT_EQ(h->sex, "0");
  EXPECT_EQ(h->birth, "0");
  EXPECT_EQ(h->loc1, "0");
  EXPECT_EQ(h->loc2, "0");  // missing
  EXPECT_EQ(h->followedcount, "5");
  EXPECT_EQ(h->viewcount, "6");
  EXPECT_EQ(h->kisscount, "7");
  EXPECT_EQ(h->replycount, "8");
  EXPECT_EQ(h->photocount, "9");
  EXPECT_EQ(h->notifykissed, "1");
  EXPECT_EQ(h->notifyFollowed, "2");
  EXPECT_EQ(h->notifyreplyed, "3");
  EXPECT_EQ(h->followed, "1");
  EXPECT_EQ(h->signature, "two\nlines");

  // A second call replaces earlier values rather than merging with them: signature, read raw,
  // becomes "".
  h->InitVaribles(parse("{}"));
  EXPECT_EQ(h->signature, "");
  h->SetNickName("Bob");
  EXPECT_EQ(h->nick_name, "Bob");
}

}  // namespace
