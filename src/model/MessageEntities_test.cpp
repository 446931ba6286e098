/*
 * Tests the message-side entities built from server replies: notification counters, the picture
 * detail taken from a wall picture, image replies, private-message rows, gift entries and
 * live-room messages. Field tables go through the entitytest helpers, which try each reply key
 * under its rule for a given builder. A probe sizer records every text handed to EntityLayout, so
 * tests can check composed strings, font and width. Archive tests write into a temporary home and
 * check that damaged or missing files read as nothing.
 */
#include <gtest/gtest.h>

#include "feeds/PictureWallEntity.h"
#include "model/EntityFieldTable.h"
#include "model/EntityLayout.h"
#include "model/GiftListEntity.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "model/NotificationEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/core/archive.h"
#include "platform/core/json.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

using entitytest::Rule;
using N = NotificationEntity;
using R = KLImageReplyEntity;

pf::Value parse(const char* json) { return pf::json::parse(json).value(); }

// Keeps every text in call order, so tests read the latest one with back() and can count calls.
// The fixed 1 by 1 size means sizes themselves are not checked here.
struct SizerProbe {
  SizerProbe() {
    EntityLayout::setSizer([this](const std::string& text, double font, double width) {
      texts.push_back(text);
      lastFont = font;
      lastWidth = width;
      return pf::Size{1, 1};
    });
  }
  // Clearing the hook stops EntityLayout from calling a lambda whose captured this is gone.
  ~SizerProbe() { EntityLayout::setSizer(nullptr); }
  std::vector<std::string> texts;
  double lastFont = 0;
  double lastWidth = 0;
};

TEST(NotificationEntity, EveryCounterFollowsItsRule) {
  // The two refresh counters follow EmptyOr, and "notify_house" fills notify_villa; every other
  // row follows Int.
  const std::vector<entitytest::TextRow<N>> rows = {
      {"notify_followed", &N::followedCount, Rule::Int},
      {"notify_kissed", &N::kissCount, Rule::Int},
      {"notify_replyed", &N::replyCount, Rule::Int},
      {"notify_privatemessage", &N::privateMsgCount, Rule::Int},
      {"pictureCount", &N::refreshCountOfPicture, Rule::EmptyOr},
      {"attentionCount", &N::refreshCountOfAttention, Rule::EmptyOr},
      {"ranking", &N::ranking, Rule::Int},
      {"title_level", &N::title, Rule::Int},
      {"role", &N::role, Rule::Int},
      {"is_realname", &N::isRealName, Rule::Int},
      {"notify_rose", &N::notify_rose, Rule::Int},
      {"notify_diamond", &N::notify_diamond, Rule::Int},
      {"notify_necklace", &N::notify_necklace, Rule::Int},
      {"notify_crown", &N::notify_crown, Rule::Int},
      {"notify_car", &N::notify_car, Rule::Int},
      {"notify_house", &N::notify_villa, Rule::Int},
  };
  entitytest::checkTextFields<N>("NotificationEntity", N::createWithDictionary, rows);
  // uid, updateTime and view_count are not read from a reply, so uid and updateTime stay empty and
  // viewCount keeps its "0" default.
  auto e = N::createWithDictionary(parse(R"({"uid":5,"view_count":3,"updateTime":"x"})"));
  EXPECT_EQ(e->uid, "");
  EXPECT_EQ(e->updateTime, "");
  EXPECT_EQ(e->viewCount, "0");
}

