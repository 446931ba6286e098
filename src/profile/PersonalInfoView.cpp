/*
 * Builds a profile's header panel in code: the background picture, the three relation-count
 * buttons, the like, rose and diamond tallies, the level panels, the action row, and the nickname
 * and signature. `create` runs `build` for the fixed layout. `initDetailInfoView` then fills the
 * level panels and adds the hidden counts row, so it needs `build` to have run first.
 * `refreshDetailInfoView_commentNum_likeNum` then shows that row and packs it left to right by
 * measured text width. The small helpers in the anonymous namespace set the shared look of the
 * labels, buttons and badges.
 */
#include "profile/PersonalInfoView.h"

#include <algorithm>

#include "app/AppImages.h"
#include "common/Hex.h"
#include "platform/gfx/text.h"

namespace {

// Maps a 0–255 level to a white fraction, e.g. grey(90) gives about 0.353.
pf::Color grey(int level) { return pf::Color::fromWhite(level / 255.0); }

// Every label gets a clear background so the picture or plate beneath shows through.
std::shared_ptr<pf::Label> label(pf::Rect frame, const pf::Font& font, pf::Color colour) {
  auto l = pf::Label::create(frame);
  l->setFont(font);
  l->setTextColor(colour);
  l->setBackgroundColor(pf::Color::clear());
  return l;
}

// Custom buttons keep their images undimmed when pressed; callers supply any highlighted image
// themselves.
std::shared_ptr<pf::Button> button(pf::Rect frame) {
  auto b = pf::Button::create(pf::ButtonType::Custom, frame);
  b->setAdjustsImageWhenHighlighted(false);
  return b;
}

// A level panel: a rounded plate the badge and its labels sit on.
std::shared_ptr<pf::Button> panel(pf::Rect frame, const char* image) {
  auto b = button(frame);
  b->setBackgroundImage(AppImages::named(image), pf::ControlState::Normal);
  return b;
}

// A badge ignores touches, so a tap on it reaches the panel button it sits on.
std::shared_ptr<pf::Button> badge(pf::Rect frame, const char* image, double titleSize) {
  auto b = button(frame);
  b->setBackgroundImage(AppImages::named(image), pf::ControlState::Normal);
  b->setFont(pf::Font::system(titleSize));
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setUserInteractionEnabled(false);
  return b;
}

// When the image is absent the given fallback height is used, so the badge frame never gets a zero
// height.
double imageHeight(const char* name, double fallback) {
  auto image = AppImages::named(name);
  return image ? image->size().height : fallback;
}

}  // namespace

// The title holds the count and starts at "0". A 14pt bottom title inset lifts it above the
// caption, which fills y = height−18 to height−4. On a 44pt button that is 26 to 40.
std::shared_ptr<NotiInfoButton> NotiInfoButton::create(pf::Rect frame, const std::string& caption) {
  auto b = std::shared_ptr<NotiInfoButton>(new NotiInfoButton(frame));
  b->setAdjustsImageWhenHighlighted(false);
  b->titleLabel()->setNumberOfLines(0);
  b->titleLabel()->setTextAlignment(pf::TextAlignment::Center);
  b->setFont(pf::Font::boldSystem(16));
  b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  b->setTitleEdgeInsets({0, 0, 14, 0});
  b->setTitle("0", pf::ControlState::Normal);
  b->caption_ = label({0, frame.height() - 18, frame.width(), 14}, pf::Font::system(11), pf::Color::fromWhite(1.0, 0.82));
  b->caption_->setTextAlignment(pf::TextAlignment::Center);
  b->caption_->setText(caption);
  // With touches off, a tap on the caption still triggers the button.
  b->caption_->setUserInteractionEnabled(false);
  b->addSubview(b->caption_);
  return b;
}

// The view is built right after construction, so the panel returned already has its laid-out
// elements.
std::shared_ptr<PersonalInfoView> PersonalInfoView::create() {
  auto v = std::shared_ptr<PersonalInfoView>(new PersonalInfoView());
  v->build();
  return v;
}

