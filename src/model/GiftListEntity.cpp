/*
 * Builds GiftListEntity records from three reply shapes: an element of a gift page, the top-donor
 * object and a live-room gift. Each record starts from create's defaults and sets only the fields
 * its shape carries. dictAt turns a missing or non-dictionary nested object into null, so readOr
 * on it yields "" and the build never fails. The list builder walks "data" → "gift_list", keeping
 * one record per dictionary element.
 */
#include "model/GiftListEntity.h"

#include "model/EntityText.h"
#include "platform/core/value.h"

std::shared_ptr<GiftListEntity> GiftListEntity::create() {
  return std::shared_ptr<GiftListEntity>(new GiftListEntity());
}

std::shared_ptr<GiftListEntity> GiftListEntity::giftWithDictionary(const pf::Value& element) {
  using namespace EntityText;
  auto e = create();
  // When "gift" is missing, every text below reads as "" and rank as 0.
  pf::Value gift = dictAt(element, "gift");
  e->gtid = readOr(gift, "gtid");
  e->content = readOr(gift, "content");
  e->addtime = readOr(gift, "time");
  e->type = readOr(gift, "type");
  e->uid = readOr(gift, "uid");
  e->tuid = readOr(gift, "tuid");
  e->rank = intValue(readOr(gift, "rank"));
  e->giftPrice = readOr(gift, "trade_price");
  e->giftWealth = readOr(gift, "trade_wealth");
  // Only sent gifts carry a trade status; the others keep the "none" status 2.
  if (auto status = read(gift, "trade_status")) e->tradeStatus = intValue(*status);
  e->donateInfo = readOr(gift, "rank_info");
  // userEntity is always replaced: a missing "actor" still gives a user built from no keys, with
  // isFollowed and gender at 0.
  e->userEntity = FansEntity::fansWithDictionary(dictAt(element, "actor"));
  return e;
}

std::shared_ptr<GiftListEntity> GiftListEntity::topDonorWithDictionary(const pf::Value& observerInfo) {
  using namespace EntityText;
  if (!observerInfo.isDict()) return nullptr;
  auto e = create();
  pf::Value gift = dictAt(observerInfo, "gift");
  // The fixed gtid "-1" marks this record as the donor row rather than a real gift.
  e->gtid = "-1";
  e->content = readOr(gift, "content");
  e->rank = intValue(readOr(gift, "rank"));
  e->donateInfo = readOr(gift, "rank_info");
  e->userEntity = FansEntity::fansWithDictionary(dictAt(observerInfo, "actor"));
  return e;
}

std::shared_ptr<GiftListEntity> GiftListEntity::liveRoomGiftEntityWithDictionary(const pf::Value& gift) {
  using namespace EntityText;
  if (!gift.isDict()) return nullptr;
  auto e = create();
  e->gtid = readOr(gift, "gtid");
  e->gtype = readOr(gift, "gtype");
  e->number = intValue(readOr(gift, "number"));
  return e;
}

std::vector<std::shared_ptr<GiftListEntity>> GiftListEntity::arrayGiftListEntitysWithDictionary(
    const pf::Value& reply) {
  std::vector<std::shared_ptr<GiftListEntity>> list;
  pf::Value gifts = EntityText::dictAt(reply, "data").get("gift_list");
  for (const pf::Value& g : gifts.items())
    if (auto e = liveRoomGiftEntityWithDictionary(g)) list.push_back(std::move(e));
  return list;
}
