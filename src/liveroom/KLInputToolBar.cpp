/*
 * Builds the bar's subviews once, shows the buttons that suit the chosen layout, and moves the bar
 * and the emoji keyboard with animations in the owner's view. Keyboard notifications and the bar's
 * own emoji show and hide notifications drive the moves, so the buttons, the bar's actions and the
 * observers all go through the notification center. Buttons, the radial menu and the text view all
 * call back through weak references to the bar. Actions that need the app go to the delegate. The
 * send button is enabled again after each text change, each emoji insert and each hit test.
 */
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
#include "platform/ui/screen.h"
#include "platform/ui/text_view.h"

namespace {

// Each move starts from wherever a running animation has placed the view, instead of jumping to
// that animation's end first.
constexpr unsigned kEaseInOut = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;
// Three left buttons share the left slot and three share the middle one; setInputBarType decides
// which are visible.
const pf::Rect kSlotLeft{KLInputToolBar::kLeftSlotX, 6, 30, 35};
const pf::Rect kSlotMiddle{KLInputToolBar::kMiddleSlotX, 6, 30, 35};
// The text frame ends at x 267, and so does the long frame, which also covers the middle slot. On
// a 320-wide bar the send button starts at 275, leaving an 8-point gap.
const pf::Rect kTextFrame{85, 5, 182, 35};
const pf::Rect kLongTextFrame{45, 5, 222, 35};

void post(const char* name) { pf::NotificationCenter::shared().post(name); }

}  // namespace

std::shared_ptr<KLInputToolBar> KLInputToolBar::initWithFrame_superView_inputType(
    pf::Rect frame, const std::shared_ptr<pf::View>& superView, int inputType) {
  // The constructor is protected, so the bar is built with new. build runs only after the
  // shared_ptr owns the bar, because it takes weak references to it through selfBar().
  auto bar = std::shared_ptr<KLInputToolBar>(new KLInputToolBar(frame, inputType));
  bar->build(superView);
  return bar;
}

std::shared_ptr<KLInputToolBar> KLInputToolBar::initWithFrame_superView(pf::Rect frame,
                                                                        const std::shared_ptr<pf::View>& superView) {
  return initWithFrame_superView_inputType(frame, superView, KLInputToolBarTypeAudience);
}

KLInputToolBar::KLInputToolBar(const pf::Rect& frame, int inputType) : pf::View(frame), inputToolBarType_(inputType) {}

// Observers made with the bar as owner go with it.
KLInputToolBar::~KLInputToolBar() = default;

std::shared_ptr<KLInputToolBar> KLInputToolBar::selfBar() { return std::static_pointer_cast<KLInputToolBar>(self()); }

std::shared_ptr<pf::Button> KLInputToolBar::makeButton(pf::Rect frame, const char* normal, const char* highlighted,
                                                       void (KLInputToolBar::*action)(pf::View*)) {
  auto b = pf::Button::create(pf::ButtonType::Custom, frame);
  b->setImage(AppImages::named(normal), pf::ControlState::Normal);
  b->setImage(AppImages::named(highlighted), pf::ControlState::Highlighted);
  b->setExclusiveTouch(true);
  b->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin);
  b->setHidden(true);
  // A null action, used by "+", gets no target; the radial menu made over it handles its touches.
  if (action) {
    std::weak_ptr<KLInputToolBar> weak = selfBar();
    // The weak capture keeps the button from holding the bar alive. A tap after the bar is gone
    // does nothing.
    b->addTarget(weak, [weak, action](pf::Control& c) {
      if (auto bar = weak.lock()) ((*bar).*action)(&c);
    }, pf::ControlEvent::TouchUpInside);
  }
  addSubview(b);
  return b;
}

