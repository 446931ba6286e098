/*
 * Builds the app server's request URLs as plain strings and sends nothing itself. Each URL is
 * Command::AppServerBase, then a fixed endpoint path, then a query. Every string argument goes
 * through esc and every number through num, so only the literal keys and fixed values appear
 * unescaped. Some endpoints switch path on a flag (isVideo, enable), and two private chat-list
 * builders share chatListQuery. The last two functions build on kSinaWeiboApiBase instead of the
 * app server base.
 */
#include "net/KLAPI.h"

#include "common/urlEncode.h"
#include "net/Command.h"

namespace {

// A fresh copy of the base is made on each call. The paths are joined to it exactly as written,
// with or without a leading "/".
std::string base() { return std::string(Command::AppServerBase); }
// int and std::int64_t arguments both widen to long long, so num gives one decimal form for all of
// them. For example, -1 becomes "-1".
std::string num(long long n) { return std::to_string(n); }
// Typed text, and ids, cursors, types and tokens alike: as query values, so none can add or cut a
// parameter ("&", "=", "#") or change on the way ("+" read as a space).
std::string esc(const std::string& text) { return urlEncode::encodeURL(text); }

}  // namespace

// Builds the object with new and puts it straight into a shared_ptr, instead of using make_shared.
std::shared_ptr<KLAPI> KLAPI::create() { return std::shared_ptr<KLAPI>(new KLAPI()); }

// ---- Instance operations.

std::string KLAPI::urlStringCommentWithUid_start_size(const std::string& uid, int start, int size) const {
  // For uid "42", start 0 and size 20 the query is uid=42&reqtype=reply&start=0&reqno=20. The kiss
  // builder below differs only in reqtype.
  return base() + "photos/LOGIC/notification/get.php?" + "uid=" + esc(uid) + "&reqtype=reply&start=" +
         num(start) + "&reqno=" + num(size);
}

std::string KLAPI::urlStringKissWithUid_start_size(const std::string& uid, int start, int size) const {
  return base() + "photos/LOGIC/notification/get.php?" + "uid=" + esc(uid) + "&reqtype=kiss&start=" +
         num(start) + "&reqno=" + num(size);
}

std::string KLAPI::urlStringPrivateMsgListWithUid_start_size(const std::string& uid, const std::string& start,
                                                             int size) const {
  // The start here is a text cursor and is escaped like the uid, unlike the numeric start of the
  // notification builders.
  return base() + "photos/LOGIC/privatemessage/get_talker.php?" + "uid=" + esc(uid) + "&startid=" +
         esc(start) + "&reqno=" + num(size);
}

std::string KLAPI::urlStringPrivateMsgDetailWithUid_toUid_start_latestid_size(const std::string& uid,
                                                                              const std::string& toUid,
                                                                              const std::string& start,
                                                                              const std::string& latestId,
                                                                              int size) const {
  // Sends two cursors, startid and lastid, both passed through as text.
  return base() + "photos/LOGIC/privatemessage/get_pm.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid) +
         "&startid=" + esc(start) + "&lastid=" + esc(latestId) + "&reqno=" + num(size);
}

std::string KLAPI::urlStringAddPrivateMsgWithUid_toUid_content_type(const std::string& uid,
                                                                    const std::string& toUid,
                                                                    const std::string& content,
                                                                    int type) const {
  // content is the typed message and is escaped. type is numeric.
  return base() + "photos/LOGIC/privatemessage/add_pm.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid) +
         "&content=" + esc(content) + "&type=" + num(type);
}

std::string KLAPI::urlStringGiftWithUid_tuid_type_role_start_size(const std::string& uid,
                                                                  const std::string& tuid,
                                                                  const std::string& type,
                                                                  const std::string& role, std::int64_t start,
                                                                  int size) const {
  // Of the gift builders, only get2.php sends a role. Its start is 64-bit and goes through num.
  return base() + "photos/LOGIC/gift/get2.php?" + "uid=" + esc(uid) + "&tuid=" + esc(tuid) + "&startid=" +
         num(start) + "&reqno=" + num(size) + "&type=" + esc(type) + "&role=" + esc(role);
}

std::string KLAPI::urlStringGiftWithUid_tuid_type_start_size(const std::string& uid,
                                                             const std::string& tuid,
                                                             const std::string& type, std::int64_t start,
                                                             int size) const {
  // get_gift2.php and get_gift.php below take the same arguments. type is sent under the key
  // ordertype, and only the path differs.
  return base() + "photos/LOGIC/gift/get_gift2.php?" + "uid=" + esc(uid) + "&tuid=" + esc(tuid) + "&startid=" +
         num(start) + "&reqno=" + num(size) + "&ordertype=" + esc(type);
}

