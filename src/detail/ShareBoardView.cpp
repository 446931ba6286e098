/*
 * Builds a full-window popover holding a small share board: a background picture with four
 * buttons, each with a caption beneath it. CustomizedPopoverView owns the container and background
 * views and cancels when a touch ends outside the background's rectangle. ShareBoardView lays out
 * the board, places it above a given rectangle and zooms it in. A button tap first tells the
 * delegate which tag was picked, then cancels; cancelling tells the delegate the board is closing,
 * then removes it.
 */
#include "detail/ShareBoardView.h"

#include "app/AppImages.h"
#include "common/Hex.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

struct Target {
  int tag;
  const char* picture;
  const char* label;
};
constexpr Target kTargets[] = {{11, "zq_coment_share_sina", "新浪微博"},
                               {14, "zq_coment_share_tencent", "腾讯微博"},
                               {13, "zq_coment_share_weixin", "微信"},
                               {ShareBoardView::kTargetMail, "zq_coment_share_mail", "邮箱"}};

}  // namespace

// Covers the whole screen, so a tap anywhere outside the board still reaches touchesEnded.
CustomizedPopoverView::CustomizedPopoverView() : pf::View(pf::Screen::bounds()) {}

std::shared_ptr<CustomizedPopoverView> CustomizedPopoverView::init() {
  auto v = std::shared_ptr<CustomizedPopoverView>(new CustomizedPopoverView());
  v->initialize();
  return v;
}

void CustomizedPopoverView::initialize() {
  containerView_ = pf::View::create(pf::Rect{});
  backgroundView_ = pf::ImageView::create(pf::Rect{});
  containerView_->addSubview(backgroundView_);
  addSubview(containerView_);
  containerView_->setBackgroundColor(pf::Color::clear());
  setBackgroundColor(pf::Color::clear());
}

void CustomizedPopoverView::cancel() { removeFromSuperview(); }

void CustomizedPopoverView::showFromRect_inView_superView_animated(const pf::Rect&, const std::shared_ptr<pf::View>&,
                                                                   const std::shared_ptr<pf::View>&, bool) {}

// Converts the background's own bounds into this view's coordinates, because the background sits
// inside the container and its frame alone would be relative to that.
void CustomizedPopoverView::touchesEnded(const std::vector<pf::Touch>& touches) {
  if (touches.empty()) return;
  const pf::Point p = touches.front().locationInView(this);
  const pf::Rect board = backgroundView_->convertRectTo(backgroundView_->bounds(), this);
  if (!board.contains(p)) cancel();
}

std::shared_ptr<ShareBoardView> ShareBoardView::init() {
  auto v = std::shared_ptr<ShareBoardView>(new ShareBoardView());
  v->initialize();
  v->build();
  return v;
}

void ShareBoardView::build() {
  containerView_->setFrame({0, 0, 258, 60});
  backgroundView_->setImage(AppImages::named("zq_coment_share_bg"));
  backgroundView_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth);
  backgroundView_->setFrame(containerView_->frame());
  backgroundView_->setUserInteractionEnabled(true);
  // Needs shared_from_this, which is why init wraps the board in a shared_ptr before build runs; a
  // weak pointer lets the button closures skip the call once the board is gone.
  std::weak_ptr<ShareBoardView> weak = std::static_pointer_cast<ShareBoardView>(shared_from_this());
  double x = 20;
  for (const auto& t : kTargets) {
    // Buttons sit 62 points apart from x = 20 (20, 82, 144, 206); the last ends at 239, inside the
    // container's 258-point width.
    auto button = pf::Button::create(pf::ButtonType::Custom, {x, 10, 33, 33});
    button->setImage(AppImages::named(t.picture), pf::ControlState::Normal);
    button->setTag(t.tag);
    pf::Button* raw = button.get();
    button->addTarget(weak, [weak, raw] {
      if (auto board = weak.lock()) board->onButtonClicked(*raw);
    }, pf::ControlEvent::TouchUpInside);
    containerView_->addSubview(button);
    // The 40-point caption starts 3 points left of the 33-point button, so their centres are half
    // a point apart.
    auto label = pf::Label::create({x - 3, 38, 40, 10});
    label->setTextAlignment(pf::TextAlignment::Center);
    label->setFont(pf::Font::boldSystem(9));
    label->setTextColor(Hex::colorWithHex(0xFF666666));
    label->setBackgroundColor(pf::Color::clear());
    label->setText(t.label);
    containerView_->addSubview(label);
    switch (t.tag) {
      case 11: sinaBtn_ = button; break;
      case 14: tencentBtn_ = button; break;
      case 13: weixinBtn_ = button; break;
      // Any tag other than 11, 14 and 13 is stored as the mail button.
      default: mailBtn_ = button; break;
    }
    x += 62;
  }
}

void ShareBoardView::showFromRect_inView_superView_animated(const pf::Rect& rect, const std::shared_ptr<pf::View>& inView,
                                                            const std::shared_ptr<pf::View>& superView, bool animated) {
  auto window = pf::Application::shared().keyWindow();
  if (window) setFrame(window->frame());
  // With no inView, the rectangle is taken as already in window coordinates.
  const pf::Rect inWindow = inView ? inView->convertRectTo(rect, window.get()) : rect;
  auto f = containerView_->frame();
  // Puts the board 134 points above the rectangle's top: a rectangle at y = 300 gives a board at y
  // = 166.
  containerView_->setFrame({40, inWindow.y() - 134, f.width(), f.height()});
  if (superView) superView->addSubview(self());
  if (animated) {
    containerView_->setAlpha(1);
    containerView_->setTransform(pf::AffineTransform::makeScale(0.01, 0.01));
    doAnimationWithZoom_inFactor_outFactor_interval(containerView_, 1.1, 0.9, 0.1);
  }
}

// Runs three steps of `interval` each, to `in`, then to `out`, then to 1; each step starts from
// the previous one's completion. With 0.1 seconds per step, the zoom takes 0.3 seconds.
void ShareBoardView::doAnimationWithZoom_inFactor_outFactor_interval(const std::shared_ptr<pf::View>& view, double in,
                                                                     double out, double interval) {
  std::weak_ptr<pf::View> weak = view;
  auto scaleTo = [weak](double factor) {
    return [weak, factor] {
      if (auto v = weak.lock()) v->setTransform(pf::AffineTransform::makeScale(factor, factor));
    };
  };
  pf::View::animate(interval, 0, pf::AnimationOption::CurveEaseIn, scaleTo(in), [=](bool) {
    pf::View::animate(interval, scaleTo(out), [=](bool) { pf::View::animate(interval, scaleTo(1), nullptr); });
  });
}

void ShareBoardView::onButtonClicked(const pf::Button& button) {
  const int target = button.tag();
  // Holds a reference until the method returns, so the board outlives the delegate call and its
  // own removal.
  auto keep = self();
  // The delegate receives shareKitSelected first, then shareBoardViewCancel from cancel.
  if (auto d = delegate_.lock()) d->shareKitSelected(target);
  cancel();
}

void ShareBoardView::cancel() {
  auto keep = self();
  // The delegate is told before the board leaves its superview.
  if (auto d = delegate_.lock()) d->shareBoardViewCancel(*this);
  CustomizedPopoverView::cancel();
}
