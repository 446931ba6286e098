/*
 * Builds a chat-bubble table cell and lays it out for one message. The factory runs setUp() and
 * then build(), which creates every subview once; after that, the owner calls
 * refreshCellWithEntity_isMine for each row. That call reads a class number from the entity and
 * picks the text layout or the photo layout. Both layouts share commonLayout and take the text
 * size from the entity's precomputed attLabelSize rather than measuring it. The bubble images in
 * imageMine_ and imageOthers_ are set by the owner before the first refresh. The reframe methods
 * move only the signed-in user's bubble, by kIndent or by zero.
 */
#include "messages/KLPrivateCell.h"

#include "app/AppImages.h"
#include "app/HeadView.h"
#include "detail/RQASMarkupParser.h"
#include "liveroom/KLVoicePlayerButton.h"
#include "messages/KLAttrLabelRef.h"
#include "model/CommentEntity.h"
#include "platform/gfx/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace {

// The size is read from the entity's attLabelSize dictionary, which is filled elsewhere; nothing
// is measured here.
double textWidth(const CommentEntity& e) { return e.attLabelSize.get("width").asReal(); }
double textHeight(const CommentEntity& e) { return e.attLabelSize.get("height").asReal(); }
// Returns -1 for an empty, non-digit or longer-than-two-digit classType, so std::stoi can neither
// throw nor overflow. For example, "4" gives 4, "12" gives 12 (which the refresh then treats as
// unknown), and "007" gives -1.
int classOf(const CommentEntity& e) {
  if (e.classType.empty() || e.classType.find_first_not_of("0123456789") != std::string::npos) return -1;
  return e.classType.size() > 2 ? -1 : std::stoi(e.classType);
}

}  // namespace

// The constructor is protected, so this factory is the way to get a ready cell. setUp() must run
// before build(), the same order the header asks of subclass factories.
std::shared_ptr<KLPrivateCell> KLPrivateCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                            std::string reuseIdentifier) {
  auto cell = std::shared_ptr<KLPrivateCell>(new KLPrivateCell(style, std::move(reuseIdentifier)));
  cell->setUp();
  cell->build();
  return cell;
}

KLPrivateCell::KLPrivateCell(pf::TableViewCellStyle style, std::string reuseIdentifier)
    : pf::TableViewCell(style, std::move(reuseIdentifier)) {}

void KLPrivateCell::build() {
  // The width is read once at build time, and the time pill and time label are centred on it; a
  // later change of cell width does not move them.
  const double width = bounds().width();
  // The conversation's background shows between the bubbles.
  setBackgroundColor(pf::Color::clear());
  contentView()->setBackgroundColor(pf::Color::clear());
  // The head button is made without a shadow and then given its own: a half-point offset at half
  // opacity, in black.
  btnHeadView_ = HeadView::initWithFrameNoShadow({});
  btnHeadView_->setAdjustsImageWhenHighlighted(false);
  btnHeadView_->setExclusiveTouch(true);
  auto& layer = btnHeadView_->layer();
  layer.shadowOffset = pf::Size{0.5, 0.5};
  layer.shadowOpacity = 0.5;
  layer.shadowColor = pf::Color::black();

  auto timeBg = AppImages::named("bg_private_time");
  // Cap insets of 5 on each side let the pill stretch without distorting its corners. If the image
  // is missing, the view is created empty.
  ivTimeBg_ = pf::ImageView::create(timeBg ? timeBg->withCapInsets({5, 5, 5, 5}) : nullptr);
  ivTimeBg_->setFrame({0, 10, 85, 20});
  // The centre y of 20 puts the 20-point pill at y 10 to 30, the same band as lTime_. This is why
  // commonLayout starts the bubble at 40 when the time shows.
  ivTimeBg_->setCenter({width / 2, 20});
  lTime_ = pf::Label::create({0, 10, width, 20});
  lTime_->setFont(pf::Font::system(11));
  lTime_->setTextColor(pf::Color::white());
  lTime_->setBackgroundColor(pf::Color::clear());
  lTime_->setTextAlignment(pf::TextAlignment::Center);

  attLabel_ = RQAttributedLabel::initWithFrame();
  // With interaction off, touches on the text reach the bubble and the cell beneath it.
  attLabel_->setUserInteractionEnabled(false);

  ivBackground_ = pf::ImageView::create(nullptr);
  ivBackground_->setBackgroundColor(pf::Color::clear());
  ivBackgroundBtn_ = pf::Button::create(pf::ButtonType::Custom);
  ivBackgroundBtn_->setBackgroundColor(pf::Color::clear());
  ivBackgroundBtn_->setHidden(true);
  btnPicture_ = pf::Button::create(pf::ButtonType::Custom);
  btnPicture_->setAdjustsImageWhenHighlighted(false);
  btnPicture_->setExclusiveTouch(true);
  btnPicture_->setHidden(true);
  btnPicture_->imageView()->setContentMode(pf::ViewContentMode::AspectFill);
  btnPicture_->setClipsToBounds(true);
  // Both buttons are children of the bubble, so their frames are relative to it. For example, the
  // picture at (5,5) sits 5 points inside the bubble's corner.
  ivBackground_->addSubview(ivBackgroundBtn_);
  ivBackground_->addSubview(btnPicture_);

  activityView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
  btnVoicePlayer_ = KLVoicePlayerButton::initWithFrame({0, 0, 50, 20});
  btnVoicePlayer_->setAdjustsImageWhenHighlighted(false);
  btnVoicePlayer_->setExclusiveTouch(true);
  btnVoicePlayer_->setHidden(true);
  auto dot = AppImages::named("zq_show_dian");
  ivVoiceHadPlayed_ = pf::ImageView::create(dot);
  ivVoiceHadPlayed_->setHidden(true);
  lVoiceLength_ = pf::Label::create({0, 0, 40, 20});
  lVoiceLength_->setFont(pf::Font::system(12));
  lVoiceLength_->setTextColor(pf::Color(0xFF808080u));
  lVoiceLength_->setBackgroundColor(pf::Color::clear());
  lVoiceLength_->setTextAlignment(pf::TextAlignment::Left);
  lVoiceLength_->setHidden(true);

  // Subviews added later draw on top. The bubble goes first so the head, the text and the time all
  // draw over it.
  auto content = contentView();
  content->addSubview(ivBackground_);
  content->addSubview(btnHeadView_);
  content->addSubview(attLabel_);
  content->addSubview(ivTimeBg_);
  content->addSubview(lTime_);
  content->addSubview(btnVoicePlayer_);
  content->addSubview(activityView_);
  content->addSubview(lVoiceLength_);
  content->addSubview(ivVoiceHadPlayed_);
}

