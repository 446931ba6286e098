/*
 * Implements a comment or private-message input bar made of a hidden reply-target strip, an input
 * strip with an emoji toggle, a text view and a submit button, and an emoji panel created on
 * demand below them. Keyboard notifications, the emoji toggle and the reply tips all move the
 * bar's top, computed from restingTop_ less tipsOffset() and less the keyboard or emoji height.
 * raised_ records whether the bar is lifted, and raisedObserver_ hears only its changes. Button
 * targets hold the bar weakly. Any text change refreshes whether submit is enabled, and the return
 * key submits instead of breaking the line.
 */
#include "messages/KLCommentBarView.h"

#include <algorithm>

#include "app/AppImages.h"
#include "platform/core/notification_center.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/keyboard.h"

namespace {

constexpr unsigned kEaseInOut = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;

// A keyboard notification without user information reads as a zero frame, duration and curve.
struct KeyboardMove {
  pf::Rect end;
  double duration = 0;
  unsigned options = pf::AnimationOption::BeginFromCurrentState;
};

KeyboardMove readMove(const pf::Notification& n) {
  KeyboardMove m;
  if (!n.userInfo.isDict()) return m;
  m.end = pf::Keyboard::rectFromValue(n.userInfo[pf::kKeyboardFrameEndUserInfoKey]);
  // A negative duration becomes 0.
  m.duration = std::max(0.0, n.userInfo[pf::kKeyboardAnimationDurationUserInfoKey].asReal());
  // The curve is clamped to 0 through 3 and shifted into bits 16 and up; for example, 7 becomes 3,
  // which adds 3 << 16 = 0x30000.
  const auto curve = std::clamp<std::int64_t>(n.userInfo[pf::kKeyboardAnimationCurveUserInfoKey].asInt(), 0, 3);
  m.options |= static_cast<unsigned>(curve) << 16;
  return m;
}

}  // namespace

// Defaults to the comment variant, with isSendReply true.
std::shared_ptr<KLCommentBarView> KLCommentBarView::initWithFrame(pf::Rect frame) {
  return initWithFrame_isSendReply(frame, true);
}

// Built in two steps: the bar is owned by a shared_ptr before initReplyBar, which takes self() for
// the weak button targets and as the text view's delegate.
std::shared_ptr<KLCommentBarView> KLCommentBarView::initWithFrame_isSendReply(pf::Rect frame, bool isSendReply) {
  auto bar = std::shared_ptr<KLCommentBarView>(new KLCommentBarView(frame, isSendReply));
  bar->initReplyBar();
  return bar;
}

KLCommentBarView::KLCommentBarView(const pf::Rect& frame, bool isSendReply)
    : pf::View(frame), isSendReply_(isSendReply), restingTop_(frame.y() - kReplyBarHeight) {
  setBackgroundColor(pf::Color::clear());
}

