#include "liveroom/KLInputToolBar.h"

#include <algorithm>

#include "app/AppImages.h"
#include "messages/KLCommentBarView.h"
#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_view.h"

namespace {
constexpr unsigned kEaseInOut = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;
}  // namespace

std::shared_ptr<KLInputToolBar> KLInputToolBar::initWithFrame_superView_inputType(
    pf::Rect frame, const std::shared_ptr<pf::View>& superView, int inputType) {
  auto bar = std::shared_ptr<KLInputToolBar>(new KLInputToolBar(frame, inputType));
  bar->build(superView);
  bar->addNotification();
  return bar;
}

KLInputToolBar::KLInputToolBar(const pf::Rect& frame, int inputType)
    : pf::View(frame), inputType_(inputType), restingTop_(frame.y()) {}

// Observers made with the bar as owner go with it.
KLInputToolBar::~KLInputToolBar() = default;

void KLInputToolBar::build(const std::shared_ptr<pf::View>& superView) {
  superView_ = superView;
  std::weak_ptr<KLInputToolBar> weak = std::static_pointer_cast<KLInputToolBar>(self());
  const double w = bounds().width();
  background_ = pf::ImageView::create(nullptr);
  background_->setFrame({0, 0, w, kHeight});
  addSubview(background_);
  btnEmoji_ = pf::Button::create(pf::ButtonType::Custom, {5, 9, 26, 26});
  btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  btnEmoji_->addTarget(weak, [weak] {
    if (auto b = weak.lock()) b->clickEmojiBtn();
  }, pf::ControlEvent::TouchUpInside);
  addSubview(btnEmoji_);
  btnCamera_ = pf::Button::create(pf::ButtonType::Custom, {35, 9, 26, 26});
  btnCamera_->setImage(AppImages::named("zq_mail_icon_camera"), pf::ControlState::Normal);
  btnCamera_->addTarget(weak, [weak](pf::Control& c) {
    auto b = weak.lock();
    if (!b) return;
    if (auto d = b->delegate()) d->toolBar_btnCameraAction(*b, static_cast<pf::Button&>(c));
  }, pf::ControlEvent::TouchUpInside);
  addSubview(btnCamera_);
  std::shared_ptr<const pf::Image> field = AppImages::named("bg_input_field");
  auto input = pf::ImageView::create(field ? field->withCapInsets({5, 5, 5, 5}) : nullptr);
  input->setFrame({66, 5, w - 126, 34});
  addSubview(input);
  textView_ = pf::TextView::create({68, 7, w - 130, 30});
  textView_->setBackgroundColor(pf::Color::clear());
  textView_->setFont(pf::Font::system(15));
  textView_->setScrollsToTop(false);
  addSubview(textView_);
  btnSubmit_ = pf::Button::create(pf::ButtonType::Custom, {w - 55, 7, 50, 30});
  btnSubmit_->setBackgroundImage(AppImages::named("button_red_ok_normal"), pf::ControlState::Normal);
  btnSubmit_->setBackgroundImage(AppImages::named("button_red_ok_click"), pf::ControlState::Highlighted);
  btnSubmit_->setFont(pf::Font::boldSystem(14));
  btnSubmit_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnSubmit_->addTarget(weak, [weak](pf::Control& c) {
    auto b = weak.lock();
    if (!b) return;
    if (auto d = b->delegate()) d->toolBar_btnSubmitAction(*b, static_cast<pf::Button&>(c));
  }, pf::ControlEvent::TouchUpInside);
  addSubview(btnSubmit_);
  if (superView) superView->addSubview(self());
}

void KLInputToolBar::setSubmitTitle(const std::string& title) { btnSubmit_->setTitle(title, pf::ControlState::Normal); }

void KLInputToolBar::setBackgroundImage(std::shared_ptr<const pf::Image> image) {
  if (image && !image->isStretchable()) image = image->withCapInsets({10, 10, 10, 10});
  background_->setImage(std::move(image));
}

void KLInputToolBar::moveTo(double top) {
  std::weak_ptr<pf::View> weak = self();
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [weak, top] {
    if (auto v = weak.lock()) {
      const pf::Rect f = v->frame();
      v->setFrame({f.x(), top, f.width(), f.height()});
    }
  });
}

