// The message store: its parsers as the screens call them, the list operations, cursors and time
// flags, and the four archives on real files.
#include <gtest/gtest.h>

#include <set>
#include <chrono>
#include <thread>

#include "app/TestSingletons.h"
#include "common/KLConstants.h"
#include "messages/KLMessageData.h"
#include "model/CommentEntity.h"
#include "model/EntityLayout.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "model/VisitorEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/archive.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/notification_center.h"
#include "profile/PersonalPhotoEntity.h"
#include "tests/support/platform_test.h"

namespace {

pf::Value json(const std::string& text) { return pf::json::parse(text).value(); }

// Fixture for the store tests: each test uses the shared store and a sizer that records every
// measurement, and the destructor resets the app's singletons when the test ends.
class MessageDataTest : public kltest::PlatformTest {
 protected:
  // Installs a text sizer that records the text, font and width of each request and always answers
  // 7 by 20, so tests can check which string a parser measured and that attLabelSize holds exactly
  // 7 and 20.
  MessageDataTest() {
    EntityLayout::setSizer([this](const std::string& text, double font, double width) {
      // The lock is needed because parsing also runs off the main thread, as in the last test, and
      // its sizer calls would otherwise race the reads below.
      std::lock_guard lock(measuredMutex);
      measured.push_back({text, font, width});
      return pf::Size{7, 20};
    });
  }
  // Resets the app's singletons after every test, so later tests do not inherit the store's state
  // in memory.
  ~MessageDataTest() override { apptest::resetAppSingletons(); }

  // One recorded sizer call; the defaulted equality lets an expectation compare text, font and
  // width at once.
  struct Measure {
    std::string text;
    double font;
    double width;
    bool operator==(const Measure&) const = default;
  };
  // Returns a default Measure with empty text when nothing has been measured yet, so checks never
  // index an empty vector.
  Measure lastMeasure() {
    std::lock_guard lock(measuredMutex);
    return measured.empty() ? Measure{} : measured.back();
  }
  // Taken before and after a parse to show the parse made no sizer call at all.
  std::size_t measureCount() {
    std::lock_guard lock(measuredMutex);
    return measured.size();
  }

  // Flattens an optional list to its rids in order. An absent list and an empty list both give an
  // empty vector, so tests that must tell them apart check the optional itself.
  static std::vector<std::string> rids(const std::optional<KLMessageData::Comments>& list) {
    std::vector<std::string> out;
    if (list)
      for (const auto& c : *list) out.push_back(c->rid);
    return out;
  }
  // Builds a bare reply with only rid, mid and uid set. The defaults are mid "1" and uid "5", so
  // archive tests spell out only the field the case depends on.
  static std::shared_ptr<CommentEntity> reply(const std::string& rid, const std::string& mid = "1",
                                              const std::string& uid = "5") {
    auto c = CommentEntity::create();
    c->rid = rid;
    c->mid = mid;
    c->uid = uid;
    return c;
  }

