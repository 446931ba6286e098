// CommentEntity: one comment on a picture, one reply or like in the message centre, one private
// or live-room message. Numbers are decimal texts.
//
// Filled once by the thread that parses the reply, then handed to the main thread. Archivable
// under the class name "CommentEntity" (registerArchiving() runs before the first archive is
// read; it is also run when this file is linked in).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/archive.h"
#include "platform/core/value.h"

class CommentEntity : public pf::Archivable {
 public:
  static std::shared_ptr<CommentEntity> create();

  // A comment or message: reply keys, the "回复 %@: %@" prefix for an answer, the laid-out size
  // of the text (EntityLayout) unless the uid reads "-1", the photo flag for classes 1 to 4,
  // then the rules. Anything but a dictionary gives a record with its defaults.
  static std::shared_ptr<CommentEntity> commentWithDictionary(const pf::Value& reply, double fontSize,
                                                              double widthLimit = 180);
  // A live-room message: line breaks removed, no size, no photo id or class.
  static std::shared_ptr<CommentEntity> commentLiveRoomWithDictionary(const pf::Value& reply);
  // A like.
  static std::shared_ptr<CommentEntity> gifWithDictionary(const pf::Value& reply);

  static void registerArchiving();
  static constexpr const char* kArchiveClassName = "CommentEntity";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encode(pf::Value& keyed) const override;
  // Every archived field read back; missing texts are empty, numbers 0, flags NO.
  static std::shared_ptr<CommentEntity> initWithCoder(const pf::Value& keyed);

  std::string uid;
  std::string toUid;
  std::string mid;
  std::string rid;
  std::string role;
  std::string username;
  std::string nickname;
  std::string toNickname;
  std::string content;
  std::string addtime;
  std::string portraitId;
  std::string portraitUrl;
  std::string portraitTitle;
  std::string targetId;
  std::string targetUrl;
  std::string targetWidth;
  std::string targetHeight;
  std::string pid;
  std::string classType;
  bool isPhoto = false;
  pf::Value arrayEmoji = pf::Value::array();
  std::shared_ptr<pf::Object> attLabel;  // the row's label, made by the screen; not archived
  pf::Value attLabelSize;                // {"width", "height"}, or null
  bool showTime = true;
  bool isRealName = false;
  std::string lmid;
  std::string voiceLength;
  std::string voiceId;
  std::string type;
  bool deleteFlag = false;
  std::int32_t lstatus = 0;

 protected:
  CommentEntity() = default;
};
