// The profile page's header: filling the panel from the profile, the live-room banner, the
// badges after the nickname and the tip bubble.
#include <algorithm>

#include "app/AppImages.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "model/EntityText.h"
#include "model/PersonInfoEntity.h"
#include "net/Command.h"
#include "platform/gfx/text.h"
#include "platform/ui/label.h"
#include "profile/PersonalInfoView.h"
#include "profile/ProfileSupport.h"
#include "profile/ProfileViewController.h"

namespace {

using EntityText::boolValue;
using EntityText::intValue;

void moveY(const std::shared_ptr<pf::View>& v, double y) {
  auto f = v->frame();
  v->setFrame({f.x(), y, f.width(), f.height()});
}

void setHeight(const std::shared_ptr<pf::View>& v, double h) {
  auto f = v->frame();
  v->setFrame({f.x(), f.y(), f.width(), h});
}

void setX(const std::shared_ptr<pf::View>& v, double x, double w) {
  auto f = v->frame();
  v->setFrame({x, f.y(), w, f.height()});
}

pf::Color grey(int level) { return pf::Color::fromWhite(level / 255.0); }

// A flag text that may be missing ("") reads false.
bool present(const std::string& text) { return !text.empty() && boolValue(text); }

}  // namespace

// Fills the personal panel from personInfoEntity_, sizes it for the own or the other page, picks
// the panels by the sex flag, and places the badges after the nickname last. With no panel it does
// nothing. With no entity it only sets the placeholder head image and leaves every label as it
// was.
void ProfileViewController::setHeaderInfo() {
  if (!personalInfoView_) return;
  auto& p = *personalInfoView_;
  if (!personInfoEntity_) {
    headerImageView_->setBackgroundImage(AppImages::named("zq_profile_no head_big.png"), pf::ControlState::Normal);
    return;
  }
  const auto& e = *personInfoEntity_;
  setTitle(e.nick_name);
  WebCache::setBackgroundImageWithURL_placeholderImage_isCustomCacheKey(
      headerImageView_, Command::getImageUrlWithID_imageSize_isEdit_isHead(e.head, "b620_620", true, false),
      AppImages::named("zq_profile_no head_big.png"), true);
  p.nicknameLabel->setText(e.nick_name);
  p.signatureLabel->setText(e.signature);
  p.refreshDetailInfoView_commentNum_likeNum(e.photocount, e.replycount, e.kisscount);
  p.followingBtn->setTitle(ProfileSupport::countText(e.followingCount), pf::ControlState::Normal);
  p.followerBtn->setTitle(ProfileSupport::countText(e.followedcount), pf::ControlState::Normal);
  p.visitorBtn->setTitle(ProfileSupport::countText(e.viewcount), pf::ControlState::Normal);
  p.likeLabel->setText(e.kisscount);

  // isFollowed_ is read from the server's flag on every fill, and it picks both the normal and the
  // highlighted image of the follow button, so the two states always agree.
  isFollowed_ = boolValue(e.followed);
  p.followBtn->setBackgroundImage(AppImages::named(isFollowed_ ? "zq_vicinity_button_-_nomarl.png" : "zq_vicinity_button_+_nomarl.png"),
                                  pf::ControlState::Normal);
  p.followBtn->setBackgroundImage(AppImages::named(isFollowed_ ? "zq_vicinity_button_-_click.png" : "zq_vicinity_button_+_click.png"),
                                  pf::ControlState::Highlighted);
  // The private-message button shows only on another user's page whose profile allows it.
  // privateShows is kept because it also decides where the gift button sits further down.
  const bool privateShows = !isOwn() && boolValue(e.privateEnable);
  p.privateMsgBtn->setHidden(!privateShows);
  // Keeps the text before the first space, so a "date time" value keeps its date. With no space,
  // find returns npos and substr keeps the whole text.
  if (!e.createTime.empty() && joinLabel_) joinLabel_->setText(e.createTime.substr(0, e.createTime.find(' ')));
  p.fansRankBtn->setHidden(false);

  const bool own = isOwn();
  auto frame = p.frame();
  // Each pair of numbers below is own page first, other page second. The tests expect the panel
  // 453 high on the own page and 430 otherwise.
  p.setFrame({frame.x(), frame.y(), frame.width(), own ? PersonalInfoView::kHeightOwn : PersonalInfoView::kHeightOther});
  setHeight(p.headerBackImageView, own ? 420 : 397);
  moveY(p.nicknameLabel, own ? 392 : 371);
  moveY(p.signatureLabel, own ? 403 : 381);
  moveY(p.detailInfoView, own ? 436 : 414);
  p.giftRecordBtn->setHidden(!own);
  // On the own page the gift record button reads selected while the rose count is anything other
  // than "0".
  if (own) p.giftRecordBtn->setSelected(e.rose_can_be_sent != "0");

  // Runs after the panel's height is final, because relayoutHeaderView copies the panel frame into
  // the header and may push the panel down for the banner.
  relayoutHeaderView();

  // Built once for both branches, but only the own page ever shows it.
  const std::string roses = "你今日还可以送出" + e.rose_can_be_sent + "朵玫瑰";
  // A true sex flag takes the wealth-and-fans layout. Gift, diamond, star and anchor panels and
  // the rose label are hidden first, and the rose label comes back only on the own page.
  if (boolValue(e.sex)) {
    for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{
             p.giftBtn, p.giftLabel, p.giftImageView, p.diamondLabel, p.diamondImageView, p.starRankBtn, p.anchorRankBtn,
             p.fansRoseLabel})
      v->setHidden(true);
    p.wealthRankBtn->setHidden(false);
    p.fansRankIvBtn->setHidden(false);
    p.movieStarBtn->setHidden(true);
    p.fansRankIvBtn->setTitle("LV" + e.contribution_level, pf::ControlState::Normal);
    p.fansRankLabel->setText("贡献值 " + e.contribution_exp);
    p.wealthRankIvBtn->setTitle("LV" + e.wealthLevel, pf::ControlState::Normal);
    p.wealthRankLabel->setText("财富值 " + e.wealthNum);
    if (own) {
      p.fansRoseLabel->setText(roses);
      p.fansRoseLabel->setHidden(false);
    }
    p.fansTitleLabel->setText("粉丝等级");
    p.fansTitleLabel->setTextColor(pf::Color::black());
    p.fansRankLabel->setTextColor(grey(181));
    p.wealthTitleLabel->setText("财富等级");
    p.wealthRankLabel->setTextColor(pf::Color::white());
    // Two-digit levels get the wider badge. Level 12 gives x 64 and width 29, while level 9 gives
    // x 65 and width 24.
    const bool wide = intValue(e.contribution_level) >= 10;
    setX(p.fansRankIvBtn, wide ? 64 : 65, wide ? 29 : 24);
  } else {
    // Gift views show only when the gift flag is set, and the diamond count also needs its own
    // flag. With gifts off, every gift and diamond view is hidden whatever the diamond flag says.
    if (present(e.gift_enable)) {
      p.giftBtn->setHidden(false);
      p.giftLabel->setHidden(false);
      p.giftImageView->setHidden(false);
      p.giftBtn->setTitle(own ? "我的礼物" : "送礼物", pf::ControlState::Normal);
      // With the private-message button showing, the gift button starts at 140, otherwise at 192;
      // its width is kept.
      setX(p.giftBtn, privateShows ? 140 : 192, p.giftBtn->frame().width());
      // The rose count is parsed and printed back, so the label shows intValue's result rather
      // than the raw server text.
      p.giftLabel->setText(std::to_string(intValue(e.received_rose)));
      if (present(e.gfdiamond_enabled)) {
        p.diamondLabel->setText(std::to_string(intValue(e.received_diamond)));
        p.diamondLabel->setHidden(false);
        p.diamondImageView->setHidden(false);
      }
    } else {
      for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{p.giftBtn, p.giftLabel, p.giftImageView,
                                                                            p.diamondLabel, p.diamondImageView})
        v->setHidden(true);
    }
    p.starRankBtn->setHidden(false);
    p.wealthRankBtn->setHidden(true);
    p.movieStarBtn->setHidden(true);
    p.starRankIvBtn->setTitle("LV" + e.credit_level, pf::ControlState::Normal);
    p.starRankLabel->setText("人气值 " + e.credit_exp);
    // A missing or below-1 anchor role hides the anchor panel. Among those users, role 2 swaps the
    // popularity panel for the movieStarBtn badge.
    if (e.anchor_role.empty() || intValue(e.anchor_role) < 1) {
      p.anchorRankBtn->setHidden(true);
      if (intValue(e.role) == 2) {
        p.starRankBtn->setHidden(true);
        p.movieStarBtn->setHidden(false);
      }
    } else {
      p.anchorRankBtn->setHidden(false);
      p.anchorRankIvBtn->setTitle("LV" + e.anchor_level, pf::ControlState::Normal);
      p.anchorTitleLabel->setText("主播头衔:" + e.anchor_title);
    }
    // In this branch the fans level is written into the title label itself, so the separate level
    // badge stays hidden.
    p.fansRankIvBtn->setHidden(true);
    p.fansRoseLabel->setHidden(true);
    p.fansTitleLabel->setText("粉丝等级LV" + e.contribution_level);
    p.fansRankLabel->setText("贡献值 " + e.contribution_exp);
    if (own) {
      p.fansRoseLabel->setText(roses);
      p.fansRoseLabel->setHidden(false);
    }
    p.fansTitleLabel->setTextColor(grey(105));
    p.fansRankLabel->setTextColor(grey(105));
    // The same wide-badge rule as above, here applied to the popularity level: 10 and up gets x 64
    // and width 29.
    const bool wide = intValue(e.credit_level) >= 10;
    setX(p.starRankIvBtn, wide ? 64 : 65, wide ? 29 : 24);
  }
  // Badges go last, because their x comes from the nickname text that was set above.
  refreshTitleImageView_roleCount_isRealName_anchorEnable(intValue(e.title), intValue(e.role), intValue(e.isRealName),
                                                           intValue(e.anchor_role));
}