std::string KLAPI::urlStringGiftOldWithUid_tuid_type_start_size(const std::string& uid,
                                                                const std::string& tuid,
                                                                const std::string& type, std::int64_t start,
                                                                int size) const {
  return base() + "photos/LOGIC/gift/get_gift.php?" + "uid=" + esc(uid) + "&tuid=" + esc(tuid) + "&startid=" +
         num(start) + "&reqno=" + num(size) + "&ordertype=" + esc(type);
}

std::string KLAPI::urlStringAddGiftWithUid_tuid_type_num(const std::string& uid, const std::string& tuid,
                                                         const std::string& type, int n) const {
  // n is sent as the gift count under the key num.
  return base() + "photos/LOGIC/gift/add.php?" + "uid=" + esc(uid) + "&tuid=" + esc(tuid) + "&num=" + num(n) +
         "&type=" + esc(type);
}

std::string KLAPI::urlStringRuleWithUid_type(const std::string& uid, const std::string& type) const {
  // This path starts with "/", unlike the other builders above it, so the URL is the base followed
  // directly by "/photos/…".
  return base() + "/photos/LOGIC/misc/get_prompt.php?" + "uid=" + esc(uid) + "&reqtype=" + esc(type);
}

std::string KLAPI::urlStringAttentionWithUid_start_size_loginUid(const std::string& uid, int start,
                                                                 int size,
                                                                 const std::string& loginUid) const {
  // login_uid comes first, and reqtype is the fixed value godess. The fans builder below differs
  // only in reqtype=follower.
  return base() + "photos/LOGIC/follow/get.php?" + "login_uid=" + esc(loginUid) + "&uid=" + esc(uid) + "&start=" +
         num(start) + "&reqno=" + num(size) + "&reqtype=godess";
}

std::string KLAPI::urlStringFansWithUid_start_size_loginUid(const std::string& uid, int start, int size,
                                                            const std::string& loginUid) const {
  return base() + "photos/LOGIC/follow/get.php?" + "login_uid=" + esc(loginUid) + "&uid=" + esc(uid) + "&start=" +
         num(start) + "&reqno=" + num(size) + "&reqtype=follower";
}

std::string KLAPI::urlStringVisitorWithUid_start_size_loginUid(const std::string& uid, int start,
                                                               int size,
                                                               const std::string& loginUid) const {
  // reqtype=usr is fixed text ahead of uid. The picture visitor builder uses reqtype=msg and adds
  // mid.
  return base() + "photos/LOGIC/visitor/get.php?" + "login_uid=" + esc(loginUid) + "&reqtype=usr&uid=" + esc(uid) +
         "&start=" + num(start) + "&reqno=" + num(size);
}

std::string KLAPI::urlStringImageVisitorWithUid_Mid_start_size_loginUid(const std::string& uid,
                                                                        const std::string& mid,
                                                                        int start, int size,
                                                                        const std::string& loginUid) const {
  return base() + "photos/LOGIC/visitor/get.php?" + "reqtype=msg&uid=" + esc(uid) + "&mid=" + esc(mid) +
         "&start=" + num(start) + "&reqno=" + num(size) + "&login_uid=" + esc(loginUid);
}

std::string KLAPI::urlStringImageReplyWithMid_uid_start_size(const std::string& mid,
                                                             const std::string& uid,
                                                             const std::string& start, int size) const {
  // startid is a text cursor here, not a number.
  return base() + "photos/LOGIC/reply/get.php?" + "mid=" + esc(mid) + "&uid=" + esc(uid) + "&startid=" + esc(start) +
         "&reqno=" + num(size);
}

std::string KLAPI::urlStringSubmitImageReplyWithMid_uid_reply_touid_torid(const std::string& mid,
                                                                          const std::string& uid,
                                                                          const std::string& reply,
                                                                          const std::string& touid,
                                                                          const std::string& torid) const {
  // The reply text is escaped and sent as content, together with the ids of the user and the reply
  // being answered.
  return base() + "photos/LOGIC/reply/add.php?" + "mid=" + esc(mid) + "&uid=" + esc(uid) + "&content=" +
         esc(reply) + "&touid=" + esc(touid) + "&torid=" + esc(torid);
}

std::string KLAPI::urlStringDeleteCommentWithUid_mid_rid(const std::string& uid, const std::string& mid,
                                                         const std::string& rid) const {
  return base() + "photos/LOGIC/reply/delete.php?" + "uid=" + esc(uid) + "&mid=" + esc(mid) + "&rid=" + esc(rid);
}

