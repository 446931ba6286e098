/*
 * Builds and fills the two row types of the message screens: KLMessageListCell for replies and
 * likes, and KLPrivateListCell for conversations. Each cell is made only through its static
 * initWithStyle_reuseIdentifier, which constructs it, runs setUp and then build, so every subview
 * exists before the controller pushes an entity in. Rich text goes through RQASMarkupParser into
 * attLabel and is sized from the entity's stored attLabelSize rather than measured here.
 * KLPrivateListCell also places a stretched speech bubble from that width, and KLMessageListCell
 * paints its nickname, plain line and time itself in draw.
 */
#include "messages/KLMessageListCell.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "detail/RQASMarkupParser.h"
#include "messages/KLAttrLabelRef.h"
#include "model/CommentEntity.h"
#include "model/PrivateMsgListEntity.h"

namespace {

// Mid grey, 142 of 255 in each channel, used for the content label of both cells.
const pf::Color kGrey142 = pf::Color::fromRGBA(142 / 255.0, 142 / 255.0, 142 / 255.0, 1);
// Light grey for the time label of both cells.
const pf::Color kTimeGrey = pf::Color::fromRGBA(0.78, 0.78, 0.78, 1);

// Shared setup for text labels: font, colour and a clear background. The caller places the label
// and decides whether it goes into the view tree.
std::shared_ptr<pf::Label> label(const pf::Font& font, pf::Color colour) {
  auto l = pf::Label::create();
  l->setFont(font);
  l->setTextColor(colour);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

// The parser keeps the inline images it found, so the caller must read parser.images() from the
// same parser it passed in. The 14-point font is set after the paragraph style and covers the
// whole text.
pf::AttributedText richText(const std::string& content, const pf::ParagraphStyle& style, RQASMarkupParser& parser) {
  pf::AttributedText text = parser.attributeStringFromEmojiString(content);
  text.setParagraphStyle(style);
  text.setFont(pf::Font::system(14));
  return text;
}

// A new clear selected background: a touched row shows no highlight. Setting it selects the
// cell again, which must not set it once more.
void replaceSelectedBackground(pf::TableViewCell& cell) {
  static thread_local bool replacing = false;
  if (replacing) return;
  replacing = true;
  // Sized to the cell's bounds at the moment of selection.
  auto clear = pf::View::create({0, 0, cell.bounds().width(), cell.bounds().height()});
  clear->setBackgroundColor(pf::Color::clear());
  cell.setSelectedBackgroundView(clear);
  replacing = false;
}

// The laid-out width stored on the entity under "width". Both cells size attLabel, and the bubble,
// from it instead of measuring the text.
double widthOf(const CommentEntity& e) { return e.attLabelSize.get("width").asReal(); }

}  // namespace

// ---- KLMessageListCell

std::shared_ptr<KLMessageListCell> KLMessageListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                                   std::string reuseIdentifier) {
  // The constructor is protected, so new is used instead of make_shared. build runs after setUp,
  // and the caller only ever gets a fully built cell.
  auto cell = std::shared_ptr<KLMessageListCell>(new KLMessageListCell(style, std::move(reuseIdentifier)));
  cell->setUp();
  cell->build();
  return cell;
}

KLMessageListCell::KLMessageListCell(pf::TableViewCellStyle style, std::string reuseIdentifier)
    : pf::TableViewCell(style, std::move(reuseIdentifier)) {}

void KLMessageListCell::build() {
  // build and initFrame read this frame later, so the avatar must be created first.
  btnHeadView_ = HeadView::initWithFrame({10, 10, 35, 35});
  btnHeadView_->setAdjustsImageWhenHighlighted(false);
  lNickName_ = label(pf::Font::boldSystem(12), pf::Color::black());
  lContent_ = label(pf::Font::boldSystem(14), kGrey142);
  lTime_ = label(pf::Font::system(11), kTimeGrey);
  attLabel_ = RQAttributedLabel::initWithFrame({0, 0, 50, 50});
  attLabel_->setBackgroundColor(pf::Color::clear());
  attLabel_->setUserInteractionEnabled(false);
  btnTarget_ = pf::Button::create(pf::ButtonType::Custom);
  btnTarget_->setAdjustsImageWhenHighlighted(false);
  btnTarget_->setBackgroundColor(pf::Color::clear());
  // Only the avatar, the target button and attLabel join the view tree. The three labels only hold
  // text and style for draw.
  auto content = contentView();
  content->addSubview(btnHeadView_);
  content->addSubview(btnTarget_);
  content->addSubview(attLabel_);
  initFrame();
}