// Copies the panel frame into headerView_ and then picks one of three states: video-live banner,
// chat-room banner, or no banner. Video wins when both apply. Every path sets headerView_ again as
// the list's table header, so the list takes up the header's new height.
void ProfileViewController::relayoutHeaderView() {
  if (!personalInfoView_ || !personInfoEntity_) return;
  const auto& e = *personInfoEntity_;
  headerView_->setFrame(personalInfoView_->frame());
  isVideoAnchor_ = boolValue(e.isVideoAnchor);
  isChatRoomEnable_ = boolValue(e.isChatRoomEnable);
  isAnchor_ = boolValue(e.isAnchor);
  if (isVideoAnchor_ && boolValue(e.isVideoOnline)) {
    showBanner();
    bannerIcon_->setImage(AppImages::named("zq_icon_shipin_red"));
    bannerTitle_->setText("主人正在视频直播");
    bannerCount_->setText(e.cur_online + "/" + e.limit + "在线");
  } else if (isAnchor_ && isChatRoomEnable_) {
    showBanner();
    // isOnline_ is refreshed only on this path; the other paths leave it as it was.
    isOnline_ = boolValue(e.isOnline);
    bannerIcon_->setImage(AppImages::named("zq_profile_online_horn"));
    bannerTitle_->setText(isOnline_ ? "主播在线" : "主播不在线");
    const int total = intValue(e.total_online);
    // Above 9999 the count is shown in whole units of 10000, rounded down: 25000 gives 2 and "2万".
    // Up to 9999 the server's text is shown unchanged.
    bannerCount_->setText((total > 9999 ? std::to_string(total / 10000) + "万" : e.total_online) + "人观看");
  } else {
    // A banner shown before (an anchor who is no longer one) would stay over a panel that moved
    // back up: take it away and put the panel back in place.
    if (banner_ && banner_->superview()) {
      banner_->removeFromSuperview();
      moveY(personalInfoView_, 0);
      // Rebuilt at the origin from the panel's own size, since the header had been 65 taller while
      // the banner sat above the panel.
      headerView_->setFrame({0, 0, personalInfoView_->frame().width(), personalInfoView_->frame().height()});
    }
    listView_->setTableHeaderView(headerView_);
    return;
  }
  // The banner's second line always shows the user's signature.
  bannerText_->setText(e.signature);
  listView_->setTableHeaderView(headerView_);
}

