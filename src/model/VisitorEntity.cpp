/*
 * Reads one visitor from a reply and archives it under its class name. kTexts pairs each text
 * field with its archive key and is shared by encode and initWithCoder. isRealName, the one bool,
 * is written and read separately under "v_isRealName". Reply keys differ from archive keys, and
 * addtime has no reply key, so only the archive fills it.
 */
#include "model/VisitorEntity.h"

#include <mutex>

#include "model/EntityText.h"
#include "platform/core/value.h"

namespace {

const struct {
  std::string VisitorEntity::*field;
  const char* key;
} kTexts[] = {
    {&VisitorEntity::uid, "uid"},
    {&VisitorEntity::username, "username"},
    {&VisitorEntity::nickname, "nickname"},
    {&VisitorEntity::portraitId, "v_portraitId"},
    {&VisitorEntity::portraitUrl, "portraitUrl"},
    {&VisitorEntity::addtime, "addtime"},
    {&VisitorEntity::mid, "v_mid"},
    {&VisitorEntity::portraitTitle, "v_portraitTitle"},
    {&VisitorEntity::role, "v_role"},
};

// Registers the archive factory during static initialization; call_once inside makes repeated
// calls harmless.
const bool kRegistered = (VisitorEntity::registerArchiving(), true);

}  // namespace

std::shared_ptr<VisitorEntity> VisitorEntity::create() {
  (void)kRegistered;
  return std::shared_ptr<VisitorEntity>(new VisitorEntity());
}

std::shared_ptr<VisitorEntity> VisitorEntity::visitorWithDictionary(const pf::Value& reply) {
  using namespace EntityText;
  auto e = create();
  e->uid = intRule(readOr(reply, "uid"));
  e->username = textRule(readOr(reply, "user_name"));
  e->nickname = textRule(readOr(reply, "nick_name"));
  e->portraitId = textRule(readOr(reply, "head"));
  // portraitId and portraitUrl both come from "head": the id goes through textRule, while the URL
  // keeps the raw text.
  e->portraitUrl = readOr(reply, "head");
  e->mid = intRule(readOr(reply, "mid"));
  e->portraitTitle = textRule(readOr(reply, "title"));
  e->role = intRule(readOr(reply, "role"));
  e->isRealName = boolValue(readOr(reply, "is_realname"));
  return e;
}

void VisitorEntity::registerArchiving() {
  static std::once_flag once;
  std::call_once(once, [] {
    pf::archive::registerClass(kArchiveClassName, [](const pf::Value& keyed) -> std::shared_ptr<pf::Archivable> {
      return initWithCoder(keyed);
    });
  });
}

void VisitorEntity::encode(pf::Value& keyed) const {
  for (const auto& t : kTexts) keyed.set(t.key, this->*t.field);
  keyed.set("v_isRealName", isRealName);
}

std::shared_ptr<VisitorEntity> VisitorEntity::initWithCoder(const pf::Value& keyed) {
  auto e = create();
  // Every text is assigned without a has check, so a key missing from the archive takes
  // archivedText's result instead of leaving the field untouched.
  for (const auto& t : kTexts) (*e).*t.field = EntityText::archivedText(keyed, t.key);
  e->isRealName = EntityText::archivedBool(keyed, "v_isRealName");
  return e;
}