// attLabel starts 10 points past the avatar's right edge: 10 + 35 + 10 = 55, the same x as the
// drawn labels. Its y of 28 puts it under the nickname.
void KLMessageListCell::initFrame() {
  btnTarget_->setFrame({260, 7, 50, 50});
  const pf::Rect head = btnHeadView_->frame();
  attLabel_->setFrame({head.maxX() + 10, 28, 50, 50});
}

void KLMessageListCell::attributedLabelWithCommentEntity_isRank(const CommentEntity& entity, bool isRank) {
  // A fresh parser each call, so images from the previous row shown by a reused cell do not carry
  // over.
  attLabel_->setNeedsDisplay();
  RQASMarkupParser parser;
  pf::AttributedText text = richText(entity.content, KLAttrLabelRef::setParagraphStyle(), parser);
  // The colour is applied to the whole text, after the parser's attributes.
  if (isRank) text.setColor(Hex::colorWithHex(kRankColour));
  attLabel_->setAttString_withImages(std::move(text), parser.images());
  attLabel_->setDelegate(std::dynamic_pointer_cast<KLMessageListCell>(self()));
  attLabel_->recomputeLinksInTextIfNeeded();
  const pf::Rect f = attLabel_->frame();
  // Keeps the origin from initFrame, (55, 28), and takes both width and height from the entity.
  attLabel_->setFrame({f.x(), f.y(), widthOf(entity), entity.attLabelSize.get("height").asReal()});
  attLabel_->setUnderlineLinks(false);
}

// The base cell draws first, then the labels at fixed rects. The time follows the row height: in a
// 70-point row it is drawn at y 50.
void KLMessageListCell::draw(pf::Canvas& canvas) {
  pf::TableViewCell::draw(canvas);
  lNickName_->drawTextInRect(canvas, nickNameRect());
  lContent_->drawTextInRect(canvas, contentRect());
  lTime_->drawTextInRect(canvas, timeRect(bounds().height()));
}

void KLMessageListCell::setSelected(bool selected, bool animated) {
  // The base class runs first, then the selected background is replaced on every selection change.
  pf::TableViewCell::setSelected(selected, animated);
  replaceSelectedBackground(*this);
}

// ---- KLPrivateListCell

std::shared_ptr<KLPrivateListCell> KLPrivateListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                                   std::string reuseIdentifier) {
  auto cell = std::shared_ptr<KLPrivateListCell>(new KLPrivateListCell(style, std::move(reuseIdentifier)));
  cell->setUp();
  cell->build();
  return cell;
}

KLPrivateListCell::KLPrivateListCell(pf::TableViewCellStyle style, std::string reuseIdentifier)
    : pf::TableViewCell(style, std::move(reuseIdentifier)) {}

void KLPrivateListCell::build() {
  btnHeadView_ = HeadView::initWithFrame({10, 10, 35, 35});
  btnHeadView_->setAdjustsImageWhenHighlighted(false);
  lNickName_ = label(pf::Font::boldSystem(12), pf::Color::black());
  lNickName_->setFrame({55, 5, 150, 20});
  lTime_ = label(pf::Font::system(11), kTimeGrey);
  // Right-aligned in a 75-point box that ends 15 points before the cell's right edge, measured
  // from the cell's width when build runs.
  lTime_->setFrame({bounds().width() - 90, 5, 75, 15});
  lTime_->setTextAlignment(pf::TextAlignment::Right);
  lContent_ = label(pf::Font::boldSystem(14), kGrey142);
  attLabel_ = RQAttributedLabel::initWithFrame();
  attLabel_->setBackgroundColor(pf::Color::clear());
  attLabel_->setUserInteractionEnabled(false);
  // A single line, so a long last message is cut rather than making the bubble taller.
  attLabel_->setNumberOfLines(1);
  ivBackground_ = pf::ImageView::create();
  ivBackground_->setBackgroundColor(pf::Color::clear());
  auto content = contentView();
  // The bubble image is added first, so it lies under the avatar and the text.
  content->addSubview(ivBackground_);
  content->addSubview(btnHeadView_);
  content->addSubview(attLabel_);
  content->addSubview(lNickName_);
  content->addSubview(lTime_);
  const pf::Rect head = btnHeadView_->frame();
  // A provisional frame only; freshFrameWithEntity_isMine replaces it for every row.
  attLabel_->setFrame({head.maxX() + 10, 50, content->bounds().width(), content->bounds().height()});
}