// Subviews stack in the order they are added, so the background picture goes first and the shade
// goes before the count buttons it sits under.
void PersonalInfoView::build() {
  setBackgroundColor(pf::Color::clear());
  headerBackImageView = pf::ImageView::create(pf::Rect(5, 5, 310, 397));
  headerBackImageView->setImage(AppImages::named("zq_profile_bg_head"));
  headerBackImageView->setBackgroundColor(pf::Color::white());
  addSubview(headerBackImageView);

  // The relation counts sit on a shade at the bottom of the big picture.
  auto shade = pf::ImageView::create(pf::Rect(6, 266, 308, 44));
  shade->setImage(AppImages::named("zq_profile_bg_counts"));
  addSubview(shade);
  // The three 102pt buttons at x 6, 109 and 212 leave 1pt gaps and end at 314, the shade's right
  // edge (6 + 308).
  followingBtn = NotiInfoButton::create({6, 266, 102, 44}, "关注");
  followerBtn = NotiInfoButton::create({109, 266, 102, 44}, "粉丝");
  visitorBtn = NotiInfoButton::create({212, 266, 102, 44}, "访客");
  // Tags 0–2 let one handler tell the three count buttons apart.
  followingBtn->setTag(0);
  followerBtn->setTag(1);
  visitorBtn->setTag(2);
  addSubview(followingBtn);
  addSubview(followerBtn);
  addSubview(visitorBtn);

  // The likes, roses and diamonds received, over the picture's top left.
  const double cols[] = {12, 54, 96};
  const char* icons[] = {"zq_profile_icon_like_white", "zq_profile_icon_rose", "zq_profile_icon_diamond"};
  std::shared_ptr<pf::ImageView>* images[] = {&likeImageView, &giftImageView, &diamondImageView};
  std::shared_ptr<pf::Label>* labels[] = {&likeLabel, &giftLabel, &diamondLabel};
  // Each 16pt icon starts 12pt into its 40pt column, so its centre (col + 20) lines up with the
  // centre of the label below it.
  for (int i = 0; i < 3; ++i) {
    *images[i] = pf::ImageView::create(pf::Rect(cols[i] + 12, 22, 16, 12));
    (*images[i])->setImage(AppImages::named(icons[i]));
    (*images[i])->setContentMode(pf::ViewContentMode::Center);
    *labels[i] = label({cols[i], 31, 40, 14}, pf::Font::boldSystem(10), pf::Color::white());
    (*labels[i])->setTextAlignment(pf::TextAlignment::Center);
    (*labels[i])->setText("0");
    addSubview(*images[i]);
    addSubview(*labels[i]);
  }

  // The wealth and star panels share one frame, and the star panel, added later, covers the wealth
  // panel wherever both are visible. The movie-star mark at the same origin starts hidden and
  // ignores touches.
  wealthRankBtn = panel({12, 59, 110, 36}, "zq_profile_bg_level_dark");
  starRankBtn = panel({12, 59, 110, 36}, "zq_profile_bg_level");
  movieStarBtn = button({12, 59, 70, 24});
  movieStarBtn->setBackgroundImage(AppImages::named("zq_profile_icon_moviestar"), pf::ControlState::Normal);
  movieStarBtn->setUserInteractionEnabled(false);
  movieStarBtn->setHidden(true);
  anchorRankBtn = button({12, 100, 110, 36});
  fansRankBtn = panel({198, 59, 110, 36}, "zq_profile_bg_level");
  addSubview(wealthRankBtn);
  addSubview(starRankBtn);
  addSubview(movieStarBtn);
  addSubview(anchorRankBtn);
  addSubview(fansRankBtn);

  // The action row below the picture.
  privateMsgBtn = button({88, 322, 48, 34});
  privateMsgBtn->setBackgroundImage(AppImages::named("zq_vicinity_button_mail_nomarl"), pf::ControlState::Normal);
  privateMsgBtn->setBackgroundImage(AppImages::named("zq_vicinity_button_mail_click"), pf::ControlState::Highlighted);
  giftBtn = button({192, 322, 48, 34});
  giftBtn->setBackgroundImage(AppImages::named("zq_profile_button_gift"), pf::ControlState::Normal);
  giftBtn->setFont(pf::Font::boldSystem(10));
  giftBtn->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  // The 18pt top inset pushes the gift button's title into the lower part of its image.
  giftBtn->setTitleEdgeInsets({18, 0, 0, 0});
  giftRecordBtn = button({140, 322, 48, 34});
  giftRecordBtn->setBackgroundImage(AppImages::named("zq_profile_button_record"), pf::ControlState::Normal);
  // The record button has a Selected image, so its look follows its selected state.
  giftRecordBtn->setBackgroundImage(AppImages::named("zq_profile_button_record_on"), pf::ControlState::Selected);
  // The follow and detail buttons share one frame, and detail, added later, sits on top.
  followBtn = button({244, 322, 66, 34});
  followBtn->setBackgroundImage(AppImages::named("zq_vicinity_button_+_nomarl.png"), pf::ControlState::Normal);
  followBtn->setBackgroundImage(AppImages::named("zq_vicinity_button_+_click.png"), pf::ControlState::Highlighted);
  detailBtn = button({244, 322, 66, 34});
  detailBtn->setBackgroundImage(AppImages::named("zq_profile_button_detail"), pf::ControlState::Normal);
  detailBtn->setTitle("详细资料", pf::ControlState::Normal);
  detailBtn->setFont(pf::Font::boldSystem(12));
  detailBtn->setTitleColor(grey(90), pf::ControlState::Normal);
  for (auto& b : {privateMsgBtn, giftBtn, giftRecordBtn, followBtn, detailBtn}) addSubview(b);

  nicknameLabel = label({12, 371, 220, 20}, pf::Font::boldSystem(15), pf::Color::black());
  signatureLabel = label({12, 381, 296, 30}, pf::Font::system(12), grey(105));
  addSubview(nicknameLabel);
  addSubview(signatureLabel);
}