  // Taken when the fixture is built, so every test body works on the same instance that
  // notifications reach.
  std::shared_ptr<KLMessageData> store = KLMessageData::shared();
  // Guards measured, because the sizer may run on another thread while the test body reads.
  std::mutex measuredMutex;
  std::vector<Measure> measured;
};

// ---- Value conversion.

// One member read through each kind of field: "uid" (integer text), "width" (decimal text),
// "nick_name" (text), "touid" (raw text), "is_realname" (flag).
TEST_F(MessageDataTest, EveryKindOfFieldConvertsItsValue) {
  // Each row is one JSON value written under all five keys, with the text each kind of field must
  // produce. For example 640.5 gives "0" as an integer but "640.5" as a decimal, and null gives
  // empty text but "<null>" as raw text.
  const struct {
    const char* json;  // nullptr: the member is missing
    const char* integer;
    const char* decimal;
    const char* text;
    const char* raw;
    bool flag;
  } cases[] = {
      {"\"42\"", "42", "42", "42", "42", true},
      {"9007199254740993", "9007199254740993", "9007199254740993", "9007199254740993", "9007199254740993", true},
      {"123456789012345678901234567890", "123456789012345678901234567890", "123456789012345678901234567890",
       "123456789012345678901234567890", "123456789012345678901234567890", true},
      {"\" 7 \"", " 7 ", " 7 ", " 7 ", " 7 ", true},
      {"\"-0012\"", "-0012", "-0012", "-0012", "-0012", true},
      {"640.5", "0", "640.5", "640.5", "640.5", true},
      {"\"abc\"", "0", "0", "abc", "abc", false},
      {"\"yes\"", "0", "0", "yes", "yes", true},
      {"\"0x1\"", "0", "0", "0x1", "0x1", false},
      {"null", "0", "0", "", "<null>", false},
      {"\"<N/A>\"", "0", "0", "", "<N/A>", false},
      {"\"\"", "0", "0", "", "", false},
      {"true", "1", "1", "1", "1", true},
      {"false", "0", "0", "0", "0", false},
      {nullptr, "0", "0", "", "", false},
  };
  // The long numeric rows are compared as whole strings, so any lost or rounded digit in any kind
  // of field fails the row.
  for (const auto& c : cases) {
    // Labels each failure with its input, since the loop runs every row under one test.
    SCOPED_TRACE(c.json ? c.json : "missing");
    pf::Value obj = pf::Value::dict();
    // A nullptr row leaves all five keys out, which must read like empty text, "0" and false.
    if (c.json)
      for (const char* key : {"uid", "width", "nick_name", "touid", "is_realname"}) obj.set(key, json(c.json));
    // The font and width play no part here; this call is only used to convert the five members.
    auto e = store->commentWithDictionary_fontSize_widthLimit(obj, 14, 180);
    EXPECT_EQ(e->uid, c.integer);
    EXPECT_EQ(e->targetWidth, c.decimal);
    EXPECT_EQ(e->nickname, c.text);
    EXPECT_EQ(e->toUid, c.raw);
    EXPECT_EQ(e->isRealName, c.flag);
  }
}

// ---- Replies, likes, users and profiles.

TEST_F(MessageDataTest, RepliesComposeMeasureAndCheck) {
  // The reply prefix appears only when touid is a positive number, given as an integer or as text,
  // and to_nick_name is not empty. A zero, negative or missing touid, or an empty or missing name,
  // leaves the content unchanged.
  const struct {
    const char* json;
    const char* content;
  } prefixes[] = {
      {R"({"touid":12,"to_nick_name":"Lee","content":"hi"})", "回复 Lee: hi"},
      {R"({"touid":"12","to_nick_name":"Lee","content":"a\nb"})", "回复 Lee: a\nb"},
      {R"({"touid":0,"to_nick_name":"Lee","content":"hi"})", "hi"},
      {R"({"to_nick_name":"Lee","content":"hi"})", "hi"},
      {R"({"touid":12,"to_nick_name":"","content":"hi"})", "hi"},
      {R"({"touid":12,"content":"hi"})", "hi"},
      {R"({"touid":-3,"to_nick_name":"Lee","content":"hi"})", "hi"},
  };
  for (const auto& p : prefixes) {
    SCOPED_TRACE(p.json);
    // Each row must measure exactly the composed content, newline included, at the font and width
    // passed, and store the sizer's answer as a width and height dictionary.
    auto e = store->commentWithDictionary_fontSize_widthLimit(json(p.json), 15, 220);
    EXPECT_EQ(e->content, p.content);
    EXPECT_EQ(lastMeasure(), (Measure{p.content, 15, 220}));
    EXPECT_EQ(e->attLabelSize, pf::Value::dict({{"width", 7.0}, {"height", 20.0}}));
  }

  // A uid of -1 gets no size and makes no sizer call, which the unchanged count shows.
  std::size_t before = measureCount();
  auto system = store->commentWithDictionary_fontSize(json(R"({"uid":"-1","content":"hello"})"), 14);
  EXPECT_TRUE(system->attLabelSize.isNull());
  EXPECT_EQ(measureCount(), before);
  // A uid that is not a number becomes "0" and is still measured; the two-argument form uses width
  // 180.
  auto odd = store->commentWithDictionary_fontSize(json(R"({"uid":"abc","content":"hello"})"), 14);
  EXPECT_EQ(odd->uid, "0");
  EXPECT_EQ(lastMeasure(), (Measure{"hello", 14, 180}));

  // Class values "1", "2" and "4" mark a photo; "5", "0" and text that is not a number do not.
  for (const auto& [cls, photo] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {"2", true}, {"4", true}, {"5", false}, {"0", false}, {"x", false}})
    EXPECT_EQ(store->commentWithDictionary_fontSize(json(std::string(R"({"class":")") + cls + "\"}"), 14)->isPhoto,
              photo)
        << cls;
  // Even a null value yields an entity, with showTime already set and an empty uid.
  auto fresh = store->commentWithDictionary_fontSize(pf::Value(), 14);
  EXPECT_TRUE(fresh->showTime);
  EXPECT_EQ(fresh->uid, "");
}

TEST_F(MessageDataTest, ReplyPagesLikesUsersAndProfiles) {
  // Elements that are not objects are skipped. The last parsed element is the last one measured,
  // at the default 14 and 180.
  auto page = store->arrayCommentEntitysWithDictionary(json(
      R"({"data":[{"rid":"9007199254740993","content":"好美[微笑]"},null,7,{"rid":"12","content":"谢谢"}]})"));
  ASSERT_EQ(page.size(), 2u) << "elements that are not objects are passed over";
  EXPECT_EQ(page[0]->rid, "9007199254740993");
  EXPECT_EQ(lastMeasure(), (Measure{"谢谢", 14, 180}));
  // Gives the index of the matching rid, or -1 when none matches, an empty list included.
  EXPECT_EQ(KLMessageData::rowAtCommentArray_rid(page, "12"), 1);
  EXPECT_EQ(KLMessageData::rowAtCommentArray_rid(page, "13"), -1);
  EXPECT_EQ(KLMessageData::rowAtCommentArray_rid({}, "12"), -1);
  // A missing data member, an object or string under data, or a top-level array each give an empty
  // page.
  for (const char* bad : {R"({"status":0})", R"({"data":{"a":1}})", "[]", R"({"data":"x"})"})
    EXPECT_TRUE(store->arrayCommentEntitysWithDictionary(json(bad)).empty()) << bad;

  // Likes drop line breaks from their content, so "very\nnice" becomes "verynice", and they are
  // never measured.
  std::size_t before = measureCount();
  auto like = store->gifWithDictionary(json(R"({"uid":5,"mid":"77","touid":3,"to_nick_name":"Lee","content":"very\nnice"})"));
  EXPECT_EQ(like->content, "verynice");
  EXPECT_TRUE(like->attLabelSize.isNull());
  EXPECT_EQ(measureCount(), before);

  // With is_wealthed set to 1 the level number and a fixed label are put before the nickname; with
  // 0 the nickname is left alone.
  auto rich = store->fansWithDictionary(json(R"({"uid":"8","nick_name":"abc","is_wealthed":1,"wealth_level":3})"));
  EXPECT_EQ(rich->nicknameLiveRoom, "3级富豪abc");
  EXPECT_EQ(store->fansWithDictionary(json(R"({"nick_name":"abc","is_wealthed":0,"wealth_level":3})"))->nicknameLiveRoom,
            "abc");

  // A missing pm_enable, or one that is not a number, reads as "1"; only a numeric 0 gives "0".
  for (const auto& [pm, want] : std::vector<std::pair<const char*, const char*>>{
           {"{}", "1"}, {R"({"pm_enable":"yes"})", "1"}, {R"({"pm_enable":0})", "0"}, {R"({"pm_enable":"1"})", "1"}})
    EXPECT_EQ(store->personInfoEntityWithDictionary(json(pm))->privateEnable, want) << pm;
  // The 20-digit uid is kept as text. The gift_list entry of type "house" sets received_villa from
  // its receive_num, received_diamond comes from its own key, and counters not listed stay "0".
  auto profile = store->personInfoEntityWithDictionary(
      json(R"({"uid":12345678901234567890,"received_diamond":4,"gift_list":[{"type":"house","receive_num":"2"}]})"));
  EXPECT_EQ(profile->uid, "12345678901234567890");
  EXPECT_EQ(profile->received_villa, "2");
  EXPECT_EQ(profile->received_diamond, "4");
  EXPECT_EQ(profile->received_crown, "0");
}

