/*
 * Builds one audience row: an avatar with a soft shadow and a non-interactive attributed label.
 * refreshCellWithEntity_isAnchor first builds the label text, using anchor colours or
 * name-and-wealth colours, and then frames the avatar and label by message type. Both text
 * builders parse emoji markup into text plus inline images and pass them to finishLabel.
 * finishLabel sizes the label from the message's stored attLabelSize rather than measuring it.
 */
#include "liveroom/KLLiveRoomAudienceCell.h"

#include "app/HeadView.h"
#include "common/Hex.h"
#include "detail/RQASMarkupParser.h"
#include "messages/KLAttrLabelRef.h"
#include "model/EntityText.h"
#include "model/LiveRoomMsgEntity.h"

std::shared_ptr<KLLiveRoomAudienceCell> KLLiveRoomAudienceCell::initWithStyle_reuseIdentifier(
    pf::TableViewCellStyle style, std::string reuseIdentifier) {
  auto cell = std::shared_ptr<KLLiveRoomAudienceCell>(new KLLiveRoomAudienceCell(style, std::move(reuseIdentifier)));
  cell->setUp();
  cell->build();
  return cell;
}

KLLiveRoomAudienceCell::KLLiveRoomAudienceCell(pf::TableViewCellStyle style, std::string reuseIdentifier)
    : pf::TableViewCell(style, std::move(reuseIdentifier)) {}

void KLLiveRoomAudienceCell::build() {
  setBackgroundColor(pf::Color::clear());
  contentView()->setBackgroundColor(pf::Color::clear());
  btnHeadView_ = HeadView::initWithFrameNoShadow({});
  btnHeadView_->setAdjustsImageWhenHighlighted(false);
  auto& layer = btnHeadView_->layer();
  layer.shadowOffset = pf::Size{0.5, 0.5};
  layer.shadowOpacity = 0.5;
  layer.shadowColor = pf::Color::black();
  attLabel_ = RQAttributedLabel::initWithFrame();
  attLabel_->setUserInteractionEnabled(false);
  contentView()->addSubview(btnHeadView_);
  contentView()->addSubview(attLabel_);
}

// On the first selection it installs a clear selected-background view, once, so a selected row
// draws nothing.
void KLLiveRoomAudienceCell::setSelected(bool selected, bool animated) {
  pf::TableViewCell::setSelected(selected, animated);
  if (!clearSelection_) {
    clearSelection_ = pf::View::create(bounds());
    clearSelection_->setBackgroundColor(pf::Color::clear());
    setSelectedBackgroundView(clearSelection_);
  }
}

void KLLiveRoomAudienceCell::refreshCellWithEntity_isAnchor(const LiveRoomMsgEntity& entity, bool isAnchor) {
  if (isAnchor) attributedAnchorLabelWithEntity(entity);
  else attributedLabelWithEntity(entity);
  // The flag passed here is computed from the type but is not read; the frame method branches on
  // type "0" itself.
  freshFrameWithEntity_isSystemMsg(entity, EntityText::intValue(entity.msgEntity->type) != 0);
}

void KLLiveRoomAudienceCell::attributedLabelWithEntity(const LiveRoomMsgEntity& entity) {
  const CommentEntity& msg = *entity.msgEntity;
  const FansEntity& sender = *entity.senderEntity;
  // Notices (type "2") are prefixed with the sender's live-room nickname; other messages use the
  // plain nickname.
  const bool notice = msg.type == "2";
  const std::string prefix = (notice ? sender.nicknameLiveRoom : sender.nickname) + " ";
  RQASMarkupParser parser;
  pf::AttributedText text = parser.attributeStringFromEmojiString(prefix + msg.content);
  // The name may carry emoji markup too: its range is measured as parsed.
  const std::size_t prefixLength = std::min(RQASMarkupParser().attributeStringFromEmojiString(prefix).length(),
                                            text.length());
  text.setParagraphStyle(KLAttrLabelRef::setParagraphStyle());
  text.setFont(pf::Font::system(15));
  text.setColor(pf::Color::black());
  // Outside notices, only the name is coloured, red for wealthy senders and blue otherwise. A
  // wealthy sender's notice turns red throughout, and a plain notice stays black.
  if (!notice) text.setColor(Hex::colorWithHex(sender.isWealth ? kWealthRed : kNameBlue), {0, prefixLength});
  else if (sender.isWealth) text.setColor(Hex::colorWithHex(kWealthRed));
  // The name range is bold in every non-anchor row.
  text.setFont(pf::Font::boldSystem(15), {0, prefixLength});
  finishLabel(std::move(text), entity, parser.images());
}

void KLLiveRoomAudienceCell::attributedAnchorLabelWithEntity(const LiveRoomMsgEntity& entity) {
  RQASMarkupParser parser;
  pf::AttributedText text =
      parser.attributeStringFromEmojiString(entity.senderEntity->nickname + " " + entity.msgEntity->content);
  text.setParagraphStyle(KLAttrLabelRef::setParagraphStyle());
  text.setFont(pf::Font::system(15));
  // The anchor's whole line is dark red, and no part of it is made bold.
  text.setColor(Hex::colorWithHex(kWealthRed));
  finishLabel(std::move(text), entity, parser.images());
}

void KLLiveRoomAudienceCell::finishLabel(pf::AttributedText text, const LiveRoomMsgEntity& entity,
                                         std::vector<InlineImageRecord> images) {
  attLabel_->setBackgroundColor(pf::Color::clear());
  attLabel_->setAttString_withImages(std::move(text), std::move(images));
  // The cell becomes the label's delegate before its links are recomputed.
  attLabel_->setDelegate(std::static_pointer_cast<KLLiveRoomAudienceCell>(self()));
  attLabel_->recomputeLinksInTextIfNeeded();
  attLabel_->setUnderlineLinks(false);
  const pf::Rect f = attLabel_->frame();
  const pf::Value& size = entity.msgEntity->attLabelSize;
  // Keeps the label's origin and takes its width and height from the message's stored size.
  attLabel_->setFrame({f.x(), f.y(), size.get("width").asReal(), size.get("height").asReal()});
  attLabel_->setNeedsDisplay();
}

// Type "0" gets a 30-point avatar with the label at (50, 10); any other type gets a 20-point
// avatar with the label at (40, 5). Either way the label is 5 wider and 2 taller than the stored
// size.
void KLLiveRoomAudienceCell::freshFrameWithEntity_isSystemMsg(const LiveRoomMsgEntity& entity, bool) {
  const pf::Value& size = entity.msgEntity->attLabelSize;
  const double w = size.get("width").asReal(), h = size.get("height").asReal();
  if (entity.msgEntity->type == "0") {
    btnHeadView_->setFrame({10, 5, 30, 30});
    attLabel_->setFrame({50, 10, w + 5, h + 2});
  } else {
    btnHeadView_->setFrame({10, 5, 20, 20});
    attLabel_->setFrame({40, 5, w + 5, h + 2});
  }
}