// Builds the banner and its subviews only on the first call. Every call then attaches it to the
// header, grows the header by 65 and pushes the panel down by 65. The fixed y values make repeated
// calls give the same layout: a 430-high panel gives a 495-high header.
void ProfileViewController::showBanner() {
  const double width = view()->bounds().width();
  if (!banner_) {
    banner_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, width, 92});
    banner_->setBackgroundImage(AppImages::named("zq_profile_online_bg"), pf::ControlState::Normal);
    banner_->setAdjustsImageWhenHighlighted(false);
    bannerIcon_ = pf::ImageView::create(pf::Rect(10, 8, 21, 16));
    // The title starts 10 past the icon's right edge: the icon ends at 10 + 21 = 31, so the
    // title's x is 41.
    bannerTitle_ = pf::Label::create(pf::Rect(bannerIcon_->frame().maxX() + 10, 10, 100, 14));
    bannerTitle_->setTextColor(Hex::colorWithHex(0xffa73221));
    bannerTitle_->setFont(pf::Font::system(12));
    bannerTitle_->setBackgroundColor(pf::Color::clear());
    bannerTitle_->setText("主播在线");
    // Right-aligned in an 80-wide box that ends 10 before the banner's right edge.
    bannerCount_ = pf::Label::create(pf::Rect(width - 90, 10, 80, 14));
    bannerCount_->setTextColor(Hex::colorWithHex(0xff666666));
    bannerCount_->setFont(pf::Font::system(12));
    bannerCount_->setTextAlignment(pf::TextAlignment::Right);
    bannerCount_->setBackgroundColor(pf::Color::clear());
    bannerText_ = pf::Label::create(pf::Rect(10, 30, 300, 16));
    bannerText_->setTextColor(pf::Color::black());
    bannerText_->setFont(pf::Font::system(14));
    bannerText_->setBackgroundColor(pf::Color::clear());
    bannerButton_ = pf::Button::create(pf::ButtonType::Custom, {width - 72, 51, 67, 25});
    bannerButton_->setBackgroundImage(AppImages::named("zq_profile_online_btn_normal"), pf::ControlState::Normal);
    bannerButton_->setBackgroundImage(AppImages::named("zq_profile_online_btn_press"), pf::ControlState::Highlighted);
    bannerButton_->setTitle("进入秀场", pf::ControlState::Normal);
    bannerButton_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    bannerButton_->setFont(pf::Font::system(12));
    for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{bannerIcon_, bannerTitle_, bannerCount_, bannerText_,
                                                                          bannerButton_})
      banner_->addSubview(v);
    // The actions hold only a weak pointer, so the banner does not keep the controller alive, and
    // a tap after the controller is gone does nothing. shared_from_this needs the controller to be
    // owned by a shared_ptr already.
    std::weak_ptr<ProfileViewController> weak = std::static_pointer_cast<ProfileViewController>(shared_from_this());
    // Both the whole banner and its button open the live room.
    for (const auto& b : {banner_, bannerButton_})
      b->addTarget(weak, [weak] {
        if (auto s = weak.lock()) s->liveRoomAction();
      }, pf::ControlEvent::TouchUpInside);
  }
  // Added only when it is not already in the header, so repeated calls never stack it twice.
  if (banner_->superview() != headerView_) headerView_->addSubview(banner_);
  auto& p = *personalInfoView_;
  headerView_->setFrame({0, 0, width, p.frame().height() + 65});
  moveY(personalInfoView_, 65);
  // Rows inside the panel move to fixed y values rather than by offsets, so showing the banner
  // again does not shift them further.
  for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{p.likeImageView, p.giftImageView, p.diamondImageView})
    moveY(v, 22);
  for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{p.likeLabel, p.giftLabel, p.diamondLabel}) moveY(v, 31);
  for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{p.wealthRankBtn, p.movieStarBtn, p.starRankBtn})
    moveY(v, 59);
  moveY(p.anchorRankBtn, 100);
}

