// NotificationEntity: the notification counters of the signed-in user, as decimal texts.
//
// Filled once by the thread that parses the counter reply, archived by the message store, then
// read on the main thread. Archivable under the class name "NotificationEntity".
#pragma once

#include <memory>
#include <string>

#include "platform/core/archive.h"
#include "platform/core/value_fwd.h"

class NotificationEntity : public pf::Archivable {
 public:
  static std::shared_ptr<NotificationEntity> create();
  // Filled from the counter object of the notification-count reply; anything that is not a
  // dictionary reads as one without keys.
  static std::shared_ptr<NotificationEntity> createWithDictionary(const pf::Value& reply);

  static void registerArchiving();
  static constexpr const char* kArchiveClassName = "NotificationEntity";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encode(pf::Value& keyed) const override;
  // Read back onto a record with the defaults; a missing key keeps the default.
  static std::shared_ptr<NotificationEntity> initWithCoder(const pf::Value& keyed);

  std::string uid;
  std::string updateTime;
  std::string followedCount = "0";
  std::string viewCount = "0";
  std::string kissCount = "0";
  std::string replyCount = "0";
  std::string privateMsgCount = "0";
  std::string refreshCountOfPicture = "0";
  std::string refreshCountOfAttention = "0";
  std::string ranking = "0";
  std::string title = "0";
  std::string role = "0";
  std::string isRealName = "0";
  std::string notify_rose = "0";
  std::string notify_diamond = "0";
  std::string notify_necklace = "0";
  std::string notify_crown = "0";
  std::string notify_car = "0";
  std::string notify_villa = "0";

 protected:
  NotificationEntity() = default;
};
