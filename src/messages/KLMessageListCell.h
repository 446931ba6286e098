// KLMessageListCell: a row of the message centre's replies and likes: the other user's avatar,
// their nickname, the text (a reply's rich text with emoji, or a like's plain line), a relative
// time and a thumbnail of the picture concerned. The nickname, the plain line and the time are
// drawn by the cell itself; their labels are never in the view tree.
//
// KLPrivateListCell: a row of the conversation list (and of the blacklist): avatar, nickname and
// time, and the last message as one line of rich text in a speech bubble, on the right when the
// signed-in user wrote it. While the row shows its delete button the own bubble moves left.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/HeadView.h"
#include "detail/RQAttributedLabel.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

class CommentEntity;
class PrivateMsgListEntity;

class KLMessageListCell : public pf::TableViewCell, public RQAttributedLabelDelegate {
 public:
  static constexpr std::uint32_t kRankColour = 0xFFCD3B23;
  // Where the cell draws its labels; the time's y is counted from the bottom of the drawn area.
  static pf::Rect nickNameRect() { return {55, 5, 150, 20}; }
  static pf::Rect contentRect() { return {55, 22, 180, 25}; }
  static pf::Rect timeRect(double drawnHeight) { return {55, drawnHeight - 20, 75, 15}; }

  static std::shared_ptr<KLMessageListCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                          std::string reuseIdentifier);

  // The reply's text into attLabel, at its laid-out size; red for ranked authors.
  void attributedLabelWithCommentEntity_isRank(const CommentEntity& entity, bool isRank);
  void draw(pf::Canvas& canvas) override;
  // A touched row shows no highlight.
  void setSelected(bool selected, bool animated = false) override;

  const std::shared_ptr<HeadView>& btnHeadView() const { return btnHeadView_; }
  const std::shared_ptr<pf::Label>& lNickName() const { return lNickName_; }
  const std::shared_ptr<pf::Label>& lContent() const { return lContent_; }
  const std::shared_ptr<pf::Label>& lTime() const { return lTime_; }
  const std::shared_ptr<RQAttributedLabel>& attLabel() const { return attLabel_; }
  const std::shared_ptr<pf::Button>& btnTarget() const { return btnTarget_; }

 protected:
  KLMessageListCell(pf::TableViewCellStyle style, std::string reuseIdentifier);

 private:
  void build();
  void initFrame();
  std::shared_ptr<HeadView> btnHeadView_;
  std::shared_ptr<pf::Label> lNickName_, lContent_, lTime_;
  std::shared_ptr<RQAttributedLabel> attLabel_;
  std::shared_ptr<pf::Button> btnTarget_;
};

class KLPrivateListCell : public pf::TableViewCell, public RQAttributedLabelDelegate {
 public:
  static constexpr double kTextTop = 30, kTextHeight = 18, kBubbleTop = 25, kBubbleHeight = 28;

  static std::shared_ptr<KLPrivateListCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                          std::string reuseIdentifier);

  // The last message (isMine: the signed-in user wrote it): its text, then the bubble.
  void refreshCellWithEntity_isMine(const CommentEntity& entity, bool isMine);
  void attributedLabelWithEntity(const CommentEntity& entity);
  void freshFrameWithEntity_isMine(const CommentEntity& entity, bool isMine);
  // The row's delete button slides in / out: the own bubble makes room and the time hides.
  void reframeCellIndentWithArrayEntity_indexPath_myUid(const std::vector<std::shared_ptr<PrivateMsgListEntity>>& rows,
                                                        pf::IndexPath indexPath, const std::string& myUid);
  void reframeCellNormalWithArrayEntity_indexPath_myUid(const std::vector<std::shared_ptr<PrivateMsgListEntity>>& rows,
                                                        pf::IndexPath indexPath, const std::string& myUid);
  void setSelected(bool selected, bool animated = false) override;

  const std::shared_ptr<HeadView>& btnHeadView() const { return btnHeadView_; }
  const std::shared_ptr<pf::Label>& lNickName() const { return lNickName_; }
  const std::shared_ptr<pf::Label>& lTime() const { return lTime_; }
  const std::shared_ptr<pf::Label>& lContent() const { return lContent_; }
  const std::shared_ptr<RQAttributedLabel>& attLabel() const { return attLabel_; }
  const std::shared_ptr<pf::ImageView>& ivBackground() const { return ivBackground_; }

 protected:
  KLPrivateListCell(pf::TableViewCellStyle style, std::string reuseIdentifier);

 private:
  void build();
  // The row's message, or null when the row is past the list.
  static const CommentEntity* messageAt(const std::vector<std::shared_ptr<PrivateMsgListEntity>>& rows,
                                        pf::IndexPath indexPath);
  std::shared_ptr<HeadView> btnHeadView_;
  std::shared_ptr<pf::Label> lNickName_, lTime_, lContent_;
  std::shared_ptr<RQAttributedLabel> attLabel_;
  std::shared_ptr<pf::ImageView> ivBackground_;
};
