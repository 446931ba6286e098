// FansEntity: one user in a follower, following, visitor, gift, chat or live-room list.
//
// Filled once by the thread that parses the reply (or made directly by a screen), then handed to
// the main thread. Archivable under the class name "FansEntity".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/archive.h"
#include "platform/core/value_fwd.h"

class FansEntity : public pf::Archivable {
 public:
  // A record made directly keeps isFollowed and gender at -1 (unset).
  static std::shared_ptr<FansEntity> create();
  // Filled from one user object: the integer and flag keys read directly (a missing one gives 0),
  // the live-room name composed, then the rules. Anything that is not a dictionary reads as one
  // without keys.
  static std::shared_ptr<FansEntity> fansWithDictionary(const pf::Value& reply);

  static void registerArchiving();
  static constexpr const char* kArchiveClassName = "FansEntity";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encode(pf::Value& keyed) const override;
  // Every archived field read back; a missing number is 0 (not -1), a missing flag NO.
  static std::shared_ptr<FansEntity> initWithCoder(const pf::Value& keyed);

  std::string uid;
  std::string username;
  std::string nickname;
  std::string role;
  std::string portraitId;
  std::string portraitUrl;
  std::string portraitTitle;
  std::string sign;
  std::string nicknameLiveRoom;
  std::int32_t isFollowed = -1;
  std::int32_t gender = -1;
  bool isRealName = false;
  std::int32_t fansLevel = 0;
  std::int32_t wealthLevel = 0;
  std::string wealthNum;
  std::int32_t contributionNum = 0;
  bool pmEnable = false;
  bool isWealth = false;
  bool isForbid = false;
  bool isOnline = false;
  bool isVideoAnchor = false;
  bool isVideoOnline = false;
  bool isAnchor = false;
  bool mgEnable = false;

 protected:
  FansEntity() = default;
};