// Reads the frames of the star, fans and anchor panels and adds subviews to them. It must follow
// `build`, or those members are still null. Each call adds a new set of views. The counts row
// stays hidden until the refresh method runs.
void PersonalInfoView::initDetailInfoView() {
  detailInfoView = pf::View::create(pf::Rect(7, 440, 241, 21));
  detailInfoView->setBackgroundColor(pf::Color::clear());
  detailInfoView->setHidden(true);
  addSubview(detailInfoView);
  auto icon = [&](pf::Rect frame, const char* name) {
    auto iv = pf::ImageView::create(frame);
    iv->setImage(AppImages::named(name));
    detailInfoView->addSubview(iv);
    return iv;
  };
  // The photo icon is not kept. Its position stays fixed while the refresh re-places the other two
  // icons.
  icon({0, 5.5, 11, 10}, "zq_profile_icon_photo.png");
  commentIcon = icon({62, 5.5, 11, 10}, "zq_profile_icon_comment.png");
  likeIcon = icon({125, 5.5, 11, 10}, "zq_profile_icon_like.png");
  picNumLabel = label({13, 0, 50, 21}, pf::Font::system(10), grey(99));
  picNumLabel->setText("共0张照片");
  commentNumLabel = label({75, 0, 50, 21}, pf::Font::system(10), grey(99));
  commentNumLabel->setText("被评论0次");
  likeNumLabel = label({137, 0, 50, 21}, pf::Font::system(10), grey(99));
  likeNumLabel->setText("被0人喜欢");
  detailInfoView->addSubview(picNumLabel);
  detailInfoView->addSubview(commentNumLabel);
  detailInfoView->addSubview(likeNumLabel);

  // Panel labels start 8pt in and run to the panel's right edge. The wealth labels use fansW
  // because both panels are 110pt wide.
  const double starW = starRankBtn->frame().width();
  starRankLabel = label({8, 20, starW - 8, 15}, pf::Font::system(10), grey(181));
  starRankBtn->addSubview(starRankLabel);
  auto starTitle = label({8, 5, starW - 8, 15}, pf::Font::boldSystem(13), pf::Color::black());
  starTitle->setText("人气等级");
  starRankBtn->addSubview(starTitle);
  starRankIvBtn = badge({65, 4, 24, imageHeight("zq_profile_icon_star", 14)}, "zq_profile_icon_star", 11);
  starRankBtn->addSubview(starRankIvBtn);

  const double fansW = fansRankBtn->frame().width();
  wealthTitleLabel = label({8, 5, fansW - 8, 15}, pf::Font::boldSystem(13), pf::Color::black());
  wealthRankLabel = label({8, 20, fansW - 8, 15}, pf::Font::system(10), grey(181));
  wealthRankIvBtn = badge({65, 4, 24, imageHeight("zq_profile_icon_caifu", 14)}, "zq_profile_icon_caifu", 11);
  wealthRankBtn->addSubview(wealthTitleLabel);
  wealthRankBtn->addSubview(wealthRankLabel);
  wealthRankBtn->addSubview(wealthRankIvBtn);

  fansTitleLabel = label({8, 5, fansW - 8, 15}, pf::Font::boldSystem(13), pf::Color::black());
  fansRankLabel = label({8, 20, fansW - 8, 15}, pf::Font::system(10), grey(181));
  fansRankIvBtn = badge({65, 6, 24, imageHeight("zq_profile_icon_fans", 14)}, "zq_profile_icon_fans", 11);
  // The rose label hangs just below the fans panel (y = its 36pt height) and is 50pt wider than
  // the panel.
  fansRoseLabel = label({2, fansRankBtn->frame().height(), fansW + 50, 15}, pf::Font::system(10), grey(105));
  fansRankBtn->addSubview(fansTitleLabel);
  fansRankBtn->addSubview(fansRankLabel);
  fansRankBtn->addSubview(fansRankIvBtn);
  fansRankBtn->addSubview(fansRoseLabel);

  auto plate = AppImages::named("zq_profile_bg_zhubo");
  // Without the plate image the anchor panel keeps no background. The cap insets keep its 10/20pt
  // edges unstretched when the plate is resized.
  if (plate) anchorRankBtn->setBackgroundImage(plate->withCapInsets({10, 20, 10, 20}), pf::ControlState::Normal);
  auto anchorBadge = AppImages::named("zq_profile_icon_zhubo_1");
  // The badge takes the badge image's own size, or 40×16 when that image is missing.
  const pf::Size badgeSize = anchorBadge ? anchorBadge->size() : pf::Size{40, 16};
  anchorRankIvBtn = badge({63, 2, badgeSize.width, badgeSize.height}, "zq_profile_icon_zhubo_1", 9);
  anchorRankIvBtn->setTitleEdgeInsets({2, 14, 0, 0});
  anchorTitleLabel = label({8, 21, anchorRankBtn->frame().width() - 8, 15}, pf::Font::boldSystem(10), pf::Color::white());
  anchorRankBtn->addSubview(anchorRankIvBtn);
  anchorRankBtn->addSubview(anchorTitleLabel);
}

