/*
 * Turns a user-detail reply into a PersonInfoEntity and converts the signed-in user's record to
 * and from a dictionary of stored texts. kReplyFields gives each field its reply key, its
 * normalizing rule and a fallback. kStoredFields gives the stored key of each field kept between
 * launches, and giftField maps a gift type to a received counter. createWithDictionary works on
 * one record in three steps: it copies every reply text, lets "gift_list" overwrite the counters
 * it names, then applies each row's rule. The stored form bypasses the rules in both directions
 * and moves texts unchanged.
 */
#include "model/PersonInfoEntity.h"

#include <string_view>

#include "common/FileOperation.h"
#include "model/EntityText.h"
#include "platform/core/value.h"

namespace {

using Field = std::string PersonInfoEntity::*;
// Chooses the treatment in the final pass of createWithDictionary: Int and Float call intRule and
// floatRule with the row's fallback, Text calls textRule, and Raw keeps the text exactly as readOr
// returned it.
enum class Rule { Int, Float, Text, Raw };

struct ReplyField {
  Field field;
  const char* key;
  Rule rule;
  const char* fallback;  // for Int and Float
};

// "received_necklace", "received_crown", "received_car" and "received_villa" come from the
// "gift_list" walk only.
const ReplyField kReplyFields[] = {
    {&PersonInfoEntity::uid, "uid", Rule::Int, "0"},
    {&PersonInfoEntity::user_name, "user_name", Rule::Text, ""},
    {&PersonInfoEntity::nick_name, "nick_name", Rule::Text, ""},
    {&PersonInfoEntity::head, "head", Rule::Text, ""},
    {&PersonInfoEntity::sex, "sex", Rule::Int, "0"},
    {&PersonInfoEntity::birth, "birth", Rule::Text, ""},
    {&PersonInfoEntity::loc1, "loc1", Rule::Text, ""},
    {&PersonInfoEntity::loc2, "loc2", Rule::Text, ""},
    {&PersonInfoEntity::signature, "signature", Rule::Text, ""},
    {&PersonInfoEntity::followedcount, "follower_count", Rule::Int, "0"},
    {&PersonInfoEntity::viewcount, "view_count", Rule::Int, "0"},
    {&PersonInfoEntity::kisscount, "kiss_count", Rule::Int, "0"},
    {&PersonInfoEntity::replycount, "reply_count", Rule::Int, "0"},
    {&PersonInfoEntity::photocount, "photo_count", Rule::Int, "0"},
    {&PersonInfoEntity::privateMsgcount, "pm_count", Rule::Int, "0"},
    {&PersonInfoEntity::privateEnable, "pm_enable", Rule::Int, "1"},
    {&PersonInfoEntity::followingCount, "goddes_count", Rule::Int, "0"},
    {&PersonInfoEntity::createTime, "create_time", Rule::Text, ""},
    {&PersonInfoEntity::qq, "qq", Rule::Text, ""},
    {&PersonInfoEntity::weibo, "weibo", Rule::Text, ""},
    {&PersonInfoEntity::title, "title", Rule::Text, ""},
    {&PersonInfoEntity::role, "role", Rule::Text, ""},
    {&PersonInfoEntity::isRealName, "is_realname", Rule::Int, "0"},
    {&PersonInfoEntity::distance, "distance", Rule::Text, ""},
    {&PersonInfoEntity::followed, "followed", Rule::Int, "0"},
    {&PersonInfoEntity::received_rose, "received_rose", Rule::Int, "0"},
    {&PersonInfoEntity::received_diamond, "received_diamond", Rule::Int, "0"},
    {&PersonInfoEntity::rose_can_be_sent, "rose_can_be_sent", Rule::Int, "0"},
    {&PersonInfoEntity::credit_level, "credit_level", Rule::Int, "0"},
    {&PersonInfoEntity::credit_exp, "credit_exp", Rule::Int, "0"},
    {&PersonInfoEntity::contribution_level, "contribution_level", Rule::Int, "0"},
    {&PersonInfoEntity::contribution_exp, "contribution_exp", Rule::Int, "0"},
    {&PersonInfoEntity::anchor_level, "anchor_level", Rule::Int, "0"},
    {&PersonInfoEntity::anchor_role, "anchor_role", Rule::Int, "0"},
    {&PersonInfoEntity::anchor_title, "anchor_title", Rule::Raw, ""},
    {&PersonInfoEntity::notify_rose, "notify_rose", Rule::Int, "0"},
    {&PersonInfoEntity::notify_diamond, "notify_diamond", Rule::Int, "0"},
    {&PersonInfoEntity::notify_necklace, "notify_necklace", Rule::Raw, ""},
    {&PersonInfoEntity::notify_crown, "notify_crown", Rule::Raw, ""},
    {&PersonInfoEntity::notify_car, "notify_car", Rule::Raw, ""},
    {&PersonInfoEntity::notify_villa, "notify_house", Rule::Raw, ""},
    {&PersonInfoEntity::gift_enable, "gift_enable", Rule::Int, "0"},
    {&PersonInfoEntity::gfdiamond_enabled, "gfdiamond_enabled", Rule::Int, "0"},
    {&PersonInfoEntity::sex_editable, "sex_editable", Rule::Int, "0"},
    {&PersonInfoEntity::sex_prompt, "sex_prompt", Rule::Raw, ""},
    {&PersonInfoEntity::wealthLevel, "wealth_level", Rule::Int, "0"},
    {&PersonInfoEntity::wealthNum, "wealth", Rule::Float, "0"},
    {&PersonInfoEntity::isOnline, "online", Rule::Int, "0"},
    {&PersonInfoEntity::isChatRoomEnable, "chat_room_enble", Rule::Int, "0"},
    {&PersonInfoEntity::total_online, "total_online", Rule::Int, "0"},
    {&PersonInfoEntity::isVideoAnchor, "is_video_anchor", Rule::Int, "0"},
    {&PersonInfoEntity::cur_online, "cur_online", Rule::Int, "0"},
    {&PersonInfoEntity::limit, "limit", Rule::Int, "0"},
    {&PersonInfoEntity::isVideoOnline, "video_online", Rule::Int, "0"},
    {&PersonInfoEntity::isAnchor, "is_anchor", Rule::Int, "0"},
    {&PersonInfoEntity::mgEnable, "mg_enable", Rule::Int, "0"},
};

// No rule applies to these rows, because storedDictionary writes texts unchanged and
// createWithStoredDictionary reads them back the same way. Fields without a row here, such as
// followed, wealthLevel and headPath, return to their defaults after a round trip.
struct StoredField {
  Field field;
  const char* key;
};

// The eight gift counters at the end are stored too, under the keys the reader looks for, so a
// stored profile does not lose them between launches.
const StoredField kStoredFields[] = {
    {&PersonInfoEntity::uid, "PersonInfoUid"},
    {&PersonInfoEntity::user_name, "PersonInfoUserName"},
    {&PersonInfoEntity::nick_name, "PersonInfoNickName"},
    {&PersonInfoEntity::head, "PersonInfoHead"},
    {&PersonInfoEntity::birth, "PersonInfoBirth"},
    {&PersonInfoEntity::sex, "PersonInfoSex"},
    {&PersonInfoEntity::loc1, "PersonInfoLoc1"},
    {&PersonInfoEntity::loc2, "PersonInfoLoc2"},
    {&PersonInfoEntity::signature, "PersonInfoSignature"},
    {&PersonInfoEntity::followedcount, "PersonInfoFollowedcount"},
    {&PersonInfoEntity::viewcount, "PersonInfoViewcount"},
    {&PersonInfoEntity::kisscount, "PersonInfoKisscount"},
    {&PersonInfoEntity::replycount, "PersonInfoReplycount"},
    {&PersonInfoEntity::photocount, "PersonInfoPhotocount"},
    {&PersonInfoEntity::followingCount, "PersonInfoFollowingcount"},
    {&PersonInfoEntity::createTime, "PersonInfoCreateTime"},
    {&PersonInfoEntity::qq, "PersonInfoQQ"},
    {&PersonInfoEntity::weibo, "PersonInfoWeibo"},
    {&PersonInfoEntity::title, "PersonInfoTitle"},
    {&PersonInfoEntity::role, "PersonInfoRole"},
    {&PersonInfoEntity::isRealName, "PersonInfoIsRealName"},
    {&PersonInfoEntity::distance, "PersonInfoDistance"},
    {&PersonInfoEntity::received_rose, "PersonInfoReceived_rose"},
    {&PersonInfoEntity::received_diamond, "PersonInfoReceived_diamond"},
    {&PersonInfoEntity::rose_can_be_sent, "PersonInfoRose_can_be_sent"},
    {&PersonInfoEntity::credit_level, "PersonInfoCredit_level"},
    {&PersonInfoEntity::credit_exp, "PersonInfoCredit_exp"},
    {&PersonInfoEntity::contribution_level, "PersonInfoContribution_level"},
    {&PersonInfoEntity::contribution_exp, "PersonInfocontribution_exp"},
    {&PersonInfoEntity::anchor_role, "PersonInfoAnchor_role"},
    {&PersonInfoEntity::anchor_level, "PersonInfoAnchor_level"},
    {&PersonInfoEntity::anchor_title, "PersonInfoAnchor_title"},
    {&PersonInfoEntity::notify_rose, "PersonInfonotify_rose"},
    {&PersonInfoEntity::notify_diamond, "PersonInfonotify_diamond"},
    {&PersonInfoEntity::gift_enable, "PersonInfogift_enable"},
    {&PersonInfoEntity::sex_editable, "PersonInfoSex_editable"},
    {&PersonInfoEntity::sex_prompt, "PersonInfoSex_prompt"},
    {&PersonInfoEntity::isChatRoomEnable, "PersonInfoChatroom_enable"},
    {&PersonInfoEntity::isVideoAnchor, "PersonInfoIsVideoAnchor"},
    {&PersonInfoEntity::isAnchor, "PersonInfoIsAnchor"},
    {&PersonInfoEntity::privateEnable, "PrivateMsgEnable"},
    {&PersonInfoEntity::privateMsgcount, "PrivateMsgCount"},
    {&PersonInfoEntity::received_necklace, "PersonInfoReceived_necklace"},
    {&PersonInfoEntity::received_crown, "PersonInfoReceived_crown"},
    {&PersonInfoEntity::received_car, "PersonInfoReceived_car"},
    {&PersonInfoEntity::received_villa, "PersonInfoReceived_villa"},
    {&PersonInfoEntity::notify_necklace, "PersonInfonotify_necklace"},
    {&PersonInfoEntity::notify_crown, "PersonInfonotify_crown"},
    {&PersonInfoEntity::notify_car, "PersonInfonotify_car"},
    {&PersonInfoEntity::notify_villa, "PersonInfonotify_villa"},
};

// Matches "type" exactly and case-sensitively. Any other type, "rose" included, yields nullptr and
// the item is skipped, so received_rose comes only from its top-level key.
Field giftField(std::string_view type) {
  if (type == "diamond") return &PersonInfoEntity::received_diamond;
  if (type == "necklace") return &PersonInfoEntity::received_necklace;
  if (type == "crown") return &PersonInfoEntity::received_crown;
  if (type == "car") return &PersonInfoEntity::received_car;
  if (type == "house") return &PersonInfoEntity::received_villa;
  return nullptr;
}

}  // namespace

