/*
 * Lays out one row of the live room showing someone else's text, picture or voice message on the
 * left. The factory runs setUp, then the base class's build, then this class's build, which makes
 * a tap on the bubble cover toggle the clip. refreshCellWithEntity_isMine picks a layout by
 * message type: "3" is a picture, "4" is voice, and anything else goes to the base text layout.
 * The picture and voice layouts both begin with top(), which resets the shared views and returns
 * the bubble's top. Both use isPendingMessage to show a small bubble with a spinner.
 */
#include "liveroom/KLLiveRoomAnchorCell.h"

#include <algorithm>

#include "app/AppImages.h"
#include "app/HeadView.h"
#include "liveroom/KLVoicePlayerButton.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "platform/gfx/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

std::shared_ptr<KLLiveRoomAnchorCell> KLLiveRoomAnchorCell::initWithStyle_reuseIdentifier(
    pf::TableViewCellStyle style, std::string reuseIdentifier) {
  auto cell = std::shared_ptr<KLLiveRoomAnchorCell>(new KLLiveRoomAnchorCell(style, std::move(reuseIdentifier)));
  cell->setUp();
  // The base class's build runs explicitly, before this class's own build.
  cell->KLPrivateCell::build();
  cell->build();
  return cell;
}

KLLiveRoomAnchorCell::KLLiveRoomAnchorCell(pf::TableViewCellStyle style, std::string reuseIdentifier)
    : KLPrivateCell(style, std::move(reuseIdentifier)) {}

void KLLiveRoomAnchorCell::build() {
  // The tap target holds only a weak pointer, so the button does not keep the cell alive.
  std::weak_ptr<KLLiveRoomAnchorCell> weak = std::static_pointer_cast<KLLiveRoomAnchorCell>(self());
  // A tap anywhere on a voice bubble plays or stops its clip.
  ivBackgroundBtn()->addTarget(weak, [weak] {
    auto cell = weak.lock();
    // Taps do nothing once the cell is gone or when the row has no clip.
    if (cell && !cell->voiceId_.empty()) cell->btnVoicePlayer()->startAndStop();
  }, pf::ControlEvent::TouchUpInside);
}

double KLLiveRoomAnchorCell::voiceBubbleWidth(double seconds) {
  // A clip is never longer than two minutes; a longer stored length must not widen the bubble
  // past the column.
  return std::clamp(seconds * kVoiceMaxWidth / kVoiceMaxSeconds, kVoiceMinWidth, kVoiceMaxWidth);
}

// lstatus 2 is never pending, and any other nonzero lstatus always is. With lstatus 0, only a
// voice message of length 0 waits. For example, type "4" with lstatus 2 and length "0" is not
// pending.
bool KLLiveRoomAnchorCell::isPendingMessage(const CommentEntity& m) {
  if (m.lstatus == 2) return false;
  if (m.lstatus != 0) return true;
  return m.type == "4" && EntityText::intValue(m.voiceLength) == 0;
}

void KLLiveRoomAnchorCell::refreshCellWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  attributedLabelWithEntity(entity);
  if (entity.type == "3") {
    freshAnchorCellContainPictureFrameWithEntity(entity);
  } else if (entity.type == "4") {
    freshAnchorCellContainVoiceFrameWithEntity(entity);
  } else {
    btnPicture()->setHidden(true);
    freshFrameWithEntity_isMine(entity, isMine);
  }
}

// Returns 40 when the time row shows and 10 otherwise. It stops the spinner, hides the text label
// and the cover, and puts back the others' bubble image, so a reused cell starts from the same
// state.
double KLLiveRoomAnchorCell::top(const CommentEntity& entity) {
  const double y0 = entity.showTime ? 40 : 10;
  lTime()->setHidden(!entity.showTime);
  ivTimeBg()->setHidden(!entity.showTime);
  btnHeadView()->setFrame({10, y0, kHeadSize, kHeadSize});
  activityView()->stopAnimating();
  attLabel()->setHidden(true);
  ivBackground()->setHidden(false);
  ivBackground()->setImage(imageBackgroundOfOthers());
  ivBackground()->setUserInteractionEnabled(true);
  ivBackgroundBtn()->setHidden(true);
  return y0;
}

void KLLiveRoomAnchorCell::freshAnchorCellContainPictureFrameWithEntity(const CommentEntity& entity) {
  const double y0 = top(entity);
  if (isPendingMessage(entity)) {
    // A waiting picture gets an 85 x 42 bubble with the spinner at its centre.
    ivBackground()->setFrame({60, y0, 85, 42});
    btnPicture()->setHidden(true);
    activityView()->setCenter(ivBackground()->center());
    activityView()->startAnimating();
  } else {
    btnPicture()->setFrame({12, 5, 90, 90});
    // A 90-point square picture sits at (12, 5) inside a bubble 18 wider and 14 taller, giving 108
    // x 104.
    ivBackground()->setFrame({60, y0, 90 + 18, 90 + 14});
  }
}

void KLLiveRoomAnchorCell::freshAnchorCellContainVoiceFrameWithEntity(const CommentEntity& entity) {
  const double y0 = top(entity);
  btnPicture()->setHidden(true);
  const double seconds = EntityText::intValue(entity.voiceLength);
  auto voice = btnVoicePlayer();
  if (isPendingMessage(entity)) {
    // A clip on its way waits as a picture does, whatever length it already has: its play
    // button only comes with the clip.
    ivBackground()->setFrame({60, y0, kVoiceMinWidth, 42});
    activityView()->setCenter(ivBackground()->center());
    activityView()->startAnimating();
  } else if (seconds > 0) {
    voice->setFrame({80, y0 + 10, 20, 20});
    ivBackground()->setFrame({60, y0, voiceBubbleWidth(seconds), 42});
    const pf::Rect bubble = ivBackground()->frame();
    pf::Size mark = ivVoiceHadPlayed()->image() ? ivVoiceHadPlayed()->image()->size() : pf::Size{8, 8};
    // The heard mark sits 5 points right of the bubble, using 8 x 8 when it has no image; the
    // length label goes 3 points below it and is at least 30 x 15.
    ivVoiceHadPlayed()->setFrame({bubble.x() + bubble.width() + 5, bubble.y(), mark.width, mark.height});
    const pf::Size length = lVoiceLength()->sizeThatFits({100, 20});
    lVoiceLength()->setFrame({bubble.x() + bubble.width() + 5, bubble.y() + mark.height + 3,
                              std::max(length.width, 30.0), std::max(length.height, 15.0)});
  } else {
    // A complete clip with no length, such as lstatus 2 with length "0", gets the minimum width
    // and no spinner.
    ivBackground()->setFrame({60, y0, kVoiceMinWidth, 42});
  }
  // The play button itself takes no taps; the cover wired in build sends them to it.
  voice->setEnabled(false);
  const pf::Rect bubble = ivBackground()->frame();
  auto cover = ivBackgroundBtn();
  cover->setFrame({0, 0, bubble.width(), bubble.height()});
  cover->setBackgroundImage(imageBackgroundOfOthers(), pf::ControlState::Normal);
  auto pressed = AppImages::named("bg_comment_chat_yellow_click");
  // The pressed look uses a cap-inset version of the highlight image, or no image if that one
  // cannot be loaded.
  cover->setBackgroundImage(pressed ? pressed->withCapInsets({30, 30, 15, 10}) : nullptr, pf::ControlState::Highlighted);
  cover->setHidden(false);
}