// Shows each badge whose condition holds and packs the shown ones after the nickname text, in the
// order title, role, real name, anchor.
void ProfileViewController::refreshTitleImageView_roleCount_isRealName_anchorEnable(int title, int role, int isRealName,
                                                                                    int anchorRole) {
  if (!personalInfoView_) return;
  // Only titles 1 to 3 have an image, whose name is built from the number; any other value hides
  // the title badge.
  const bool showTitle = title >= 1 && title <= 3;
  if (showTitle) titleImageView_->setImage(AppImages::named("zq_icon_" + std::to_string(title) + ".png"));
  const bool showRole = role >= 2 && role <= 5;
  const bool showReal = isRealName == 1;
  // The anchor badge needs a loaded entity, a false sex flag and a positive anchor role.
  const bool showAnchor = personInfoEntity_ && !boolValue(personInfoEntity_->sex) && anchorRole > 0;
  titleImageView_->setHidden(!showTitle);
  roleImageView_->setHidden(!showRole);
  isRealNameImageView_->setHidden(!showReal);
  anchorImageView_->setHidden(!showAnchor);
  const auto& nick = personalInfoView_->nicknameLabel;
  double w = 0;
  // The nickname's width in bold 15, capped at the label's width so badges never start past the
  // label. An empty nickname gives 0, so the first badge sits 10 past the label's x.
  if (!nick->text().empty())
    w = std::min(nick->frame().width(), pf::measureText(nick->text(), pf::Font::boldSystem(15), {0, 0}).width);
  const double base = nick->frame().x();
  // Offsets from the end of the text. Shown badges take the slots in turn, skipping hidden ones,
  // so title and real name alone land at w + 10 and w + 31.
  const double slots[] = {w + 10, w + 31, w + 52, w + 72};
  int slot = 0;
  for (const auto& [show, iv] : {std::pair{showTitle, titleImageView_}, std::pair{showRole, roleImageView_},
                                 std::pair{showReal, isRealNameImageView_}, std::pair{showAnchor, anchorImageView_}}) {
    if (!show) continue;
    // Each badge is 20 × 20 and sits one point below the nickname's top.
    iv->setFrame({base + slots[slot++], nick->frame().y() + 1, 20, 20});
  }
}

