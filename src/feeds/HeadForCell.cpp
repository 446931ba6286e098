/*
 * Builds the card of one wall picture and lays it out for each picture. build creates every
 * subview once, and its buttons hand their touches to the owning PictureWallCell through a weak
 * pointer. refreshRootView stores the entity, sizes the card from the picture's height, and sets
 * the badge, counter, place, voice button, caption and letter icon. draw then paints the nickname
 * and time from that same stored entity, so refreshRootView must run before the card shows
 * anything.
 */
#include "feeds/HeadForCell.h"

#include <cstdio>

#include "app/AppImages.h"
#include "camera/KLPlayButton.h"
#include "common/Fluorescence.h"
#include "common/Hex.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallEntity.h"
#include "model/EntityText.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/text.h"

namespace {

// The card's height is the picture height plus the top band. For example, a 400-point picture
// gives a 445-point card, with the shadow at y 445 and the voice button at y 385.
constexpr double kCardWidth = 310;
constexpr double kTopHeight = 45;
// The caption's glow keeps white text readable on light pictures.
constexpr double kCaptionGlow = 4;

std::shared_ptr<pf::Button> customButton(const pf::Rect& frame) { return pf::Button::create(pf::ButtonType::Custom, frame); }

// The picture button: pictures come from the server larger than the 300-point slot, and are
// shown whole inside it (aspect fit) instead of spilling over the card.
class PictureButton : public pf::Button {
 public:
  static std::shared_ptr<pf::Button> create() {
    auto b = std::shared_ptr<PictureButton>(new PictureButton());
    b->titleLabel();
    b->imageView();
    return b;
  }
  // After the base layout, a button that has an image gets its image view stretched over the whole
  // bounds; the AspectFit mode set in build then scales the picture whole inside that area.
  void layoutSubviews() override {
    pf::Button::layoutSubviews();
    if (currentImage()) imageView()->setFrame(bounds());
  }

 protected:
  PictureButton() : pf::Button(pf::ButtonType::Custom, {}) {}
};

}  // namespace

std::shared_ptr<HeadForCell> HeadForCell::initWithFrame_withDelegate(const pf::Rect& frame,
                                                                     const std::shared_ptr<PictureWallCell>& delegate) {
  auto card = std::shared_ptr<HeadForCell>(new HeadForCell(frame));
  // The delegate first: every button below sends to the owning cell.
  card->delegate_ = delegate;
  card->build();
  return card;
}