// ---- Conversations, picture replies, visitors, picture records.

TEST_F(MessageDataTest, ConversationRowsAndMerging) {
  // Each row takes toUid from user.uid. A last message of class 3 shows a fixed picture label
  // instead of its content, while class 0 or a missing class keeps the content.
  auto rows = store->arrayPrivateMsgListEntitysWithDictionary(json(R"({"data":[
      {"user":{"uid":"9007199254740993","nick_name":"Bob"},"last_pm":{"uid":3,"class":3,"content":"photo"}},
      {"user":{"uid":"7"},"last_pm":{"uid":7,"class":0,"content":"hi"}},
      {"user":{"uid":"7"},"last_pm":{"uid":7,"content":"again"}}]})"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->toUid, "9007199254740993");
  EXPECT_EQ(rows[0]->msgEntity->content, "[图片]");
  EXPECT_EQ(rows[1]->msgEntity->content, "hi");
  EXPECT_EQ(lastMeasure(), (Measure{"again", 14, 180}));
  // Class 3 given as text also swaps in the label, and the label is what gets measured.
  auto photo = store->privateMsgListEntityWithDictionary(json(R"({"last_pm":{"uid":3,"class":"3","content":"x"}})"));
  EXPECT_EQ(lastMeasure(), (Measure{"[图片]", 14, 180}));

  // Merging skips rows whose peer is already in the target and returns the target itself. Here
  // peer 7 is already shown, so of the three page rows only row 0 is appended.
  KLMessageData::Conversations shown = {rows[1]};
  auto& merged = KLMessageData::addPrivateMsgListToArray_fromArray(shown, rows);
  EXPECT_EQ(&merged, &shown);
  ASSERT_EQ(shown.size(), 2u) << "peer 7 is shown already; the page repeats it";
  EXPECT_EQ(shown[1], rows[0]);
  // Within one page, the first row of a new peer wins and later rows for that peer are dropped.
  KLMessageData::Conversations fresh;
  KLMessageData::addPrivateMsgListToArray_fromArray(fresh, {rows[1], rows[2]});
  ASSERT_EQ(fresh.size(), 1u) << "two rows of one new peer add the first";
  EXPECT_EQ(fresh[0], rows[1]);
  // Reads the last row's toUid, or nothing for an empty list.
  EXPECT_EQ(KLMessageData::toUidOfLastPrivateMsgListWithArray(shown), std::optional<std::string>("9007199254740993"));
  EXPECT_FALSE(KLMessageData::toUidOfLastPrivateMsgListWithArray({}));
}

TEST_F(MessageDataTest, ConversationTimeFlagsAndCursors) {
  // The list comes newest first. A message shows its time when it is at least 300 s newer than the
  // message after it, so the first gap of 240 s gives false and the second gap of 360 s gives
  // true. Detail messages are measured at font 15 and width 180.
  auto messages = store->arrayPrivateDetailEntitysWithDictionary(json(R"({"data":[
      {"rid":"30","create_time":"2024-05-01 10:00:00","content":"c"},
      {"rid":"20","create_time":"2024-05-01 09:56:00","content":"b"},
      {"rid":"10","create_time":"2024-05-01 09:50:00","content":"a"}]})"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_FALSE(messages[0]->showTime) << "240 s after the next";
  EXPECT_TRUE(messages[1]->showTime) << "360 s after the next";
  EXPECT_TRUE(messages[2]->showTime) << "the oldest always shows it";
  EXPECT_EQ(lastMeasure(), (Measure{"a", 15, 180}));
  // The latest rid is the first element's and the last rid is the final element's, as the
  // newest-first order implies.
  EXPECT_EQ(KLMessageData::ridOfLatestPrivateMsgWithArray(messages), std::optional<std::string>("30"));
  EXPECT_EQ(KLMessageData::ridOfLastPrivateMsgWithArray(messages), std::optional<std::string>("10"));
  EXPECT_FALSE(KLMessageData::ridOfLatestPrivateMsgWithArray({}));
  EXPECT_FALSE(KLMessageData::ridOfLastPrivateMsgWithArray({}));

  // Exactly 300 s shows the time; a time that does not parse does not.
  auto one = store->arrayPrivateDetailEntitysWithDictionary(json(R"({"data":[{"create_time":"x"}]})"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0]->showTime);
  // Builds a reply whose only member is create_time, for the pairwise time checks below.
  auto at = [&](const char* time) {
    return store->commentWithDictionary_fontSize(json(std::string(R"({"create_time":")") + time + "\"}"), 15);
  };
  // The threshold is inclusive: 300 s shows, 299 s does not. No previous entry shows, and a
  // current time that does not parse does not.
  EXPECT_TRUE(KLMessageData::compareTimeWithCurrentEntity_previousEntity(at("2024-05-01 10:05:00"), at("2024-05-01 10:00:00")));
  EXPECT_FALSE(KLMessageData::compareTimeWithCurrentEntity_previousEntity(at("2024-05-01 10:04:59"), at("2024-05-01 10:00:00")));
  EXPECT_TRUE(KLMessageData::compareTimeWithCurrentEntity_previousEntity(at("2024-05-01 10:00:00"), nullptr));
  EXPECT_FALSE(KLMessageData::compareTimeWithCurrentEntity_previousEntity(at("bad"), at("2024-05-01 10:00:00")));
  // An index past the end of the array reads as true.
  EXPECT_TRUE(KLMessageData::compareTimeInArray_index({at("a")}, 1));
}