TEST(NotificationEntity, ArchiveRoundTripAndDamage) {
  kltest::TempHome home;
  // The 20-digit ranking arrives as a string and must stay exact through the archive and the keyed
  // encoding.
  auto e = N::createWithDictionary(parse(R"({"notify_followed":3,"pictureCount":"12","ranking":"99999999999999999999"})"));
  e->uid = "77";
  e->updateTime = "2024-05-01 10:00:00";
  const std::string path = home.path() + "/pathNotification";
  ASSERT_TRUE(pf::archive::writeObject(path, *e));
  auto back = pf::archive::readObjectAs<N>(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uid, "77");
  EXPECT_EQ(back->updateTime, "2024-05-01 10:00:00");
  EXPECT_EQ(back->followedCount, "3");
  EXPECT_EQ(back->refreshCountOfPicture, "12");
  EXPECT_EQ(back->ranking, "99999999999999999999");
  // Encoding writes under "notification_"-prefixed keys, and the picture counter uses a key
  // spelled differently from its field, so archived files depend on these names.
  pf::Value keyed = pf::Value::dict();
  e->encode(keyed);
  EXPECT_EQ(keyed.get("notification_rank").text(), "99999999999999999999");
  EXPECT_EQ(keyed.get("notification_PictureRefreshCount").text(), "12");
  EXPECT_EQ(keyed.get("notification_notify_villa").text(), "0");

  // A damaged file reads as nothing and stays as it was.
  std::string bytes = pf::archive::encode(pf::Value(std::static_pointer_cast<pf::Object>(e)));
  bytes[bytes.size() / 2] ^= 0x01;
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  EXPECT_FALSE(pf::archive::readObjectAs<N>(path));
  // A path that was never written also reads as nothing, not as a default entity.
  EXPECT_FALSE(pf::archive::readObjectAs<N>(home.path() + "/missing"));
}

TEST(ImageDetailEntity, FromAWallPictureAndThroughAnArchive) {
  kltest::TempHome home;
  auto wall = PictureWallEntity::create();
  // The uid is a JSON number beyond the signed 64-bit range, yet the detail must show it digit for
  // digit.
  wall->materialization(parse(R"({"uid":12345678901234567890,"nick_name":"Ann","kiss_count":4,"reply_count":0,
      "width":640,"height":960,"image_contsign":"9,9","head":"1,1","voice_dur":3,"voice_contsign":"v1",
      "content":"cap","create_time":"2024-01-01 00:00:00","mid":77})"));
  // A 4 by 2 image at scale 2, filled red, becomes the detail's imagePicture, which the archive
  // must keep down to its pixels.
  wall->enlarge = pf::Image::create(4, 2, 2.0, pf::Color::red());
  auto d = ImageDetailEntity::imageDetailEntityWithPictureWallEntity(*wall);
  EXPECT_EQ(d->uid, "12345678901234567890");
  EXPECT_EQ(d->nickname, "Ann");
  // No view key is given, so the visitor count is "0". With a voice length and id present,
  // showAudio comes out true.
  EXPECT_EQ(d->visitorCount, "0");
  EXPECT_EQ(d->kissCount, "4");
  EXPECT_EQ(d->commentCount, "0");
  EXPECT_EQ(d->width, "640");
  EXPECT_EQ(d->height, "960");
  EXPECT_EQ(d->pictureId, "9,9");
  EXPECT_EQ(d->portraitId, "1,1");
  EXPECT_TRUE(d->showAudio);
  EXPECT_EQ(d->audioId, "v1");
  EXPECT_EQ(d->audioLendth, "3");
  EXPECT_EQ(d->sign, "cap");
  EXPECT_EQ(d->createTime, "2024-01-01 00:00:00");
  EXPECT_EQ(d->mid, "77");
  d->giftEnable = true;
  d->location = "北京";

  const std::string path = home.path() + "/detail";
  ASSERT_TRUE(pf::archive::writeObject(path, *d));
  auto back = pf::archive::readObjectAs<ImageDetailEntity>(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uid, d->uid);
  EXPECT_EQ(back->location, "北京");
  EXPECT_TRUE(back->showAudio);
  EXPECT_TRUE(back->giftEnable);
  ASSERT_TRUE(back->imagePicture);
  EXPECT_EQ(back->imagePicture->pixelWidth(), 4);
  EXPECT_EQ(back->imagePicture->scale(), 2.0);
  EXPECT_EQ(back->imagePicture->pixel(1, 1), pf::Color::red());
  // No portrait image was set, so none comes back from the archive.
  EXPECT_FALSE(back->imagePortrait);

  // Picture bytes that do not decode leave the picture out; missing texts keep the defaults.
  auto odd = ImageDetailEntity::initWithCoder(
      pf::Value::dict({{"pic_imagePicture", pf::Bytes{1, 2, 3}}, {"pic_showAudio", 1}}));
  // Three arbitrary bytes do not decode as an image, so imagePicture stays empty, while the
  // integer 1 under pic_showAudio still reads as true.
  EXPECT_FALSE(odd->imagePicture);
  EXPECT_TRUE(odd->showAudio);
  EXPECT_EQ(odd->kissCount, "0");
}

