// KLMessageData: the process-wide message store. It turns app-server reply objects into the
// records of the message, conversation, picture and live-room screens, and keeps four archives in
// Caches/Message that survive restarts: the replies to the signed-in user ("Comment"), the likes
// of the user's pictures ("Gift"), each picture's visitors ("pathImageVisitor") and the last
// notification counters ("pathNotification").
//
// Threads: shared() may be called from any thread (a lock on the class). The parsers keep no
// state and run on any thread; the live-room builders take the store's build lock, one row or
// gift at a time. Every archive operation is one read-change-write cycle under the store's
// archive lock, so a page added from a parse thread and a removal on the main thread never lose
// or revive each other's changes; a page add is one cycle for the whole page. Each file is
// replaced atomically; a file that cannot be read (damaged, another format) reads as nothing.
//
// At creation the store follows "SUCCESFORLOGOUT" (clear all four archives and the unanswered
// burns) and
// "kDeleteImageSuccessNotification" (drop that "mid"'s replies and likes), from any sender.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/NotificationEntity.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/value_fwd.h"

class CommentEntity;
class FansEntity;
class GiftListEntity;
class ImageDetailEntity;
class KLImageReplyEntity;
class LiveRoomMsgEntity;
class PersonalPhotoEntity;
class PictureWallEntity;
class PrivateMsgListEntity;
class VisitorEntity;
namespace pf {
struct Notification;
}

class KLMessageData : public std::enable_shared_from_this<KLMessageData> {
 public:
  using Comments = std::vector<std::shared_ptr<CommentEntity>>;
  using Visitors = std::vector<std::shared_ptr<VisitorEntity>>;
  using Conversations = std::vector<std::shared_ptr<PrivateMsgListEntity>>;
  using LiveRoomMsgs = std::vector<std::shared_ptr<LiveRoomMsgEntity>>;
  using Gifts = std::vector<std::shared_ptr<GiftListEntity>>;
  using ImageReplies = std::vector<std::shared_ptr<KLImageReplyEntity>>;

  static std::shared_ptr<KLMessageData> shared();
  // For tests: forgets the store; the next shared() makes a fresh one.
  static void releaseShared();

  // ---- Archives. "Nothing" (std::nullopt) is a missing, cleared or unreadable file.
  const std::string& pathComment() const { return pathComment_; }
  const std::string& pathGift() const { return pathGift_; }
  const std::string& pathImageVisitor() const { return pathImageVisitor_; }
  const std::string& pathNotification() const { return pathNotification_; }

  // Appended unless a stored reply has its rid.
  void addComment(const std::shared_ptr<CommentEntity>& reply);
  std::optional<Comments> arrayComment();
  void removeCommentWithCommentEntity(const std::shared_ptr<CommentEntity>& reply);
  void removeCommentWithMid(const std::string& mid);
  void resetComment();
  // Appended unless a stored like has its uid and mid.
  void addGift(const std::shared_ptr<CommentEntity>& like);
  std::optional<Comments> arrayGift();
  void removeGiftWithMid(const std::string& mid);
  void resetGift();
  // Appended to its picture's group unless that group holds the uid already.
  void addImageVisitor(const std::shared_ptr<VisitorEntity>& visitor);
  std::optional<Visitors> arrayImageVisitorWithMid(const std::string& mid);
  void resetImageVisitorWithMid(const std::string& mid);
  void resetImageVisitor();
  // The stored counters, or a fresh record (all "0") when nothing readable is stored.
  std::shared_ptr<NotificationEntity> notificationData();
  // Replaces the stored counters; a null record changes nothing.
  void addNotification(const std::shared_ptr<NotificationEntity>& entity);
  void resetNotification();
  void clearMessageData();
  // The observers' handlers.
  void clearData(const pf::Notification& notification);
  void deleImageRef(const pf::Notification& notification);