void KLInputToolBar::build(const std::shared_ptr<pf::View>& superView) {
  isInputBarRose_ = false;
  superView_ = superView;
  std::weak_ptr<KLInputToolBar> weak = selfBar();
  const double w = bounds().width();

  // The background view gets no image until setBackgroundImage is called.
  ivBackground_ = pf::ImageView::create(nullptr);
  ivBackground_->setFrame({0, 0, w, bounds().height()});
  addSubview(ivBackground_);

  textView_ = pf::GrowingTextView::create(kTextFrame);
  ivTextBox_ = pf::ImageView::create(AppImages::named("zq_show_bg_comment_box_input_normal"));
  ivTextBox_->setFrame(textView_->bounds());
  ivTextBox_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  // Index 0 puts the box image behind the text.
  textView_->insertSubview(ivTextBox_, 0);
  textView_->setBackgroundColor(pf::Color::clear());
  auto inner = textView_->internalTextView();
  inner->setBackgroundColor(pf::Color::clear());
  inner->setScrollIndicatorInsets({5, 0, 5, 0});
  inner->setReturnKeyType(pf::ReturnKeyType::Send);
  // The return key shows Send and stays disabled while the text is empty. Pressing it is caught in
  // shouldChangeTextInRange.
  inner->setEnablesReturnKeyAutomatically(true);
  inner->setScrollsToTop(false);
  textView_->setFont(pf::Font::system(15));
  textView_->setMinNumberOfLines(1);
  // The view grows from one to five lines, and each change of height goes through
  // growingTextView_willChangeHeight.
  textView_->setMaxNumberOfLines(5);
  textView_->setDelegate(std::static_pointer_cast<pf::GrowingTextViewDelegate>(selfBar()));
  addSubview(textView_);

  // The hold button takes the text view's frame and is shown in its place by btnSpeakAction.
  btnSpeakHold_ = pf::Button::create(pf::ButtonType::Custom, kTextFrame);
  btnSpeakHold_->setBackgroundImage(AppImages::named("zq_show_bg_comment_box_speak_normal"), pf::ControlState::Normal);
  btnSpeakHold_->setBackgroundImage(AppImages::named("zq_show_bg_comment_box_speak_click"), pf::ControlState::Highlighted);
  btnSpeakHold_->setTitle("按住 说话", pf::ControlState::Normal);
  btnSpeakHold_->setFont(pf::Font::system(17));
  btnSpeakHold_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  btnSpeakHold_->setExclusiveTouch(true);
  btnSpeakHold_->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin);
  btnSpeakHold_->setHidden(true);
  using Hold = void (KLInputToolBarDelegate::*)(KLInputToolBar&, pf::View*);
  // Maps each touch phase of the hold button to one delegate operation.
  const std::pair<unsigned, Hold> holds[] = {
      {pf::ControlEvent::TouchDown, &KLInputToolBarDelegate::toolBar_btnSpeakHoldStartAction},
      {pf::ControlEvent::TouchUpInside, &KLInputToolBarDelegate::toolBar_btnSpeakHoldStopAction},
      {pf::ControlEvent::TouchUpOutside, &KLInputToolBarDelegate::toolBar_btnSpeakHoldCancelAction},
      {pf::ControlEvent::TouchDragExit, &KLInputToolBarDelegate::toolBar_btnSpeakHoldChangeToCancelStatusAction},
      {pf::ControlEvent::TouchDragEnter, &KLInputToolBarDelegate::toolBar_btnSpeakHoldChangeToContinueStatusAction},
  };
  for (const auto& [event, action] : holds)
    btnSpeakHold_->addTarget(weak, [weak, hold = action](pf::Control& c) {
      auto bar = weak.lock();
      if (!bar) return;
      if (auto d = bar->delegate()) ((*d).*hold)(*bar, &c);
    }, event);
  addSubview(btnSpeakHold_);

  // The emoji keyboard is placed at y equal to the owner's height, just below its bottom edge,
  // until emojiUp raises it. Without an owner no emoji view exists, and emojiUp and emojiDown
  // return at once.
  if (!emojiView_ && superView) {
    const double h = superView->bounds().height();
    emojiView_ = KLEmojiView::initWithFrame({0, h, w, kEmojiHeight});
    emojiView_->setDelegate(std::static_pointer_cast<KLEmojiViewDelegate>(selfBar()));
    superView->addSubview(emojiView_);
  }

  btnSpeak_ = makeButton(kSlotLeft, "zq_show_comment_speak_normal", "zq_show_comment_speak_click",
                         &KLInputToolBar::btnSpeakAction);
  btnEmoji_ = makeButton(kSlotLeft, "zq_show_comment_emoji_normal", "zq_show_comment_emoji_click",
                         &KLInputToolBar::btnEmojiAction);
  btnKeyboard_ = makeButton(kSlotLeft, "zq_show_comment_keyboard_normal", "zq_show_comment_keyboard_click",
                            &KLInputToolBar::btnKeyboardAction);
  ivMore_ = makeButton(kSlotMiddle, "zq_show_comment_+_nomarl", "zq_show_comment_+_click", nullptr);
  // "+" is visible while makeMenu measures from it; setInputBarType later hides it in every layout
  // except ChatAnchor.
  ivMore_->setHidden(false);
  makeMenu();
  btnCamera_ = makeButton(kSlotMiddle, "zq_show_comment_photo_nomarl", "zq_show_comment_photo_click",
                          &KLInputToolBar::btnCameraAction);
  btnGift_ = makeButton(kSlotMiddle, "zq_show_comment_gift_normal", "zq_show_comment_gift_click",
                        &KLInputToolBar::btnGiftAction);
  btnSubmit_ = pf::Button::create(pf::ButtonType::Custom, {w - 45, 6, 40, 34});
  btnSubmit_->setBackgroundImage(AppImages::named("button_red_ok_normal"), pf::ControlState::Normal);
  btnSubmit_->setBackgroundImage(AppImages::named("button_red_ok_click"), pf::ControlState::Highlighted);
  btnSubmit_->setFont(pf::Font::boldSystem(13));
  btnSubmit_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnSubmit_->setExclusiveTouch(true);
  btnSubmit_->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin);
  btnSubmit_->setEnabled(false);
  btnSubmit_->addTarget(weak, [weak](pf::Control& c) {
    if (auto bar = weak.lock()) bar->btnSubmitAction(&c);
  }, pf::ControlEvent::TouchUpInside);
  addSubview(btnSubmit_);

  addNotification();
  // The layout is chosen only after every button exists, since setInputBarType touches each of
  // them.
  setInputBarType(inputToolBarType_);
  if (superView) superView->addSubview(self());
}

