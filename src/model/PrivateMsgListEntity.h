// PrivateMsgListEntity: one row of the conversation list (the other user and the last message).
// Filled once by the thread that parses the reply, then handed to the main thread.
#pragma once

#include <memory>
#include <string>

#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "platform/core/value_fwd.h"

class PrivateMsgListEntity : public pf::Object {
 public:
  static std::shared_ptr<PrivateMsgListEntity> create();
  // From one conversation object with "user" and "last_pm"; a picture message reads "[图片]".
  static std::shared_ptr<PrivateMsgListEntity> privateMsgListEntityWithDictionary(const pf::Value& reply);

  std::string toUid;
  std::shared_ptr<FansEntity> userEntity = FansEntity::create();
  std::shared_ptr<CommentEntity> msgEntity = CommentEntity::create();

 protected:
  PrivateMsgListEntity() = default;
};