TEST_F(MessageDataTest, PictureRepliesVisitorsAndPictureRecords) {
  // The content is composed as the sender's nickname, the reply word and the target's nickname
  // when to_nick_name is present, and otherwise as the nickname, " : " and the text. These rows
  // are measured at 14 and 200.
  auto replies = store->arrayImageReplyEntitysWithDictionary(json(
      R"({"data":[{"rid":"9007199254740993","nick_name":"Ann","to_nick_name":"Bob","content":"hi"},)"
      R"({"rid":"12","nick_name":"Ann","content":"hi"}]})"));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]->content, "Ann 回复 Bob: hi");
  EXPECT_EQ(replies[1]->content, "Ann : hi");
  EXPECT_EQ(lastMeasure(), (Measure{"Ann : hi", 14, 200}));
  // The last rid is the final element's; the row lookup returns an index or -1, as for replies.
  EXPECT_EQ(KLMessageData::ridOfLastImageReplyWithArray(replies), std::optional<std::string>("12"));
  EXPECT_EQ(KLMessageData::rowAtImageReplyArray_rid(replies, "9007199254740993"), 0);
  EXPECT_EQ(KLMessageData::rowAtImageReplyArray_rid(replies, "13"), -1);
  EXPECT_FALSE(KLMessageData::ridOfLastImageReplyWithArray({}));

  // Visitors keep their large uid as text; a value without data gives an empty list.
  auto visitors = store->arrayImageVisitorWithDictionary(
      json(R"({"data":[{"uid":"9007199254740993","mid":"5","nick_name":"七七"},{"uid":"8","nick_name":"Kiki"}]})"));
  ASSERT_EQ(visitors.size(), 2u);
  EXPECT_EQ(visitors[0]->uid, "9007199254740993");
  EXPECT_EQ(visitors[1]->nickname, "Kiki");
  EXPECT_TRUE(store->arrayImageVisitorWithDictionary(json("{}")).empty());

  // showAudio is true for any nonzero voice_dur, as text or as a number, 0.5 included; "0" or a
  // missing duration give false.
  const struct {
    const char* json;
    bool audio;
  } photos[] = {{R"({"voice_dur":"0"})", false}, {"{}", false}, {R"({"voice_dur":"3"})", true}, {R"({"voice_dur":0.5})", true}};
  for (const auto& p : photos)
    EXPECT_EQ(KLMessageData::imageDetailEntityWithPersonalPhotoEntity(
                  *PersonalPhotoEntity::generateEntityWith(json(p.json)))->showAudio,
              p.audio)
        << p.json;
  // incurrentts 1 sets voting to "1". The imagePath is built from image_contsign, and isImageExist
  // is false for this new entity.
  auto photo = PersonalPhotoEntity::generateEntityWith(json(
      R"({"mid":9007199254740993,"uid":"42","content":"cap","create_time":"2024-01-01 00:00:00","width":640,)"
      R"("height":"960","image_contsign":"9,9","voice_contsign":"v1","voice_dur":"12","incurrentts":1,"district":"北京"})"));
  EXPECT_EQ(photo->voting, "1");
  EXPECT_EQ(photo->district, "北京");
  EXPECT_FALSE(photo->isImageExist);
  EXPECT_NE(photo->imagePath.find("9,9"), std::string::npos);
  // The detail copies the photo's fields as text, with content becoming sign, image_contsign
  // becoming pictureId and voice_contsign becoming audioId. Nickname and portraitId are left
  // empty.
  auto d = KLMessageData::imageDetailEntityWithPersonalPhotoEntity(*photo);
  EXPECT_EQ(d->mid, "9007199254740993");
  EXPECT_EQ(d->uid, "42");
  EXPECT_EQ(d->sign, "cap");
  EXPECT_EQ(d->createTime, "2024-01-01 00:00:00");
  EXPECT_EQ(d->width, "640");
  EXPECT_EQ(d->height, "960");
  EXPECT_EQ(d->pictureId, "9,9");
  EXPECT_EQ(d->audioId, "v1");
  EXPECT_EQ(d->audioLendth, "12");
  EXPECT_TRUE(d->showAudio);
  EXPECT_EQ(d->nickname, "") << "the caller sets it";
  EXPECT_EQ(d->portraitId, "");
}

// ---- Live room.