void KLInputToolBar::makeMenu() {
  // Item 0 is the camera and item 1 the emoji keyboard, matching radialMenu_didSelectIndex.
  const char* contents[] = {"zq_show_comment_photo", "zq_show_comment_expression"};
  std::vector<std::shared_ptr<pf::RadialMenuItem>> items;
  for (const char* content : contents)
    items.push_back(pf::RadialMenuItem::create(AppImages::named("zq_show_bg_comment_1"),
                                               AppImages::named("zq_show_bg_comment_1_click"),
                                               AppImages::named(content)));
  btnMoreMenu_ = pf::RadialMenu::create(pf::Screen::bounds(), items, ivMore_);
  btnMoreMenu_->setDelegate(std::static_pointer_cast<pf::RadialMenuDelegate>(selfBar()));
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->setTag(pf::RadialMenu::kTagBase + static_cast<int>(i));
  // Measured again when "+" is touched; the bar is not in its owner's view yet.
  const pf::Point start{frame().x() + ivMore_->center().x - btnMoreMenu_->frame().x(),
                        frame().y() + ivMore_->center().y - btnMoreMenu_->frame().y()};
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& item = *items[i];
    const double n = static_cast<double>(i);
    item.startPoint = start;
    // For item 1, the end point is x 90, 60 above the start; the near point is x 85, 55 above; the
    // far point is x 95, 65 above. Item 0 uses x 30 for all three.
    item.endPoint = {30 + 60 * n, start.y - 60};
    item.nearPoint = {30 + 55 * n, start.y - 55};
    item.farPoint = {30 + 65 * n, start.y - 65};
    item.setCenter(start);
  }
}

