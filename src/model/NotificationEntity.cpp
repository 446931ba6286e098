/*
 * Builds the signed-in user's notification counters from a reply and moves them in and out of the
 * platform archive. Two tables of member pointers drive the work. kIntFields pairs reply keys with
 * fields read through the integer rule. kArchived pairs fields with the keys that encode writes
 * and initWithCoder reads, so both directions share one key list. Archive registration runs during
 * static initialization through kRegistered, and create refers to that flag.
 */
#include "model/NotificationEntity.h"

#include <mutex>

#include "model/EntityText.h"
#include "platform/core/value.h"

namespace {

using Field = std::string NotificationEntity::*;

// Counters read with the integer rule.
const struct {
  Field field;
  const char* key;
} kIntFields[] = {
    {&NotificationEntity::followedCount, "notify_followed"},
    {&NotificationEntity::kissCount, "notify_kissed"},
    {&NotificationEntity::replyCount, "notify_replyed"},
    {&NotificationEntity::privateMsgCount, "notify_privatemessage"},
    {&NotificationEntity::ranking, "ranking"},
    {&NotificationEntity::title, "title_level"},
    {&NotificationEntity::role, "role"},
    {&NotificationEntity::isRealName, "is_realname"},
    {&NotificationEntity::notify_rose, "notify_rose"},
    {&NotificationEntity::notify_diamond, "notify_diamond"},
    {&NotificationEntity::notify_necklace, "notify_necklace"},
    {&NotificationEntity::notify_crown, "notify_crown"},
    {&NotificationEntity::notify_car, "notify_car"},
    {&NotificationEntity::notify_villa, "notify_house"},
};

// uid, updateTime and viewCount appear only here, so createWithDictionary leaves them at their
// defaults; only the archive or direct assignment changes them.
const struct {
  Field field;
  const char* key;
} kArchived[] = {
    {&NotificationEntity::uid, "notification_uid"},
    {&NotificationEntity::updateTime, "notification_updateTime"},
    {&NotificationEntity::followedCount, "notification_followedCount"},
    {&NotificationEntity::viewCount, "notification_viewCount"},
    {&NotificationEntity::kissCount, "notification_kissCount"},
    {&NotificationEntity::replyCount, "notification_replyCount"},
    {&NotificationEntity::privateMsgCount, "notification_privateMsgCount"},
    {&NotificationEntity::refreshCountOfPicture, "notification_PictureRefreshCount"},
    {&NotificationEntity::refreshCountOfAttention, "notification_AttentionRefreshCount"},
    {&NotificationEntity::ranking, "notification_rank"},
    {&NotificationEntity::title, "notification_title"},
    {&NotificationEntity::role, "notification_role"},
    {&NotificationEntity::isRealName, "notification_isRealName"},
    {&NotificationEntity::notify_rose, "notification_notify_rose"},
    {&NotificationEntity::notify_diamond, "notification_notify_diamond"},
    {&NotificationEntity::notify_necklace, "notification_notify_necklace"},
    {&NotificationEntity::notify_crown, "notification_notify_crown"},
    {&NotificationEntity::notify_car, "notification_notify_car"},
    {&NotificationEntity::notify_villa, "notification_notify_villa"},
};

// Calls registerArchiving during dynamic initialization of this unit; the call_once inside it
// makes any later or repeated call harmless.
const bool kRegistered = (NotificationEntity::registerArchiving(), true);

}  // namespace

std::shared_ptr<NotificationEntity> NotificationEntity::create() {
  (void)kRegistered;
  // The constructor is protected, so std::make_shared cannot reach it; the record is built with
  // new inside the class's own scope instead.
  return std::shared_ptr<NotificationEntity>(new NotificationEntity());
}

std::shared_ptr<NotificationEntity> NotificationEntity::createWithDictionary(const pf::Value& reply) {
  auto e = create();
  // Each counter is intRule applied to the reply's text for its key, called without a fallback
  // argument.
  for (const auto& f : kIntFields) (*e).*f.field = EntityText::intRule(EntityText::readOr(reply, f.key));
  // The two refresh counters have no kIntFields row and skip the integer rule; their raw text only
  // passes through emptyOr with "0".
  e->refreshCountOfPicture = EntityText::emptyOr(EntityText::readOr(reply, "pictureCount"), "0");
  e->refreshCountOfAttention = EntityText::emptyOr(EntityText::readOr(reply, "attentionCount"), "0");
  return e;
}

void NotificationEntity::registerArchiving() {
  static std::once_flag once;
  // call_once registers the factory a single time, even when several threads reach this or both
  // the static initializer and a direct caller run it.
  std::call_once(once, [] {
    pf::archive::registerClass(kArchiveClassName, [](const pf::Value& keyed) -> std::shared_ptr<pf::Archivable> {
      return initWithCoder(keyed);
    });
  });
}

void NotificationEntity::encode(pf::Value& keyed) const {
  // Writes every field, empty ones included, so the keyed value receives all nineteen keys.
  for (const auto& a : kArchived) keyed.set(a.key, this->*a.field);
}

std::shared_ptr<NotificationEntity> NotificationEntity::initWithCoder(const pf::Value& keyed) {
  auto e = create();
  // Only keys that are present are read, so an archive lacking "notification_notify_villa" leaves
  // that counter at its default "0".
  for (const auto& a : kArchived)
    if (keyed.has(a.key)) (*e).*a.field = EntityText::archivedText(keyed, a.key);
  return e;
}