void KLCommentBarView::initReplyBar() {
  std::weak_ptr<KLCommentBarView> weak = std::static_pointer_cast<KLCommentBarView>(self());
  viewReplyTips_ = pf::View::create({0, 0, 320, kTipsHeight});
  viewReplyTips_->setBackgroundColor(pf::Color::black());
  viewReplyTips_->setAlpha(0.6);
  viewReplyTips_->setHidden(true);
  addSubview(viewReplyTips_);
  labelTips_ = pf::Label::create({10, 0, 250, kTipsHeight});
  labelTips_->setBackgroundColor(pf::Color::clear());
  labelTips_->setFont(pf::Font::boldSystem(14));
  labelTips_->setTextColor(pf::Color::white());
  labelTips_->setTextAlignment(pf::TextAlignment::Left);
  // The tag is 0 while there is no reply target; setReplyTipsWithNickName sets it to 1 and
  // closeTips resets it.
  labelTips_->setTag(0);
  viewReplyTips_->addSubview(labelTips_);
  btnCloseTips_ = pf::Button::create(pf::ButtonType::Custom, {250, 0, 70, kTipsHeight});
  btnCloseTips_->setBackgroundColor(pf::Color::clear());
  btnCloseTips_->setImage(AppImages::named("icon_reply_delete"), pf::ControlState::Normal);
  btnCloseTips_->setImageEdgeInsets({0, 20, 0, 0});
  // The lambda captures only a weak pointer, so the button does not keep the bar alive, and a tap
  // after the bar is gone does nothing.
  btnCloseTips_->addTarget(weak, [weak] {
    if (auto b = weak.lock()) b->closeTips();
  }, pf::ControlEvent::TouchUpInside);
  viewReplyTips_->addSubview(btnCloseTips_);

  viewReplyBar_ = pf::View::create({0, 0, 320, kReplyBarHeight});
  viewReplyBar_->setBackgroundColor(pf::Color::clear());
  addSubview(viewReplyBar_);
  auto background = pf::ImageView::create(AppImages::named("bg_comment_bar"));
  background->setFrame({0, 0, 320, kReplyBarHeight});
  background->setBackgroundColor(pf::Color::clear());
  viewReplyBar_->addSubview(background);
  btnEmoji_ = pf::Button::create(pf::ButtonType::Custom, {7, 14, 25, 25});
  btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  btnEmoji_->setSelected(false);
  btnEmoji_->addTarget(weak, [weak] {
    if (auto b = weak.lock()) b->clickEmojiBtn();
  }, pf::ControlEvent::TouchUpInside);
  viewReplyBar_->addSubview(btnEmoji_);
  btnSubmit_ = pf::Button::create(pf::ButtonType::Custom, {260, 12, 48, 29});
  btnSubmit_->setBackgroundImage(AppImages::named("button_red_ok_normal"), pf::ControlState::Normal);
  btnSubmit_->setBackgroundImage(AppImages::named("button_red_ok_click"), pf::ControlState::Highlighted);
  // Submit stays disabled until the text view holds text.
  btnSubmit_->setEnabled(false);
  btnSubmit_->addTarget(weak, [weak](pf::Control& c) {
    if (auto b = weak.lock()) b->submitDelegate(&c);
  }, pf::ControlEvent::TouchUpInside);
  viewReplyBar_->addSubview(btnSubmit_);
  // The label lies over the submit button in the same frame; its wording depends on isSendReply_.
  submitLabel_ = pf::Label::create({260, 12, 48, 29});
  submitLabel_->setBackgroundColor(pf::Color::clear());
  submitLabel_->setFont(pf::Font::boldSystem(13));
  submitLabel_->setTextColor(pf::Color::white());
  submitLabel_->setTextAlignment(pf::TextAlignment::Center);
  submitLabel_->setText(isSendReply_ ? "发评论" : "发私信");
  viewReplyBar_->addSubview(submitLabel_);
  std::shared_ptr<const pf::Image> field = AppImages::named("bg_input_field");
  // The field image stretches with 5-point caps; without it, the image view has no image.
  auto input = pf::ImageView::create(field ? field->withCapInsets({5, 5, 5, 5}) : nullptr);
  input->setFrame({40, 8, 213, 38});
  viewReplyBar_->addSubview(input);
  tvComment_ = pf::TextView::create({40, 10, 213, 32});
  tvComment_->setBackgroundColor(pf::Color::clear());
  tvComment_->setFont(pf::Font::system(17));
  tvComment_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleTopMargin);
  tvComment_->setReturnKeyType(pf::ReturnKeyType::Send);
  tvComment_->setEnablesReturnKeyAutomatically(true);
  tvComment_->setAutocorrectionType(pf::TextAutocorrectionType::No);
  tvComment_->setAutocapitalizationType(pf::TextAutocapitalizationType::None);
  tvComment_->setDelegate(std::static_pointer_cast<KLCommentBarView>(self()));
  tvComment_->setText("");
  tvComment_->setContentInset({});
  tvComment_->setShowsVerticalScrollIndicator(false);
  tvComment_->setScrollsToTop(false);
  viewReplyBar_->addSubview(tvComment_);

  setIsRaisedReplyBar(false);
  shouldReturnReplyBar_ = false;
  keyboardHeight_ = 0;
}

// The observer is called only when the value changes, so repeated calls with the same value stay
// silent.
void KLCommentBarView::setIsRaisedReplyBar(bool raised) {
  const bool changed = raised != raised_;
  raised_ = raised;
  if (changed && raisedObserver_) raisedObserver_(raised_);
}

// Only the top changes; x, width and height are kept, and the weak capture lets a discarded view
// go.
void KLCommentBarView::moveTop(double top, double duration, unsigned options) {
  std::weak_ptr<pf::View> weak = self();
  pf::View::animate(duration, 0, options, [weak, top] {
    if (auto v = weak.lock()) {
      const pf::Rect f = v->frame();
      v->setFrame({f.x(), top, f.width(), f.height()});
    }
  });
}

// ---- the emoji keyboard ----