// Returns early unless `initDetailInfoView` has run. The counts are pasted into the phrases as
// given, with no number formatting.
void PersonalInfoView::refreshDetailInfoView_commentNum_likeNum(const std::string& photos, const std::string& comments,
                                                                const std::string& likes) {
  if (!detailInfoView) return;
  detailInfoView->setHidden(false);
  picNumLabel->setText("共" + photos + "张照片");
  commentNumLabel->setText("被评论" + comments + "次");
  likeNumLabel->setText("被" + likes + "人喜欢");
  // Each label is narrowed to its measured text width, capped at 100pt.
  auto fit = [](const std::shared_ptr<pf::Label>& l) {
    const pf::Size s = pf::measureText(l->text(), l->font(), {100, 21});
    auto f = l->frame();
    l->setFrame({f.x(), f.y(), std::min(100.0, s.width), f.height()});
  };
  fit(picNumLabel);
  fit(commentNumLabel);
  fit(likeNumLabel);
  auto place = [](const std::shared_ptr<pf::View>& v, double x) {
    auto f = v->frame();
    v->setFrame({x, f.y(), f.width(), f.height()});
  };
  // The row is re-chained from the photo label's end: icon 3pt after a label, label 2pt after its
  // icon. If the photo label (x 13) measures 40pt, it ends at 53, so the comment icon goes to 56
  // and its label to 69.
  place(commentIcon, picNumLabel->frame().maxX() + 3);
  place(commentNumLabel, commentIcon->frame().maxX() + 2);
  place(likeIcon, commentNumLabel->frame().maxX() + 3);
  place(likeNumLabel, likeIcon->frame().maxX() + 2);
}
