/*
 * Lays out and feeds a side-menu header. initCustomFrame_ida places a rounded avatar with a ring
 * picture over it, the nickname to its right and three tagged counter tiles below. addTapGesClick
 * must follow it: it makes the header each tile's listener and adds a tap on the header for the
 * first-head listener. UpdateHeadView_notificationData writes the counts and nickname, then the
 * tips. MyTableCellButton shows an icon over a caption and lays both out again whenever its
 * picture changes.
 */
#include "app/MyPageFirstHead.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "platform/ui/tap_gesture.h"

namespace {

// The named picture's size, or fallback when none loads, so the layout still works without the
// artwork.
pf::Size pictureSize(const char* name, pf::Size fallback) {
  auto p = AppImages::named(name);
  return p ? p->size() : fallback;
}

}  // namespace

std::shared_ptr<MyPageFirstHead> MyPageFirstHead::initCustomFrame_ida(const pf::Rect& frame,
                                                                      std::weak_ptr<MyPageFirstHeadDelegate> delegate) {
  auto h = std::shared_ptr<MyPageFirstHead>(new MyPageFirstHead(frame));
  h->aDelegate_ = std::move(delegate);
  pf::Size avatar = pictureSize("head_big_photo", {60, 60});
  h->leftImage = pf::ImageView::create(pf::Rect(7, 4, avatar.width, avatar.height));
  h->leftImage->setImage(AppImages::named("head_big_photo"));
  h->leftImage->setBackgroundColor(pf::Color::clear());
  h->leftImage->layer().cornerRadius = 7;
  h->leftImage->setClipsToBounds(true);
  auto frameView = pf::ImageView::create(pf::Rect(0, 0, avatar.width, avatar.height + 1));
  frameView->setImage(AppImages::named("Sidebar_head_one"));
  h->leftImage->addSubview(frameView);
  h->addSubview(h->leftImage);

  pf::Size ring = pictureSize("Sidebar_head_one", avatar);
  // The label starts 16 points past the ring's width; a 60-point ring in a 320-wide header gives x
  // 76 and width 234.
  h->titleLabel = pf::Label::create(pf::Rect(ring.width + 16, 4, frame.width() - 86, 50));
  h->titleLabel->setBackgroundColor(pf::Color::clear());
  h->titleLabel->setFont(pf::Font::boldSystem(14));
  h->titleLabel->setTextColor(pf::Color::fromRGBA(0.65, 0.5, 0.49));
  h->addSubview(h->titleLabel);

  pf::Size tile = pictureSize("bg_sidebar_digital", {80, 50});
  // The tiles start 7.5 points below the avatar: a 60-point avatar gives y 71.5, and 80-wide tiles
  // with a 2-point gap sit at x 7, 89 and 171.
  double y = 4 + avatar.height + 7.5, x = 7;
  struct Counter {
    std::shared_ptr<ShareComView>* view;
    const char* caption;
    int tag;
  };
  for (const Counter& s : {Counter{&h->CommentView, "评论", kCommentTag}, Counter{&h->giftView, "喜欢", kGiftTag},
                        Counter{&h->AttentionView, "粉丝", kAttentionTag}}) {
    // Each tile starts with its caption and an empty number; handleTapGesture tells the tiles
    // apart by the tag set here.
    auto v = ShareComView::initWithCustom_Content_Num(pf::Rect(x, y, tile.width, tile.height), s.caption, "");
    v->SetImageName_LightName("bg_sidebar_digital", "bg_sidebar_digital");
    v->setUserInteractionEnabled(true);
    v->setTag(s.tag);
    h->addSubview(v);
    *s.view = v;
    x += tile.width + 2;
  }
  return h;
}

void MyPageFirstHead::addTapGesClick() {
  // The tiles answer to the header itself; made here, after the header is owned by a shared_ptr.
  auto self = std::static_pointer_cast<MyPageFirstHead>(shared_from_this());
  for (const auto& tile : {CommentView, giftView, AttentionView})
    tile->addTapGesDelegate(std::static_pointer_cast<ShareComViewDelegate>(self));
  auto tap = pf::TapGesture::create();
  std::weak_ptr<MyPageFirstHeadDelegate> weak = aDelegate_;
  // The listener is held weakly, so once it is gone a tap on the header does nothing.
  tap->addTarget(weak, [weak](pf::GestureRecognizer& g) {
    if (auto d = weak.lock()) d->handleTapGes(g);
  });
  addGestureRecognizer(tap);
}

