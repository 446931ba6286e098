// The second catalogue of app-server endpoints (messages, blacklist, notification counters, live
// room, gifts, rule pages, relation lists, picture comments and visitors), plus two URLs of the
// Sina Weibo open API.
//
// Pure functions: any thread. A screen that uses the instance operations creates one KLAPI with
// create() and keeps it. URLs are AppServerBase + path + query, taken literally (paths beginning
// with "/" give two slashes after the base, which the server accepts). Every value, typed text
// and ids, cursors, types and tokens alike, is escaped as a query value with
// urlEncode::encodeURL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KLAPI {
 public:
  // Used only by the two Weibo builders. It ends in a slash and their paths are added without a
  // leading one, so the friend list becomes base + "friendships/friends.json" with a single slash.
  static constexpr std::string_view kSinaWeiboApiBase = "https://api.weibo.com/2/";

  // Because the constructor is protected, code outside the class and its subclasses can get an
  // instance only here. Holding the returned pointer keeps the object alive for the instance
  // builders.
  static std::shared_ptr<KLAPI> create();

  // ---- Instance operations.
  std::string urlStringCommentWithUid_start_size(const std::string& uid, int start, int size) const;
  // Uses the same notification/get.php endpoint as the comment list, with reqtype=kiss instead of
  // reply. `start` is sent as start and `size` as reqno, e.g. ("7", 20, 20) gives
  // ...uid=7&reqtype=kiss&start=20&reqno=20.
  std::string urlStringKissWithUid_start_size(const std::string& uid, int start, int size) const;
  // The cursors of these lists are ids as the server wrote them ("-1" for none): an id can be
  // wider than any int.
  std::string urlStringPrivateMsgListWithUid_start_size(const std::string& uid, const std::string& start,
                                                        int size) const;
  // The query order is uid, tuid, startid, lastid, reqno: toUid becomes tuid, start becomes
  // startid and latestId becomes lastid, e.g. ("7","9","3","77",20) gives
  // ...&startid=3&lastid=77&reqno=20.
  std::string urlStringPrivateMsgDetailWithUid_toUid_start_latestid_size(const std::string& uid,
                                                                         const std::string& toUid,
                                                                         const std::string& start,
                                                                         const std::string& latestId,
                                                                         int size) const;
  // `content` is escaped like every other value, so typed text such as "a&b=c" arrives as
  // a%26b%3Dc and cannot add keys. `type` is written last in decimal.
  std::string urlStringAddPrivateMsgWithUid_toUid_content_type(const std::string& uid,
                                                               const std::string& toUid,
                                                               const std::string& content,
                                                               int type) const;
  // The gift pages' cursor is a gift record id, which outgrows 32 bits: `start` keeps its digits.
  std::string urlStringGiftWithUid_tuid_type_role_start_size(const std::string& uid,
                                                             const std::string& tuid,
                                                             const std::string& type,
                                                             const std::string& role, std::int64_t start,
                                                             int size) const;
  // Sends `type` as ordertype, after startid and reqno, to gift/get_gift2.php; (…, "time", 5, 20)
  // gives ...&startid=5&reqno=20&ordertype=time.
  std::string urlStringGiftWithUid_tuid_type_start_size(const std::string& uid, const std::string& tuid,
                                                        const std::string& type, std::int64_t start,
                                                        int size) const;
  // Same query as the builder above, sent to gift/get_gift.php instead of get_gift2.php.
  std::string urlStringGiftOldWithUid_tuid_type_start_size(const std::string& uid,
                                                           const std::string& tuid,
                                                           const std::string& type, std::int64_t start,
                                                           int size) const;
  // `num` comes before `type` in the query: ("7","9","rose",3) gives ...&num=3&type=rose.
  std::string urlStringAddGiftWithUid_tuid_type_num(const std::string& uid, const std::string& tuid,
                                                    const std::string& type, int num) const;
  // This path starts with a slash, so the URL has two slashes after the base. `type` is sent as
  // reqtype.
  std::string urlStringRuleWithUid_type(const std::string& uid, const std::string& type) const;
  // login_uid (the last argument) comes first.
  std::string urlStringAttentionWithUid_start_size_loginUid(const std::string& uid, int start, int size,
                                                            const std::string& loginUid) const;
  // Same follow/get.php query as the attention list, with reqtype=follower where the attention
  // list sends godess.
  std::string urlStringFansWithUid_start_size_loginUid(const std::string& uid, int start, int size,
                                                       const std::string& loginUid) const;
  // Here reqtype=usr sits second, between login_uid and uid, then start and reqno.
  std::string urlStringVisitorWithUid_start_size_loginUid(const std::string& uid, int start, int size,
                                                          const std::string& loginUid) const;
  // Unlike the three lists above, login_uid comes last and reqtype=msg first: reqtype, uid, mid,
  // start, reqno, login_uid.
  std::string urlStringImageVisitorWithUid_Mid_start_size_loginUid(const std::string& uid,
                                                                   const std::string& mid, int start,
                                                                   int size,
                                                                   const std::string& loginUid) const;
  // `start` is the rid to page after, as the server sent it ("-1" for the newest).
  std::string urlStringImageReplyWithMid_uid_start_size(const std::string& mid, const std::string& uid,
                                                        const std::string& start, int size) const;
  // `reply` is sent as content and escaped, so "&" and "=" in the text stay inside the value.
  // touid and torid follow it in that order.
  std::string urlStringSubmitImageReplyWithMid_uid_reply_touid_torid(const std::string& mid,
                                                                     const std::string& uid,
                                                                     const std::string& reply,
                                                                     const std::string& touid,
                                                                     const std::string& torid) const;
  // The query order is uid, mid, rid.
  std::string urlStringDeleteCommentWithUid_mid_rid(const std::string& uid, const std::string& mid,
                                                    const std::string& rid) const;
  // Sends follow/add.php?uid=…&tuid=….
  std::string urlStringAddFollowWithUid_tuid(const std::string& uid, const std::string& tuid) const;
  // Sends follow/delete.php with the same two keys as the add builder.
  std::string urlStringDeleteFollowWithUid_tuid(const std::string& uid, const std::string& tuid) const;
  // `tid` and `type` are passed through as tid and type after uid.
  std::string urlStringReportWithUid_tid_type(const std::string& uid, const std::string& tid,
                                              const std::string& type) const;

  // ---- Class-level operations.
  static std::string urlStringNotificationWithUid(const std::string& uid);
  // The query begins with "?&", an empty pair before uid, then pid and type.
  static std::string urlAddPrivatePhotoWithUid_pid_type(const std::string& uid, const std::string& pid,
                                                        const std::string& type);
  // Sends privatemessage/deleteall.php with uid and tuid only.
  static std::string urlStringPrivateDeleteAllWithUid_toUid(const std::string& uid,
                                                            const std::string& toUid);
  // `rid`: the selected message ids, already joined into one text.
  static std::string urlStringPrivateDeleteSeletedWithUid_toUid_rid(const std::string& uid,
                                                                    const std::string& toUid,
                                                                    const std::string& rid);
  // The flag picks the file (enable.php or disable.php). uid is the only parameter in either case.
  static std::string urlStringPrivateEnable_uid(bool enable, const std::string& uid);
  // A fixed run of flags, each set to 1, comes before uid in the query to active.php.
  static std::string urlStringPrivateCheckWithUid(const std::string& uid);
  // Sends burn.php with uid then pid.
  static std::string urlStringPrivatePhotoBurnWithUid_pid(const std::string& uid, const std::string& pid);
  // Each pid is added as its own pids[]=value pair in vector order, with the value escaped. An
  // empty vector adds nothing, so the query ends at tuid.
  static std::string urlStringPrivateMsgStatusWithUid_toUid_pids(const std::string& uid,
                                                                 const std::string& toUid,
                                                                 const std::vector<std::string>& pids);
  // Sends add_blacklist.php with uid and tuid.
  static std::string urlStringForbidAddWithUid_toUid(const std::string& uid, const std::string& toUid);
  // Sends del_blacklist.php with the same keys as the add builder.
  static std::string urlStringForbidDeleteWithUid_toUid(const std::string& uid, const std::string& toUid);
  // `start` is the text cursor ("-1" for the first page), sent as startid ahead of reqno, so a
  // value above 2^53 keeps every digit.
  static std::string urlStringForbidListWithUid_start_size(const std::string& uid, const std::string& start,
                                                           int size);
  // The path begins with a slash and the query with "?&". toUid is sent as anchor_id, and lastid
  // comes after reqno, unlike the private message detail.
  static std::string urlStringAnchorMsgListWithUid_toUid_start_latestid_size(const std::string& uid,
                                                                             const std::string& toUid,
                                                                             int start, int latestId,
                                                                             int size);
  // isVideo only picks the endpoint, liveroom/get_chat.php or chatroom/get_chatting_list.php. The
  // query is the same as the anchor list's.
  static std::string urlStringAudienceMsgListWithUid_toUid_start_latestid_size_isVideo(
      const std::string& uid, const std::string& toUid, int start, int latestId, int size, bool isVideo);
  // isVideo picks liveroom/add_message.php or chatroom/add.php. imageId and voiceId go out as
  // img_file and voice_file, and empty ids still appear as empty keys (img_file=&voice_file=).
  static std::string urlStringAddLiveRoomMsgWithUid_toUid_anchorId_content_imageId_voiceId_type_isVideo(
      const std::string& uid, const std::string& toUid, const std::string& anchorId,
      const std::string& content, const std::string& imageId, const std::string& voiceId,
      const std::string& type, bool isVideo);
  // isVideo swaps only the directory (liveroom or chatroom); the file name and the uid, tuid,
  // action query stay the same.
  static std::string urlStringLiveRoomForbidWithUid_toUid_action_isVideo(const std::string& uid,
                                                                         const std::string& toUid,
                                                                         const std::string& action,
                                                                         bool isVideo);
  // toUid is sent as anchor_id and action is always enter; isVideo again picks liveroom or
  // chatroom.
  static std::string urlStringLiveRoomEnterWithUid_toUid_isVideo(const std::string& uid,
                                                                 const std::string& toUid, bool isVideo);
  // There is no video flag: the URL always points at liveroom/get_playback_url.php, with toUid as
  // anchor_id.
  static std::string urlStringLiveRoomVideoUrlWithUid_toUid(const std::string& uid,
                                                            const std::string& toUid);

  // Sina Weibo open API (version 2).
  static std::string urlStringSinaWBFriendListWithUid_start_size_access_token(const std::string& uid,
                                                                              int cursor, int count,
                                                                              const std::string& token);
  // `status` is escaped with spaces as %20 rather than "+", and "&" as %26; the access_token
  // follows it.
  static std::string urlStringSinaWBInviteFriendWithContent_access_token(const std::string& status,
                                                                         const std::string& token);

 protected:
  // Protected, so callers go through create() and only subclasses can construct directly.
  KLAPI() = default;
};
