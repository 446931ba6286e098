// KLConstants and the shared request codes (`RequestCode`): the tags a screen puts into a
// RequestInfo's "code" and switches on when the answer comes back. Each constant is named as its
// text; "kShowNotification" and "kDeleteImageSuccessNotification" are notification names too.
// Constants are immutable: any thread. KLConstants::shared() may be called from any thread; the
// first call creates the one instance.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "platform/core/value_fwd.h"

// Each inline constexpr array has one definition shared by every translation unit that includes
// this header. All 31 texts differ, so a code read back from a RequestInfo matches exactly one
// constant.
inline constexpr char kCommentListNotification[] = "kCommentListNotification";
inline constexpr char kGiftListNotification[] = "kGiftListNotification";
inline constexpr char kKissListNotification[] = "kKissListNotification";
inline constexpr char kImageVisitorNotification[] = "kImageVisitorNotification";
inline constexpr char kImageReplyNotification[] = "kImageReplyNotification";
inline constexpr char kSubmitImageReplyNotification[] = "kSubmitImageReplyNotification";
inline constexpr char kSubmitMessageReplyNotification[] = "kSubmitMessageReplyNotification";
inline constexpr char kDeleteCommentNotification[] = "kDeleteCommentNotification";
inline constexpr char kDoFollowNotification[] = "kDoFollowNotification";
inline constexpr char kFollowNotification[] = "kFollowNotification";
inline constexpr char kFansNotification[] = "kFansNotification";
inline constexpr char kShowNotification[] = "kShowNotification";
inline constexpr char kImageDetailNotification[] = "kImageDetailNotification";
inline constexpr char kKissImageNotification[] = "kKissImageNotification";
inline constexpr char kDeleteImageNotification[] = "kDeleteImageNotification";
inline constexpr char kDeleteImageSuccessNotification[] = "kDeleteImageSuccessNotification";
inline constexpr char kDeletePrivateMsgNotification[] = "kDeletePrivateMsgNotification";
inline constexpr char kPrivateMsgListNotification[] = "kPrivateMsgListNotification";
inline constexpr char kPrivateMsgDetailNotification[] = "kPrivateMsgDetailNotification";
inline constexpr char kAddPrivateMsgNotification[] = "kAddPrivateMsgNotification";
inline constexpr char kReportImageNotification[] = "kReportImageNotification";
// Its text keeps the name's exact spelling; renaming the constant without its text, or the
// reverse, breaks the rule that each value equals its name.
inline constexpr char kReoportCommentNotification[] = "kReoportCommentNotification";
inline constexpr char kForbidListNotification[] = "kForbidListNotification";
inline constexpr char kForbidAddNotification[] = "kForbidAddNotification";
inline constexpr char kForbidDeleteNotification[] = "kForbidDeleteNotification";
// Matching code should use this constant rather than a typed-out literal, since only the text
// here, spelled as it stands, will compare equal.
inline constexpr char kDeleteSeletedPrivateMsgNotification[] = "kDeleteSeletedPrivateMsgNotification";
inline constexpr char kDeletePrivateAllMsgNotification[] = "kDeletePrivateAllMsgNotification";
inline constexpr char kPollPrivateMsgNotification[] = "kPollPrivateMsgNotification";
inline constexpr char kPrivateEnableNotification[] = "kPrivateEnableNotification";
inline constexpr char kPrivateDisableNotification[] = "kPrivateDisableNotification";
// The last of 31; a constant added here must also be appended to kRequestCodes with its size
// raised, or the compiler rejects the extra initializer, while raising the size without adding one
// leaves a trailing empty string_view.
inline constexpr char kPrivateCheckNotification[] = "kPrivateCheckNotification";

// All of them, in the order above.
inline constexpr std::array<std::string_view, 31> kRequestCodes = {
    kCommentListNotification,
    kGiftListNotification,
    kKissListNotification,
    kImageVisitorNotification,
    kImageReplyNotification,
    kSubmitImageReplyNotification,
    kSubmitMessageReplyNotification,
    kDeleteCommentNotification,
    kDoFollowNotification,
    kFollowNotification,
    kFansNotification,
    kShowNotification,
    kImageDetailNotification,
    kKissImageNotification,
    kDeleteImageNotification,
    kDeleteImageSuccessNotification,
    kDeletePrivateMsgNotification,
    kPrivateMsgListNotification,
    kPrivateMsgDetailNotification,
    kAddPrivateMsgNotification,
    kReportImageNotification,
    kReoportCommentNotification,
    kForbidListNotification,
    kForbidAddNotification,
    kForbidDeleteNotification,
    kDeleteSeletedPrivateMsgNotification,
    kDeletePrivateAllMsgNotification,
    kPollPrivateMsgNotification,
    kPrivateEnableNotification,
    kPrivateDisableNotification,
    kPrivateCheckNotification,
};

// Holds no data members of its own; its value lies in being the one instance that shared() hands
// out.
class KLConstants : public pf::Object {
 public:
  // Returns the same pointer on every call; the static inside keeps a reference for the rest of
  // the program, so the instance outlives every caller's copy.
  static std::shared_ptr<KLConstants> shared();

 protected:
  // Protected so no outside code builds a second instance; shared() can reach it through new as a
  // member, which std::make_shared could not do.
  KLConstants() = default;
};