// Null counters leave the tip badges as they were.
void MyPageFirstHead::updateTips(const std::shared_ptr<NotificationEntity>& counters) {
  if (!counters) return;
  CommentView->ShowTipNUm(counters->replyCount);
  giftView->ShowTipNUm(counters->kissCount);
  AttentionView->ShowTipNUm(counters->followedCount);
}

void MyPageFirstHead::UpdateHeadView_notificationData(const std::shared_ptr<PersonInfoEntity>& person,
                                                      const std::shared_ptr<NotificationEntity>& counters) {
  // Without a person, the counts and nickname keep their values; the tips are still updated from
  // counters.
  if (person) {
    CommentView->UpdateNum(person->replycount);
    giftView->UpdateNum(person->kisscount);
    AttentionView->UpdateNum(person->followedcount);
    titleLabel->setText(person->nick_name);
  }
  updateTips(counters);
}

void MyPageFirstHead::handleTapGesture(pf::GestureRecognizer& recognizer) {
  auto d = pageHeadViewDelegate_.lock();
  auto v = recognizer.view();
  if (!d || !v) return;
  // The tile tagged kCommentTag opens code 51 and kGiftTag opens 52; the follower tile and any
  // other view open nothing. The code goes to the page-head listener, not to the one given at
  // creation.
  if (v->tag() == kCommentTag) d->switchToViewController(51);
  else if (v->tag() == kGiftTag) d->switchToViewController(52);
}

std::shared_ptr<MyTableCellButton> MyTableCellButton::initWithFrame(const pf::Rect& frame) {
  auto p = AppImages::named("bj_sidebar icon");
  // The button takes the picture's size, or frame's own size when the picture is missing; the
  // subviews below are still sized from frame's width.
  pf::Size size = p ? p->size() : frame.size;
  auto b = std::shared_ptr<MyTableCellButton>(new MyTableCellButton(pf::Rect(frame.origin, size)));
  b->TopView = pf::ImageView::create(pf::Rect(20, 0, frame.width(), 45));
  b->TopView->setBackgroundColor(pf::Color::clear());
  b->addSubview(b->TopView);
  // The caption is 20 points wider than frame and shifted 10 points left, so centred text may
  // spread past both edges.
  b->TopTitle = pf::Label::create(pf::Rect(-10, 50, frame.width() + 20, 18));
  b->TopTitle->setBackgroundColor(pf::Color::clear());
  b->TopTitle->setTextAlignment(pf::TextAlignment::Center);
  b->TopTitle->setFont(pf::Font::boldSystem(15));
  b->TopTitle->setTextColor(Hex::colorWithHex(0x99A79E9A));
  b->addSubview(b->TopTitle);
  return b;
}

void MyTableCellButton::setCell_CellLabel(const std::string& picture, const std::string& caption) {
  auto image = AppImages::named(picture);
  pf::Size s = image ? image->size() : pf::Size{0, 0};
  TopView->setImage(image);
  // A 40-point-tall picture puts the icon at y 10 and the caption at 10 + 40 + 5 = 55; with no
  // picture the icon is empty and the caption sits at 15.
  TopView->setFrame(pf::Rect(20, 10, s.width, s.height));
  auto f = TopTitle->frame();
  TopTitle->setFrame(pf::Rect(f.x(), 10 + s.height + 5, f.width(), f.height()));
  TopTitle->setText(caption);
}

void MyTableCellButton::addtargetClick_action(std::weak_ptr<void> owner, std::function<void()> action) {
  addTarget(std::move(owner), std::move(action), pf::ControlEvent::TouchUpInside);
}

void MyTableCellButton::setbuttonSelc(bool selected) {
  // Selected puts the highlight picture behind the icon; unselected removes any background
  // picture.
  setBackgroundImage(selected ? AppImages::named("bj_sidebar icon.png") : nullptr, pf::ControlState::Normal);
}

// Only the icon's alpha changes; the button stays enabled. RecoveImage brings back full opacity.
void MyTableCellButton::SetDisableImage() { TopView->setAlpha(0.2); }
void MyTableCellButton::RecoveImage() { TopView->setAlpha(1.0); }