std::string KLAPI::urlStringAddFollowWithUid_tuid(const std::string& uid, const std::string& tuid) const {
  return base() + "photos/LOGIC/follow/add.php?" + "uid=" + esc(uid) + "&tuid=" + esc(tuid);
}

std::string KLAPI::urlStringDeleteFollowWithUid_tuid(const std::string& uid,
                                                     const std::string& tuid) const {
  return base() + "photos/LOGIC/follow/delete.php?" + "uid=" + esc(uid) + "&tuid=" + esc(tuid);
}

std::string KLAPI::urlStringReportWithUid_tid_type(const std::string& uid, const std::string& tid,
                                                   const std::string& type) const {
  // Sends tid and type as given, each escaped.
  return base() + "photos/LOGIC/misc/report.php?" + "uid=" + esc(uid) + "&tid=" + esc(tid) + "&type=" + esc(type);
}

// ---- Class-level operations.

std::string KLAPI::urlStringNotificationWithUid(const std::string& uid) {
  return base() + "photos/LOGIC/notification/get_count.php?" + "uid=" + esc(uid);
}

std::string KLAPI::urlAddPrivatePhotoWithUid_pid_type(const std::string& uid, const std::string& pid,
                                                      const std::string& type) {
  // The query text after "?" begins with "&uid=".
  return base() + "photos/LOGIC/privatemessage/upload.php?" + "&uid=" + esc(uid) + "&pid=" + esc(pid) +
         "&type=" + esc(type);
}

std::string KLAPI::urlStringPrivateDeleteAllWithUid_toUid(const std::string& uid, const std::string& toUid) {
  return base() + "photos/LOGIC/privatemessage/deleteall.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid);
}

std::string KLAPI::urlStringPrivateDeleteSeletedWithUid_toUid_rid(const std::string& uid,
                                                                  const std::string& toUid,
                                                                  const std::string& rid) {
  return base() + "photos/LOGIC/privatemessage/del_pms.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid) +
         "&data=" + esc(rid);
}

std::string KLAPI::urlStringPrivateEnable_uid(bool enable, const std::string& uid) {
  // enable only chooses between the enable and disable paths. The query is the same for both.
  return base() + (enable ? "photos/LOGIC/privatemessage/enable.php?" : "photos/LOGIC/privatemessage/disable.php?") +
         "uid=" + esc(uid);
}

std::string KLAPI::urlStringPrivateCheckWithUid(const std::string& uid) {
  // The flag parameters are fixed literals. Only uid varies.
  return base() + "photos/LOGIC/privatemessage/active.php?on=1&gift=1&diamond=1&chat_room=1&pmi=1&more_gift=1&" +
         "uid=" + esc(uid);
}

std::string KLAPI::urlStringPrivatePhotoBurnWithUid_pid(const std::string& uid, const std::string& pid) {
  return base() + "photos/LOGIC/privatemessage/burn.php?" + "uid=" + esc(uid) + "&pid=" + esc(pid);
}

std::string KLAPI::urlStringPrivateMsgStatusWithUid_toUid_pids(const std::string& uid,
                                                               const std::string& toUid,
                                                               const std::vector<std::string>& pids) {
  std::string url =
      base() + "photos/LOGIC/privatemessage/get_pm_infos.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid);
  // Each pid adds its own "&pids[]=" item. For example, {"7","9"} gives &pids[]=7&pids[]=9, and an
  // empty list leaves just uid and tuid. The brackets are literal text and are not escaped.
  for (const auto& pid : pids) url += "&pids[]=" + esc(pid);
  return url;
}

std::string KLAPI::urlStringForbidAddWithUid_toUid(const std::string& uid, const std::string& toUid) {
  return base() + "photos/LOGIC/privatemessage/add_blacklist.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid);
}

std::string KLAPI::urlStringForbidDeleteWithUid_toUid(const std::string& uid, const std::string& toUid) {
  return base() + "photos/LOGIC/privatemessage/del_blacklist.php?" + "uid=" + esc(uid) + "&tuid=" + esc(toUid);
}

std::string KLAPI::urlStringForbidListWithUid_start_size(const std::string& uid, const std::string& start,
                                                        int size) {
  return base() + "photos/LOGIC/privatemessage/get_blacklist.php?" + "uid=" + esc(uid) + "&startid=" +
         esc(start) + "&reqno=" + num(size);
}