TEST_F(MessageDataTest, LiveRoomRowsGiftsMergingAndCursors) {
  // Audience rows sit under data.message_list, and the string element is skipped. The first row
  // loses its CRLF, the gift row keeps its content, and only the type 0 row gets "@" and the
  // receiver's nickname before its text. The measured text is the sender's nickname, two spaces
  // and the content, at 15 and 250.
  auto audience = store->arrayAudienceMsgListEntitysWithDictionary(json(R"({"data":{"message_list":[
      {"uid":1,"lmid":"9007199254740993","type":1,"content":"a\r\nb","sender":{"uid":1,"nick_name":"Ann"},"receiver":{"uid":2,"nick_name":"Bob"}},
      {"uid":1,"lmid":"11","type":2,"content":"送出玫瑰","sender":{"uid":1,"nick_name":"Ann","is_wealthed":1,"wealth_level":5}},
      {"uid":1,"lmid":"12","type":0,"content":"hi","sender":{"uid":-1,"nick_name":"Ann"},"receiver":{"uid":2,"nick_name":"Bob"}},
      "x"]}})"));
  ASSERT_EQ(audience.size(), 3u);
  EXPECT_EQ(audience[0]->msgEntity->content, "ab");
  EXPECT_EQ(audience[1]->msgEntity->content, "送出玫瑰");
  EXPECT_EQ(audience[2]->msgEntity->content, "@Bob hi") << "the message's own uid decides, not the sender's";
  EXPECT_EQ(lastMeasure(), (Measure{"Ann  @Bob hi", 15, 250}));
  // Live-room rows never show a time.
  for (const auto& row : audience) EXPECT_FALSE(row->msgEntity->showTime);
  // The wealth prefix goes on the sender's nickname in the measured text, as it does for fans.
  store->liveRoomMsgEntityWithDictionary(json(R"({"uid":1,"type":2,"content":"c","sender":{"nick_name":"Ann","is_wealthed":1,"wealth_level":5}})"));
  EXPECT_EQ(lastMeasure(), (Measure{"5级富豪Ann  c", 15, 250}));
  std::size_t before = measureCount();
  // A uid of -1 skips measuring here as it does for replies.
  auto system = store->liveRoomMsgEntityWithDictionary(json(R"({"uid":-1,"type":1,"content":"welcome"})"));
  EXPECT_TRUE(system->msgEntity->attLabelSize.isNull());
  EXPECT_EQ(measureCount(), before);
  // A null value gives no row at all, yet the comment builder on its own still returns an entity
  // with empty content.
  EXPECT_FALSE(store->liveRoomMsgEntityWithDictionary(pf::Value()));
  EXPECT_TRUE(store->commentLiveRoomWithDictionary_fontSize_widthLimit(pf::Value(), 15, 250)->content.empty());

  // Anchor rows sit directly under data. A receiver with uid 2 gets the "@" prefix and one with
  // uid -1 does not; these rows are measured as the bare content at 15 and 220.
  auto anchor = store->arrayAnchorMsgListEntitysWithDictionary(json(R"({"data":[
      {"uid":1,"lmid":"20","type":1,"content":"hi","receiver":{"uid":2,"nick_name":"Mia"}},
      {"uid":1,"lmid":"21","type":1,"content":"hi","receiver":{"uid":-1,"nick_name":"Mia"}}]})"));
  ASSERT_EQ(anchor.size(), 2u);
  EXPECT_EQ(anchor[0]->msgEntity->content, "@Mia hi");
  EXPECT_EQ(anchor[1]->msgEntity->content, "hi");
  EXPECT_EQ(lastMeasure(), (Measure{"hi", 15, 220}));
  EXPECT_FALSE(anchor[0]->msgEntity->showTime);
  // A top-level array gives no row.
  EXPECT_FALSE(store->liveRoomAnchorMsgEntityWithDictionary(json("[]")));

  // Gifts sit under data.gift_list. gtid is kept as text and number becomes an integer, 0 when
  // missing; a null value or an array under data gives nothing.
  auto gifts = store->arrayGiftListEntitysWithDictionary(
      json(R"({"data":{"gift_list":[{"gtid":9007199254740993,"gtype":"rose","number":"3"},{"gtid":2}]}})"));
  ASSERT_EQ(gifts.size(), 2u);
  EXPECT_EQ(gifts[0]->gtid, "9007199254740993");
  EXPECT_EQ(gifts[0]->number, 3);
  EXPECT_EQ(gifts[1]->number, 0);
  EXPECT_FALSE(store->liveRoomGiftEntityWithDictionary(pf::Value()));
  EXPECT_TRUE(store->arrayGiftListEntitysWithDictionary(json(R"({"data":[1]})")).empty());

  // Merging keeps the first row of each lmid, also within one page.
  KLMessageData::LiveRoomMsgs shown = {audience[1]};
  // The target holds lmid 11. The page brings the large lmid, 11, the large lmid again and 12, so
  // only the first large-lmid row and 12 are appended, giving 3 rows.
  KLMessageData::addAudienceeMsgListToArray_fromArray(shown, {audience[0], audience[1], audience[0], audience[2]});
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], audience[0]);
  EXPECT_EQ(shown[2], audience[2]);
  KLMessageData::LiveRoomMsgs anchors;
  // Anchor merging drops the repeated row inside one page, leaving 2.
  KLMessageData::addAnchorMsgListToArray_fromArray(anchors, {anchor[0], anchor[0], anchor[1]});
  EXPECT_EQ(anchors.size(), 2u);
  // The latest lmid of a live-room or anchor list is its last element's, so 12 for the merged list
  // and 21 for the anchor page.
  EXPECT_EQ(KLMessageData::lmidOfLatestLiveRomMsgWithArray(shown), std::optional<std::string>("12"));
  EXPECT_EQ(KLMessageData::lmidOfLatestAnchorMsgWithArray(anchor), std::optional<std::string>("21"));
  EXPECT_EQ(KLMessageData::lmidOfLatestLiveRomMsgWithArray({audience[0]}), std::optional<std::string>("9007199254740993"));
  EXPECT_FALSE(KLMessageData::lmidOfLatestAnchorMsgWithArray({}));
  EXPECT_FALSE(KLMessageData::lmidOfLatestLiveRomMsgWithArray({}));
}

// ---- Archives.

