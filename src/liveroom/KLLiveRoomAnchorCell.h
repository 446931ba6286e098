// KLLiveRoomAnchorCell: one row of the live room's anchor column: a chat bubble on the left, as
// the private conversation draws the other person's messages, or a picture bubble, or a voice
// bubble whose width follows the clip's length. The screen fills the avatar, the picture, the
// length text and the unheard mark, and decides what a tap on the bubble plays. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "messages/KLPrivateCell.h"

class CommentEntity;

class KLLiveRoomAnchorCell : public KLPrivateCell {
 public:
  static constexpr double kVoiceMinWidth = 55;
  static constexpr double kVoiceMaxWidth = 220;
  static constexpr double kVoiceMaxSeconds = 120;

  static std::shared_ptr<KLLiveRoomAnchorCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                            std::string reuseIdentifier);

  // The width of a voice bubble for a clip of that many seconds.
  static double voiceBubbleWidth(double seconds);
  // A message whose picture or clip has not arrived yet: an lstatus other than 0 and 2 (a failed
  // picture is final), or a complete voice clip of no length. The bubbles wait on it, and the
  // column's merge waits for its complete copy.
  static bool isPendingMessage(const CommentEntity& m);

  // The base's text bubble, or the picture or voice layout by the message's type.
  void refreshCellWithEntity_isMine(const CommentEntity& entity, bool isMine);
  void freshAnchorCellContainPictureFrameWithEntity(const CommentEntity& entity);
  void freshAnchorCellContainVoiceFrameWithEntity(const CommentEntity& entity);

  // The clip of a voice bubble ("" for any other row); a tap on the bubble toggles it through
  // the voice button.
  const std::string& voiceId() const { return voiceId_; }
  void setVoiceId(std::string id) { voiceId_ = std::move(id); }

 protected:
  KLLiveRoomAnchorCell(pf::TableViewCellStyle style, std::string reuseIdentifier);

 private:
  void build();
  double top(const CommentEntity& entity);

  std::string voiceId_;
};
