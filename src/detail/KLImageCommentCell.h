// KLImageCommentCell: one comment of the picture detail page: avatar, the comment with emoji
// pictures, the relative time (drawn by the cell itself under the text) and a reply button.
#pragma once

#include <memory>
#include <string>

#include "app/HeadView.h"
#include "detail/RQAttributedLabel.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

class KLImageReplyEntity;

class KLImageCommentCell : public pf::TableViewCell, public RQAttributedLabelDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "KLSimpleListCell";
  static constexpr std::uint32_t kRankColour = 0xFFCD3B23;

  static std::shared_ptr<KLImageCommentCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                           std::string reuseIdentifier);

  // The comment's text into attLabel, red for titled commenters, sized by its attLabelSize.
  void attributedLabelWithImageReplyEntity_isRank(const KLImageReplyEntity& reply, bool isRank);
  void draw(pf::Canvas& canvas) override;

  const std::shared_ptr<HeadView>& btnHeadView() const { return btnHeadView_; }
  const std::shared_ptr<RQAttributedLabel>& attLabel() const { return attLabel_; }
  // Never in the view tree: the cell draws its text.
  const std::shared_ptr<pf::Label>& lTime() const { return lTime_; }
  const std::shared_ptr<pf::Button>& btnReply() const { return btnReply_; }

 protected:
  KLImageCommentCell(pf::TableViewCellStyle style, std::string reuseIdentifier);

 private:
  void build();
  std::shared_ptr<HeadView> btnHeadView_;
  std::shared_ptr<RQAttributedLabel> attLabel_;
  std::shared_ptr<pf::Label> lTime_;
  std::shared_ptr<pf::Button> btnReply_;
};