void KLInputToolBar::setSubmitTitle(const std::string& title) { btnSubmit_->setTitle(title, pf::ControlState::Normal); }

void KLInputToolBar::setBackgroundImage(std::shared_ptr<const pf::Image> image) {
  if (image) {
    // A 20-high image gets 10-point caps at the top and bottom, with none at the sides.
    const double half = image->size().height / 2;
    image = image->withCapInsets({half, 0, half, 0});
  }
  ivBackground_->setImage(std::move(image));
}

void KLInputToolBar::setInputBarType(int type) {
  inputToolBarType_ = type;
  // Every layout starts with the keyboard and hold buttons hidden and the text view shown.
  btnKeyboard_->setHidden(true);
  btnSpeakHold_->setHidden(true);
  textView_->setHidden(false);
  // For a type outside 0 to 4 only the resets above happen; the other buttons keep their previous
  // visibility.
  if (type < KLInputToolBarTypeMessage || type > KLInputToolBarTypeVideoAnchor) return;
  // ChatAnchor shows the speak button in the left slot; every other layout shows the emoji button
  // there.
  const bool left[] = {type != KLInputToolBarTypeChatAnchor, type == KLInputToolBarTypeChatAnchor};
  btnEmoji_->setHidden(!left[0]);
  btnSpeak_->setHidden(!left[1]);
  btnCamera_->setHidden(type != KLInputToolBarTypeMessage);
  btnGift_->setHidden(type != KLInputToolBarTypeAudience);
  ivMore_->setHidden(type != KLInputToolBarTypeChatAnchor);
  if (type == KLInputToolBarTypeVideoAnchor) textView_->setFrame(kLongTextFrame);
}

// ---- Moves.

double KLInputToolBar::ownerHeight() const {
  auto owner = superView_.lock();
  // Once the owner is gone, moves are measured against the screen height.
  return owner ? owner->bounds().height() : pf::Screen::bounds().height();
}

void KLInputToolBar::moveTo(double y) {
  std::weak_ptr<pf::View> weak = self();
  // The weak capture lets the animation skip a bar that was released in the meantime.
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [weak, y] {
    if (auto v = weak.lock()) {
      const pf::Rect f = v->frame();
      v->setFrame({f.x(), y, f.width(), f.height()});
    }
  });
}

void KLInputToolBar::moveToNormal() {
  isInputBarRose_ = false;
  // With an owner 667 high and a bar 44 high, the bar ends at y 623.
  moveTo(ownerHeight() - frame().height());
  post(kInputToolBarWillHideNotification);
}

void KLInputToolBar::moveOverKeyboard(double keyboardHeight) {
  isInputBarRose_ = true;
  // With an owner 667 high, a 216 keyboard and a 44 bar, y is 667 - 216 - 44 = 407.
  moveTo(ownerHeight() - keyboardHeight - frame().height());
}

void KLInputToolBar::moveOverEmoji() {
  // Doesn't set isInputBarRose_; the emoji show observer calls emojiUp right after, and emojiUp
  // sets it.
  moveTo(ownerHeight() - frame().height() - kEmojiHeight);
  post(kInputToolBarWillShowNotification);
}

void KLInputToolBar::emojiUp() {
  if (!emojiView_) return;
  isInputBarRose_ = true;
  const double h = ownerHeight();
  // Brought to the front so the emoji keyboard is above the owner's other subviews. With an owner
  // 667 high it slides to y 451.
  if (auto owner = superView_.lock()) owner->bringSubviewToFront(emojiView_);
  std::weak_ptr<KLEmojiView> weak = emojiView_;
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [weak, h] {
    if (auto e = weak.lock()) {
      const pf::Rect f = e->frame();
      e->setFrame({f.x(), h - kEmojiHeight, f.width(), f.height()});
    }
  });
  emojiView_->riseEmoji();
}