TEST(KLImageReplyEntity, EveryReplyFieldFollowsItsRule) {
  SizerProbe probe;
  // Here to_nick_name follows Text, while CommentEntity reads it Raw. content is left out because
  // it is composed rather than copied.
  const std::vector<entitytest::TextRow<R>> rows = {
      {"uid", &R::uid, Rule::Int},
      {"mid", &R::mid, Rule::Int},
      {"rid", &R::rid, Rule::Int},
      {"role", &R::role, Rule::Int},
      {"nick_name", &R::nickname, Rule::Text},
      {"to_nick_name", &R::toNickname, Rule::Text},
      {"create_time", &R::addtime, Rule::Text},
      {"head", &R::portraitID, Rule::Text},
      {"head", &R::portraitUrl, Rule::Raw},
      {"title", &R::portraitTitle, Rule::Text},
  };
  entitytest::checkTextFields<R>("KLImageReplyEntity", R::imageReplyWithDictionary, rows);
  entitytest::checkFlagFields<R>("KLImageReplyEntity", R::imageReplyWithDictionary, {{"is_realname", &R::isRealName}});
}

TEST(KLImageReplyEntity, ComposedTextAndSize) {
  SizerProbe probe;
  // The newline in content is dropped from the composed text, which is sized in the 14-point font
  // within 200.
  auto answer = R::imageReplyWithDictionary(parse(R"({"nick_name":"Ann","to_nick_name":"Bob","content":"a\nb"})"));
  EXPECT_EQ(answer->content, "Ann 回复 Bob: ab");
  EXPECT_EQ(probe.texts.back(), "Ann 回复 Bob: ab");
  EXPECT_EQ(probe.lastFont, 14);
  EXPECT_EQ(probe.lastWidth, 200);
  EXPECT_TRUE(answer->attLabelSize.isDict());
  EXPECT_EQ(R::imageReplyWithDictionary(parse(R"({"nick_name":"Ann","content":"x"})"))->content, "Ann : x");
  // An empty answered name picks the non-answer pattern, just as a missing one does.
  EXPECT_EQ(R::imageReplyWithDictionary(parse(R"({"nick_name":"Ann","to_nick_name":"","content":"x"})"))->content,
            "Ann : x");
  // Names are cleaned before they are joined.
  EXPECT_EQ(R::imageReplyWithDictionary(parse(R"({"nick_name":null,"to_nick_name":"<N/A>","content":null})"))->content,
            " : ");
}

TEST(PrivateMsgListEntity, ConversationRow) {
  SizerProbe probe;
  // user.uid fills toUid. A last_pm with class 1 has its content replaced by "[图片]", and that
  // replacement is what gets laid out, within 180.
  auto row = PrivateMsgListEntity::privateMsgListEntityWithDictionary(parse(R"({
      "user": {"uid": 12345678901234567890, "nick_name": "Bob"},
      "last_pm": {"uid": 3, "class": 1, "content": "ignored"}})"));
  EXPECT_EQ(row->toUid, "12345678901234567890");
  EXPECT_EQ(row->userEntity->nickname, "Bob");
  EXPECT_EQ(row->msgEntity->content, "[图片]");
  EXPECT_EQ(probe.texts.back(), "[图片]");
  EXPECT_EQ(probe.lastWidth, 180);

  auto text = PrivateMsgListEntity::privateMsgListEntityWithDictionary(parse(R"({"last_pm":{"class":0,"content":"hi"}})"));
  EXPECT_EQ(text->msgEntity->content, "hi");
  // Without a user object, toUid reads "0".
  EXPECT_EQ(text->toUid, "0");
  auto fresh = PrivateMsgListEntity::create();
  EXPECT_TRUE(fresh->userEntity && fresh->msgEntity);
  // Unlike the live-room builders, a non-dictionary reply still yields a row that has its message
  // entity.
  EXPECT_TRUE(PrivateMsgListEntity::privateMsgListEntityWithDictionary(pf::Value("x"))->msgEntity);
}