std::shared_ptr<PersonInfoEntity> PersonInfoEntity::create() {
  // The constructor is protected, so std::make_shared cannot call it and new is used instead.
  return std::shared_ptr<PersonInfoEntity>(new PersonInfoEntity());
}

// The gift walk sits between the raw copy and the rules. A list value for received_diamond is
// therefore still normalized, while the four counters filled only by the list have no row and stay
// raw. Example: top-level "received_diamond": 4 plus an item {"type":"diamond","receive_num":"7x"}
// leaves "7x" after the walk, and the integer rule then turns it into "0".
std::shared_ptr<PersonInfoEntity> PersonInfoEntity::createWithDictionary(const pf::Value& reply) {
  auto e = create();
  for (const auto& f : kReplyFields) {
    // A missing key gives no value, which overrides the default.
    (*e).*f.field = EntityText::readOr(reply, f.key);
  }
  // A reply that is not a dictionary skips the walk, leaving only what the first pass read.
  if (reply.isDict()) {
    const pf::Value gifts = reply.get("gift_list");
    // A "gift_list" that is an object or any other non-array is ignored entirely.
    if (gifts.isArray()) {
      for (const pf::Value& gift : gifts.items()) {
        Field field = giftField(EntityText::readOr(gift, "type"));
        // Items apply in list order, so a later item of the same type overwrites an earlier one.
        // An item without "receive_num" sets its counter to readOr's missing-key result, which the
        // test expects to be "".
        if (field) (*e).*field = EntityText::readOr(gift, "receive_num");
      }
    }
  }
  // Every row is revisited, including those whose key was absent, so a missing "pm_enable" ends as
  // the fallback "1" rather than as readOr's missing result.
  for (const auto& f : kReplyFields) {
    std::string& text = (*e).*f.field;
    switch (f.rule) {
      case Rule::Int: text = EntityText::intRule(text, f.fallback); break;
      case Rule::Float: text = EntityText::floatRule(text, f.fallback); break;
      case Rule::Text: text = EntityText::textRule(text); break;
      case Rule::Raw: break;
    }
  }
  // request is never taken from the reply; a "request" key in it has no effect.
  e->request = false;
  // Derived from head after textRule has run, so the cache path follows the normalized text; the
  // test expects "../../x" to give an empty path.
  e->headPath = FileOperation::getImagePath_folderType(e->head, FolderTypeImageCache);
  return e;
}

// Empty texts are left out rather than written as "". Because createWithStoredDictionary requires
// "PersonInfoUid", a record with an empty uid yields a stored form that reads back as nullptr.
pf::Value PersonInfoEntity::storedDictionary() const {
  pf::Value stored = pf::Value::dict();
  for (const auto& f : kStoredFields) {
    const std::string& text = this->*f.field;
    if (!text.empty()) stored.set(f.key, text);
  }
  return stored;
}

std::shared_ptr<PersonInfoEntity> PersonInfoEntity::createWithStoredDictionary(const pf::Value& stored) {
  // Both checks come before any record is built; a bare text or any other non-dictionary also
  // yields nullptr.
  if (!stored.isDict() || !stored.has("PersonInfoUid")) return nullptr;
  auto e = create();
  for (const auto& f : kStoredFields) {
    // Absent keys keep the constructor defaults; for example, no "PrivateMsgEnable" leaves
    // privateEnable at "1".
    if (stored.has(f.key)) (*e).*f.field = stored.get(f.key).asText();
  }
  return e;
}
