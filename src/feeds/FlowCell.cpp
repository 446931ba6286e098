/*
 * Builds the feed tiles and the two-tile rows. FlowButton is one tile: an anchor's cover with
 * counters, a watch text and an online indicator, plus a name and signature drawn on the canvas
 * below the picture. FlowCell lays two tiles side by side. create must come before addSubviews,
 * because addSubviews takes shared_from_this for its tap target. refreshData fills a tile from a
 * FlowEntity. A tap goes from the tile to its cell through delegate, and the cell reports the
 * tile's index, its tag minus one, to its own delegate.
 */
#include "feeds/FlowCell.h"

#include <cstdio>

#include "app/AppImages.h"
#include "feeds/FlowEntity.h"
#include "model/EntityText.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/text.h"

namespace {

// A counter on the bottom strip at y 131, 50 by 19: the icon on the left and a white 10-point
// count.
std::shared_ptr<pf::Button> counterButton(double x, const char* icon) {
  auto b = pf::Button::create(pf::ButtonType::Custom, {x, 131, 50, 19});
  b->setImage(AppImages::named(icon), pf::ControlState::Normal);
  b->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  // The icon in the 12-point square at (3, 3); the two spaces of the title keep the count clear of it.
  b->setImageEdgeInsets(pf::EdgeInsets{3, 6, 4, 0});
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setFont(pf::Font::system(10));
  b->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
  return b;
}

}  // namespace

// ---- A tile.

std::shared_ptr<FlowButton> FlowButton::create(const pf::Rect& frame) {
  // create wraps the tile in a shared_ptr, which shared_from_this in addSubviews requires.
  return std::shared_ptr<FlowButton>(new FlowButton(frame));
}

FlowButton::~FlowButton() {
  // The indicator animation repeats without end, so it is stopped when the tile goes.
  if (imageView) imageView->stopAnimating();
}

// Counts of 10000 and over are shown in ten-thousands with "w", truncated, so 25000 gives "  2w".
// Smaller counts keep the text as sent. The two leading spaces keep the text clear of the icon.
std::string FlowButton::counterTitle(const std::string& count) {
  const std::int32_t n = EntityText::intValue(count);
  return "  " + (n >= 10000 ? std::to_string(n / 10000) + "w" : count);
}

// Under 10000 the text is kept as sent. From 10000 up it gets one decimal place, so 12345 gives
// "1.2w", followed by the watching suffix.
std::string FlowButton::watchTitle(const std::string& allWatch) {
  const std::int32_t n = EntityText::intValue(allWatch);
  if (n < 10000) return allWatch + "人观看";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fw", n / 10000.0);
  return std::string(text) + "人观看";
}

void FlowButton::addSubviews() {
  // The target and the closure hold the tile weakly, so the tap handler does not keep the tile
  // alive.
  std::weak_ptr<FlowButton> weak = std::static_pointer_cast<FlowButton>(shared_from_this());
  addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->clickAction();
  }, pf::ControlEvent::TouchUpInside);

  // The cover picture, kPicture square; every overlay below is added to it.
  btnEnlarge = pf::Button::create(pf::ButtonType::Custom, {0, 0, kPicture, kPicture});
  // The whole tile takes the tap.
  btnEnlarge->setUserInteractionEnabled(false);
  btnEnlarge->setAdjustsImageWhenHighlighted(false);
  btnEnlarge->setImage(AppImages::named("zq_show_cover.png"), pf::ControlState::Normal);
  btnEnlarge->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  addSubview(btnEnlarge);

  auto top = pf::ImageView::create(pf::Rect{0, 0, kPicture, 27});
  top->setImage(AppImages::named("zq_show_strip_top.png"));
  btnEnlarge->addSubview(top);
  auto bottom = pf::ImageView::create(pf::Rect{0, kPicture - 19, kPicture, 19});
  bottom->setImage(AppImages::named("zq_show_strip_bottom.png"));
  btnEnlarge->addSubview(bottom);

  btnWatch = pf::Button::create(pf::ButtonType::Custom, {3, 1, 77, 20});
  btnWatch->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnWatch->setFont(pf::Font::boldSystem(12));
  btnWatch->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
  btnEnlarge->addSubview(btnWatch);

  // The online indicator cycles through six frames, online1 to online6, once every
  // kIndicatorCycle.
  imageView = pf::ImageView::create(pf::Rect{81, 3, 13, 13});
  std::vector<std::shared_ptr<const pf::Image>> frames;
  for (int i = 1; i <= 6; ++i) frames.push_back(AppImages::named("online" + std::to_string(i)));
  imageView->setAnimationImages(std::move(frames));
  imageView->setAnimationDuration(kIndicatorCycle);
  imageView->setAnimationRepeatCount(-1);  // runs as long as the anchor is online
  btnEnlarge->addSubview(imageView);

  // The live-state label stays hidden until refreshData shows it.
  lbzhubo = pf::Label::create({96, 0, 60, 20});
  lbzhubo->setBackgroundColor(pf::Color::clear());
  lbzhubo->setFont(pf::Font::boldSystem(12));
  lbzhubo->setTextColor(pf::Color::white());
  lbzhubo->setHidden(true);
  btnEnlarge->addSubview(lbzhubo);

  videoView = pf::ImageView::create(pf::Rect{70, 3, 18, 13});
  videoView->setImage(AppImages::named("zq_icon_shipin.png"));
  btnEnlarge->addSubview(videoView);

  btnKiss = counterButton(0, "zq_show_icon_like.png");
  btnZuanshi = counterButton(50, "zq_show_icon_zuanshi.png");
  btnMeigui = counterButton(100, "zq_show_icon_meigui.png");
  for (const auto& b : {btnKiss, btnZuanshi, btnMeigui}) btnEnlarge->addSubview(b);
}