TEST_F(MessageDataTest, RepliesArchiveDedupRemoveAndClear) {
  // The replies archive lives under the app's caches directory. It reads as absent until something
  // is stored, and removing from nothing creates no file.
  EXPECT_EQ(store->pathComment(), pf::AppHome::caches() + "/Message/Comment");
  EXPECT_FALSE(store->arrayComment()) << "nothing stored yet";
  store->removeCommentWithMid("1");
  EXPECT_FALSE(pf::files::exists(store->pathComment())) << "a removal from nothing writes nothing";

  // Replies are deduplicated by rid, so the third add, with a stored rid but another mid, is
  // dropped and the order of first arrival is kept.
  store->addComment(reply("9007199254740993", "77"));
  store->addComment(reply("2", "77"));
  store->addComment(reply("9007199254740993", "78"));  // its rid is stored
  store->addComment(reply("3", "79"));
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"9007199254740993", "2", "3"}));

  // A page is one cycle, with the same rule inside the page.
  auto after = store->addCommentWithDictionary(json(
      R"({"data":[{"rid":"4","mid":"80","content":"x"},{"rid":"2","mid":"80"},{"rid":"4","mid":"81"},{"rid":"5","mid":"77"}]})"));
  // A page skips rids already stored and rids repeated within itself. rid 4 keeps its first form,
  // mid 80 with content "x", and the result returned equals what is stored.
  EXPECT_EQ(rids(after), (std::vector<std::string>{"9007199254740993", "2", "3", "4", "5"}));
  EXPECT_EQ(rids(store->arrayComment()), rids(after));
  EXPECT_EQ(store->arrayComment()->at(3)->content, "x");

  // Removal by mid takes every reply with that mid: mid 77 matched the large rid, 2 and 5, leaving
  // 3 and 4.
  store->removeCommentWithMid("77");
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"3", "4"}));
  // Removal by entity matches on rid alone, since this reply carries mid "1" while the stored one
  // has mid 80.
  store->removeCommentWithCommentEntity(reply("4"));
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"3"}));
  store->removeCommentWithCommentEntity(reply("3"));
  // Removing the last reply leaves a stored empty list, unlike a refresh with an empty page below.
  ASSERT_TRUE(store->arrayComment()) << "an emptied list is still a list";
  EXPECT_TRUE(store->arrayComment()->empty());

  // A refresh replaces the list with its page.
  store->addComment(reply("1"));
  // A refresh replaces the whole list with its deduplicated page. An empty page returns empty and
  // leaves the list absent.
  EXPECT_EQ(rids(store->refreshCommentWithDictionary(json(R"({"data":[{"rid":"8"},{"rid":"8"},{"rid":"9"}]})"))),
            (std::vector<std::string>{"8", "9"}));
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"8", "9"}));
  EXPECT_TRUE(store->refreshCommentWithDictionary(json(R"({"data":[]})")).empty());
  EXPECT_FALSE(store->arrayComment());

  // After a reset the file still exists but reads as absent, and the next add starts a new list
  // from scratch.
  store->addComment(reply("1"));
  store->resetComment();
  EXPECT_TRUE(pf::files::exists(store->pathComment()));
  EXPECT_FALSE(store->arrayComment());
  store->addComment(reply("6"));
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"6"}));
}

// Likes are deduplicated on the uid and mid pair: the stored set is (5,77), (5,78) and (6,77), and
// of the page only the first (7,78) is new, so the result has 4 entries with uid 7 last.
TEST_F(MessageDataTest, LikesArchive) {
  auto like = [](const char* uid, const char* mid) { return reply(std::string(uid) + "-" + mid, mid, uid); };
  store->addGift(like("5", "77"));
  store->addGift(like("5", "77"));
  store->addGift(like("5", "78"));
  store->addGift(like("6", "77"));
  auto page = store->addGiftWithDictionary(
      json(R"({"data":[{"uid":"5","mid":"78","content":"a\nb"},{"uid":"7","mid":"78","content":"a\nb"},{"uid":"7","mid":"78"}]})"));
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[3]->uid, "7");
  EXPECT_EQ(page[3]->content, "ab");
  // Removing mid 78 leaves (5,77) and (6,77) in their order.
  store->removeGiftWithMid("78");
  auto left = store->arrayGift();
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 2u);
  EXPECT_EQ((*left)[0]->uid, "5");
  EXPECT_EQ((*left)[1]->uid, "6");
  // A refresh replaces the likes with its page, and a reset leaves them absent.
  EXPECT_EQ(store->refreshGiftWithDictionary(json(R"({"data":[{"uid":"9","mid":"1"}]})")).size(), 1u);
  EXPECT_EQ(store->arrayGift()->size(), 1u);
  store->resetGift();
  EXPECT_FALSE(store->arrayGift());
}

// Visitors are grouped by picture mid; a mid with no visitors reads as absent.
TEST_F(MessageDataTest, VisitorsArchiveGroupsByPicture) {
  EXPECT_FALSE(store->arrayImageVisitorWithMid("5"));
  store->addImageVisitorWithDictionary(json(
      R"({"data":[{"uid":"9007199254740993","mid":"5"},{"uid":"8","mid":"5"},{"uid":"8","mid":"9007199254740995"}]})"));
  auto five = store->arrayImageVisitorWithMid("5");
  ASSERT_TRUE(five);
  ASSERT_EQ(five->size(), 2u);
  EXPECT_EQ((*five)[0]->uid, "9007199254740993");
  EXPECT_EQ(store->arrayImageVisitorWithMid("9007199254740995")->size(), 1u);
  EXPECT_FALSE(store->arrayImageVisitorWithMid("9007199254740994"));

  // A visitor already listed leaves the file untouched.
  auto bytes = pf::files::read(store->pathImageVisitor());
  // The file bytes are kept to show that the next add writes nothing.
  ASSERT_TRUE(bytes.ok());
  // A uid already listed for mid 5 leaves the file byte for byte unchanged, even with a new
  // nickname.
  store->addImageVisitor(store->visitorWithDictionary(json(R"({"uid":"8","mid":"5","nick_name":"new"})")));
  EXPECT_EQ(pf::files::read(store->pathImageVisitor()).value(), bytes.value());
  // A new visitor is appended at the end of its picture's group.
  store->addImageVisitor(store->visitorWithDictionary(json(R"({"uid":"10","mid":"5"})")));
  EXPECT_EQ(store->arrayImageVisitorWithMid("5")->back()->uid, "10");

  // Resetting one mid removes only that group; the full reset removes every group.
  store->resetImageVisitorWithMid("5");
  EXPECT_FALSE(store->arrayImageVisitorWithMid("5"));
  EXPECT_EQ(store->arrayImageVisitorWithMid("9007199254740995")->size(), 1u);
  store->resetImageVisitor();
  EXPECT_FALSE(store->arrayImageVisitorWithMid("9007199254740995"));
}

