// KLPrivateCell: one private message as a chat bubble: the sender's head, an optional time stamp
// above, and a bubble with the text (emoji inline) or a 60-point photo. The signed-in user's
// messages stand on the right, the other user's on the left; in editing mode the right-hand ones
// move 32 points left so the selection marks do not cover them. The owner fills the head
// picture, the picture button's state and the time text. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "detail/RQAttributedLabel.h"
#include "platform/ui/table_view_cell.h"

class CommentEntity;
class HeadView;
class KLVoicePlayerButton;
namespace pf {
class ActivityIndicator;
class Button;
class Image;
class ImageView;
class Label;
struct IndexPath;
}  // namespace pf

class KLPrivateCell : public pf::TableViewCell, public RQAttributedLabelDelegate {
 public:
  static constexpr double kHeadSize = 40;
  static constexpr double kPictureSize = 60;
  static constexpr double kIndent = 32;

  static std::shared_ptr<KLPrivateCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                      std::string reuseIdentifier);

  void setSelected(bool selected, bool animated = false) override;

  void attributedLabelWithEntity(const CommentEntity& entity);
  // Fills and lays the cell out by the message's class; a class outside 0 to 4 hides the bubble
  // and the text, so a reused cell never shows another message.
  void refreshCellWithEntity_isMine(const CommentEntity& entity, bool isMine);
  void freshFrameWithEntity_isMine(const CommentEntity& entity, bool isMine);
  void freshFrameContainPhotoWithEntity_isMine(const CommentEntity& entity, bool isMine);
  void reframeCellIndentWithEntity_isMine(const CommentEntity& entity, bool isMine);
  void reframeCellNormalWithEntity_isMine(const CommentEntity& entity, bool isMine);
  using Messages = std::vector<std::shared_ptr<CommentEntity>>;
  void reframeCellIndentWithArrayEntity_indexPath_myUid(const Messages& messages, const pf::IndexPath& ip,
                                                        const std::string& myUid);
  void reframeCellNormalWithArrayEntity_indexPath_myUid(const Messages& messages, const pf::IndexPath& ip,
                                                        const std::string& myUid);

  const std::shared_ptr<HeadView>& btnHeadView() const { return btnHeadView_; }
  const std::shared_ptr<pf::Label>& lTime() const { return lTime_; }
  const std::shared_ptr<pf::ImageView>& ivTimeBg() const { return ivTimeBg_; }
  const std::shared_ptr<RQAttributedLabel>& attLabel() const { return attLabel_; }
  const std::shared_ptr<pf::ImageView>& ivBackground() const { return ivBackground_; }
  const std::shared_ptr<pf::Button>& ivBackgroundBtn() const { return ivBackgroundBtn_; }
  const std::shared_ptr<pf::Button>& btnPicture() const { return btnPicture_; }
  const std::shared_ptr<pf::ActivityIndicator>& activityView() const { return activityView_; }
  const std::shared_ptr<KLVoicePlayerButton>& btnVoicePlayer() const { return btnVoicePlayer_; }
  const std::shared_ptr<pf::ImageView>& ivVoiceHadPlayed() const { return ivVoiceHadPlayed_; }
  const std::shared_ptr<pf::Label>& lVoiceLength() const { return lVoiceLength_; }
  const std::shared_ptr<const pf::Image>& imageBackgroundOfMine() const { return imageMine_; }
  void setImageBackgroundOfMine(std::shared_ptr<const pf::Image> image) { imageMine_ = std::move(image); }
  const std::shared_ptr<const pf::Image>& imageBackgroundOfOthers() const { return imageOthers_; }
  void setImageBackgroundOfOthers(std::shared_ptr<const pf::Image> image) { imageOthers_ = std::move(image); }

 protected:
  KLPrivateCell(pf::TableViewCellStyle style, std::string reuseIdentifier);
  // Makes the parts; subclasses' factories call it after setUp().
  void build();

 private:
  double commonLayout(const CommentEntity& entity);
  void placeMine(const CommentEntity& entity, double shift);

  std::shared_ptr<HeadView> btnHeadView_;
  std::shared_ptr<pf::ImageView> ivTimeBg_;
  std::shared_ptr<pf::Label> lTime_;
  std::shared_ptr<RQAttributedLabel> attLabel_;
  std::shared_ptr<pf::ImageView> ivBackground_;
  std::shared_ptr<pf::Button> ivBackgroundBtn_;
  std::shared_ptr<pf::Button> btnPicture_;
  std::shared_ptr<pf::ActivityIndicator> activityView_;
  std::shared_ptr<KLVoicePlayerButton> btnVoicePlayer_;
  std::shared_ptr<pf::ImageView> ivVoiceHadPlayed_;
  std::shared_ptr<pf::Label> lVoiceLength_;
  std::shared_ptr<const pf::Image> imageMine_, imageOthers_;
  std::shared_ptr<pf::View> clearSelection_;
};