void KLInputToolBar::emojiDown() {
  if (!emojiView_) return;
  const double h = ownerHeight();
  std::weak_ptr<KLEmojiView> weak = emojiView_;
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [weak, h] {
    if (auto e = weak.lock()) {
      const pf::Rect f = e->frame();
      // Slides back to the owner's height, below its visible area.
      e->setFrame({f.x(), h, f.width(), f.height()});
    }
  });
  emojiView_->hideEmoji();
}

void KLInputToolBar::keyboardWillShow(const pf::Notification& n) {
  // Only the keyboard of this bar's own text view moves it.
  if (!textView_->isFirstResponder()) return;
  // A focused text view brings the layout's buttons back, for example the emoji button in place of
  // the keyboard button.
  updateKeyboardBtnStatusInTextViewBecomeFirstResponder();
  const pf::Rect end =
      pf::Keyboard::rectFromValue(n.userInfo.isDict() ? n.userInfo[pf::kKeyboardFrameEndUserInfoKey] : pf::Value());
  moveOverKeyboard(end.height());
  // The system keyboard takes over from the emoji keyboard.
  if (emojiView_ && emojiView_->isShowedEmoji()) emojiDown();
}

void KLInputToolBar::keyboardWillHide(const pf::Notification&) {
  // The emoji keyboard taking the keyboard's place keeps the bar up.
  if (emojiView_ && emojiView_->isShowedEmoji()) return;
  moveToNormal();
}

// ---- States.

void KLInputToolBar::setInputStatusNormal() {
  // Dropping focus makes the system keyboard hide as well.
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
  moveToNormal();
  updateKeyboardBtnStatusInTextViewBecomeFirstResponder();
  post(kEmojiViewWillHideNotification);
  post(kInputToolBarWillHideNotification);
}

void KLInputToolBar::changeToKeyboardStatus() { btnKeyboardAction(btnKeyboard_.get()); }

// True while the hold button is visible. This is not the isVoiceSpeakStatus_ flag, which only the
// owner sets.
bool KLInputToolBar::getVoiceSpeakStatus() const { return !btnSpeakHold_->isHidden(); }

void KLInputToolBar::refreshButtonSubmitStatus() { btnSubmit_->setEnabled(!textView_->text().empty()); }

void KLInputToolBar::updateKeyboardBtnStatusInTextViewBecomeFirstResponder() {
  // Acts only while the keyboard button is showing, which means the emoji or voice mode is on.
  if (btnKeyboard_->isHidden()) return;
  switch (inputToolBarType_) {
    case KLInputToolBarTypeChatAnchor:
      btnSpeak_->setHidden(false);
      btnKeyboard_->setHidden(true);
      btnSpeakHold_->setHidden(true);
      // Leaving voice mode clears the placeholder.
      textView_->setPlaceholder("");
      break;
    case KLInputToolBarTypeVideoAnchor:
      btnEmoji_->setHidden(false);
      btnKeyboard_->setHidden(true);
      break;
    case KLInputToolBarTypeMessage:
    case KLInputToolBarTypeText:
    case KLInputToolBarTypeAudience:
      btnEmoji_->setHidden(false);
      btnKeyboard_->setHidden(true);
      // These layouts also send the emoji keyboard down.
      post(kEmojiViewWillHideNotification);
      break;
    default: break;
  }
}

// ---- Actions.

void KLInputToolBar::btnSpeakAction(pf::View*) {
  btnSpeak_->setHidden(true);
  // The keyboard button takes the speak button's slot. The text is cleared, so the send button is
  // disabled, and the bar returns to the bottom.
  btnKeyboard_->setFrame(btnSpeak_->frame());
  btnKeyboard_->setHidden(false);
  btnSpeakHold_->setHidden(false);
  bringSubviewToFront(btnSpeakHold_);
  textView_->setText("");
  refreshButtonSubmitStatus();
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
  moveToNormal();
  post(kEmojiViewWillHideNotification);
  post(kInputToolBarWillHideNotification);
}

