// PersonInfoEntity: one user's profile as the user-detail reply describes it. Numbers and flags
// are decimal texts.
//
// A record is filled once (createWithDictionary, on whatever thread parses the reply) and then
// handed to the main thread, which alone reads and changes it. The stored copy of the signed-in
// user (storedDictionary / createWithStoredDictionary) is a dictionary of texts kept in the user
// defaults under "PersonInfoEntity" by the account code.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value_fwd.h"

class PersonInfoEntity : public pf::Object {
 public:
  static std::shared_ptr<PersonInfoEntity> create();
  // Filled from one user object of a reply: each key's text form, the "gift_list" walk, then the
  // integer, decimal and text rules; anything that is not a dictionary reads as one without keys.
  static std::shared_ptr<PersonInfoEntity> createWithDictionary(const pf::Value& reply);

  // The stored form: every stored field that has a value, under its stored key.
  pf::Value storedDictionary() const;
  // A fresh record with the defaults, then every stored key present; nullptr when `stored` is not
  // a dictionary or lacks "PersonInfoUid".
  static std::shared_ptr<PersonInfoEntity> createWithStoredDictionary(const pf::Value& stored);

  std::string uid = "0";
  std::string user_name;
  std::string nick_name;
  std::string head;
  std::string sex = "0";
  std::string birth;
  std::string loc1;
  std::string loc2;
  std::string signature;
  std::string followedcount = "0";
  std::string viewcount = "0";
  std::string kisscount = "0";
  std::string replycount = "0";
  std::string photocount = "0";
  std::string privateMsgcount = "0";
  std::string privateEnable = "1";
  std::string followingCount = "0";
  std::string createTime;
  std::string qq;
  std::string weibo;
  std::string title;
  std::string role;
  std::string isRealName = "0";
  std::string distance;
  bool request = false;
  std::string followed = "0";
  std::string headPath;
  std::string received_rose = "0";
  std::string received_diamond = "0";
  std::string received_necklace = "0";
  std::string received_crown = "0";
  std::string received_car = "0";
  std::string received_villa = "0";
  std::string rose_can_be_sent = "0";
  std::string credit_level = "0";
  std::string credit_exp = "0";
  std::string contribution_level = "0";
  std::string contribution_exp = "0";
  std::string anchor_level = "0";
  std::string anchor_role = "0";
  std::string anchor_title;
  std::string notify_rose = "0";
  std::string notify_diamond = "0";
  std::string notify_necklace = "0";
  std::string notify_crown = "0";
  std::string notify_car = "0";
  std::string notify_villa = "0";
  std::string gift_enable = "0";
  std::string gfdiamond_enabled = "0";
  // Empty when the server did not say: only an explicit 0 locks the sex.
  std::string sex_editable;
  std::string sex_prompt;
  std::string wealthLevel = "0";
  std::string wealthNum = "0";
  std::string isOnline = "0";
  std::string isChatRoomEnable = "0";
  std::string total_online = "0";
  std::string isVideoAnchor = "0";
  std::string cur_online = "0";
  std::string limit = "0";
  std::string isVideoOnline = "0";
  std::string isAnchor = "0";
  std::string mgEnable = "0";

 protected:
  PersonInfoEntity() = default;
};
