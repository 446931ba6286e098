// LiveRoomMsgEntity: one live-room message with its sender and receiver.
// Filled once by the thread that parses the reply, then handed to the main thread. The builders
// are pure; the message store serialises them under its own lock.
#pragma once

#include <memory>

#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "platform/core/value_fwd.h"

class LiveRoomMsgEntity : public pf::Object {
 public:
  static std::shared_ptr<LiveRoomMsgEntity> create();
  // An audience-column message (font 15 within 250); nullptr for anything but a dictionary.
  static std::shared_ptr<LiveRoomMsgEntity> liveRoomMsgEntityWithDictionary(const pf::Value& reply);
  // An anchor-column message (font 15 within 220); nullptr for anything but a dictionary.
  static std::shared_ptr<LiveRoomMsgEntity> liveRoomAnchorMsgEntityWithDictionary(const pf::Value& reply);

  std::shared_ptr<FansEntity> senderEntity = FansEntity::create();
  std::shared_ptr<FansEntity> receiverEntity = FansEntity::create();
  std::shared_ptr<CommentEntity> msgEntity = CommentEntity::create();

 protected:
  LiveRoomMsgEntity() = default;
};