void ProfileViewController::showAllureTips(const std::string& text) {
  // The own page never shows the bubble, and empty text hides one that was shown before.
  if (isOwn() || text.empty()) {
    if (btnTips_) btnTips_->setHidden(true);
    return;
  }
  // Counted in characters as the user sees them, not in bytes.
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted. "魅力四射"
  // is 12 bytes but 4 characters, giving 4 × 10 + 35 = 75.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  const double width = static_cast<double>(chars) * 10 + 35;
  if (!btnTips_) {
    // The bubble's y is taken once, 200 above the bottom of the header the list holds at that
    // moment, and it sits 61 in from the right edge.
    const double headerH = listView_->tableHeaderView() ? listView_->tableHeaderView()->frame().height() : headerView_->frame().height();
    btnTips_ = pf::Button::create(pf::ButtonType::Custom, {view()->bounds().width() - width - 61, headerH - 200, width, 40});
    btnTips_->setFont(pf::Font::boldSystem(10));
    btnTips_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    btnTips_->setTitleEdgeInsets({2, 0, 0, 0});
    btnTips_->setBackgroundImage(AppImages::named("zq_profile_mail"), pf::ControlState::Normal);
    // The bubble takes no touches, so taps reach the views beneath it.
    btnTips_->setUserInteractionEnabled(false);
    headerView_->addSubview(btnTips_);
  }
  // A later prompt replaces the first one's words (the bubble keeps its size and place).
  btnTips_->setTitle(text, pf::ControlState::Normal);
  btnTips_->setHidden(false);
}