  // ---- Replies, likes, users and profiles (any thread).
  std::shared_ptr<CommentEntity> commentWithDictionary_fontSize_widthLimit(const pf::Value& reply, double fontSize,
                                                                           double widthLimit) const;
  // Width limit 180.
  std::shared_ptr<CommentEntity> commentWithDictionary_fontSize(const pf::Value& reply, double fontSize) const;
  // The replies of a reply's "data" list (font 14, width 180).
  Comments arrayCommentEntitysWithDictionary(const pf::Value& reply) const;
  // Adds a page of replies to the archive in one cycle; answers the stored list after it.
  Comments addCommentWithDictionary(const pf::Value& reply);
  // A refresh: the archive becomes this page alone (one write); answers the stored list.
  Comments refreshCommentWithDictionary(const pf::Value& reply);
  static int rowAtCommentArray_rid(const Comments& replies, const std::string& rid);
  std::shared_ptr<CommentEntity> gifWithDictionary(const pf::Value& like) const;
  // The like counterparts of the two page adds above.
  Comments addGiftWithDictionary(const pf::Value& reply);
  Comments refreshGiftWithDictionary(const pf::Value& reply);
  std::shared_ptr<FansEntity> fansWithDictionary(const pf::Value& user) const;
  // One user object of a reply as a profile record; never fails.
  std::shared_ptr<PersonInfoEntity> personInfoEntityWithDictionary(const pf::Value& user);

  // ---- Conversations, picture replies, visitors and picture records (any thread).
  std::shared_ptr<PrivateMsgListEntity> privateMsgListEntityWithDictionary(const pf::Value& conversation) const;
  Conversations arrayPrivateMsgListEntitysWithDictionary(const pf::Value& reply) const;
  // Appends the page's rows whose peer is not shown yet; answers `shown`.
  static Conversations& addPrivateMsgListToArray_fromArray(Conversations& shown, const Conversations& page);
  static std::optional<std::string> toUidOfLastPrivateMsgListWithArray(const Conversations& rows);
  // A conversation page (newest first, font 15), each message's time flag set.
  Comments arrayPrivateDetailEntitysWithDictionary(const pf::Value& reply) const;
  // The same messages, each showing its time when it is 300 s or more after the next one.
  static Comments appendShowTimeInArray(const Comments& messages);
  static bool compareTimeInArray_index(const Comments& messages, std::size_t n);
  static bool compareTimeWithCurrentEntity_previousEntity(const std::shared_ptr<CommentEntity>& current,
                                                          const std::shared_ptr<CommentEntity>& previous);
  static std::optional<std::string> ridOfLastPrivateMsgWithArray(const Comments& messages);
  static std::optional<std::string> ridOfLatestPrivateMsgWithArray(const Comments& messages);

  // The comments of a reply's "data" list, in order, each laid out for its row.
  ImageReplies arrayImageReplyEntitysWithDictionary(const pf::Value& reply) const;
  std::shared_ptr<KLImageReplyEntity> imageReplyWithDictionary(const pf::Value& comment) const;
  // The rid of the last comment, kept as the text the server sent; nothing for an empty list.
  static std::optional<std::string> ridOfLastImageReplyWithArray(const ImageReplies& replies);
  // The index of the first comment with that rid, or -1.
  static int rowAtImageReplyArray_rid(const ImageReplies& replies, const std::string& rid);
  std::shared_ptr<VisitorEntity> visitorWithDictionary(const pf::Value& visitor) const;
  // The visitors of a reply's "data" list, in order.
  Visitors arrayImageVisitorWithDictionary(const pf::Value& reply) const;
  // Adds a page of visitors to the archive in one cycle (no write when none is new).
  void addImageVisitorWithDictionary(const pf::Value& reply);
  static std::shared_ptr<ImageDetailEntity> imageDetailEntityWithPictureWallEntity(const PictureWallEntity& wall);
  static std::shared_ptr<ImageDetailEntity> imageDetailEntityWithPersonalPhotoEntity(const PersonalPhotoEntity& photo);

