/*
 * Fills HeadPersonInfo's text fields from a profile reply using a table of member pointers and
 * reply keys. valueAt hands out a pointer to a copy kept in a single holder, so that a missing key
 * (nullptr) stays distinct from a null value. Each pointer is used before the next valueAt call
 * overwrites the holder. Every table field goes through setDataStr_Dst, which turns empty or
 * placeholder values into "0" and strips newlines; signature skips that rule.
 */
#include "model/HeadPersonInfo.h"

#include "model/EntityText.h"
#include "platform/core/value.h"

namespace {

struct Key {
  std::string HeadPersonInfo::*field;
  const char* key;
};

// Most keys match the field names; the counters and notices use the server's spellings, e.g.
// followedcount reads "follower_count".
const Key kKeys[] = {
    {&HeadPersonInfo::status, "status"},
    {&HeadPersonInfo::uid, "uid"},
    {&HeadPersonInfo::user_name, "user_name"},
    {&HeadPersonInfo::nick_name, "nick_name"},
    {&HeadPersonInfo::head, "head"},
    {&HeadPersonInfo::sex, "sex"},
    {&HeadPersonInfo::birth, "birth"},
    {&HeadPersonInfo::loc1, "loc1"},
    {&HeadPersonInfo::loc2, "loc2"},
    {&HeadPersonInfo::create_time, "create_time"},
    {&HeadPersonInfo::update_time, "update_time"},
    {&HeadPersonInfo::is_dedounce, "is_dedounce"},
    {&HeadPersonInfo::del_flag, "del_flag"},
    {&HeadPersonInfo::followedcount, "follower_count"},
    {&HeadPersonInfo::viewcount, "view_count"},
    {&HeadPersonInfo::kisscount, "kiss_count"},
    {&HeadPersonInfo::replycount, "reply_count"},
    {&HeadPersonInfo::photocount, "photo_count"},
    {&HeadPersonInfo::notifykissed, "notify_kissed"},
    {&HeadPersonInfo::notifyFollowed, "notify_Followed"},
    {&HeadPersonInfo::notifyreplyed, "notify_replyed"},
    {&HeadPersonInfo::followed, "followed"},
};

// The returned pointer aims at holder and stays valid only until holder is next assigned.
const pf::Value* valueAt(const pf::Value& reply, const char* key, pf::Value& holder) {
  if (!reply.isDict() || !reply.has(key)) return nullptr;
  holder = reply.get(key);
  return &holder;
}

}  // namespace

std::shared_ptr<HeadPersonInfo> HeadPersonInfo::create() {
  return std::shared_ptr<HeadPersonInfo>(new HeadPersonInfo());
}

void HeadPersonInfo::InitVaribles(const pf::Value& reply) {
  pf::Value holder;
  for (const auto& k : kKeys) setDataStr_Dst(valueAt(reply, k.key, holder), this->*k.field);
  setData2Str_Dst(valueAt(reply, "signature", holder), signature);
}

void HeadPersonInfo::setDataStr_Dst(const pf::Value* value, std::string& field) {
  std::string text = value ? value->description() : std::string();
  // Examples: a null value, "", "<null>" or "<N/A>" gives "0"; "a\nb" gives "ab"; a missing key
  // also gives "0".
  if (!value || value->isNull() || text.empty() || text == "<null>" || text == "<N/A>") {
    field.assign(1, '0');  // not = "0": g++ 12 warns falsely (-Wrestrict) on that at -O2
    return;
  }
  field = EntityText::removeAll(std::move(text), "\n");
}

void HeadPersonInfo::setData2Str_Dst(const pf::Value* value, std::string& field) {
  // A null value is not filtered here, so signature becomes "<null>" for it; only a missing key
  // gives "".
  field = value ? value->description() : std::string();
}