// The clear background view is made on the first call and reused, sized to the bounds at that
// moment.
void KLPrivateCell::setSelected(bool selected, bool animated) {
  pf::TableViewCell::setSelected(selected, animated);
  // A selected row shows no highlight.
  if (!clearSelection_) {
    clearSelection_ = pf::View::create(bounds());
    clearSelection_->setBackgroundColor(pf::Color::clear());
    setSelectedBackgroundView(clearSelection_);
  }
}

// The parser turns emoji codes in the content into attributed text plus inline images. The
// paragraph style, font and colour are applied afterwards to the whole text. The frame keeps its
// origin and takes the width and height from attLabelSize; the layout methods move the origin
// later.
void KLPrivateCell::attributedLabelWithEntity(const CommentEntity& entity) {
  attLabel_->setNeedsDisplay();
  RQASMarkupParser parser;
  pf::AttributedText text = parser.attributeStringFromEmojiString(entity.content);
  text.setParagraphStyle(KLAttrLabelRef::setParagraphStyle());
  text.setFont(pf::Font::system(15));
  text.setColor(pf::Color::black());
  attLabel_->setBackgroundColor(pf::Color::clear());
  attLabel_->setAttString_withImages(std::move(text), parser.images());
  // Registers this cell as the label's delegate on every refresh.
  attLabel_->setDelegate(std::static_pointer_cast<KLPrivateCell>(self()));
  attLabel_->recomputeLinksInTextIfNeeded();
  const pf::Rect f = attLabel_->frame();
  attLabel_->setFrame({f.x(), f.y(), textWidth(entity), textHeight(entity)});
  attLabel_->setUnderlineLinks(false);
}

// A classType of "0" uses the text layout, and "1" to "4" use the photo layout. The label is
// filled in both cases; for photos, the owner hides it after the refresh. For example, "3" runs
// attributedLabelWithEntity and then freshFrameContainPhotoWithEntity_isMine.
void KLPrivateCell::refreshCellWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  const int kind = classOf(entity);
  if (kind == 0) {
    attributedLabelWithEntity(entity);
    freshFrameWithEntity_isMine(entity, isMine);
  } else if (kind >= 1 && kind <= 4) {
    attributedLabelWithEntity(entity);
    freshFrameContainPhotoWithEntity_isMine(entity, isMine);
  } else {
    // Unknown: nothing of the message this cell showed before may stay.
    ivBackground_->setHidden(true);
    attLabel_->setHidden(true);
    btnPicture_->setHidden(true);
  }
}

// Returns the top y of the head and the bubble: 40 when the time pill shows above them, 10
// otherwise. It also resets the state both layouts share. It shows the bubble and the label again,
// which the unknown-class branch may have hidden in a reused cell, stops the spinner, and hides
// the background button.
double KLPrivateCell::commonLayout(const CommentEntity& entity) {
  const double t = entity.showTime ? 40 : 10;
  lTime_->setHidden(!entity.showTime);
  ivTimeBg_->setHidden(!entity.showTime);
  activityView_->stopAnimating();
  ivBackgroundBtn_->setHidden(true);
  ivBackground_->setHidden(false);
  attLabel_->setHidden(false);
  return t;
}

