/*
 * Builds one live-room message from a reply dictionary. The nested "sender" and "receiver" objects
 * become fans entities, and the reply itself becomes the comment. The message text is then
 * prefixed and laid out at font 15 according to the message type. The audience builder uses the
 * live-room comment way, which does no layout, and sizes the sender name, two spaces and the
 * content within 250. The anchor builder uses the comment way within 220 and lays out again only
 * when it adds the "@" prefix. Both builders turn showTime off.
 */
#include "model/LiveRoomMsgEntity.h"

#include "model/EntityLayout.h"
#include "model/EntityText.h"

std::shared_ptr<LiveRoomMsgEntity> LiveRoomMsgEntity::create() {
  return std::shared_ptr<LiveRoomMsgEntity>(new LiveRoomMsgEntity());
}

std::shared_ptr<LiveRoomMsgEntity> LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(const pf::Value& reply) {
  if (!reply.isDict()) return nullptr;
  auto e = create();
  e->senderEntity = FansEntity::fansWithDictionary(EntityText::dictAt(reply, "sender"));
  e->receiverEntity = FansEntity::fansWithDictionary(EntityText::dictAt(reply, "receiver"));
  e->msgEntity = CommentEntity::commentLiveRoomWithDictionary(reply);
  CommentEntity& msg = *e->msgEntity;
  const FansEntity& sender = *e->senderEntity;
  const FansEntity& receiver = *e->receiverEntity;
  std::int32_t type = EntityText::intValue(msg.type);
  constexpr double kFont = 15;
  constexpr double kWidth = 250;
  if (type == 2) {
    // Gift-type messages are sized with the wealth-decorated sender name, while the stored content
    // keeps no name.
    msg.attLabelSize = EntityLayout::sizeDictionary(sender.nicknameLiveRoom + "  " + msg.content, kFont, kWidth);
  } else if (type == 0 && receiver.uid != "-1" && msg.uid != "-1") {
    msg.content = "@" + receiver.nickname + " " + msg.content;
    msg.attLabelSize = EntityLayout::sizeDictionary(sender.nickname + "  " + msg.content, kFont, kWidth);
  } else if (msg.uid != "-1") {
    msg.attLabelSize = EntityLayout::sizeDictionary(sender.nickname + "  " + msg.content, kFont, kWidth);
  }
  msg.showTime = false;
  return e;
}

std::shared_ptr<LiveRoomMsgEntity> LiveRoomMsgEntity::liveRoomAnchorMsgEntityWithDictionary(
    const pf::Value& reply) {
  if (!reply.isDict()) return nullptr;
  auto e = create();
  e->senderEntity = FansEntity::fansWithDictionary(EntityText::dictAt(reply, "sender"));
  e->receiverEntity = FansEntity::fansWithDictionary(EntityText::dictAt(reply, "receiver"));
  e->msgEntity = CommentEntity::commentWithDictionary(reply, 15, 220);
  CommentEntity& msg = *e->msgEntity;
  if (EntityText::intValue(msg.type) == 1 && e->receiverEntity->uid != "-1") {
    msg.content = "@" + e->receiverEntity->nickname + " " + msg.content;
    // The text is laid out again because the prefix changed what commentWithDictionary had already
    // sized.
    msg.attLabelSize = EntityLayout::sizeDictionary(msg.content, 15, 220);
  }
  msg.showTime = false;
  return e;
}