  // ---- Live room (any thread; one build at a time).
  // An audience-column message; the font and width are not used.
  std::shared_ptr<CommentEntity> commentLiveRoomWithDictionary_fontSize_widthLimit(const pf::Value& message,
                                                                                   double fontSize,
                                                                                   double widthLimit) const;
  // Nothing for anything but an object.
  std::shared_ptr<LiveRoomMsgEntity> liveRoomAnchorMsgEntityWithDictionary(const pf::Value& message);
  std::shared_ptr<LiveRoomMsgEntity> liveRoomMsgEntityWithDictionary(const pf::Value& message);
  std::shared_ptr<GiftListEntity> liveRoomGiftEntityWithDictionary(const pf::Value& gift);
  // "data" of an anchor-column reply; "data"."message_list" of an audience reply; "data"."gift_list".
  LiveRoomMsgs arrayAnchorMsgListEntitysWithDictionary(const pf::Value& reply);
  LiveRoomMsgs arrayAudienceMsgListEntitysWithDictionary(const pf::Value& reply);
  Gifts arrayGiftListEntitysWithDictionary(const pf::Value& reply);
  // Appends the page's rows whose message lmid is not shown yet; answers `shown`.
  static LiveRoomMsgs& addAudienceeMsgListToArray_fromArray(LiveRoomMsgs& shown, const LiveRoomMsgs& page);
  static LiveRoomMsgs& addAnchorMsgListToArray_fromArray(LiveRoomMsgs& shown, const LiveRoomMsgs& page);
  // The lmid of the last row's message: the column's cursor; nothing for an empty list.
  static std::optional<std::string> lmidOfLatestAnchorMsgWithArray(const LiveRoomMsgs& rows);
  static std::optional<std::string> lmidOfLatestLiveRomMsgWithArray(const LiveRoomMsgs& rows);

  // Builds the counters from the counter reply object and stores them.
  void addNotificationWithDictionary(const pf::Value& reply);

  // ---- View-once photos a user viewed whose burn the server has not confirmed, per account (any
  // thread). They read burnt here for the rest of the run, and each poll of a conversation asks
  // the server again, kBurnAsks times at most, until it answers. "SUCCESFORLOGOUT" forgets them.
  static constexpr int kBurnAsks = 60;
  void addUnansweredBurn(const std::string& uid, const std::string& pid);
  bool isBurnUnanswered(const std::string& uid, const std::string& pid) const;
  std::set<std::string> unansweredBurns(const std::string& uid) const;
  // Burnt on the server: nothing is kept.
  void burnAnswered(const std::string& uid, const std::string& pid);
  // Refused by the server (the photo is gone, or not the user's to burn): never asked again, but
  // it still reads burnt here.
  void burnRefused(const std::string& uid, const std::string& pid);
  // The photos to ask again for now, but those in `asking`; each counts as one ask.
  std::vector<std::string> burnsToAskAgain(const std::string& uid, const std::set<std::string>& asking);

 protected:
  KLMessageData() = default;

 private:
  struct ListMirror;
  ListMirror& loadList(ListMirror& m, const std::string& path);
  void storeList(ListMirror& m, const std::string& path, Comments records, std::string bytes, bool sync);
  void clearList(ListMirror& m, const std::string& path);
  Comments addToList(ListMirror& m, const std::string& path, const Comments& page,
                     void (*merge)(Comments&, const Comments&));
  Comments replaceList(ListMirror& m, const std::string& path, const Comments& page,
                       void (*merge)(Comments&, const Comments&));
  // Removes the records for which `matches(record, key)` holds.
  void removeFromList(ListMirror& m, const std::string& path, const std::string& key,
                      bool (*matches)(const CommentEntity&, const std::string&));

  std::string pathComment_;
  std::string pathGift_;
  std::string pathImageVisitor_;
  std::string pathNotification_;
  std::mutex archiveMutex_;
  std::shared_ptr<ListMirror> commentMirror_;  // under archiveMutex_
  std::shared_ptr<ListMirror> giftMirror_;
  std::mutex buildMutex_;
  mutable std::mutex burnsMutex_;
  std::map<std::string, std::map<std::string, int>> burns_;  // uid -> pid -> asks left
};
