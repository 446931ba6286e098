// KLImageReplyEntity: one comment under a picture, with its composed and laid-out text.
// Filled once by the thread that parses the reply, then handed to the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value.h"

class KLImageReplyEntity : public pf::Object {
 public:
  static std::shared_ptr<KLImageReplyEntity> create();
  // "%@ 回复 %@: %@" for an answer, else "%@ : %@", laid out in the 14-point font within 200;
  // anything that is not a dictionary reads as one without keys.
  static std::shared_ptr<KLImageReplyEntity> imageReplyWithDictionary(const pf::Value& reply);

  std::string uid;
  std::string mid;
  std::string rid;
  std::string role;
  std::string username;
  std::string nickname;
  std::string toNickname;
  std::string content;
  std::string addtime;
  std::string portraitID;
  std::string portraitUrl;
  std::string portraitTitle;
  pf::Value arrayEmoji;
  std::shared_ptr<pf::Object> attLabel;
  std::shared_ptr<pf::Object> attString;
  std::shared_ptr<pf::Object> attStringData;
  pf::Value attLabelSize;  // {"width", "height"}
  bool isRealName = false;

 protected:
  KLImageReplyEntity() = default;
};