void KLCommentBarView::initEmojiView() {
  // Calling it again does nothing; the panel starts just below the reply strip and spans the bar's
  // width.
  if (emojiView_) return;
  emojiView_ = KLEmojiView::initWithFrame({0, viewReplyBar_->bounds().height(), bounds().width(), KLEmojiView::kHeight});
  emojiView_->setDelegate(std::static_pointer_cast<KLCommentBarView>(self()));
  addSubview(emojiView_);
}

void KLCommentBarView::removeEmojiView() {
  if (!emojiView_) return;
  emojiView_->removeFromSuperview();
  emojiView_.reset();
}

// ---- keyboards ----

void KLCommentBarView::keyboardWillShow(const pf::Notification& n) {
  btnEmoji_->setSelected(true);
  btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  const KeyboardMove move = readMove(n);
  // The keyboard's end frame is converted from window coordinates into the bar's own before its
  // height is taken.
  const double height = convertRectFrom(move.end, nullptr).height();
  // While the emoji panel is up and the bar is not raised, only the height is recorded and the bar
  // stays put.
  if (emojiView_ && emojiView_->isShowedEmoji() && !raised_) {
    keyboardHeight_ = height;
    return;
  }
  if (shouldDisplayReplyTips_) showReplyTips();
  // For example, a keyboard 216 high puts the top at restingTop_ - tipsOffset() - 216.
  moveTop(restingTop_ - tipsOffset() - height, move.duration, move.options);
  setIsRaisedReplyBar(true);
  keyboardHeight_ = height;
}

void KLCommentBarView::keyboardWillHide(const pf::Notification& n) {
  btnEmoji_->setSelected(false);
  const KeyboardMove move = readMove(n);
  keyboardHeight_ = convertRectFrom(move.end, nullptr).height();
  // shouldReturnReplyBar_ is set only by setInputStatusNormal; on its first keyboard hide, the bar
  // drops to rest and the flag is cleared.
  if (shouldReturnReplyBar_) {
    moveTop(restingTop_ - tipsOffset(), move.duration, move.options);
    setIsRaisedReplyBar(false);
    shouldReturnReplyBar_ = false;
    btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  } else if (raised_) {
    // The emoji keyboard takes the keyboard's place: the button offers the text keyboard.
    btnEmoji_->setImage(AppImages::named("icon_text_btn"), pf::ControlState::Normal);
  }
}

void KLCommentBarView::clickEmojiBtn() {
  auto& center = pf::NotificationCenter::shared();
  // If the panel is showing, it is hidden and focus goes to the text view, whose keyboard
  // notifications then place the bar.
  if (emojiView_ && emojiView_->isShowedEmoji()) {
    center.post(kEmojiViewWillHideNotification);
    emojiView_->hideEmoji();
    tvComment_->becomeFirstResponder();
    return;
  }
  // Otherwise the emoji panel takes the keyboard's place: the bar rises by emojiHeight() and the
  // text view gives up focus.
  center.post(kEmojiViewWillShowNotification);
  btnEmoji_->setSelected(false);
  btnEmoji_->setImage(AppImages::named("icon_text_btn"), pf::ControlState::Normal);
  if (emojiView_) emojiView_->riseEmoji();
  riseReplyBar();
  tvComment_->resignFirstResponder();
}

void KLCommentBarView::riseReplyBar() {
  if (!raised_) {
    setIsRaisedReplyBar(true);
    moveTop(restingTop_ - tipsOffset() - emojiHeight(), kMoveDuration, kEaseInOut);
  }
  resizeReplyBar();
}

void KLCommentBarView::resizeReplyBar() {
  // Nothing moves while the reply strip's y already equals -emojiHeight().
  if (viewReplyBar_->frame().y() == -emojiHeight()) return;
  moveTop(restingTop_ - tipsOffset() - emojiHeight(), kMoveDuration, kEaseInOut);
}

void KLCommentBarView::returnReplyBar() {
  if (!raised_) return;
  setIsRaisedReplyBar(false);
  moveTop(restingTop_ - tipsOffset(), kMoveDuration, kEaseInOut);
}

void KLCommentBarView::setInputStatusNormal() {
  if (emojiView_) emojiView_->hideEmoji();
  returnReplyBar();
  btnEmoji_->setImage(AppImages::named("icon_emoji_btn"), pf::ControlState::Normal);
  if (tvComment_->isFirstResponder()) {
    // The flag lets the keyboardWillHide that follows resigning lower the bar and clear it.
    shouldReturnReplyBar_ = true;
    tvComment_->resignFirstResponder();
  }
  // The keyboard-will-hide notification is posted every time, focused or not.
  pf::NotificationCenter::shared().post(pf::kKeyboardWillHideNotification);
}

