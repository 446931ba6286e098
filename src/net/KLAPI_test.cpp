/*
 * Checks every builder of the class against a hand-written URL, one table row per case, including
 * rows that feed characters a query treats as syntax ("&", "=", "#", "+", spaces, non-ASCII text).
 * One instance made by create() serves the instance builders; the static ones are called through
 * the class. Each row computes its URL while the table is built, so all builders run before any
 * comparison. A single loop then checks each row and labels a failure with its name. The expected
 * strings assume the app server base equals B.
 */
#include "net/KLAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// It ends in a slash, so cases whose path starts with "/" expect B + "/photos…", which has the
// doubled slash.
const std::string B = "http://app.kalimora.example/";

// A name labels a failing row, since one loop checks every row.
struct Case {
  const char* name;
  // Computed while the table is built, so a builder that throws stops the whole test rather than a
  // single row.
  std::string actual;
  std::string expected;
};

// EXPECT_EQ rather than ASSERT_EQ lets every mismatched row be reported in one run.
TEST(KLAPI, EveryEndpointBuildsItsExactUrl) {
  // Needed only for the instance builders; the static builders are called through the class name.
  auto api = KLAPI::create();
  // Several rows pin down edge cases. 9007199254740993 exceeds 2^53 and 98765432109 exceeds 32
  // bits, so both check that string cursors keep every digit. An empty pids vector must add no
  // key. Empty image and voice ids must still give empty keys. Characters with query meaning ("&",
  // "=", "#", "+", "/", space) must come out percent-encoded, with space as %20. Non-ASCII text is
  // encoded byte by byte.
  const std::vector<Case> cases = {
      {"comment", api->urlStringCommentWithUid_start_size("7", 0, 20),
       B + "photos/LOGIC/notification/get.php?uid=7&reqtype=reply&start=0&reqno=20"},
      {"kiss", api->urlStringKissWithUid_start_size("7", 20, 20),
       B + "photos/LOGIC/notification/get.php?uid=7&reqtype=kiss&start=20&reqno=20"},
      {"notification", KLAPI::urlStringNotificationWithUid("7"),
       B + "photos/LOGIC/notification/get_count.php?uid=7"},
      {"privateMsgList", api->urlStringPrivateMsgListWithUid_start_size("7", "9007199254740993", 15),
       B + "photos/LOGIC/privatemessage/get_talker.php?uid=7&startid=9007199254740993&reqno=15"},
      {"privateMsgDetail", api->urlStringPrivateMsgDetailWithUid_toUid_start_latestid_size("7", "9", "3", "77", 20),
       B + "photos/LOGIC/privatemessage/get_pm.php?uid=7&tuid=9&startid=3&lastid=77&reqno=20"},
      {"addPrivateMsg", api->urlStringAddPrivateMsgWithUid_toUid_content_type("7", "9", "hello", 0),
       B + "photos/LOGIC/privatemessage/add_pm.php?uid=7&tuid=9&content=hello&type=0"},
      {"addPrivateMsg escaped", api->urlStringAddPrivateMsgWithUid_toUid_content_type("7", "9", "a&b=c", 1),
       B + "photos/LOGIC/privatemessage/add_pm.php?uid=7&tuid=9&content=a%26b%3Dc&type=1"},
      {"addPrivatePhoto", KLAPI::urlAddPrivatePhotoWithUid_pid_type("7", "p1", "2"),
       B + "photos/LOGIC/privatemessage/upload.php?&uid=7&pid=p1&type=2"},
      {"deleteAll", KLAPI::urlStringPrivateDeleteAllWithUid_toUid("7", "9"),
       B + "photos/LOGIC/privatemessage/deleteall.php?uid=7&tuid=9"},
      {"deleteSelected", KLAPI::urlStringPrivateDeleteSeletedWithUid_toUid_rid("7", "9", "[1,2,3]"),
       B + "photos/LOGIC/privatemessage/del_pms.php?uid=7&tuid=9&data=%5B1%2C2%2C3%5D"},
      {"enable", KLAPI::urlStringPrivateEnable_uid(true, "7"), B + "photos/LOGIC/privatemessage/enable.php?uid=7"},
      {"disable", KLAPI::urlStringPrivateEnable_uid(false, "7"),
       B + "photos/LOGIC/privatemessage/disable.php?uid=7"},
      {"check", KLAPI::urlStringPrivateCheckWithUid("7"),
       B + "photos/LOGIC/privatemessage/active.php?on=1&gift=1&diamond=1&chat_room=1&pmi=1&more_gift=1&uid=7"},
      {"burn", KLAPI::urlStringPrivatePhotoBurnWithUid_pid("7", "p1"),
       B + "photos/LOGIC/privatemessage/burn.php?uid=7&pid=p1"},
      {"msgStatus", KLAPI::urlStringPrivateMsgStatusWithUid_toUid_pids("7", "9", {"p1", "p2"}),
       B + "photos/LOGIC/privatemessage/get_pm_infos.php?uid=7&tuid=9&pids[]=p1&pids[]=p2"},
      {"msgStatus empty", KLAPI::urlStringPrivateMsgStatusWithUid_toUid_pids("7", "9", {}),
       B + "photos/LOGIC/privatemessage/get_pm_infos.php?uid=7&tuid=9"},
      {"forbidAdd", KLAPI::urlStringForbidAddWithUid_toUid("7", "9"),
       B + "photos/LOGIC/privatemessage/add_blacklist.php?uid=7&tuid=9"},
      {"forbidDelete", KLAPI::urlStringForbidDeleteWithUid_toUid("7", "9"),
       B + "photos/LOGIC/privatemessage/del_blacklist.php?uid=7&tuid=9"},
      {"forbidList", KLAPI::urlStringForbidListWithUid_start_size("7", "-1", 30),
       B + "photos/LOGIC/privatemessage/get_blacklist.php?uid=7&startid=-1&reqno=30"},
      {"forbidList wide cursor", KLAPI::urlStringForbidListWithUid_start_size("7", "9007199254740993", 30),
       B + "photos/LOGIC/privatemessage/get_blacklist.php?uid=7&startid=9007199254740993&reqno=30"},
      {"anchorMsgList", KLAPI::urlStringAnchorMsgListWithUid_toUid_start_latestid_size("7", "3", 0, 77, 20),
       B + "/photos/LOGIC/chatroom/get_anchor_chatting_list.php?&uid=7&anchor_id=3&startid=0&reqno=20&lastid=77"},
      {"audienceMsgList",
       KLAPI::urlStringAudienceMsgListWithUid_toUid_start_latestid_size_isVideo("7", "3", 0, 77, 20, false),
       B + "/photos/LOGIC/chatroom/get_chatting_list.php?&uid=7&anchor_id=3&startid=0&reqno=20&lastid=77"},
      {"audienceMsgList video",
       KLAPI::urlStringAudienceMsgListWithUid_toUid_start_latestid_size_isVideo("7", "3", 0, 77, 20, true),
       B + "/photos/LOGIC/liveroom/get_chat.php?&uid=7&anchor_id=3&startid=0&reqno=20&lastid=77"},
      {"addLiveRoomMsg",
       KLAPI::urlStringAddLiveRoomMsgWithUid_toUid_anchorId_content_imageId_voiceId_type_isVideo(
           "7", "9", "3", "a&b=c", "i1", "v1", "1", false),
       B + "/photos/LOGIC/chatroom/add.php?&uid=7&tuid=9&anchor_id=3&content=a%26b%3Dc&img_file=i1"
           "&voice_file=v1&type=1"},
      {"addLiveRoomMsg video",
       KLAPI::urlStringAddLiveRoomMsgWithUid_toUid_anchorId_content_imageId_voiceId_type_isVideo(
           "7", "9", "3", "hi", "", "", "0", true),
       B + "/photos/LOGIC/liveroom/add_message.php?&uid=7&tuid=9&anchor_id=3&content=hi&img_file=&voice_file=&type=0"},
      {"liveRoomForbid", KLAPI::urlStringLiveRoomForbidWithUid_toUid_action_isVideo("7", "9", "add", false),
       B + "/photos/LOGIC/chatroom/dedouce.php?&uid=7&tuid=9&action=add"},
      {"liveRoomForbid video", KLAPI::urlStringLiveRoomForbidWithUid_toUid_action_isVideo("7", "9", "del", true),
       B + "/photos/LOGIC/liveroom/dedouce.php?&uid=7&tuid=9&action=del"},
      {"liveRoomEnter", KLAPI::urlStringLiveRoomEnterWithUid_toUid_isVideo("7", "3", false),
       B + "/photos/LOGIC/chatroom/sys_send.php?&uid=7&anchor_id=3&action=enter"},
      {"liveRoomEnter video", KLAPI::urlStringLiveRoomEnterWithUid_toUid_isVideo("7", "3", true),
       B + "/photos/LOGIC/liveroom/sys_send.php?&uid=7&anchor_id=3&action=enter"},
      {"liveRoomVideoUrl", KLAPI::urlStringLiveRoomVideoUrlWithUid_toUid("7", "3"),
       B + "/photos/LOGIC/liveroom/get_playback_url.php?&uid=7&anchor_id=3"},
      {"gift role", api->urlStringGiftWithUid_tuid_type_role_start_size("7", "9", "all", "send", 0, 20),
       B + "photos/LOGIC/gift/get2.php?uid=7&tuid=9&startid=0&reqno=20&type=all&role=send"},
      {"gift", api->urlStringGiftWithUid_tuid_type_start_size("7", "9", "time", 5, 20),
       B + "photos/LOGIC/gift/get_gift2.php?uid=7&tuid=9&startid=5&reqno=20&ordertype=time"},
      {"giftOld", api->urlStringGiftOldWithUid_tuid_type_start_size("7", "9", "num", 5, 20),
       B + "photos/LOGIC/gift/get_gift.php?uid=7&tuid=9&startid=5&reqno=20&ordertype=num"},
      {"addGift", api->urlStringAddGiftWithUid_tuid_type_num("7", "9", "rose", 3),
       B + "photos/LOGIC/gift/add.php?uid=7&tuid=9&num=3&type=rose"},
      {"rule", api->urlStringRuleWithUid_type("7", "level"),
       B + "/photos/LOGIC/misc/get_prompt.php?uid=7&reqtype=level"},
      {"attention", api->urlStringAttentionWithUid_start_size_loginUid("9", 0, 20, "7"),
       B + "photos/LOGIC/follow/get.php?login_uid=7&uid=9&start=0&reqno=20&reqtype=godess"},
      {"fans", api->urlStringFansWithUid_start_size_loginUid("9", 20, 20, "7"),
       B + "photos/LOGIC/follow/get.php?login_uid=7&uid=9&start=20&reqno=20&reqtype=follower"},
      {"visitor", api->urlStringVisitorWithUid_start_size_loginUid("9", 0, 20, "7"),
       B + "photos/LOGIC/visitor/get.php?login_uid=7&reqtype=usr&uid=9&start=0&reqno=20"},
      {"imageVisitor", api->urlStringImageVisitorWithUid_Mid_start_size_loginUid("9", "m5", 0, 20, "7"),
       B + "photos/LOGIC/visitor/get.php?reqtype=msg&uid=9&mid=m5&start=0&reqno=20&login_uid=7"},
      {"imageReply", api->urlStringImageReplyWithMid_uid_start_size("m5", "7", "0", 20),
       B + "photos/LOGIC/reply/get.php?mid=m5&uid=7&startid=0&reqno=20"},
      {"imageReplyLongRid", api->urlStringImageReplyWithMid_uid_start_size("m5", "7", "98765432109", 20),
       B + "photos/LOGIC/reply/get.php?mid=m5&uid=7&startid=98765432109&reqno=20"},
      {"submitImageReply", api->urlStringSubmitImageReplyWithMid_uid_reply_touid_torid("m5", "7", "好 & =", "9", "r1"),
       B + "photos/LOGIC/reply/add.php?mid=m5&uid=7&content=%E5%A5%BD%20%26%20%3D&touid=9&torid=r1"},
      {"deleteComment", api->urlStringDeleteCommentWithUid_mid_rid("7", "m5", "r1"),
       B + "photos/LOGIC/reply/delete.php?uid=7&mid=m5&rid=r1"},
      // Ids go in as query values: "#" would cut the URL, "+" arrive as a space, "&" add a key.
      {"deleteComment escaped", api->urlStringDeleteCommentWithUid_mid_rid("7+1", "m#5", "r&uid=1"),
       B + "photos/LOGIC/reply/delete.php?uid=7%2B1&mid=m%235&rid=r%26uid%3D1"},
      {"submitImageReply escaped ids",
       api->urlStringSubmitImageReplyWithMid_uid_reply_touid_torid("m#5", "7 8", "hi", "9+", "r#"),
       B + "photos/LOGIC/reply/add.php?mid=m%235&uid=7%208&content=hi&touid=9%2B&torid=r%23"},
      {"gift escaped", api->urlStringGiftWithUid_tuid_type_role_start_size("7&x", "9#", "a+b", "s=1", 0, 20),
       B + "photos/LOGIC/gift/get2.php?uid=7%26x&tuid=9%23&startid=0&reqno=20&type=a%2Bb&role=s%3D1"},
      {"msgStatus escaped", KLAPI::urlStringPrivateMsgStatusWithUid_toUid_pids("7", "9", {"p#1", "p+2"}),
       B + "photos/LOGIC/privatemessage/get_pm_infos.php?uid=7&tuid=9&pids[]=p%231&pids[]=p%2B2"},
      {"weibo friends escaped", KLAPI::urlStringSinaWBFriendListWithUid_start_size_access_token("1#2", 0, 50, "t+k/="),
       "https://api.weibo.com/2/friendships/friends.json?uid=1%232&cursor=0&count=50&access_token=t%2Bk%2F%3D"},
      {"addFollow", api->urlStringAddFollowWithUid_tuid("7", "9"), B + "photos/LOGIC/follow/add.php?uid=7&tuid=9"},
      {"deleteFollow", api->urlStringDeleteFollowWithUid_tuid("7", "9"),
       B + "photos/LOGIC/follow/delete.php?uid=7&tuid=9"},
      {"report", api->urlStringReportWithUid_tid_type("7", "m5", "1"),
       B + "photos/LOGIC/misc/report.php?uid=7&tid=m5&type=1"},
      {"weibo friends", KLAPI::urlStringSinaWBFriendListWithUid_start_size_access_token("123", 0, 50, "tok"),
       "https://api.weibo.com/2/friendships/friends.json?uid=123&cursor=0&count=50&access_token=tok"},
      {"weibo invite", KLAPI::urlStringSinaWBInviteFriendWithContent_access_token("join me & see", "tok"),
       "https://api.weibo.com/2/statuses/update.json?status=join%20me%20%26%20see&access_token=tok"},
  };
  // Streaming c.name into the failure message identifies the row, because all rows share this
  // single assertion.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
