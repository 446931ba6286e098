// GiftListType: which gift list a gift page shows; it picks the endpoint and its kind value.
#pragma once

enum GiftListType : int {
  GiftListTypeReceivedLatest = 0,
  GiftListTypeReceivedFree = 1,
  GiftListTypeReceivedPaid = 2,
  GiftListTypeSentRose = 3,
  GiftListTypeSentPaid = 4,
  GiftListTypeOthers = 5,
};
