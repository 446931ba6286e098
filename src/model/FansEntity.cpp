/*
 * Builds FansEntity records from server user objects and archives them. fansWithDictionary runs in
 * three steps that must stay in order: raw reads under the server's key names, then the cleaning
 * rules, then nicknameLiveRoom composed from the already-cleaned fields. Archiving goes through
 * three tables that pair member pointers with archive keys; encode and initWithCoder both walk
 * these same tables, so whatever one writes the other reads. Registration with the archive happens
 * during static initialisation and is guarded to run once.
 */
#include "model/FansEntity.h"

#include <mutex>

#include "model/EntityText.h"
#include "platform/core/value.h"

namespace {

using Text = std::string FansEntity::*;
using Int = std::int32_t FansEntity::*;
using Flag = bool FansEntity::*;

// The archive keys here are the field names, not the server's keys. Adding a row is enough for a
// new field to be both written and read back.
const struct {
  Text field;
  const char* key;
} kTexts[] = {
    {&FansEntity::uid, "uid"},
    {&FansEntity::username, "username"},
    {&FansEntity::nickname, "nickname"},
    {&FansEntity::role, "role"},
    {&FansEntity::portraitId, "portraitId"},
    {&FansEntity::portraitUrl, "portraitUrl"},
    {&FansEntity::portraitTitle, "portraitTitle"},
    {&FansEntity::sign, "sign"},
    {&FansEntity::nicknameLiveRoom, "nicknameLiveRoom"},
    {&FansEntity::wealthNum, "wealthNum"},
};

const struct {
  Int field;
  const char* key;
} kInts[] = {
    {&FansEntity::isFollowed, "isFollowed"},
    {&FansEntity::gender, "gender"},
    {&FansEntity::fansLevel, "fansLevel"},
    {&FansEntity::wealthLevel, "wealthLevel"},
    {&FansEntity::contributionNum, "contributionNum"},
};

const struct {
  Flag field;
  const char* key;
} kFlags[] = {
    {&FansEntity::isRealName, "isRealName"},
    {&FansEntity::pmEnable, "pmEnable"},
    {&FansEntity::isWealth, "isWealth"},
    {&FansEntity::isForbid, "isForbid"},
    {&FansEntity::isOnline, "isOnline"},
    {&FansEntity::isVideoAnchor, "isVideoAnchor"},
    {&FansEntity::isVideoOnline, "isVideoOnline"},
    {&FansEntity::isAnchor, "isAnchor"},
    {&FansEntity::mgEnable, "mgEnable"},
};

// Runs registration while statics are initialised; create names kRegistered so the variable stays
// in use.
const bool kRegistered = (FansEntity::registerArchiving(), true);

}  // namespace

std::shared_ptr<FansEntity> FansEntity::create() {
  (void)kRegistered;
  return std::shared_ptr<FansEntity>(new FansEntity());
}

std::shared_ptr<FansEntity> FansEntity::fansWithDictionary(const pf::Value& reply) {
  using namespace EntityText;
  auto e = create();
  e->uid = readOr(reply, "uid");
  e->nickname = readOr(reply, "nick_name");
  e->role = readOr(reply, "role");
  // portraitId and portraitUrl both come from "head"; only portraitId passes through textRule
  // below.
  e->portraitId = readOr(reply, "head");
  e->portraitUrl = readOr(reply, "head");
  e->portraitTitle = readOr(reply, "title");
  e->sign = readOr(reply, "signature");
  // These reads replace create's -1 defaults: a missing "followed" or "sex" gives 0.
  e->isFollowed = intValue(readOr(reply, "followed"));
  e->gender = intValue(readOr(reply, "sex"));
  e->isRealName = boolValue(readOr(reply, "is_realname"));
  e->fansLevel = intValue(readOr(reply, "contribution_level"));
  e->wealthLevel = intValue(readOr(reply, "wealth_level"));
  e->wealthNum = readOr(reply, "wealth");
  e->contributionNum = intValue(readOr(reply, "contribution_exp"));
  e->pmEnable = boolValue(readOr(reply, "pm_enable"));
  e->isWealth = boolValue(readOr(reply, "is_wealthed"));
  e->isForbid = boolValue(readOr(reply, "is_dedouce"));
  e->isOnline = boolValue(readOr(reply, "online"));
  e->isVideoOnline = boolValue(readOr(reply, "video_online"));
  e->mgEnable = boolValue(readOr(reply, "mg_enable"));

  // intRule keeps only a whole integer, so a uid such as "12a" becomes "0".
  e->uid = intRule(e->uid);
  e->role = intRule(e->role);
  // A decimal such as "12.5" is kept; any other wealth text becomes "0".
  e->wealthNum = floatRule(e->wealthNum);
  e->nickname = textRule(e->nickname);
  e->sign = textRule(e->sign);
  e->portraitId = textRule(e->portraitId);
  e->portraitTitle = textRule(e->portraitTitle);
  // Composed from the cleaned nickname, so a missing name never shows as "<null>".
  e->nicknameLiveRoom =
      e->isWealth ? std::to_string(e->wealthLevel) + "级富豪" + e->nickname : e->nickname;
  return e;
}

void FansEntity::registerArchiving() {
  static std::once_flag once;
  // call_once makes concurrent or repeated calls register the factory only once.
  std::call_once(once, [] {
    pf::archive::registerClass(kArchiveClassName, [](const pf::Value& keyed) -> std::shared_ptr<pf::Archivable> {
      return initWithCoder(keyed);
    });
  });
}

void FansEntity::encode(pf::Value& keyed) const {
  // The member-pointer overloads of set decide how each value is stored: a text for the first
  // table, a number for the second, a flag for the third.
  for (const auto& t : kTexts) keyed.set(t.key, this->*t.field);
  for (const auto& i : kInts) keyed.set(i.key, this->*i.field);
  for (const auto& f : kFlags) keyed.set(f.key, this->*f.field);
}

std::shared_ptr<FansEntity> FansEntity::initWithCoder(const pf::Value& keyed) {
  auto e = create();
  // Each field is overwritten through the lenient readers, so an int archived as the text "7"
  // still reads back as 7.
  for (const auto& t : kTexts) (*e).*t.field = EntityText::archivedText(keyed, t.key);
  for (const auto& i : kInts) (*e).*i.field = EntityText::archivedInt32(keyed, i.key);
  for (const auto& f : kFlags) (*e).*f.field = EntityText::archivedBool(keyed, f.key);
  return e;
}