// Replies, likes and visitors are stored under the large mid and under 6, and a reply counter is
// stored, so each kind of clearing can be seen.
TEST_F(MessageDataTest, LogoutClearsAndADeletedPictureDropsItsRepliesAndLikes) {
  store->addCommentWithDictionary(json(R"({"data":[{"rid":"1","mid":"9007199254740993"},{"rid":"2","mid":"6"},{"rid":"3","mid":"9007199254740993"}]})"));
  store->addGiftWithDictionary(json(R"({"data":[{"uid":"1","mid":"9007199254740993"},{"uid":"2","mid":"6"}]})"));
  store->addImageVisitorWithDictionary(json(R"({"data":[{"uid":"1","mid":"9007199254740993"}]})"));
  auto counters = NotificationEntity::create();
  counters->replyCount = "4";
  store->addNotification(counters);

  auto& centre = pf::NotificationCenter::shared();
  // A delete notification without a mid removes nothing.
  centre.post(kDeleteImageSuccessNotification, nullptr, pf::Value::dict());
  EXPECT_EQ(rids(store->arrayComment()).size(), 3u) << "no mid, nothing removed";
  // With the mid as a JSON text value, replies and likes of that picture go, those under mid 6
  // stay, and its visitors stay too.
  centre.post(kDeleteImageSuccessNotification, nullptr, pf::Value::dict({{"mid", json("9007199254740993")}}));
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"2"}));
  ASSERT_EQ(store->arrayGift()->size(), 1u);
  EXPECT_EQ(store->arrayGift()->front()->mid, "6");
  EXPECT_EQ(store->arrayImageVisitorWithMid("9007199254740993")->size(), 1u) << "visitors stay";

  // Sign-out clears replies, likes and visitors and sets the notification counters back to "0".
  centre.post("SUCCESFORLOGOUT", this);
  EXPECT_FALSE(store->arrayComment());
  EXPECT_FALSE(store->arrayGift());
  EXPECT_FALSE(store->arrayImageVisitorWithMid("9007199254740993"));
  EXPECT_EQ(store->notificationData()->replyCount, "0");

  // What was stored survives the store (a restart).
  store->addComment(reply("7"));
  // Dropping the shared instance and taking a new one makes the store read its list back from the
  // file.
  KLMessageData::releaseShared();
  EXPECT_EQ(rids(KLMessageData::shared()->arrayComment()), (std::vector<std::string>{"7"}));
}

// A viewed photo's burn is asked again a bounded number of times, for its own account only, and
// still reads burnt after the asking ends; sign-out forgets every account's.
TEST_F(MessageDataTest, UnansweredBurnsAreAskedAgainBoundedlyForTheirOwnAccount) {
  // Unanswered burns are kept per account. burnsToAskAgain returns the account's burns that still
  // have asks left, skipping those passed as already on their way.
  store->addUnansweredBurn("7", "31");
  store->addUnansweredBurn("7", "32");
  EXPECT_TRUE(store->burnsToAskAgain("8", {}).empty());
  EXPECT_FALSE(store->isBurnUnanswered("8", "31"));
  // One already on its way is not asked for, and that costs it no ask.
  EXPECT_EQ(store->burnsToAskAgain("7", {"32"}), std::vector<std::string>{"31"});
  for (int ask = 1; ask < KLMessageData::kBurnAsks; ++ask)
    ASSERT_EQ(store->burnsToAskAgain("7", {}), (std::vector<std::string>{"31", "32"})) << ask;
  EXPECT_EQ(store->burnsToAskAgain("7", {}), std::vector<std::string>{"32"}) << "31 has had its asks";
  EXPECT_TRUE(store->burnsToAskAgain("7", {}).empty());
  EXPECT_TRUE(store->isBurnUnanswered("7", "31")) << "no more asks, still burnt here";

  // A refused burn is never returned again but still reads as unanswered; only an answer removes
  // it.
  store->addUnansweredBurn("7", "33");
  store->burnRefused("7", "33");
  EXPECT_TRUE(store->burnsToAskAgain("7", {}).empty()) << "refused: never asked again";
  EXPECT_TRUE(store->isBurnUnanswered("7", "33"));
  store->burnAnswered("7", "33");
  EXPECT_FALSE(store->isBurnUnanswered("7", "33"));

  store->addUnansweredBurn("8", "41");
  // Sign-out empties the unanswered burns of both accounts.
  pf::NotificationCenter::shared().post("SUCCESFORLOGOUT", this);
  EXPECT_TRUE(store->unansweredBurns("7").empty());
  EXPECT_TRUE(store->unansweredBurns("8").empty());
}

// Unreadable bytes in each archive read as absent, a removal leaves them as they are, and the next
// add replaces them with a list holding only the new entry.
TEST_F(MessageDataTest, DamagedArchivesReadAsNothingAndAreReplacedByTheNextAdd) {
  for (const std::string& path : {store->pathComment(), store->pathGift(), store->pathImageVisitor()})
    ASSERT_TRUE(pf::files::writeAtomic(path, "not an archive").ok());
  EXPECT_FALSE(store->arrayComment());
  EXPECT_FALSE(store->arrayGift());
  EXPECT_FALSE(store->arrayImageVisitorWithMid("1"));
  store->removeCommentWithMid("1");
  EXPECT_EQ(pf::files::read(store->pathComment()).value(), "not an archive") << "a removal leaves it be";
  store->addComment(reply("1"));
  store->addGift(reply("1"));
  store->addImageVisitor(store->visitorWithDictionary(json(R"({"uid":"1","mid":"1"})")));
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"1"}));
  EXPECT_EQ(store->arrayGift()->size(), 1u);
  EXPECT_EQ(store->arrayImageVisitorWithMid("1")->size(), 1u);
  // An archive of another shape reads as nothing too.
  ASSERT_TRUE(pf::archive::write(store->pathComment(), pf::Value::dict({{"a", 1}})));
  EXPECT_FALSE(store->arrayComment());
}

