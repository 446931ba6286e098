/*
 * Builds the contest rows. Each tile is a custom button holding a 152-point picture, a play button
 * over its lower left corner, the nickname, and a time label and vote button that share the lower
 * right spot. A row lays out two 160-point tiles side by side and tags each tile and its vote
 * button with 1 or 2. Taps come back through closures to clickAction and touAction, which subtract
 * one from the sender's tag to report slot 0 or 1 to the delegate.
 */
#include "feeds/VotingCell.h"

#include "app/AppImages.h"
#include "camera/KLPlayButton.h"
#include "common/Hex.h"

std::shared_ptr<VotingButton> VotingButton::initWithFrame(const pf::Rect& frame) {
  auto b = std::shared_ptr<VotingButton>(new VotingButton(frame));
  b->build();
  return b;
}

void VotingButton::build() {
  thumbail = pf::Button::create(pf::ButtonType::Custom, {5, 5, 152, 152});
  // The picture is set to take no touches; selection is handled by the target on the tile itself.
  thumbail->setUserInteractionEnabled(false);
  thumbail->setImage(AppImages::named("zq_huodong_bg_show@2x.png"), pf::ControlState::Normal);
  addSubview(thumbail);

  btnPlay = KLPlayButton::initWithFrame({7, 105, 50, 50});
  addSubview(btnPlay);

  lbName = pf::Label::create({5, 162, 100, 20});
  lbName->setBackgroundColor(pf::Color::clear());
  lbName->setFont(pf::Font::system(15));
  addSubview(lbName);

  // The time label (x 105 to 156) and the vote button (x 106 to 154) overlap, so the screen shows
  // only one of them at a time.
  lbTime = pf::Label::create({105, 162, 51, 20});
  lbTime->setBackgroundColor(pf::Color::clear());
  lbTime->setFont(pf::Font::system(12));
  lbTime->setTextColor(Hex::colorWithHex(0xFF999999));
  lbTime->setTextAlignment(pf::TextAlignment::Right);
  addSubview(lbTime);

  btnTou = pf::Button::create(pf::ButtonType::Custom, {106, 161, 48, 22});
  btnTou->setTitle("投票", pf::ControlState::Normal);
  btnTou->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnTou->setFont(pf::Font::boldSystem(13));
  btnTou->setBackgroundImage(AppImages::named("zq_huodong_button_vote_normal@2x.png"), pf::ControlState::Normal);
  btnTou->setBackgroundImage(AppImages::named("zq_huodong_button_vote_click@2x.png"), pf::ControlState::Highlighted);
  addSubview(btnTou);
}

std::shared_ptr<VotingCell> VotingCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle,
                                                                     const std::string& identifier) {
  // The style argument is ignored and every row is Default. build runs only after the shared_ptr
  // exists, because it calls shared_from_this.
  auto cell = std::shared_ptr<VotingCell>(new VotingCell(identifier));
  cell->build();
  return cell;
}

void VotingCell::build() {
  setUp();
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::Color::clear());
  std::weak_ptr<VotingCell> weak = std::static_pointer_cast<VotingCell>(shared_from_this());
  for (int i = 0; i < 2; ++i) {
    auto tile = VotingButton::initWithFrame({160.0 * i, 0, 160, 182});
    tile->setTag(i + 1);
    tile->btnTou->setTag(i + 1);
    // The right tile puts its picture and name 3 points in from its left edge instead of 5.
    if (i == 1) {
      tile->thumbail->setFrame({3, 5, 152, 152});
      tile->lbName->setFrame({3, 162, 100, 20});
    }
    // The closures hold the cell and the tile weakly, since the tiles live inside the cell. A tap
    // that arrives after either is gone does nothing.
    std::weak_ptr<VotingButton> t = tile;
    tile->addTarget(weak, [weak, t] {
      auto c = weak.lock();
      auto b = t.lock();
      if (c && b) c->clickAction(*b);
    }, pf::ControlEvent::TouchUpInside);
    std::weak_ptr<pf::Button> vote = tile->btnTou;
    tile->btnTou->addTarget(weak, [weak, vote] {
      auto c = weak.lock();
      auto b = vote.lock();
      if (c && b) c->touAction(*b);
    }, pf::ControlEvent::TouchUpInside);
    contentView()->addSubview(tile);
    (i == 0 ? btnFirst : btnSecond) = std::move(tile);
  }
}

std::shared_ptr<VotingButton> VotingCell::tileWithTag(int tag) const {
  return tag == 1 ? btnFirst : tag == 2 ? btnSecond : nullptr;
}

// With no delegate set, or one already released, the tap is dropped.
void VotingCell::clickAction(const pf::Button& tile) {
  if (auto d = delegate_.lock()) d->votingCell_didSelectAtIndex(*this, tile.tag() - 1);
}

void VotingCell::touAction(const pf::Button& vote) {
  if (auto d = delegate_.lock()) d->votingCellTou_didSelectAtIndex(*this, vote.tag() - 1);
}
