// The usage events, labels and page names that screens pass to LoggerManager. Constants only;
// any thread. Events that carry no label pass kNoLabel; the statistics kit drops an event whose
// label is empty, so those are counted nowhere.
#pragma once

namespace StatEventId {
// Timed starts and ends are paired by exact text of both id and label, so a start and its end must
// pass the same constants.
inline constexpr const char* Action_ClickPush = "Action_ClickPush";
inline constexpr const char* Action_FrontBackCam = "Action_FrontBackCam";
inline constexpr const char* Action_OnOffCamTimer = "Action_OnOffCamTimer";
inline constexpr const char* Action_Filter = "Action_Filter";
inline constexpr const char* Action_BetterSkin = "Action_BetterSkin";
inline constexpr const char* Action_Capture = "Action_Capture";
inline constexpr const char* Action_FromGallery = "Action_FromGallery";
inline constexpr const char* Action_FromCapture = "Action_FromCapture";
inline constexpr const char* Action_RecordText = "Action_RecordText";
inline constexpr const char* Action_Sync = "Action_Sync";
inline constexpr const char* Action_Share = "Action_Share";
inline constexpr const char* Action_SaveImage = "Action_SaveImage";
inline constexpr const char* Action_AddReply = "Action_AddReply";
inline constexpr const char* Action_PublishComment_Unusual = "Action_PublishComment_Unusual";
inline constexpr const char* Action_Login_Failure = "Action_Login_Failure";
inline constexpr const char* Action_AccountBlackRoom_Remind = "Action_AccountBlackRoom_Remind";
inline constexpr const char* Action_MsgCenterTab = "Action_MsgCenterTab";
// Enter_ and Action_ ids are handled identically by the kit, which treats every id as plain text.
inline constexpr const char* Enter_ReplyView = "Enter_ReplyView";
inline constexpr const char* Enter_MessageView = "Enter_MessageView";
inline constexpr const char* Enter_LikeView = "Enter_LikeView";
inline constexpr const char* Enter_OtherProfile = "Enter_OtherProfile";
inline constexpr const char* Enter_ImageDetail = "Enter_ImageDetail";
inline constexpr const char* Enter_ProfileView = "Enter_ProfileView";
inline constexpr const char* Enter_SideView = "Enter_SideView";
inline constexpr const char* Enter_Shake = "Enter_Shake";
inline constexpr const char* Action_IndexTab = "Action_IndexTab";
inline constexpr const char* Action_Shake = "Action_Shake";
inline constexpr const char* Action_Detail = "Action_Detail";
inline constexpr const char* Action_Following = "Action_Following";
inline constexpr const char* Action_Followed = "Action_Followed";
inline constexpr const char* Action_Visitor = "Action_Visitor";
inline constexpr const char* Action_SendPrivate = "Action_SendPrivate";
inline constexpr const char* Action_AddToForbid = "Action_AddToForbid";
inline constexpr const char* Action_RemoveForbid = "Action_RemoveForbid";
inline constexpr const char* Action_DeletePrivate = "Action_DeletePrivate";
inline constexpr const char* Action_CleanPrivate = "Action_CleanPrivate";
inline constexpr const char* Action_GoPrivate = "Action_GoPrivate";
inline constexpr const char* Action_FollowedInGiftList = "Action_FollowedInGiftList";
inline constexpr const char* Action_Invite = "Action_Invite";
inline constexpr const char* Action_Load_Failure = "Action_Load_Failure";
// Every id here is non-empty, so none is dropped by the kit's empty-id check.
inline constexpr const char* Action_Video_CannotPlay = "Action_Video_CannotPlay";

// Labels.
namespace Label {
// With an empty label every controller event path returns before building a record, the timed
// start and end included, so no duration is measured either.
inline constexpr const char* kNoLabel = "";
// Label texts are stored unchanged in the record's l field.
inline constexpr const char* PushType_PrivateMsg = "PushType_PrivateMsg";
inline constexpr const char* PushType_TabHome = "PushType_TabHome";
inline constexpr const char* PushType_TabRank = "PushType_TabRank";
inline constexpr const char* PushType_TabShow = "PushType_TabShow";
inline constexpr const char* PushType_TabNearby = "PushType_TabNearby";
inline constexpr const char* PushType_GiftList = "PushType_GiftList";
inline constexpr const char* PushType_LeftCard = "PushType_LeftCard";
inline constexpr const char* PushType_Broadcast = "PushType_Broadcast";
inline constexpr const char* Label_AddGiftImageReply = "Label_AddGiftImageReply";
inline constexpr const char* Label_GiftListReceived = "Label_GiftListReceived";
inline constexpr const char* Label_GiftListSent = "Label_GiftListSent";
// Some labels, such as Following, share a word with an event id but are a separate text and are
// used only as labels.
inline constexpr const char* Hall = "Hall";
inline constexpr const char* Following = "Following";
inline constexpr const char* Rank = "Rank";
inline constexpr const char* Star = "Star";
inline constexpr const char* Profile = "Profile";
inline constexpr const char* MsgCenter = "MsgCenter";
inline constexpr const char* Setting = "Setting";
// Label_Null is a non-empty text, so unlike kNoLabel it is recorded and counted.
inline constexpr const char* Label_Null = "Label_Null";
inline constexpr const char* Label_Text = "Label_Text";
inline constexpr const char* Label_Record = "Label_Record";
inline constexpr const char* Label_RecordText = "Label_RecordText";
// Label_Sina and Sina are different texts and are counted as separate labels; the same holds for
// Label_Tencent and Tencent.
inline constexpr const char* Label_Sina = "Label_Sina";
inline constexpr const char* Label_Tencent = "Label_Tencent";
inline constexpr const char* Sina = "Sina";
inline constexpr const char* Tencent = "Tencent";
inline constexpr const char* WeChat = "WeChat";
inline constexpr const char* Email = "Email";
inline constexpr const char* From_ImageReply = "From_ImageReply";
inline constexpr const char* From_Message = "From_Message";
inline constexpr const char* Reply = "Reply";
inline constexpr const char* Message = "Message";
inline constexpr const char* Like = "Like";
inline constexpr const char* FromImageHead = "FromImageHead";
inline constexpr const char* FromImageDetail = "FromImageDetail";
inline constexpr const char* FromLike = "FromLike";
inline constexpr const char* FromMessage = "FromMessage";
inline constexpr const char* FromComment = "FromComment";
inline constexpr const char* FromFollowing = "FromFollowing";
inline constexpr const char* FromFollowed = "FromFollowed";
inline constexpr const char* FromVisitor = "FromVisitor";
// Each FromIndex label is distinct from the shorter From labels above, so the two families are
// counted apart.
inline constexpr const char* FromIndexFollowing = "FromIndexFollowing";
inline constexpr const char* FromIndexHall = "FromIndexHall";
inline constexpr const char* FromIndexRank = "FromIndexRank";
inline constexpr const char* FromIndexStar = "FromIndexStar";
inline constexpr const char* FromOtherProfile = "FromOtherProfile";
inline constexpr const char* FromIndexRankHot = "FromIndexRankHot";
inline constexpr const char* FromHead = "FromHead";
inline constexpr const char* FromSideView = "FromSideView";
inline constexpr const char* FromGesture = "FromGesture";
inline constexpr const char* FromBtn = "FromBtn";
inline constexpr const char* Label_IndexTabRank = "Label_IndexTabRank";
inline constexpr const char* Label_IndexTabHall = "Label_IndexTabHall";
inline constexpr const char* Label_IndexTabFollowing = "Label_IndexTabFollowing";
inline constexpr const char* From_ProfileView = "From_ProfileView";
inline constexpr const char* From_PrivateDetail = "From_PrivateDetail";
inline constexpr const char* Label_GoPrivateFromGift = "Label_GoPrivateFromGift";
// Though named like events, these four sit in Label and are passed as label texts.
inline constexpr const char* Action_GoSinaInvite = "Action_GoSinaInvite";
inline constexpr const char* Action_GoWeiXinInvite = "Action_GoWeiXinInvite";
inline constexpr const char* Action_GoShakeInvite = "Action_GoShakeInvite";
inline constexpr const char* Action_GoEditorInvite = "Action_GoEditorInvite";
// These last five are human-readable text rather than identifiers; they are stored and compared
// byte for byte like the others, so the stored bytes depend on the source file's encoding.
inline constexpr const char* PublishCommentUnusual = "发表评论和回复时服务器异常";
inline constexpr const char* LoginFailure = "登录失败";
inline constexpr const char* AccountBlackRoomRemind = "账号被关小黑屋提示";
inline constexpr const char* LoadFailure = "加载失败";
inline constexpr const char* VideoCannotPlay = "视频无法播放";
}  // namespace Label

// Pages timed with qtnPageviewStartWithName / qtnPageviewEndWithName.
namespace Page {
// A page is timed from pageviewStartWithName to pageviewEndWithName with the same name. The
// controller keeps only one current page, so starting a second one discards the first, and a later
// end for the first does nothing.
inline constexpr const char* ViewImageDetail = "ViewImageDetail";
inline constexpr const char* ViewImageVisitor = "ViewImageVisitor";
inline constexpr const char* ViewMsgCenter = "ViewMsgCenter";
inline constexpr const char* ViewMessage = "ViewMessage";
// Each stored page record carries its duration d and its offset ps from the session start, both in
// milliseconds.
inline constexpr const char* ViewShake = "ViewShake";
inline constexpr const char* ViewInvite = "ViewInvite";
inline constexpr const char* ViewInviteEditor = "ViewInviteEditor";
// Going to the background closes the current page without its own upload; the page is stored with
// the ended session instead.
inline constexpr const char* ViewInviteSina = "ViewInviteSina";
}  // namespace Page

}  // namespace StatEventId