// A page add writes only what it adds to the bytes it read or wrote last, yet the file is the
// same archive a whole rewrite makes, and anything that replaced the file meanwhile is read.
TEST_F(MessageDataTest, PageAddsGrowTheSameArchiveAndSeeFilesReplacedBehindTheStore) {
  // The older reply carries a fractional width, so the check below shows that a stored size is
  // kept exactly.
  auto older = reply("1");
  older->content = "早先的";
  older->attLabelSize = pf::Value::dict({{"width", 7.5}, {"height", 20.0}});
  // Writes a two-reply archive straight to the file, as if stored earlier.
  ASSERT_TRUE(pf::archive::write(store->pathComment(), pf::Value::array({pf::Value(older), pf::Value(reply("2"))})));

  auto page = json(R"({"data":[{"rid":"2"},{"rid":"9007199254740993","content":"新的[微笑]"}]})");
  // rid 2 is already stored, so the page adds only the large rid after the two stored replies.
  EXPECT_EQ(rids(store->addCommentWithDictionary(page)), (std::vector<std::string>{"1", "2", "9007199254740993"}));
  store->addComment(reply("4"));
  // After the page add and one single add, the file must decode to four replies and re-encode to
  // the same bytes, showing that the appending writes match a full rewrite.
  auto bytes = pf::files::read(store->pathComment()).value();
  auto root = pf::archive::decode(bytes);
  ASSERT_TRUE(root && root->isArray());
  ASSERT_EQ(root->size(), 4u);
  EXPECT_EQ(bytes, pf::archive::encode(*root)) << "byte for byte what a whole rewrite writes";
  EXPECT_EQ(root->at(0).objectAs<CommentEntity>()->content, "早先的");
  EXPECT_EQ(root->at(2).objectAs<CommentEntity>()->content, "新的[微笑]");

  // What the store hands out is the caller's own.
  auto shown = store->arrayComment().value();
  // Changing an entity that was handed out must not reach the store: the next read still gives the
  // old content and width 7.5.
  shown[0]->content = "changed on screen";
  shown[0]->attLabelSize.set("width", 99.0);
  auto again = store->arrayComment().value();
  EXPECT_EQ(again[0]->content, "早先的");
  EXPECT_EQ(again[0]->attLabelSize.get("width").asReal(), 7.5);

  // Replaced behind the store's back: by a list, then by something unreadable.
  ASSERT_TRUE(pf::archive::write(store->pathComment(), pf::Value::array({pf::Value(reply("8"))})));
  // A list written behind the store is read fresh, and the next page add appends to it, giving 8,
  // 2 and the large rid.
  EXPECT_EQ(rids(store->arrayComment()), (std::vector<std::string>{"8"}));
  EXPECT_EQ(rids(store->addCommentWithDictionary(page)), (std::vector<std::string>{"8", "2", "9007199254740993"}));
  // After unreadable bytes replace the file, it reads as absent and a page add starts a new list
  // from the page alone.
  ASSERT_TRUE(pf::files::writeAtomic(store->pathComment(), "not an archive"));
  EXPECT_FALSE(store->arrayComment());
  EXPECT_EQ(rids(store->addCommentWithDictionary(page)), (std::vector<std::string>{"2", "9007199254740993"}));
}

// A parse thread adds pages while the main thread adds, removes and clears: every change lands
// and none comes back.
TEST_F(MessageDataTest, PagesFromAThreadAndRemovalsOnTheMainThreadAllLand) {
  // The parser thread adds 20 pages of 10 replies, all with mid "1", plus one like per page with a
  // distinct uid.
  constexpr int kPages = 20;
  constexpr int kPerPage = 10;
  std::thread parser([&] {
    for (int p = 0; p < kPages; ++p) {
      std::string page = R"({"data":[)";
      for (int i = 0; i < kPerPage; ++i) {
        int n = p * kPerPage + i;
        // Each rid is a fixed base plus n, and all have the same digit count, so their text order
        // matches their numeric order and the sort check below is valid.
        page += (i ? "," : "") + std::string(R"({"rid":")") + std::to_string(9007199254740000LL + n) +
                R"(","mid":"1","content":"第)" + std::to_string(n) + R"(条[微笑]"})";
      }
      page += "]}";
      store->addCommentWithDictionary(json(page));
      store->addGiftWithDictionary(json(R"({"data":[{"uid":")" + std::to_string(p) + R"(","mid":"1"}]})"));
    }
  });
  // Holds the main-thread rids that must remain: odd iterations keep their reply, while even ones
  // remove it right after adding.
  std::set<std::string> mine;
  // The main thread starts once the first page is in (the other thread wakes no run loop).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!store->arrayComment() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Every fourth iteration also resets the notification and visitor archives, so writes to other
  // archives overlap with the parser's adds.
  for (int j = 0; j < 40; ++j) {
    auto c = reply("m" + std::to_string(j), "2");
    store->addComment(c);
    if (j % 2 == 0)
      store->removeCommentWithCommentEntity(c);
    else
      mine.insert(c->rid);
    if (j % 4 == 0) {
      store->resetNotification();
      store->resetImageVisitor();
    }
  }
  // Joined before checking, so all 200 parsed replies and 20 likes have been added.
  parser.join();
  auto stored = store->arrayComment();
  ASSERT_TRUE(stored);
  std::set<std::string> want = mine;
  for (int n = 0; n < kPages * kPerPage; ++n) want.insert(std::to_string(9007199254740000LL + n));
  std::vector<std::string> got = rids(stored);
  // Equal size and equal set together mean every expected rid is present once and no removed rid
  // came back.
  EXPECT_EQ(got.size(), want.size()) << "no rid twice";
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
  // The thread's replies keep their order.
  std::vector<std::string> theirs;
  for (const auto& r : got)
    if (r[0] != 'm') theirs.push_back(r);
  // The parser's rids, taken in stored order, must stay sorted, so the pages landed in the order
  // they were added.
  EXPECT_TRUE(std::is_sorted(theirs.begin(), theirs.end()));
  EXPECT_EQ(store->arrayGift()->size(), static_cast<std::size_t>(kPages));
  // Removing mid "1" takes every reply the parser added, leaving only the main thread's kept
  // replies.
  store->removeCommentWithMid("1");
  EXPECT_EQ(rids(store->arrayComment()).size(), mine.size());
}

}  // namespace
