// KLLiveRoomAudienceCell: one row of the live room's audience column: a small avatar and one
// block of text with inline emoji, the sender's name (coloured, bold) before the content. The
// screen fills the avatar; the cell draws the text from the message alone. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "detail/RQAttributedLabel.h"
#include "platform/ui/table_view_cell.h"

class HeadView;
class LiveRoomMsgEntity;

class KLLiveRoomAudienceCell : public pf::TableViewCell, public RQAttributedLabelDelegate {
 public:
  static constexpr std::uint32_t kNameBlue = 0xFF6A99D4;
  static constexpr std::uint32_t kWealthRed = 0xFFB63624;

  static std::shared_ptr<KLLiveRoomAudienceCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                              std::string reuseIdentifier);

  // `isAnchor`: the sender is the room's anchor (dark red throughout, no bold name).
  void refreshCellWithEntity_isAnchor(const LiveRoomMsgEntity& entity, bool isAnchor);
  void attributedLabelWithEntity(const LiveRoomMsgEntity& entity);
  void attributedAnchorLabelWithEntity(const LiveRoomMsgEntity& entity);
  // Type "0" rows get the large avatar; notices and the rest the small one.
  void freshFrameWithEntity_isSystemMsg(const LiveRoomMsgEntity& entity, bool isSystemMsg);
  void setSelected(bool selected, bool animated = false) override;

  const std::shared_ptr<RQAttributedLabel>& attLabel() const { return attLabel_; }
  const std::shared_ptr<HeadView>& btnHeadView() const { return btnHeadView_; }

 protected:
  KLLiveRoomAudienceCell(pf::TableViewCellStyle style, std::string reuseIdentifier);

 private:
  void build();
  void finishLabel(pf::AttributedText text, const LiveRoomMsgEntity& entity, std::vector<InlineImageRecord> images);

  std::shared_ptr<HeadView> btnHeadView_;
  std::shared_ptr<RQAttributedLabel> attLabel_;
  std::shared_ptr<pf::View> clearSelection_;
};
