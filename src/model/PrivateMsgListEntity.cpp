/*
 * Builds one conversation-list row from the reply's "user" and "last_pm" objects.
 */
#include "model/PrivateMsgListEntity.h"

#include "model/EntityLayout.h"
#include "model/EntityText.h"

std::shared_ptr<PrivateMsgListEntity> PrivateMsgListEntity::create() {
  return std::shared_ptr<PrivateMsgListEntity>(new PrivateMsgListEntity());
}

std::shared_ptr<PrivateMsgListEntity> PrivateMsgListEntity::privateMsgListEntityWithDictionary(
    const pf::Value& reply) {
  auto e = create();
  e->userEntity = FansEntity::fansWithDictionary(EntityText::dictAt(reply, "user"));
  e->toUid = e->userEntity->uid;
  e->msgEntity = CommentEntity::commentWithDictionary(EntityText::dictAt(reply, "last_pm"), 14, 180);
  CommentEntity& msg = *e->msgEntity;
  // A non-empty, non-zero classType marks a picture message. Its content becomes "[图片]", and
  // unless uid is "-1" its label size is measured again for that text with the same 14 and 180.
  if (!msg.classType.empty() && EntityText::intValue(msg.classType) != 0) {
    msg.content = "[图片]";
    if (msg.uid != "-1") msg.attLabelSize = EntityLayout::sizeDictionary(msg.content, 14, 180);
  }
  return e;
}