TEST(GiftListEntity, EveryKeyFollowsItsRule) {
  using G = GiftListEntity;
  // Gift pages read the texts inside the element's "gift" object as they come.
  entitytest::Maker<G> page = [](const pf::Value& gift) {
    // Wraps each test value as the "gift" object, because giftWithDictionary reads these texts
    // from inside that key.
    return G::giftWithDictionary(pf::Value::dict({{"gift", gift}}));
  };
  // Every text here follows Raw, so nulls and numbers keep their given text form; only rank is
  // converted to an int.
  entitytest::checkTextFields<G>("gift page", page,
                                 {{"gtid", &G::gtid, Rule::Raw},
                                  {"content", &G::content, Rule::Raw},
                                  {"time", &G::addtime, Rule::Raw},
                                  {"type", &G::type, Rule::Raw},
                                  {"uid", &G::uid, Rule::Raw},
                                  {"tuid", &G::tuid, Rule::Raw},
                                  {"trade_price", &G::giftPrice, Rule::Raw},
                                  {"trade_wealth", &G::giftWealth, Rule::Raw},
                                  {"rank_info", &G::donateInfo, Rule::Raw}});
  entitytest::checkIntFields<G>("gift page", page, {{"rank", &G::rank}});

  // The live-room builder reads gtid and gtype from the element itself and reads number as an int.
  entitytest::Maker<G> live = G::liveRoomGiftEntityWithDictionary;
  entitytest::checkTextFields<G>("live-room gift", live,
                                 {{"gtid", &G::gtid, Rule::Raw}, {"gtype", &G::gtype, Rule::Raw}});
  entitytest::checkIntFields<G>("live-room gift", live, {{"number", &G::number}});
}

TEST(GiftListEntity, GiftPageElementsTopDonorAndLiveRoom) {
  // tradeStatus starts at 2, and only a present trade_status replaces it, as the one-key reply at
  // the end of this block shows.
  EXPECT_EQ(GiftListEntity::create()->tradeStatus, 2);
  auto sent = GiftListEntity::giftWithDictionary(parse(R"({
      "gift": {"gtid": 98765432109876543210, "content": null, "time": "2024-01-01 00:00:00", "type": 3,
               "uid": 1, "tuid": 2, "rank": "4", "trade_price": 1.5, "trade_wealth": 10, "trade_status": 0},
      "actor": {"uid": 9, "nick_name": "Ann"}})"));
  EXPECT_EQ(sent->gtid, "98765432109876543210");
  EXPECT_EQ(sent->content, "<null>");  // gift pages take each text form as it comes
  EXPECT_EQ(sent->addtime, "2024-01-01 00:00:00");
  EXPECT_EQ(sent->type, "3");
  EXPECT_EQ(sent->uid, "1");
  EXPECT_EQ(sent->tuid, "2");
  EXPECT_EQ(sent->rank, 4);
  EXPECT_EQ(sent->giftPrice, "1.5");
  EXPECT_EQ(sent->giftWealth, "10");
  EXPECT_EQ(sent->tradeStatus, 0);
  EXPECT_EQ(sent->userEntity->nickname, "Ann");
  EXPECT_EQ(GiftListEntity::giftWithDictionary(parse(R"({"gift":{"gtid":1}})"))->tradeStatus, 2);

  // The top donor gets gtid "-1" and takes rank, rank_info and the actor's uid; a null reply gives
  // nullptr.
  auto top = GiftListEntity::topDonorWithDictionary(parse(R"({"actor":{"uid":5},"gift":{"content":"c","rank":1,"rank_info":"第一"}})"));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->gtid, "-1");
  EXPECT_EQ(top->donateInfo, "第一");
  EXPECT_EQ(top->rank, 1);
  EXPECT_EQ(top->userEntity->uid, "5");
  EXPECT_FALSE(GiftListEntity::topDonorWithDictionary(pf::Value()));

  // Four elements give three entities: the null one is skipped, and a missing or non-numeric
  // number reads 0.
  auto list = GiftListEntity::arrayGiftListEntitysWithDictionary(parse(R"({"data":{"gift_list":[
      {"gtid": 1, "gtype": "rose", "number": "5"}, {"gtid": 2}, null, {"gtid": 3, "number": "x"}]}})"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->gtid, "1");
  EXPECT_EQ(list[0]->gtype, "rose");
  EXPECT_EQ(list[0]->number, 5);
  EXPECT_EQ(list[1]->number, 0);
  EXPECT_EQ(list[2]->number, 0);
  // When data is not an object holding gift_list, the result is empty.
  EXPECT_TRUE(GiftListEntity::arrayGiftListEntitysWithDictionary(parse(R"({"data":[1]})")).empty());
  EXPECT_FALSE(GiftListEntity::liveRoomGiftEntityWithDictionary(pf::Value()));
}

