// KLMessageData: the process-wide message store. Only what the app core reads so far lives here:
// the archived notification counters and the profile parse; the messages subsystem extends it.
//
// shared() may be called from any thread (a lock on the class). The counter archive is read and
// written under the store's lock, so the poller's answers (main thread) and a screen clearing a
// counter never interleave a half-written file; the archive is replaced atomically on disk.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/NotificationEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/value_fwd.h"

class KLImageReplyEntity;
class VisitorEntity;

class KLMessageData {
 public:
  static std::shared_ptr<KLMessageData> shared();
  // For tests: forgets the store; the next shared() makes a fresh one.
  static void releaseShared();

  // One user object of a reply as a profile record; never fails.
  std::shared_ptr<PersonInfoEntity> personInfoEntityWithDictionary(const pf::Value& user);

  // The stored counters, or a fresh record (all "0") when nothing readable is stored.
  std::shared_ptr<NotificationEntity> notificationData();
  // Replaces the stored counters; a null record changes nothing.
  void addNotification(const std::shared_ptr<NotificationEntity>& entity);
  // Builds the counters from the counter reply object and stores them.
  void addNotificationWithDictionary(const pf::Value& reply);

  // ---- Picture comments and visitors (any thread; they keep no state).
  // The comments of a reply's "data" array, in order, each laid out for its row; empty without one.
  std::vector<std::shared_ptr<KLImageReplyEntity>> arrayImageReplyEntitysWithDictionary(const pf::Value& reply) const;
  std::shared_ptr<KLImageReplyEntity> imageReplyWithDictionary(const pf::Value& comment) const;
  // The rid of the last comment, kept as the text the server sent; nothing for an empty list.
  static std::optional<std::string> ridOfLastImageReplyWithArray(
      const std::vector<std::shared_ptr<KLImageReplyEntity>>& replies);
  // The index of the first comment with that rid, or -1.
  static int rowAtImageReplyArray_rid(const std::vector<std::shared_ptr<KLImageReplyEntity>>& replies,
                                      const std::string& rid);
  // The visitors of a reply's "data" array, in order; empty without one.
  std::vector<std::shared_ptr<VisitorEntity>> arrayImageVisitorWithDictionary(const pf::Value& reply) const;

  // Caches/Message/pathNotification.
  static std::string notificationPath();

 protected:
  KLMessageData() = default;

 private:
  std::mutex mutex_;
};
