/*
 * Fills ranking records from server dictionaries. Each parse method copies named keys into text
 * fields and puts a default in place of a missing value (emptyOr, or nulled through
 * emptyOrNullOr), and fields it does not read keep their earlier values. The rank* variants parse
 * the item first and then copy the surrounding category's name, type, request type and icon into
 * separate fields. HotPhotoEntity parses a picture and then derives its grid image size and cache
 * path from the width, height and head it just read. CycleEntity returns whether a banner item is
 * kept.
 */
#include "feeds/KLRankEntity.h"

#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/value.h"

namespace {

using EntityText::emptyOr;
using EntityText::emptyOrNullOr;
using EntityText::readOr;

// Converts the key's text with EntityText::boolValue.
bool flag(const pf::Value& obj, const char* key) { return EntityText::boolValue(readOr(obj, key)); }
// Sends the read value and the fallback to emptyOrNullOr.
std::string nulled(const pf::Value& obj, const char* key, const char* fallback) {
  return emptyOrNullOr(readOr(obj, key), fallback);
}

}  // namespace

std::shared_ptr<KLRankEntity> KLRankEntity::create() { return std::shared_ptr<KLRankEntity>(new KLRankEntity()); }

// Integer division truncates, so 10000 and 15999 both give "1w" and 123456 gives "12w". Any text
// whose value reads below 10000 is returned exactly as given.
std::string KLRankEntity::kissCountText(const std::string& kisscount) {
  const std::int64_t n = EntityText::longLongValue(kisscount);
  if (n < 10000) return kisscount;
  return std::to_string(n / 10000) + "w";
}

// Reads a person record. title and sex get no default, while ranking falls back to "-1" and the
// count fields fall back to "0".
void KLRankEntity::materialization(const pf::Value& d) {
  if (!d.isDict()) return;
  head = emptyOr(readOr(d, "head"), "0,0");
  title = readOr(d, "title");
  uid = emptyOr(readOr(d, "uid"), "-1");
  nickname = nulled(d, "nick_name", "");
  photocount = emptyOr(readOr(d, "photo_count"), "0");
  kisscount = emptyOr(readOr(d, "kiss_count"), "0");
  signature = nulled(d, "signature", "");
  sex = readOr(d, "sex");
  role = emptyOr(readOr(d, "role"), "0");
  ranking = nulled(d, "ranking", "-1");
  openPm = flag(d, "pm_enable");
  haveGift = flag(d, "gift_enable");
  haveDiamond = flag(d, "gfdiamond_enabled");
  pmi = flag(d, "pmi_enable");
}

// Reads a picture record. The owner goes into userID rather than uid, and the picture's
// image_contsign goes into head, the field a person record uses for its avatar.
void KLRankEntity::materializationPhoto(const pf::Value& d) {
  if (!d.isDict()) return;
  mid = nulled(d, "mid", "-1");
  userID = nulled(d, "uid", "-1");
  nickname = nulled(d, "nick_name", "");
  content = nulled(d, "content", "");
  district = nulled(d, "district", "");
  hotWidh = nulled(d, "width", "0");
  hotHeight = nulled(d, "height", "0");
  creatTime = nulled(d, "create_time", "");
  voiceDur = nulled(d, "voice_dur", "0");
  voiceSign = nulled(d, "voice_contsign", "0,0");
  head = nulled(d, "image_contsign", "0,0");
  commendCount = nulled(d, "reply_count", "0");
  // The number itself: shortening it here would make "1w" + 1 read as 2.
  kisscount = nulled(d, "kiss_count", "0");
}

// Reads the category's "icon" sub-dictionary into headSign, iconWidh and iconHeight. If there is
// no such dictionary, all three keep their values.
void KLRankEntity::takeCategoryIcon(const pf::Value& category) {
  pf::Value icon = category.get("icon");
  if (!icon.isDict()) return;
  headSign = nulled(icon, "contsign", "0,0");
  iconWidh = nulled(icon, "width", "0");
  iconHeight = nulled(icon, "height", "0");
}

// Each of the two steps checks that its own argument is a dictionary, so a bad category still
// leaves the item's fields filled.
void KLRankEntity::takeCategory(const pf::Value& category) {
  if (!category.isDict()) return;
  rankName = nulled(category, "name", "");
  strType = nulled(category, "type", "");
  requestType = nulled(category, "reqtype", "");
  takeCategoryIcon(category);
}

void KLRankEntity::materialization_rankPerson(const pf::Value& item, const pf::Value& category) {
  materialization(item);
  takeCategory(category);
}

void KLRankEntity::materialization_rankPhoto(const pf::Value& item, const pf::Value& category) {
  materializationPhoto(item);
  takeCategory(category);
}