void HeadForCell::build() {
  layer().borderWidth = 1;
  layer().borderColor = Hex::colorWithHex(0xFFDFDFDF);
  setBackgroundColor(pf::Color::white());
  // Each action captures this weak copy, so the buttons never keep the cell alive and do nothing
  // once it is gone.
  auto owner = delegate_;

  btnThumbnail_ = customButton({5, 5, 30, 30});
  btnThumbnail_->setBackgroundColor(pf::Color::clear());
  btnThumbnail_->setAdjustsImageWhenHighlighted(false);
  btnThumbnail_->setImage(AppImages::named("bghead70px.png"), pf::ControlState::Normal);
  btnThumbnail_->addTarget(owner, [owner] { if (auto c = owner.lock()) c->pushProfile(); }, pf::ControlEvent::TouchUpInside);
  addSubview(btnThumbnail_);

  starView_ = pf::ImageView::create({22, 18, 20, 20});
  addSubview(starView_);

  btnEnlarge_ = PictureButton::create();
  // The fit mode is set on both the button and its image view, which is the view that draws the
  // picture.
  btnEnlarge_->setContentMode(pf::ViewContentMode::AspectFit);
  btnEnlarge_->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  btnEnlarge_->setAdjustsImageWhenHighlighted(false);
  btnEnlarge_->setBackgroundColor(pf::Color::fromRGBA(0.93, 0.93, 0.93, 1));
  btnEnlarge_->addTarget(owner, [owner] { if (auto c = owner.lock()) c->pushInfo(); }, pf::ControlEvent::TouchUpInside);
  addSubview(btnEnlarge_);

  shadowView_ = pf::View::create();
  shadowView_->setBackgroundPatternImage(AppImages::named("bShadowbg.png"));
  addSubview(shadowView_);

  btnDistrict_ = customButton({125, 18, 180, 20});
  btnDistrict_->setFont(pf::Font::system(11));
  btnDistrict_->titleLabel()->setLineBreakMode(pf::LineBreakMode::TruncateTail);
  btnDistrict_->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Right);
  btnDistrict_->setTitleColor(Hex::colorWithHex(0xFF666666), pf::ControlState::Normal);
  btnDistrict_->setImage(AppImages::named("zq_hall_icon_Position.png"), pf::ControlState::Normal);
  btnDistrict_->setUserInteractionEnabled(false);
  // Hidden and untouchable until refreshRootView finds a district; it only shows the place.
  btnDistrict_->setHidden(true);
  addSubview(btnDistrict_);

  btnFavorite_ = customButton({245, 40, 60, 50});
  btnFavorite_->setImage(AppImages::named("iconlike.png"), pf::ControlState::Normal);
  // The button passes itself to kissAction, held weakly because the action is stored on that same
  // button and a strong copy would keep it alive forever.
  std::weak_ptr<pf::Button> kissButton = btnFavorite_;
  btnFavorite_->addTarget(owner, [owner, kissButton] {
    auto c = owner.lock();
    if (c) c->kissAction(kissButton.lock());
  }, pf::ControlEvent::TouchUpInside);
  // Placed in the favorite button's own coordinates, so the count sits inside the button.
  favorite_ = pf::Label::create({0, 15, 60, 20});
  favorite_->setBackgroundColor(pf::Color::clear());
  favorite_->setFont(pf::Font::system(11));
  favorite_->setTextAlignment(pf::TextAlignment::Center);
  favorite_->setTextColor(pf::Color::white());
  btnFavorite_->addSubview(favorite_);
  addSubview(btnFavorite_);

  // The voice clip's button plays and stops the clip on the shared voice player.
  btnPlay_ = KLPlayButton::initWithFrame({});
  addSubview(btnPlay_);

  // The caption glows: a black shadow around white text.
  auto caption = Fluorescence::create();
  caption->setShadowBlur(kCaptionGlow);
  lbMessage_ = caption;
  lbMessage_->setBackgroundColor(pf::Color::clear());
  lbMessage_->setTextColor(pf::Color::white());
  lbMessage_->setFont(pf::Font::system(14));
  lbMessage_->setShadowColor(pf::Color::black());
  // A zero offset spreads the black shadow evenly around the letters, which gives the glow rather
  // than a drop shadow.
  lbMessage_->setShadowOffset({0, 0});
  addSubview(lbMessage_);

  giftView_ = pf::ImageView::create(AppImages::named("zq_icon_mailforpic.png"));
  // Shown only for a picture whose pmi flag is set.
  giftView_->setHidden(true);
  addSubview(giftView_);
}

std::string HeadForCell::kissCounterText(const std::string& kissCount) {
  const std::int64_t n = EntityText::longLongValue(kissCount);
  // Below 10000 the original text is returned unchanged. For example, "25000" gives 25000 / 10000
  // = 2, shown as "2w", and "9999" stays "9999".
  if (n < 10000) return kissCount;
  return std::to_string(n / 10000) + "w";
}

std::string HeadForCell::badgeImageName(const PictureWallEntity& e) {
  // A role from 2 to 5 wins over any title. For example, role "3" with title "1" shows the star,
  // not the title's picture.
  std::int32_t role = EntityText::intValue(e.role);
  if (role >= 2 && role <= 5) return "conmallstar.png";
  switch (EntityText::intValue(e.title)) {
    case 3: return "zqsmalltong.png";
    case 2: return "zqconsyin.png";
    case 1: return "zqmalljin.png";
    default: break;
  }
  // With no role or title badge, a verified real name gets the V badge; otherwise the empty name
  // makes refreshRootView clear the badge.
  return e.realname ? "zq_icon_star_V.png" : std::string();
}

