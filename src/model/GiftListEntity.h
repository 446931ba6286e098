// GiftListEntity: one gift in a gift list or a live room.
// Filled once by the thread that parses the reply, then handed to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/FansEntity.h"
#include "platform/core/value_fwd.h"

class GiftListEntity : public pf::Object {
 public:
  static std::shared_ptr<GiftListEntity> create();
  // One element of a gift page's list: the texts inside its "gift" object as they come, "rank" and
  // "trade_status" read as integers (a missing "trade_status" keeps 2), the user from "actor".
  static std::shared_ptr<GiftListEntity> giftWithDictionary(const pf::Value& element);
  // The top-donor row of another user's gift page, from the reply's "observer_info" object;
  // its gtid is "-1". nullptr when there is no such object.
  static std::shared_ptr<GiftListEntity> topDonorWithDictionary(const pf::Value& observerInfo);
  // One live-room gift: "gtid" and "gtype" as they come, "number" read as an integer; nullptr for
  // anything that is not a dictionary.
  static std::shared_ptr<GiftListEntity> liveRoomGiftEntityWithDictionary(const pf::Value& gift);
  // One record for each element of the reply's "data" then "gift_list" array, in order.
  static std::vector<std::shared_ptr<GiftListEntity>> arrayGiftListEntitysWithDictionary(const pf::Value& reply);

  std::string gtid;
  std::string content;
  std::string addtime;
  std::string type;
  std::string uid;
  std::string tuid;
  std::shared_ptr<FansEntity> userEntity = FansEntity::create();
  std::int32_t rank = 0;
  std::string giftPrice;
  std::string giftWealth;
  std::int32_t tradeStatus = 2;
  std::string donateInfo;
  std::string gtype;
  std::int32_t number = 0;

 protected:
  GiftListEntity() = default;
};