void KLPrivateListCell::refreshCellWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  // Order matters: attributedLabelWithEntity sets a frame at the old origin, and
  // freshFrameWithEntity_isMine then moves it to its side.
  attributedLabelWithEntity(entity);
  freshFrameWithEntity_isMine(entity, isMine);
}

void KLPrivateListCell::attributedLabelWithEntity(const CommentEntity& entity) {
  attLabel_->setNeedsDisplay();
  RQASMarkupParser parser;
  pf::AttributedText text = richText(entity.content, KLAttrLabelRef::setParagraphStyleWithLineSpace(5), parser);
  attLabel_->setBackgroundColor(pf::Color::clear());
  attLabel_->setAttString_withImages(std::move(text), parser.images());
  attLabel_->setDelegate(std::dynamic_pointer_cast<KLPrivateListCell>(self()));
  attLabel_->recomputeLinksInTextIfNeeded();
  const pf::Rect f = attLabel_->frame();
  attLabel_->setFrame({f.x(), f.y(), widthOf(entity), entity.attLabelSize.get("height").asReal()});
  attLabel_->setUnderlineLinks(false);
}

void KLPrivateListCell::freshFrameWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  const double w = widthOf(entity);
  const double headWidth = btnHeadView_->frame().width();
  // Worked case with w = 100 and a 35-wide avatar. For an own message, text x is 196 and bubble x
  // is 187, so the text ends at 296. For someone else's message, text x is 61 and bubble x is 50.
  // The bubble is always w + 20 wide.
  const double textX = isMine ? 296 - w : headWidth + 26;
  const double bubbleX = isMine ? 287 - w : headWidth + 15;
  attLabel_->setFrame({textX, kTextTop, w, kTextHeight});
  ivBackground_->setFrame({bubbleX, kBubbleTop, w + 20, kBubbleHeight});
  auto picture = isMine ? AppImages::named("bg_private_cell_right") : AppImages::named("bg_private_cell_left");
  // The insets are mirrored left and right between the two pictures, so the stretched bubble keeps
  // its corners on either side.
  const pf::EdgeInsets caps = isMine ? pf::EdgeInsets{20, 5, 10, 10} : pf::EdgeInsets{20, 10, 10, 5};
  // A missing picture clears the bubble instead of keeping the previous row's image.
  ivBackground_->setImage(picture ? picture->withCapInsets(caps) : nullptr);
}

const CommentEntity* KLPrivateListCell::messageAt(const std::vector<std::shared_ptr<PrivateMsgListEntity>>& rows,
                                                  pf::IndexPath indexPath) {
  // Null for a negative row, a row past the end, a null row or a row with no message.
  if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= rows.size()) return nullptr;
  const auto& row = rows[static_cast<std::size_t>(indexPath.row)];
  return row && row->msgEntity ? row->msgEntity.get() : nullptr;
}

void KLPrivateListCell::reframeCellIndentWithArrayEntity_indexPath_myUid(
    const std::vector<std::shared_ptr<PrivateMsgListEntity>>& rows, pf::IndexPath indexPath, const std::string& myUid) {
  // The time hides for every row. Only an own message's text and bubble move.
  lTime_->setHidden(true);
  const CommentEntity* m = messageAt(rows, indexPath);
  // Someone else's message, or a missing row, keeps its frames.
  if (!m || m->uid != myUid) return;
  const double w = widthOf(*m);
  // With w = 100, the text goes to x 150 and the bubble to x 140, which is 47 points left of the
  // normal layout.
  attLabel_->setFrame({250 - w, kTextTop, w, kTextHeight});
  ivBackground_->setFrame({240 - w, kBubbleTop, w + 20, kBubbleHeight});
}

void KLPrivateListCell::reframeCellNormalWithArrayEntity_indexPath_myUid(
    const std::vector<std::shared_ptr<PrivateMsgListEntity>>& rows, pf::IndexPath indexPath, const std::string& myUid) {
  lTime_->setHidden(false);
  const CommentEntity* m = messageAt(rows, indexPath);
  if (!m || m->uid != myUid) return;
  const double w = widthOf(*m);
  // With w = 100, the text goes to x 197 and the bubble to x 187.
  attLabel_->setFrame({297 - w, kTextTop, w, kTextHeight});
  ivBackground_->setFrame({287 - w, kBubbleTop, w + 20, kBubbleHeight});
}

void KLPrivateListCell::setSelected(bool selected, bool animated) {
  pf::TableViewCell::setSelected(selected, animated);
  replaceSelectedBackground(*this);
}