// Covers both LiveRoomMsgEntity builders. Non-dictionaries give nullptr; type 1 in the anchor
// column and type 0 in the audience column get the "@receiver " prefix; type 2 sizes the
// wealth-decorated sender name; and a "-1" uid skips layout.
TEST(LiveRoomMsgEntity, AnchorAndAudienceColumns) {
  SizerProbe probe;
  EXPECT_FALSE(LiveRoomMsgEntity::liveRoomAnchorMsgEntityWithDictionary(pf::Value()));
  EXPECT_FALSE(LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(pf::Value()));

  auto anchor = LiveRoomMsgEntity::liveRoomAnchorMsgEntityWithDictionary(parse(R"({
      "uid": 1, "type": 1, "content": "hello", "sender": {"uid": 1, "nick_name": "Ann"},
      "receiver": {"uid": 2, "nick_name": "Bob"}})"));
  EXPECT_EQ(anchor->msgEntity->content, "@Bob hello");
  EXPECT_EQ(probe.texts.back(), "@Bob hello");
  EXPECT_EQ(probe.lastWidth, 220);
  EXPECT_FALSE(anchor->msgEntity->showTime);
  // A receiver uid of -1 leaves the content without an "@" prefix.
  auto toNobody = LiveRoomMsgEntity::liveRoomAnchorMsgEntityWithDictionary(parse(R"({
      "type": 1, "content": "hello", "receiver": {"uid": -1, "nick_name": "Bob"}})"));
  EXPECT_EQ(toNobody->msgEntity->content, "hello");

  auto gift = LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(parse(R"({
      "uid": 1, "type": 2, "content": "送出\n玫瑰", "sender": {"uid": 1, "nick_name": "Ann", "is_wealthed": 1,
      "wealth_level": 3}, "receiver": {"uid": 2, "nick_name": "Bob"}})"));
  // The live-room way drops the line break before the sender name is joined on for sizing.
  EXPECT_EQ(gift->msgEntity->content, "送出玫瑰");
  EXPECT_EQ(probe.texts.back(), "3级富豪Ann  送出玫瑰");
  EXPECT_EQ(probe.lastWidth, 250);
  EXPECT_FALSE(gift->msgEntity->showTime);

  auto at = LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(parse(R"({
      "uid": 1, "type": 0, "content": "hi", "sender": {"uid": 1, "nick_name": "Ann"},
      "receiver": {"uid": 2, "nick_name": "Bob"}})"));
  EXPECT_EQ(at->msgEntity->content, "@Bob hi");
  EXPECT_EQ(probe.texts.back(), "Ann  @Bob hi");

  // Counting the recorded texts proves that the system message triggered no layout at all.
  std::size_t before = probe.texts.size();
  auto system = LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(parse(R"({
      "uid": -1, "type": 0, "content": "welcome", "sender": {"uid": -1}, "receiver": {"uid": 2}})"));
  EXPECT_EQ(system->msgEntity->content, "welcome");
  EXPECT_TRUE(system->msgEntity->attLabelSize.isNull());
  EXPECT_EQ(probe.texts.size(), before);
}

}  // namespace