void KLInputToolBar::clickEmojiBtn() {
  auto& center = pf::NotificationCenter::shared();
  if (emojiView_ && emojiView_->isShowedEmoji()) {
    center.post(kEmojiViewWillHideNotification);
    emojiView_->hideEmoji();
    btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
    textView_->becomeFirstResponder();
    return;
  }
  auto host = superView_.lock();
  if (!host) return;
  if (!emojiView_) {
    emojiView_ = KLEmojiView::initWithFrame({0, host->bounds().height(), host->bounds().width(), KLEmojiView::kHeight});
    emojiView_->setDelegate(std::static_pointer_cast<KLInputToolBar>(self()));
    host->addSubview(emojiView_);
  }
  center.post(kEmojiViewWillShowNotification);
  center.post(kInputToolBarWillShowNotification);
  btnEmoji_->setImage(AppImages::named("icon_text_btn"), pf::ControlState::Normal);
  emojiView_->setFrame({0, host->bounds().height() - KLEmojiView::kHeight, host->bounds().width(), KLEmojiView::kHeight});
  emojiView_->riseEmoji();
  host->bringSubviewToFront(emojiView_);
  rose_ = true;
  moveTo(restingTop_ - KLEmojiView::kHeight);
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
}

void KLInputToolBar::setInputStatusNormal() {
  auto& center = pf::NotificationCenter::shared();
  const bool emojiShown = emojiView_ && emojiView_->isShowedEmoji();
  if (emojiShown) {
    emojiView_->hideEmoji();
    if (auto host = superView_.lock())
      emojiView_->setFrame({0, host->bounds().height(), host->bounds().width(), KLEmojiView::kHeight});
  }
  btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
  rose_ = false;
  moveTo(restingTop_);
  center.post(kEmojiViewWillHideNotification);
  center.post(kInputToolBarWillHideNotification);
}

void KLInputToolBar::keyboardWillShow(const pf::Notification& n) {
  if (!textView_->isFirstResponder()) return;
  const pf::Rect end = pf::Keyboard::rectFromValue(n.userInfo.isDict() ? n.userInfo[pf::kKeyboardFrameEndUserInfoKey] : pf::Value());
  if (emojiView_ && emojiView_->isShowedEmoji()) {
    emojiView_->hideEmoji();
    if (auto host = superView_.lock())
      emojiView_->setFrame({0, host->bounds().height(), host->bounds().width(), KLEmojiView::kHeight});
    btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  }
  rose_ = true;
  moveTo(restingTop_ - end.height());
}

void KLInputToolBar::keyboardWillHide(const pf::Notification&) {
  // The emoji keyboard taking the keyboard's place keeps the bar up.
  if (emojiView_ && emojiView_->isShowedEmoji()) return;
  rose_ = false;
  moveTo(restingTop_);
}

void KLInputToolBar::addNotification() {
  if (observing_) return;
  observing_ = true;
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<KLInputToolBar> weak = std::static_pointer_cast<KLInputToolBar>(self());
  center.addObserver(pf::kKeyboardWillShowNotification, weak, [weak](const pf::Notification& n) {
    if (auto b = weak.lock()) b->keyboardWillShow(n);
  });
  center.addObserver(pf::kKeyboardWillHideNotification, weak, [weak](const pf::Notification& n) {
    if (auto b = weak.lock()) b->keyboardWillHide(n);
  });
}

void KLInputToolBar::removeNotification() {
  if (!observing_) return;
  observing_ = false;
  pf::NotificationCenter::shared().removeObserver(std::weak_ptr<void>(self()));
}

void KLInputToolBar::emojiSelected(const std::string& token) {
  const std::string text = textView_->text();
  pf::TextRange selection = textView_->selectedRange();
  const std::size_t length = pf::utf16Length(text);
  if (selection.location > length) selection = {length, 0};
  const std::size_t at = pf::utf16ToByteOffset(text, selection.location);
  textView_->setText(text.substr(0, at) + token + text.substr(at));
  textView_->setSelectedRange({selection.location + pf::utf16Length(token), 0});
}