// Needs both arguments to be dictionaries, or nothing is written. Name, type and reqtype come from
// the item itself, not the category. The category supplies only headSign/icon sizes, and the
// item's own icon fills head, hotWidh and hotHeight.
void KLRankEntity::materialization_rankList(const pf::Value& item, const pf::Value& category) {
  if (!item.isDict() || !category.isDict()) return;
  rankName = nulled(item, "name", "");
  strType = nulled(item, "type", "");
  requestType = nulled(item, "reqtype", "");
  takeCategoryIcon(category);
  pf::Value icon = item.get("icon");
  if (icon.isDict()) {
    head = nulled(icon, "contsign", "0,0");
    hotWidh = nulled(icon, "width", "0");
    hotHeight = nulled(icon, "height", "0");
  }
}

// rank, title and ticketcount are copied without a fallback into ranking, rankName and
// commendCount.
void KLRankEntity::materializationVoting(const pf::Value& d) {
  if (!d.isDict()) return;
  mid = nulled(d, "mid", "-1");
  userID = nulled(d, "uid", "-1");
  nickname = nulled(d, "nick_name", "");
  content = nulled(d, "content", "");
  hotWidh = nulled(d, "width", "0");
  hotHeight = nulled(d, "height", "0");
  ranking = readOr(d, "rank");
  rankName = readOr(d, "title");
  commendCount = readOr(d, "ticketcount");
  head = nulled(d, "image_contsign", "0,0");
}

std::shared_ptr<HotPhotoEntity> HotPhotoEntity::create() {
  return std::shared_ptr<HotPhotoEntity>(new HotPhotoEntity());
}

// materializationPhoto must run first, because the image size is computed from the hotWidh and
// hotHeight it sets, and the file path from head and that size. pmi_enable is read here because
// materializationPhoto does not read it.
void HotPhotoEntity::materializationPhoto_width_height(const pf::Value& d, double width, double height) {
  if (!d.isDict()) return;
  materializationPhoto(d);
  imageSize = Command::currentWidth_height_targetWidth_height(EntityText::doubleValue(hotWidh),
                                                              EntityText::doubleValue(hotHeight), width, height);
  filePath = Command::getFilePathForPhoto_imageSize(head, imageSize);
  pmi = flag(d, "pmi_enable");
}

std::shared_ptr<CycleEntity> CycleEntity::create() { return std::shared_ptr<CycleEntity>(new CycleEntity()); }

// With tsid below 1, only the types user, pic, chatroom and userdetail are kept; for example, tsid
// "0" with type "list" returns false. With tsid 1 or more and a "pic" dictionary, the item becomes
// "voting" and takes that picture as its icon. With tsid 1 or more and no pic dictionary, it keeps
// the server's type.
bool CycleEntity::materializationForCycle(const pf::Value& d) {
  if (!d.isDict()) return false;
  strType = nulled(d, "type", "");
  const std::int32_t contest = EntityText::intValue(readOr(d, "tsid"));
  pf::Value pic = d.get("pic");
  if (contest < 1) {
    if (strType != "user" && strType != "pic" && strType != "chatroom" && strType != "userdetail") return false;
  } else if (pic.isDict()) {
    headSign = nulled(pic, "contsign", "0,0");
    iconWidh = nulled(pic, "width", "0");
    iconHeight = nulled(pic, "height", "0");
    strType = "voting";
  }
  rankName = nulled(d, "name", "");
  requestType = nulled(d, "reqtype", "");
  pf::Value data = d.get("data");
  // The last element of "data" supplies the nickname and uid. A missing, non-array or empty "data"
  // gives a non-dictionary value, and those fields stay as they were.
  pf::Value last = data.isArray() && data.size() > 0 ? data.at(data.size() - 1) : pf::Value();
  if (last.isDict()) {
    nickname = nulled(last, "nick_name", "");
    uid = nulled(last, "uid", "-1");
  }
  // For every type but "list", the last element of a "pic" array overrides the icon. A voting
  // item's pic is a dictionary, not an array, so its icon from above stays. rightSign takes the
  // last data entry's head, or its image_contsign when head comes out empty.
  if (strType != "list") {
    pf::Value lastPic = pic.isArray() && pic.size() > 0 ? pic.at(pic.size() - 1) : pf::Value();
    if (lastPic.isDict()) {
      headSign = nulled(lastPic, "contsign", "0,0");
      iconWidh = nulled(lastPic, "width", "0");
      iconHeight = nulled(lastPic, "height", "0");
    }
    if (last.isDict()) {
      rightSign = nulled(last, "head", "");
      if (rightSign.empty()) rightSign = nulled(last, "image_contsign", "");
    }
  }
  return true;
}
