// PersonalPhotoEntity: one photo of a user's photo list, its fields the reply's texts as they
// come (a missing key keeps the field's default). Filled by the thread that parses the page, then
// handed to the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value.h"

class PersonalPhotoEntity : public pf::Object {
 public:
  static std::shared_ptr<PersonalPhotoEntity> init();
  // One element of the photo-list reply; "incurrentts" gives `voting`; the picture's cache path
  // is worked out, its presence is not checked.
  static std::shared_ptr<PersonalPhotoEntity> generateEntityWith(const pf::Value& photo);

  std::string mid = "0";
  std::string uid = "0";
  std::string voiceContsign;
  std::string voiceDur = "0";
  std::string width = "0";
  std::string height = "0";
  std::string imageContsign;
  std::string content;
  std::string createTime;
  std::string district;
  std::string voting = "0";
  std::string imagePath;
  bool isImageExist = false;

 protected:
  PersonalPhotoEntity() = default;
};