void KLInputToolBar::btnEmojiAction(pf::View*) {
  // A tap while the emoji keyboard is up switches back to typing. Focusing the text view brings
  // the system keyboard, and keyboardWillShow then sends the emoji view down.
  if (emojiView_ && emojiView_->isShowedEmoji()) {
    post(kEmojiViewWillHideNotification);
    btnEmoji_->setHidden(false);
    btnKeyboard_->setHidden(true);
    textView_->becomeFirstResponder();
    return;
  }
  post(kEmojiViewWillShowNotification);
  // ChatAnchor has no keyboard button in the left slot; it shows the speak button again instead.
  if (inputToolBarType_ == KLInputToolBarTypeChatAnchor) {
    btnKeyboard_->setHidden(true);
    btnSpeak_->setHidden(false);
    btnSpeakHold_->setHidden(true);
  } else {
    btnKeyboard_->setFrame(btnEmoji_->frame());
    btnKeyboard_->setHidden(false);
    btnEmoji_->setHidden(true);
  }
  // Focus is dropped after the show notification is posted. keyboardWillHide leaves the bar up
  // only while the emoji view reports itself shown.
  if (textView_->isFirstResponder()) textView_->resignFirstResponder();
}

void KLInputToolBar::btnKeyboardAction(pf::View*) {
  updateKeyboardBtnStatusInTextViewBecomeFirstResponder();
  textView_->becomeFirstResponder();
}

void KLInputToolBar::btnCameraAction(pf::View* sender) {
  // Without a delegate the tap does nothing.
  if (auto d = delegate()) d->toolBar_btnCameraAction(*this, sender);
}

void KLInputToolBar::btnGiftAction(pf::View* sender) {
  if (auto d = delegate()) d->toolBar_btnGiftAction(*this, sender);
}

void KLInputToolBar::btnPictureAction(pf::View* sender) {
  if (auto d = delegate()) d->toolBar_btnPictureAction(*this, sender);
}

void KLInputToolBar::btnSubmitAction(pf::View* sender) {
  if (auto d = delegate()) d->toolBar_btnSubmitAction(*this, sender);
}

// ---- The radial menu.

void KLInputToolBar::inputToolBarMoreBtn_inView_superView(const std::shared_ptr<pf::Button>& more, pf::View& bar,
                                                          const std::shared_ptr<pf::View>& superView) {
  // Without an owner or a button there is nothing to measure against, so nothing changes.
  if (!superView || !more) return;
  // The menu is added to the owner only on the first touch; later touches only raise it to the
  // top.
  if (btnMoreMenu_->superview() != superView) superView->addSubview(btnMoreMenu_);
  superView->bringSubviewToFront(btnMoreMenu_);
  // The bar moves with the keyboards: the items start from where "+" is now.
  const pf::Point centre = bar.convertPointTo(more->center(), btnMoreMenu_.get());
  for (std::size_t i = 0; i < btnMoreMenu_->items().size(); ++i) {
    auto& item = *btnMoreMenu_->items()[i];
    const double n = static_cast<double>(i);
    item.startPoint = centre;
    item.endPoint = {30 + 60 * n, centre.y - 60};
    item.nearPoint = {30 + 55 * n, centre.y - 55};
    item.farPoint = {30 + 65 * n, centre.y - 65};
    // While the menu is open the items stay where they are, and only the points they move between
    // change.
    if (!btnMoreMenu_->isExpanding()) item.setCenter(centre);
  }
}

void KLInputToolBar::menuMoreButtonTouched(pf::RadialMenu&) {
  inputToolBarMoreBtn_inView_superView(ivMore_, *this, superView_.lock());
}

void KLInputToolBar::radialMenu_didSelectIndex(pf::RadialMenu&, int index) {
  // Any index other than 0 or 1 is ignored.
  if (index == 0) btnCameraAction(nullptr);
  else if (index == 1) btnEmojiAction(nullptr);
}

// ---- Notifications.