// ---- the reply target ----

void KLCommentBarView::setReplyTipsWithNickName(const std::string& nickName) {
  shouldDisplayReplyTips_ = true;
  // Input state is reset first; focusing the text view afterwards raises the bar with the tips
  // shown, because shouldDisplayReplyTips_ is already true.
  setInputStatusNormal();
  labelTips_->setText("回复 " + nickName);
  labelTips_->setTag(1);
  viewReplyTips_->setHidden(false);
  tvComment_->becomeFirstResponder();
  showReplyTips();
}

void KLCommentBarView::showReplyTips() {
  const pf::Rect strip = viewReplyBar_->frame();
  // The reply strip moves down by kTipsHeight to sit below the tips, and the emoji panel moves
  // below both.
  viewReplyBar_->setFrame({strip.x(), kTipsHeight, strip.width(), strip.height()});
  if (emojiView_) emojiView_->setFrame({0, kTipsHeight + kReplyBarHeight, bounds().width(), KLEmojiView::kHeight});
}

void KLCommentBarView::closeTips() {
  labelTips_->setText("");
  labelTips_->setTag(0);
  viewReplyTips_->setHidden(true);
  shouldDisplayReplyTips_ = false;
  hideReplyTips();
}

void KLCommentBarView::hideReplyTips() {
  const pf::Rect f = frame();
  // When raised, the bar's top becomes restingTop_ - keyboardHeight_; otherwise it is restingTop_.
  setFrame({f.x(), raised_ ? restingTop_ - keyboardHeight_ : restingTop_, f.width(), f.height()});
  const pf::Rect strip = viewReplyBar_->frame();
  viewReplyBar_->setFrame({strip.x(), 0, strip.width(), strip.height()});
  if (emojiView_) emojiView_->setFrame({0, kReplyBarHeight, bounds().width(), KLEmojiView::kHeight});
}

// ---- text ----

void KLCommentBarView::setInputContent(const std::string& text) {
  tvComment_->setText(text);
  refreshButtonSubmitStatus();
}

// Enabling only shows the bar; disabling clears the text, drops focus, closes the tips and hides
// it.
void KLCommentBarView::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    setHidden(false);
    return;
  }
  tvComment_->setText("");
  tvComment_->resignFirstResponder();
  closeTips();
  setHidden(true);
}

void KLCommentBarView::submitDelegate(pf::Responder* sender) {
  // With no delegate, nothing happens.
  if (auto d = delegate()) d->submitClick(sender);
}

void KLCommentBarView::refreshButtonSubmitStatus() { btnSubmit_->setEnabled(!tvComment_->text().empty()); }

void KLCommentBarView::textViewDidBeginEditing(pf::TextView&) {
  // Starting to type while the emoji panel is up and the bar is raised switches back to the text
  // keyboard through clickEmojiBtn.
  if (raised_ && emojiView_ && emojiView_->isShowedEmoji()) clickEmojiBtn();
}

bool KLCommentBarView::textView_shouldChangeTextInRange_replacementText(pf::TextView&, pf::TextRange,
                                                                       const std::string& text) {
  // Return sends; it never enters a line break.
  if (text == "\n") {
    // The bar itself is passed as sender, whereas the button path passes the button.
    submitDelegate(this);
    return false;
  }
  return true;
}

void KLCommentBarView::textViewDidChange(pf::TextView&) { refreshButtonSubmitStatus(); }

void KLCommentBarView::textViewDidEndEditing(pf::TextView&) { refreshButtonSubmitStatus(); }

void KLCommentBarView::emojiSelected(const std::string& token) {
  const std::string text = tvComment_->text();
  // The selection is counted in UTF-16 units and converted to a byte offset before splicing.
  pf::TextRange selection = tvComment_->selectedRange();
  const std::size_t length = pf::utf16Length(text);
  // A selection beyond the text (none reported) counts as the start.
  if (selection.location > length) selection = {0, 0};
  if (text.empty()) {
    tvComment_->setText(token);
  } else {
    const std::size_t at = pf::utf16ToByteOffset(text, selection.location);
    // For example, with "ab", the caret at 1 and the token "[x]", the text becomes "a[x]b" and the
    // caret moves to 1 + 3 = 4, keeping the selection length.
    tvComment_->setText(text.substr(0, at) + token + text.substr(at));
    tvComment_->setSelectedRange({selection.location + pf::utf16Length(token), selection.length});
  }
  refreshButtonSubmitStatus();
}
