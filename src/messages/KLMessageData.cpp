#include "messages/KLMessageData.h"

#include "common/KLCommon.h"
#include "model/KLImageReplyEntity.h"
#include "model/VisitorEntity.h"
#include "platform/core/value.h"
#include "platform/core/archive.h"

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KLMessageData>& sharedStore() {
  static std::shared_ptr<KLMessageData> s;
  return s;
}

}  // namespace

std::shared_ptr<KLMessageData> KLMessageData::shared() {
  std::lock_guard lock(classMutex());
  auto& s = sharedStore();
  if (!s) {
    NotificationEntity::registerArchiving();
    s.reset(new KLMessageData());
  }
  return s;
}

void KLMessageData::releaseShared() {
  std::shared_ptr<KLMessageData> gone;
  std::lock_guard lock(classMutex());
  gone.swap(sharedStore());
}

std::shared_ptr<PersonInfoEntity> KLMessageData::personInfoEntityWithDictionary(const pf::Value& user) {
  return PersonInfoEntity::createWithDictionary(user);
}

std::string KLMessageData::notificationPath() {
  std::string folder = KLCommon::createFileAtCacheWithDirectoryName("Message");
  if (folder.empty()) return {};
  return folder + "/pathNotification";
}

std::shared_ptr<NotificationEntity> KLMessageData::notificationData() {
  std::lock_guard lock(mutex_);
  std::string path = notificationPath();
  auto stored = path.empty() ? nullptr : pf::archive::readObjectAs<NotificationEntity>(path);
  return stored ? stored : NotificationEntity::create();
}

void KLMessageData::addNotification(const std::shared_ptr<NotificationEntity>& entity) {
  if (!entity) return;
  std::lock_guard lock(mutex_);
  std::string path = notificationPath();
  // A failed write keeps the previous archive; the counters come again with the next poll.
  if (!path.empty()) (void)pf::archive::writeObject(path, *entity);
}

void KLMessageData::addNotificationWithDictionary(const pf::Value& reply) {
  addNotification(NotificationEntity::createWithDictionary(reply));
}

std::vector<std::shared_ptr<KLImageReplyEntity>> KLMessageData::arrayImageReplyEntitysWithDictionary(
    const pf::Value& reply) const {
  std::vector<std::shared_ptr<KLImageReplyEntity>> out;
  const pf::Value& data = reply["data"];
  if (!data.isArray()) return out;
  for (const pf::Value& comment : data.items()) out.push_back(imageReplyWithDictionary(comment));
  return out;
}

std::shared_ptr<KLImageReplyEntity> KLMessageData::imageReplyWithDictionary(const pf::Value& comment) const {
  return KLImageReplyEntity::imageReplyWithDictionary(comment);
}

std::optional<std::string> KLMessageData::ridOfLastImageReplyWithArray(
    const std::vector<std::shared_ptr<KLImageReplyEntity>>& replies) {
  if (replies.empty() || !replies.back()) return std::nullopt;
  return replies.back()->rid;
}

int KLMessageData::rowAtImageReplyArray_rid(const std::vector<std::shared_ptr<KLImageReplyEntity>>& replies,
                                            const std::string& rid) {
  for (std::size_t i = 0; i < replies.size(); ++i)
    if (replies[i] && replies[i]->rid == rid) return static_cast<int>(i);
  return -1;
}

std::vector<std::shared_ptr<VisitorEntity>> KLMessageData::arrayImageVisitorWithDictionary(
    const pf::Value& reply) const {
  std::vector<std::shared_ptr<VisitorEntity>> out;
  const pf::Value& data = reply["data"];
  if (!data.isArray()) return out;
  for (const pf::Value& visitor : data.items()) out.push_back(VisitorEntity::visitorWithDictionary(visitor));
  return out;
}
