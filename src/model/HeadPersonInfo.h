// HeadPersonInfo: the older, editable-text form of a user's profile. Every field is a text.
// Filled and read by one thread at a time (the one that owns the screen holding it).
#pragma once

#include <memory>
#include <string>

#include "platform/core/value_fwd.h"

class HeadPersonInfo : public pf::Object {
 public:
  static std::shared_ptr<HeadPersonInfo> create();

  // Fills every field from the reply's key of its own name, except the counters and notices
  // (see the source); `signature` is taken unchanged, the rest through setDataStr_Dst.
  void InitVaribles(const pf::Value& reply);
  // The value's text form with every newline removed; "0" for a missing or null value, "<null>",
  // "<N/A>" or an empty text.
  static void setDataStr_Dst(const pf::Value* value, std::string& field);
  // The value's text form unchanged; empty for a missing value.
  static void setData2Str_Dst(const pf::Value* value, std::string& field);

  void Setfollowcount(const std::string& text) { followedcount = text; }
  void SetHead(const std::string& text) { head = text; }
  void SetNickName(const std::string& text) { nick_name = text; }
  void SetSex(const std::string& text) { sex = text; }
  void SetBirth(const std::string& text) { birth = text; }
  void SetLoc1(const std::string& text) { loc1 = text; }
  void SetLoc2(const std::string& text) { loc2 = text; }
  void SetSignature(const std::string& text) { signature = text; }
  void Setfollowed(const std::string& text) { followed = text; }

  std::string status;
  std::string uid;
  std::string user_name;
  std::string nick_name;
  std::string head;
  std::string sex;
  std::string birth;
  std::string loc1;
  std::string loc2;
  std::string signature;
  std::string create_time;
  std::string update_time;
  std::string is_dedounce;
  std::string del_flag;
  std::string followedcount;
  std::string viewcount;
  std::string kisscount;
  std::string replycount;
  std::string photocount;
  std::string notifykissed;
  std::string notifyFollowed;
  std::string notifyreplyed;
  std::string followed;

 protected:
  HeadPersonInfo() = default;
};
