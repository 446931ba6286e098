/*
 * Shows an avatar as a button's picture, optionally under a full-size shadow image, with a small
 * badge near the bottom-right corner. refreshImageWithEntity reads role, title and real-name
 * fields as text from several entity kinds and turns them into integers. Those integers choose the
 * badge picture. badge() makes the badge view lazily on first use, and each refresh removes it and
 * adds it again as the newest subview.
 */
#include "app/HeadView.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "app/AppImages.h"
#include "model/CommentEntity.h"
#include "model/FansEntity.h"
#include "model/KLImageReplyEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "model/VisitorEntity.h"

namespace {

// The leading integer of a text, 0 when there is none.
int intValue(const std::string& text) {
  // strtoll gives 0 when the text has no leading digits. The result is clamped to the int range,
  // so "99999999999" becomes INT_MAX.
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A button subclass made without pf::Button::create has no picture or title views until they are
// asked for; the avatar is the button's picture.
std::shared_ptr<HeadView> withContentViews(std::shared_ptr<HeadView> head) {
  // The returned views are discarded, because only their creation matters here.
  head->imageView();
  head->titleLabel();
  return head;
}

}  // namespace

std::shared_ptr<HeadView> HeadView::initWithFrame(pf::Rect frame) {
  auto head = withContentViews(std::shared_ptr<HeadView>(new HeadView(frame)));
  // The shadow image spans the full frame from (0, 0), so it takes the frame's size at creation.
  head->ivShardow_ = pf::ImageView::create({0, 0, frame.width(), frame.height()});
  head->ivShardow_->setImage(AppImages::named("bg_head_70px"));
  head->addSubview(head->ivShardow_);
  return head;
}

std::shared_ptr<HeadView> HeadView::initWithFrameNoShadow(pf::Rect frame) {
  return withContentViews(std::shared_ptr<HeadView>(new HeadView(frame)));
}

std::shared_ptr<pf::ImageView> HeadView::badge() {
  // The badge is made once, from the bounds at the first call, and later size changes leave it in
  // place unless setBadgeFrame moves it.
  if (!ivTitle_) {
    auto b = bounds();
    // Overhangs the bottom-right corner by 6 points.
    ivTitle_ = pf::ImageView::create({b.width() - 12, b.height() - 12, 18, 18});
  }
  return ivTitle_;
}

// Priority runs from a role of 2..5, over titles 3, 2 and 1, to real name last. With no match the
// badge gets no image. For example, role 1, title 2 and a real name give "zqiconbig2".
void HeadView::refreshImageWithRole_title_isRealName(int role, int title, bool isRealName) {
  auto b = badge();
  const char* name = nullptr;
  if (role >= 2 && role <= 5) name = "zqiconbigstar";
  else if (title == 3) name = "zqiconbig3";
  else if (title == 2) name = "zqiconbig2";
  else if (title == 1) name = "zqiconbig1";
  else if (isRealName) name = "zq_icon_star_V";
  b->setImage(name ? AppImages::named(name) : nullptr);
  // Taking the badge out and adding it again puts it after every other subview on each refresh.
  b->removeFromSuperview();
  addSubview(b);
}

void HeadView::refreshImageWithEntity(const std::shared_ptr<pf::Object>& entity) {
  auto apply = [this](const std::string& role, const std::string& title, bool realName) {
    refreshImageWithRole_title_isRealName(intValue(role), intValue(title), realName);
  };
  // Only the first matching entity kind applies. Other kinds, and a private message without a
  // user, leave the badge untouched.
  if (auto e = std::dynamic_pointer_cast<PrivateMsgListEntity>(entity)) {
    if (auto u = e->userEntity) apply(u->role, u->portraitTitle, u->isRealName);
  } else if (auto c = std::dynamic_pointer_cast<CommentEntity>(entity)) {
    apply(c->role, c->portraitTitle, c->isRealName);
  } else if (auto v = std::dynamic_pointer_cast<VisitorEntity>(entity)) {
    apply(v->role, v->portraitTitle, v->isRealName);
  } else if (auto f = std::dynamic_pointer_cast<FansEntity>(entity)) {
    apply(f->role, f->portraitTitle, f->isRealName);
  } else if (auto r = std::dynamic_pointer_cast<KLImageReplyEntity>(entity)) {
    apply(r->role, r->portraitTitle, r->isRealName);
  }
}

void HeadView::refreshView(std::shared_ptr<const pf::Image> image) {
  auto b = badge();
  b->setImage(std::move(image));
  b->removeFromSuperview();
  addSubview(b);
}

// This does nothing until badge() has created the badge.
void HeadView::setBadgeFrame(pf::Rect frame) {
  if (ivTitle_) ivTitle_->setFrame(frame);
}

void HeadView::setViewFrame_withCube(pf::Rect frame, double cube) {
  setFrame(frame);
  // The first two insets are height - cube and width - cube. For a 70-point frame and a cube of 20
  // they are 50 and 50, so the picture shrinks toward the bottom-right.
  setImageEdgeInsets({frame.height() - cube, frame.width() - cube, 0, 0});
}