// An audio anchor shows the watch text only when isEnale is set, and runs the indicator only while
// online. A video anchor shows watchers over the limit, and shows the live label and icon only
// while videoOnline. Any other anchor hides all of these. Each branch sets every overlay, so a
// reused tile keeps nothing from the previous anchor.
void FlowButton::refreshData(const FlowEntity& anchor) {
  btnKiss->setTitle(counterTitle(anchor.kisscount), pf::ControlState::Normal);
  btnZuanshi->setTitle(counterTitle(anchor.diamondCount), pf::ControlState::Normal);
  btnMeigui->setTitle(counterTitle(anchor.flowerCount), pf::ControlState::Normal);

  if (anchor.isAudio) {
    btnWatch->setHidden(!anchor.isEnale);
    if (anchor.isEnale) btnWatch->setTitle(watchTitle(anchor.allWatch), pf::ControlState::Normal);
    if (anchor.online) {
      // The label sits at x 96, beside the indicator, here, and at x 88 for the video label.
      lbzhubo->setFrame({96, 0, 60, 20});
      lbzhubo->setText("主播在线");
      lbzhubo->setHidden(false);
      imageView->stopAnimating();
      imageView->startAnimating();
    } else {
      lbzhubo->setHidden(true);
      imageView->stopAnimating();
    }
    videoView->setHidden(true);
  } else if (anchor.isVideo) {
    btnWatch->setHidden(false);
    btnWatch->setTitle(anchor.watchCount + "/" + anchor.videoLimit, pf::ControlState::Normal);
    lbzhubo->setFrame({88, 0, 60, 20});
    lbzhubo->setText("视频直播中");
    lbzhubo->setHidden(!anchor.videoOnline);
    videoView->setHidden(!anchor.videoOnline);
    // A reused tile must not keep the previous anchor's chat-room indicator going.
    imageView->stopAnimating();
  } else {
    btnWatch->setHidden(true);
    lbzhubo->setHidden(true);
    videoView->setHidden(true);
    imageView->stopAnimating();
  }
  // Name and signature are drawn in draw rather than held by subviews, so setNeedsDisplay is what
  // brings them up to date.
  strDescription = anchor.signature;
  strName = anchor.nickname;
  setNeedsDisplay();
}

// The name at y 155 wraps by character within 30 points; the signature at y 175 is cut at the tail
// in one 20-point line.
void FlowButton::draw(pf::Canvas& canvas) {
  pf::Button::draw(canvas);
  pf::ParagraphStyle name;
  name.lineBreakMode = pf::LineBreakMode::CharWrap;
  canvas.drawText(strName, {0, 155, 150, 30}, pf::Font::boldSystem(14), pf::Color::black(), name);
  pf::ParagraphStyle signature;
  signature.lineBreakMode = pf::LineBreakMode::TruncateTail;
  canvas.drawText(strDescription, {0, 175, 145, 20}, pf::Font::boldSystem(12), pf::Color::black(), signature);
}

void FlowButton::clickAction() {
  // When the cell is gone the lock fails and the tap is ignored.
  if (auto cell = delegate.lock()) cell->buttonClickAction(*this);
}

// ---- A row.

std::shared_ptr<FlowCell> FlowCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle,
                                                                 const std::string& identifier) {
  // Each cell builds two tiles at x 7 and x 163, tagged 1 and 2; tileWithTag and buttonClickAction
  // tell them apart by that tag.
  auto cell = std::shared_ptr<FlowCell>(new FlowCell(identifier));
  cell->setUp();
  cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(pf::Color::clear());
  std::shared_ptr<FlowButton>* slots[2] = {&cell->firstEnlarge, &cell->secondEnlarge};
  const double xs[2] = {7, 163};
  for (int i = 0; i < 2; ++i) {
    auto tile = FlowButton::create({xs[i], 0, FlowButton::kPicture, FlowButton::kHeight});
    tile->addSubviews();
    // The tile reads delegate with lock in clickAction.
    tile->delegate = cell;
    tile->setTag(i + 1);
    cell->contentView()->addSubview(tile);
    *slots[i] = std::move(tile);
  }
  return cell;
}

// Tags other than 1 and 2 answer null.
std::shared_ptr<FlowButton> FlowCell::tileWithTag(int tag) const {
  if (tag == 1) return firstEnlarge;
  if (tag == 2) return secondEnlarge;
  return nullptr;
}

void FlowCell::buttonClickAction(const FlowButton& tile) {
  // Tag 1 reports index 0 and tag 2 reports index 1; nothing happens when the cell's delegate is
  // gone.
  if (auto d = delegate_.lock()) d->cellClickAction_withIdx(*this, tile.tag() - 1);
}