void KLInputToolBar::addNotification() {
  // Calling this twice adds no second set of observers.
  if (observing_) return;
  observing_ = true;
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<KLInputToolBar> weak = selfBar();
  // Each observer is owned by the bar and holds it weakly, so a notification that arrives after
  // the bar is gone is dropped.
  center.addObserver(pf::kKeyboardWillShowNotification, weak, [weak](const pf::Notification& n) {
    if (auto b = weak.lock()) b->keyboardWillShow(n);
  });
  center.addObserver(pf::kKeyboardWillHideNotification, weak, [weak](const pf::Notification& n) {
    if (auto b = weak.lock()) b->keyboardWillHide(n);
  });
  center.addObserver(kEmojiViewWillShowNotification, weak, [weak](const pf::Notification&) {
    if (auto b = weak.lock()) {
      b->moveOverEmoji();
      b->emojiUp();
    }
  });
  center.addObserver(kEmojiViewWillHideNotification, weak, [weak](const pf::Notification&) {
    if (auto b = weak.lock()) b->emojiDown();
  });
}

void KLInputToolBar::removeNotification() {
  if (!observing_) return;
  observing_ = false;
  // Removes every observer owned by the bar at once.
  pf::NotificationCenter::shared().removeObserver(std::weak_ptr<void>(self()));
}

std::shared_ptr<pf::View> KLInputToolBar::hitTest(pf::Point point) {
  // Runs on every hit test, so the send button matches the text before any touch is handled.
  refreshButtonSubmitStatus();
  return pf::View::hitTest(point);
}

void KLInputToolBar::removeInputToolBar() {
  // The emoji view and the menu live in the owner's view, so they are removed separately before
  // the bar itself.
  if (emojiView_) emojiView_->removeFromSuperview();
  if (btnMoreMenu_) btnMoreMenu_->removeFromSuperview();
  removeNotification();
  removeFromSuperview();
}

// ---- Text.

void KLInputToolBar::emojiSelected(const std::string& token) {
  const std::string text = textView_->text();
  auto inner = textView_->internalTextView();
  pf::TextRange selection = inner->selectedRange();
  const std::size_t length = pf::utf16Length(text);
  // A selection starting past the end falls back to the start. One running past the end is cut to
  // end there.
  if (selection.location > length) selection = {0, 0};
  if (selection.end() > length) selection.length = length - selection.location;
  if (text.empty()) {
    textView_->setText(token);
    inner->setSelectedRange({pf::utf16Length(token), 0});
  } else {
    // The token takes the selection's place, so the next key types after it instead of
    // overwriting what was selected.
    const std::size_t from = pf::utf16ToByteOffset(text, selection.location);
    // For text "ab", selection {1,1} and a 3-unit token, from is 1 and to is 2. The text becomes
    // "a" + token, and the caret lands at 4.
    const std::size_t to = pf::utf16ToByteOffset(text, selection.end());
    textView_->setText(text.substr(0, from) + token + text.substr(to));
    inner->setSelectedRange({selection.location + pf::utf16Length(token), 0});
  }
  refreshButtonSubmitStatus();
}

bool KLInputToolBar::growingTextView_shouldChangeTextInRange_replacementText(pf::GrowingTextView&, pf::TextRange,
                                                                            const std::string& text) {
  // The return key sends, with the bar itself as sender. Returning false keeps the newline out of
  // the text.
  if (text == "\n") {
    btnSubmitAction(this);
    return false;
  }
  return true;
}

void KLInputToolBar::growingTextViewDidChange(pf::GrowingTextView&) { refreshButtonSubmitStatus(); }

void KLInputToolBar::growingTextViewDidEndEditing(pf::GrowingTextView&) { refreshButtonSubmitStatus(); }

void KLInputToolBar::growingTextView_willChangeHeight(pf::GrowingTextView& g, double height) {
  // When the text view grows from 35 to 53, d is -18. The bar moves up 18 and grows by 18, so its
  // bottom edge stays in place.
  const double d = g.frame().height() - height;
  const pf::Rect f = frame();
  setFrame({f.x(), f.y() + d, f.width(), f.height() - d});
  ivBackground_->setFrame({0, 0, f.width(), f.height() - d});
}
