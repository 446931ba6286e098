/*
 * Builds and fills one comment row of a table: a fixed layout of avatar, attributed comment label
 * and reply button, plus a relative time that the cell paints itself. The factory constructs the
 * cell, runs setUp and then build, so the subviews exist before anything else touches them. For
 * each row, attributedLabelWithImageReplyEntity_isRank parses the reply's content into attributed
 * text and emoji images and resizes the label to the entity's stored size. draw paints lTime's
 * text straight onto the canvas under the comment rather than through a subview.
 */
#include "detail/KLImageCommentCell.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "detail/RQASMarkupParser.h"
#include "messages/KLAttrLabelRef.h"
#include "model/KLImageReplyEntity.h"
#include "platform/gfx/canvas.h"

// The constructor is protected, so this is the way to get a cell; build runs last because it reads
// contentView() and bounds() to place the subviews.
std::shared_ptr<KLImageCommentCell> KLImageCommentCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                                     std::string reuseIdentifier) {
  auto cell = std::shared_ptr<KLImageCommentCell>(new KLImageCommentCell(style, std::move(reuseIdentifier)));
  cell->setUp();
  cell->build();
  return cell;
}

KLImageCommentCell::KLImageCommentCell(pf::TableViewCellStyle style, std::string reuseIdentifier)
    : pf::TableViewCell(style, std::move(reuseIdentifier)) {}

// The frames are fixed from the bounds at build time. With the head at x 10 and 35 wide, the label
// starts at 10 + 35 + 10 = 55, the same x that draw uses for the time.
void KLImageCommentCell::build() {
  btnHeadView_ = HeadView::initWithFrame({10, 6, 35, 35});
  lTime_ = pf::Label::create();
  lTime_->setFont(pf::Font::system(10));
  lTime_->setTextColor(Hex::colorWithHex(0xFF969696));
  lTime_->setBackgroundColor(pf::Color::clear());
  lTime_->setTextAlignment(pf::TextAlignment::Left);
  lTime_->setAutoresizingMask(pf::Autoresizing::FlexibleBottomMargin);
  attLabel_ = RQAttributedLabel::initWithFrame();
  attLabel_->setUserInteractionEnabled(false);
  btnReply_ = pf::Button::create(pf::ButtonType::Custom);
  btnReply_->setBackgroundColor(pf::Color::clear());
  auto reply = AppImages::named("icon_reply_h");
  btnReply_->setImage(reply, pf::ControlState::Normal);
  btnReply_->setImage(reply, pf::ControlState::Highlighted);
  auto content = contentView();
  content->addSubview(btnHeadView_);
  content->addSubview(attLabel_);
  content->addSubview(btnReply_);
  const pf::Rect c = content->bounds();
  // The label starts as wide and tall as the content view; each reply later sets its real size.
  attLabel_->setFrame({btnHeadView_->frame().maxX() + 10, 4, c.width(), c.height()});
  // Keeps the 50-point reply button flush with the cell's right edge as it was when built.
  btnReply_->setFrame({bounds().width() - 50, 4, 50, 50});
}

void KLImageCommentCell::attributedLabelWithImageReplyEntity_isRank(const KLImageReplyEntity& reply, bool isRank) {
  // Marks the label for redraw because a reused cell gets new text here.
  attLabel_->setNeedsDisplay();
  RQASMarkupParser parser;
  pf::AttributedText text = parser.attributeStringFromEmojiString(reply.content);
  text.setParagraphStyle(KLAttrLabelRef::setParagraphStyle());
  text.setFont(pf::Font::system(14));
  // Only rank rows get the colour; other rows keep the colour the parser gave the text.
  if (isRank) text.setColor(Hex::colorWithHex(kRankColour));
  attLabel_->setBackgroundColor(pf::Color::clear());
  attLabel_->setAttString_withImages(std::move(text), parser.images());
  // Makes this cell the label's delegate, through the cast of self() to this class.
  attLabel_->setDelegate(std::dynamic_pointer_cast<KLImageCommentCell>(self()));
  attLabel_->recomputeLinksInTextIfNeeded();
  const pf::Rect f = attLabel_->frame();
  // Keeps the label's origin and takes width and height from the entity's precomputed
  // attLabelSize, so no measuring happens here.
  attLabel_->setFrame({f.x(), f.y(), reply.attLabelSize["width"].asReal(), reply.attLabelSize["height"].asReal()});
  attLabel_->setUnderlineLinks(false);
}

// The base cell draws first so the time lies on top. Empty text draws nothing; otherwise it goes
// into a 75×15 box 20 points above the bottom edge.
void KLImageCommentCell::draw(pf::Canvas& canvas) {
  pf::TableViewCell::draw(canvas);
  if (lTime_->text().empty()) return;
  canvas.drawText(lTime_->text(), {55, bounds().height() - 20, 75, 15}, lTime_->font(), lTime_->textColor());
}