void HeadForCell::refreshRootView(const std::shared_ptr<PictureWallEntity>& entity) {
  entity_ = entity;
  // A null entity is stored too, which makes draw paint nothing, but the subviews keep the
  // previous layout.
  if (!entity) return;
  const PictureWallEntity& e = *entity;
  const double h = e.hightForImage;
  const double cardHeight = h + kTopHeight;
  // The card always goes to (5, 5) at its fixed width, whatever frame it was built with.
  setFrame({5, 5, kCardWidth, cardHeight});

  starImageName_ = badgeImageName(e);
  starView_->setImage(starImageName_.empty() ? nullptr : AppImages::named(starImageName_));

  btnEnlarge_->setFrame({5, 40, 300, h});
  shadowView_->setFrame({0, cardHeight, kCardWidth, 9});
  favorite_->setText(kissCounterText(e.kissCount));

  if (!e.district.empty()) {
    btnDistrict_->setTitle(" " + e.district, pf::ControlState::Normal);
    btnDistrict_->setHidden(false);
  } else {
    btnDistrict_->setHidden(true);
  }

  // The card is reused, so both branches set visibility, touch, frames and clip ids. Without a
  // clip the ids are cleared, so the button cannot play the previous picture's clip, and the
  // caption widens to 250 from x 20.
  if (e.audio) {
    btnPlay_->setHidden(false);
    btnPlay_->setUserInteractionEnabled(true);
    audioID_ = e.Voice_Sign;
    mid_ = e.pictureID;
    btnPlay_->setFrame({10, cardHeight - 60, 50, 50});
    btnPlay_->setAudioID(e.Voice_Sign);
    btnPlay_->setMid(e.pictureID);
    btnPlay_->setTitle_forState(e.Voice_Dur, pf::ControlState::Normal);
    lbMessage_->setFrame({60, cardHeight - 60, 210, 50});
  } else {
    btnPlay_->setHidden(true);
    btnPlay_->setUserInteractionEnabled(false);
    audioID_.clear();
    mid_.clear();
    btnPlay_->setAudioID("");
    btnPlay_->setMid("");
    lbMessage_->setFrame({20, cardHeight - 60, 250, 50});
  }
  lbMessage_->setText(e.message_Cont);

  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::Clip;
  oneLine.numberOfLines = 1;
  // The nickname is measured at the size draw uses, on one clipped line up to 200 wide. The icon
  // goes 45 past that width because the name starts at x 45; for example, a 100-point name puts
  // the icon at x 145.
  double w = pf::measureText(e.selfUser, pf::Font::system(12), pf::Size{200, 20}, oneLine).width;
  giftView_->setFrame({w + 45, 3, 18, 18});
  giftView_->setHidden(!e.pmi);
  // Repaints so draw picks up the new nickname and time.
  setNeedsDisplay();
}

void HeadForCell::draw(pf::Canvas& canvas) {
  pf::View::draw(canvas);
  if (!entity_) return;
  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::TruncateTail;
  oneLine.numberOfLines = 1;
  // Empty texts are skipped, and each line truncates at its tail within its fixed box.
  if (!entity_->selfUser.empty())
    canvas.drawText(entity_->selfUser, {45, 5, 130, 15}, pf::Font::system(12), Hex::colorWithHex(0xFF333333), oneLine);
  if (!entity_->createTime.empty())
    canvas.drawText(entity_->createTime, {45, 20, 80, 15}, pf::Font::system(11), pf::Color::fromRGBA(0.78, 0.78, 0.78, 1),
                    oneLine);
}