namespace {

// The query keys come out in the order startid, reqno, lastid, which differs from the order of the
// parameters. anchorId is sent as anchor_id.
std::string chatListQuery(const std::string& uid, const std::string& anchorId, int start, int latestId,
                          int size) {
  return "&uid=" + esc(uid) + "&anchor_id=" + esc(anchorId) + "&startid=" + num(start) + "&reqno=" + num(size) +
         "&lastid=" + num(latestId);
}

}  // namespace

std::string KLAPI::urlStringAnchorMsgListWithUid_toUid_start_latestid_size(const std::string& uid,
                                                                           const std::string& toUid,
                                                                           int start, int latestId,
                                                                           int size) {
  // toUid is what fills anchor_id. The query text starts with "&" right after the "?".
  return base() + "/photos/LOGIC/chatroom/get_anchor_chatting_list.php?" +
         chatListQuery(uid, toUid, start, latestId, size);
}

std::string KLAPI::urlStringAudienceMsgListWithUid_toUid_start_latestid_size_isVideo(
    const std::string& uid, const std::string& toUid, int start, int latestId, int size, bool isVideo) {
  // isVideo picks the liveroom chat endpoint, and false picks the chatroom list. The query is the
  // same for both.
  return base() +
         (isVideo ? "/photos/LOGIC/liveroom/get_chat.php?" : "/photos/LOGIC/chatroom/get_chatting_list.php?") +
         chatListQuery(uid, toUid, start, latestId, size);
}

// Every part is escaped: the image and voice ids, which go under img_file and voice_file, and
// type.
std::string KLAPI::urlStringAddLiveRoomMsgWithUid_toUid_anchorId_content_imageId_voiceId_type_isVideo(
    const std::string& uid, const std::string& toUid, const std::string& anchorId, const std::string& content,
    const std::string& imageId, const std::string& voiceId, const std::string& type, bool isVideo) {
  // The content is what the viewer typed; unescaped, an "&" in it would cut the message short.
  return base() + (isVideo ? "/photos/LOGIC/liveroom/add_message.php?" : "/photos/LOGIC/chatroom/add.php?") +
         "&uid=" + esc(uid) + "&tuid=" + esc(toUid) + "&anchor_id=" + esc(anchorId) + "&content=" + esc(content) +
         "&img_file=" + esc(imageId) + "&voice_file=" + esc(voiceId) + "&type=" + esc(type);
}

std::string KLAPI::urlStringLiveRoomForbidWithUid_toUid_action_isVideo(const std::string& uid,
                                                                       const std::string& toUid,
                                                                       const std::string& action,
                                                                       bool isVideo) {
  // isVideo picks between the liveroom and chatroom paths. action is escaped like the ids.
  return base() + (isVideo ? "/photos/LOGIC/liveroom/dedouce.php?" : "/photos/LOGIC/chatroom/dedouce.php?") +
         "&uid=" + esc(uid) + "&tuid=" + esc(toUid) + "&action=" + esc(action);
}

std::string KLAPI::urlStringLiveRoomEnterWithUid_toUid_isVideo(const std::string& uid,
                                                               const std::string& toUid, bool isVideo) {
  // toUid is sent as anchor_id, and action=enter is fixed.
  return base() + (isVideo ? "/photos/LOGIC/liveroom/sys_send.php?" : "/photos/LOGIC/chatroom/sys_send.php?") +
         "&uid=" + esc(uid) + "&anchor_id=" + esc(toUid) + "&action=enter";
}

std::string KLAPI::urlStringLiveRoomVideoUrlWithUid_toUid(const std::string& uid, const std::string& toUid) {
  return base() + "/photos/LOGIC/liveroom/get_playback_url.php?" + "&uid=" + esc(uid) + "&anchor_id=" + esc(toUid);
}

std::string KLAPI::urlStringSinaWBFriendListWithUid_start_size_access_token(const std::string& uid,
                                                                            int cursor, int count,
                                                                            const std::string& token) {
  // Built on kSinaWeiboApiBase, not the app server base. cursor and count are numbers, and the
  // access token is escaped like any other value.
  return std::string(kSinaWeiboApiBase) + "friendships/friends.json" + "?" + "uid=" + esc(uid) + "&cursor=" +
         num(cursor) + "&count=" + num(count) + "&access_token=" + esc(token);
}

std::string KLAPI::urlStringSinaWBInviteFriendWithContent_access_token(const std::string& status,
                                                                       const std::string& token) {
  // The status text is escaped, so any "&" or "#" in it stays part of the value.
  return std::string(kSinaWeiboApiBase) + "statuses/update.json" + "?" + "status=" + esc(status) +
         "&access_token=" + esc(token);
}