// Worked example for one's own message with w 100, h 20 and t 10: the label is at (140,20,100,20)
// and the bubble at (130,10,130,42). The bubble ends at x 260, 10 points short of the head at 270,
// with 10 points of padding left of the text and 20 right of it. For the other user, the head
// spans x 10 to 50, the bubble starts at 60 with width w+35, and the label sits at 80.
void KLPrivateCell::freshFrameWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  const double t = commonLayout(entity);
  const double w = textWidth(entity), h = textHeight(entity);
  // A text bubble takes no touches. The photo layout turns this on so the picture button inside it
  // can be tapped.
  ivBackground_->setUserInteractionEnabled(false);
  if (isMine) {
    btnHeadView_->setFrame({270, t, kHeadSize, kHeadSize});
    attLabel_->setFrame({240 - w, t + 10, w, h});
    ivBackground_->setFrame({230 - w, t, w + 30, h + 22});
    ivBackground_->setImage(imageMine_);
  } else {
    btnHeadView_->setFrame({10, t, kHeadSize, kHeadSize});
    attLabel_->setFrame({80, t + 10, w, h});
    ivBackground_->setFrame({60, t, w + 35, h + 22});
    ivBackground_->setImage(imageOthers_);
  }
}

// The bubble is a square of 78 points (60 + 18). One's own bubble starts at x 280 - 40 - 60 = 180.
// The picture sits 5 points in on the left there, and 12 points in on the other user's bubble at x
// 60.
void KLPrivateCell::freshFrameContainPhotoWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  const double t = commonLayout(entity);
  const double side = kPictureSize + 18;
  ivBackground_->setUserInteractionEnabled(true);
  if (isMine) {
    btnHeadView_->setFrame({270, t, kHeadSize, kHeadSize});
    btnPicture_->setFrame({5, 5, kPictureSize, kPictureSize});
    ivBackground_->setFrame({280 - kHeadSize - kPictureSize, t, side, side});
    ivBackground_->setImage(imageMine_);
  } else {
    btnHeadView_->setFrame({10, t, kHeadSize, kHeadSize});
    btnPicture_->setFrame({12, 5, kPictureSize, kPictureSize});
    ivBackground_->setFrame({kHeadSize + 20, t, side, side});
    ivBackground_->setImage(imageOthers_);
  }
}

// Recomputes one's own positions shifted left by shift without calling commonLayout, so visibility
// is left as it is. A photo bubble keeps its size and moves to x 180 - shift. For text, a shift of
// 32 puts the head at 238 and the bubble's right edge at 228.
void KLPrivateCell::placeMine(const CommentEntity& entity, double shift) {
  const double t = entity.showTime ? 40 : 10;
  btnHeadView_->setFrame({270 - shift, t, kHeadSize, kHeadSize});
  if (entity.isPhoto) {
    const pf::Rect b = ivBackground_->frame();
    ivBackground_->setFrame({180 - shift, t, b.width(), b.height()});
    return;
  }
  const double w = textWidth(entity), h = textHeight(entity);
  attLabel_->setFrame({240 - shift - w, t + 10, w, h});
  ivBackground_->setFrame({230 - shift - w, t, w + 30, h + 22});
}

void KLPrivateCell::reframeCellIndentWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  // Bubbles of the other user stay on the left; only one's own side moves.
  if (isMine) placeMine(entity, kIndent);
}

void KLPrivateCell::reframeCellNormalWithEntity_isMine(const CommentEntity& entity, bool isMine) {
  // A shift of 0 restores the positions the fresh layouts gave.
  if (isMine) placeMine(entity, 0);
}

void KLPrivateCell::reframeCellIndentWithArrayEntity_indexPath_myUid(const Messages& messages, const pf::IndexPath& ip,
                                                                     const std::string& myUid) {
  // A row out of range or a null entry leaves the cell unchanged; otherwise the entry is
  // dereferenced. Whether the message is one's own comes from comparing its uid with myUid.
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= messages.size() || !messages[static_cast<std::size_t>(ip.row)]) return;
  const auto& m = *messages[static_cast<std::size_t>(ip.row)];
  reframeCellIndentWithEntity_isMine(m, m.uid == myUid);
}

void KLPrivateCell::reframeCellNormalWithArrayEntity_indexPath_myUid(const Messages& messages, const pf::IndexPath& ip,
                                                                     const std::string& myUid) {
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= messages.size() || !messages[static_cast<std::size_t>(ip.row)]) return;
  const auto& m = *messages[static_cast<std::size_t>(ip.row)];
  reframeCellNormalWithEntity_isMine(m, m.uid == myUid);
}
