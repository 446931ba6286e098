/*
 * Builds and runs the one-field editor for the own details: a multi-line text view in a framed box
 * for the signature, otherwise a single-line field with a built-in count and clear button, plus a
 * hint picture for the nickname. While the user types, the count left against the type's limit is
 * measured in UTF-16 units and shown grey, or red and negative once exceeded. Saving (the
 * navigation bar's OK, return, or a line break in the signature) checks blankness and length,
 * locks the control and hands the text and type to the delegate. The delegate's later getResInfo
 * call unlocks the control and pops the page when it is on top.
 */
#include "profile/editMyPage.h"

#include <algorithm>
#include <cstdio>

#include "app/AppImages.h"
#include "common/BlankText.h"
#include "platform/core/run_loop.h"
#include "platform/core/utf16.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

namespace {

// How long each error flash stays up, in seconds.
constexpr double kHudSeconds = 2.0;
// Grey marks a count within the limit, red an overrun; both the field's count and the signature's
// count label use them.
const pf::Color kCountGrey = pf::Color::fromRGBA(105 / 255.0, 105 / 255.0, 105 / 255.0);
const pf::Color kCountRed = pf::Color(0xFFED716Bu);
const pf::Color kTextColour = pf::Color(0xFF666666u);

// Flashes on the key window; with no key window nothing is shown and the text is dropped.
void flashError(const std::string& text) {
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, text, kHudSeconds, pf::HudStyle::Error);
}

// The one-line field: its background picture, a left padding and a right area for the clear
// button, both always there.
class DetailTextField : public pf::TextField {
 public:
  // The constructor is private, so fields come through here; the left and right paddings are fixed
  // at creation and shape every text rect.
  static std::shared_ptr<DetailTextField> create(pf::Rect frame, double leftPadding, double rightWidth) {
    auto f = std::shared_ptr<DetailTextField>(new DetailTextField(frame));
    f->left_ = leftPadding;
    f->right_ = rightWidth;
    return f;
  }
  void setBackground(std::shared_ptr<const pf::Image> picture) {
    background_ = std::move(picture);
    setNeedsDisplay();
  }
  // Narrows the text to the strip between the left padding and the right area, clamped at 0 wide.
  // Example: a 302-wide field with padding 10 and right area 43 lays text out 249 wide from x 10,
  // leaving free the strip where the clear button sits.
  pf::Rect textRectForBounds(pf::Rect bounds) const override {
    return pf::Rect{bounds.x() + left_, bounds.y(), std::max(0.0, bounds.width() - left_ - right_), bounds.height()};
  }
  // The background goes down before the base drawing so the text and caret stay on top of it.
  void draw(pf::Canvas& canvas) override {
    if (background_) canvas.drawImage(*background_, bounds());
    pf::TextField::draw(canvas);
  }

 private:
  explicit DetailTextField(const pf::Rect& frame) : pf::TextField(frame) {}
  std::shared_ptr<const pf::Image> background_;
  double left_ = 0, right_ = 0;
};

// Lengths count UTF-16 units, so a character outside the basic plane, such as most emoji, counts
// as 2 against the limit.
int lengthOf(const std::string& text) { return static_cast<int>(pf::utf16Length(text)); }

}  // namespace

std::shared_ptr<editMyPage> editMyPage::init() { return std::shared_ptr<editMyPage>(new editMyPage()); }

// Unknown types get 0, so any non-empty text fails the save check for them.
int editMyPage::limitForType(int editType) {
  switch (editType) {
    case EditTypeNickname: return 10;
    case EditTypeSignature: return 20;
    case EditTypeQQ:
    case EditTypeWeibo: return 30;
    default: return 0;
  }
}

std::string editMyPage::titleForType(int editType) {
  switch (editType) {
    case EditTypeNickname: return "更改昵称";
    case EditTypeSignature: return "更改签名";
    case EditTypeQQ: return "更改QQ";
    case EditTypeWeibo: return "更改微博";
    default: return "";
  }
}

// Inclusive: text exactly at the limit passes.
bool editMyPage::IsLimitLength_size(const std::string& text, int limit) { return lengthOf(text) <= limit; }

// Before viewDidLoad no control exists, so only the stored text changes and viewDidLoad copies it
// in later; afterwards it goes into whichever control exists and the field's count is refreshed.
void editMyPage::setEditName(std::string text) {
  editName_ = std::move(text);
  if (editTextName_) {
    editTextName_->setText(editName_);
    refreshClearTextButton(lengthOf(editName_));
  }
  if (editTextSig_) editTextSig_->setText(editName_);
}

void editMyPage::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  const double width = v->bounds().width();
  // The button targets capture only the weak pointer, so the buttons do not keep the page alive; a
  // tap after the page is gone does nothing.
  auto self = std::static_pointer_cast<editMyPage>(shared_from_this());
  std::weak_ptr<editMyPage> weak = self;
  // The signature gets a text view inside a 300 by 150 box; this branch returns early, so
  // editTextName_ and clearTextButton_ stay null and the field-only helpers return at once.
  if (editType_ == EditTypeSignature) {
    auto box = pf::ImageView::create(pf::Rect{10, 10, 300, 150});
    if (auto pic = AppImages::named("search_dialog-box")) box->setImage(pic->withCapInsets({5, 5, 5, 5}));
    box->setUserInteractionEnabled(true);
    box->layer().shadowOffset = {5, 3};
    box->layer().shadowRadius = 8;
    box->layer().cornerRadius = 8;
    v->addSubview(box);
    editTextSig_ = pf::TextView::create(box->bounds());
    editTextSig_->setBackgroundColor(pf::Color::clear());
    editTextSig_->setFont(pf::Font::boldSystem(15));
    editTextSig_->setTextColor(kTextColour);
    editTextSig_->setReturnKeyType(pf::ReturnKeyType::Done);
    editTextSig_->setEditable(true);
    editTextSig_->setText(editName_);
    editTextSig_->setDelegate(std::static_pointer_cast<pf::TextViewDelegate>(self));
    box->addSubview(editTextSig_);
    auto clearPic = AppImages::named("icon_remove_big");
    const pf::Size cs = clearPic ? clearPic->size() : pf::Size{24, 24};
    // The count label and clear button sit 10 above the box bottom, sized by the clear picture;
    // with the picture missing (24 by 24) y is 150 - 10 - 24 = 116.
    const double y = box->bounds().height() - 10 - cs.height;
    // The label ends 30 before the box's right edge, left of the clear button; it stays empty
    // until editing begins and refreshSignatureCount fills it.
    editSigCont_ = pf::Label::create(pf::Rect{0, y, box->bounds().width() - 30, cs.height});
    editSigCont_->setTextAlignment(pf::TextAlignment::Right);
    editSigCont_->setTextColor(kCountGrey);
    editSigCont_->setFont(pf::Font::system(15));
    editSigCont_->setBackgroundColor(pf::Color::clear());
    box->addSubview(editSigCont_);
    auto clear = pf::Button::create(pf::ButtonType::Custom, pf::Rect{box->bounds().width() - 5 - cs.width, y, cs.width, cs.height});
    clear->setImage(clearPic, pf::ControlState::Normal);
    clear->addTarget(weak, [weak] { if (auto s = weak.lock()) s->ClickclearText(); }, pf::ControlEvent::TouchUpInside);
    box->addSubview(clear);
    return;
  }
  double y = 10;
  // Only the nickname gets the hint picture; the field then starts 8 below it instead of at 10.
  if (editType_ == EditTypeNickname) {
    auto hint = pf::ImageView::create(AppImages::named("textone"));
    hint->setFrame(pf::Rect{10, 10, hint->frame().width(), hint->frame().height()});
    v->addSubview(hint);
    y = hint->frame().maxY() + 8;
  }
  auto searchIcon = AppImages::named("icon_search");
  // The field spans the view less 9 on each side; its left padding is half the search icon's width
  // (10 without the icon) and the right 43 are kept for the clear button.
  auto field = DetailTextField::create(pf::Rect{9, y, width - 18, 40}, searchIcon ? searchIcon->size().width / 2 : 10, 43);
  field->setBackground(AppImages::named("bg_Search.png"));
  editTextName_ = field;
  editTextName_->setBorderStyle(pf::TextBorderStyle::None);
  // Sits inside the field at x = field width - 43, the reserved right strip, 5 from the top of the
  // 40-high field. Its title carries the count left and its image the clear mark; the negative
  // title inset pulls the count to the left of the image.
  clearTextButton_ = pf::Button::create(pf::ButtonType::Custom, pf::Rect{width - 18 - 43, 5, 42, 30});
  clearTextButton_->setImage(AppImages::named("icon_remove_big"), pf::ControlState::Normal);
  clearTextButton_->setImageEdgeInsets({0, 13, 0, 0});
  clearTextButton_->setTitleEdgeInsets({0, -44, 0, 0});
  clearTextButton_->setFont(pf::Font::system(13));
  clearTextButton_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->clearTextButtonAction(); },
                              pf::ControlEvent::TouchUpInside);
  editTextName_->addSubview(clearTextButton_);
  editTextName_->setFont(pf::Font::boldSystem(15));
  editTextName_->setTextAlignment(pf::TextAlignment::Left);
  editTextName_->setTextColor(kTextColour);
  editTextName_->setReturnKeyType(pf::ReturnKeyType::Done);
  editTextName_->setAdjustsFontSizeToFitWidth(true);
  editTextName_->setText(editName_);
  editTextName_->setDelegate(std::static_pointer_cast<pf::TextFieldDelegate>(self));
  v->addSubview(editTextName_);
  // Shows the starting count for the preset text, e.g. limit 30 and an 8-unit QQ number give "22".
  refreshClearTextButton(lengthOf(editName_));
}

void editMyPage::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setNavigationBarHidden(false, true);
    nav->setTitle_viewController(titleForType(editType_), selfController());
    nav->setRightBarButtonItemWithType(RightButtonTypeOk);
    nav->setRightButtinDelegate(std::static_pointer_cast<KLNavigationControllerDelegate>(
        std::static_pointer_cast<editMyPage>(shared_from_this())));
  }
  // The QQ field switches to the number pad each time the page appears; getResInfo switches it
  // back to the default keyboard.
  if (editType_ == EditTypeQQ && editTextName_) editTextName_->setKeyboardType(pf::KeyboardType::NumberPad);
}

void editMyPage::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  std::weak_ptr<editMyPage> weak = std::static_pointer_cast<editMyPage>(shared_from_this());
  // Focus is given on a later run-loop turn, and the weak capture skips it if the page is gone by
  // then; whichever control this type built takes focus.
  pf::RunLoop::main().post([weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->editTextName_) s->editTextName_->becomeFirstResponder();
    else if (s->editTextSig_) s->editTextSig_->becomeFirstResponder();
  });
}

// Falls back to the stored text when no control has been built yet.
std::string editMyPage::currentText() const {
  if (editTextName_) return editTextName_->text();
  if (editTextSig_) return editTextSig_->text();
  return editName_;
}

// Reads the same flags SaveName clears and enableEdit sets; false before any control exists, so OK
// does nothing then.
bool editMyPage::isEditable() const {
  if (editTextName_) return editTextName_->isEnabled();
  if (editTextSig_) return editTextSig_->isUserInteractionEnabled();
  return false;
}

// ---- Counting

void editMyPage::refreshClearTextButton(int length) {
  // Signature pages have no such button, so this returns at once for them.
  if (!clearTextButton_) return;
  const int limit = limitForType(editType_);
  char text[16];
  // Example with limit 10: 7 units show "3" in grey, 12 units show "-2" in red. 16 bytes hold any
  // int with its sign.
  if (length <= limit) std::snprintf(text, sizeof text, "%d", limit - length);
  else std::snprintf(text, sizeof text, "-%d", length - limit);
  clearTextButton_->setTitle(text, pf::ControlState::Normal);
  clearTextButton_->setTitleColor(length <= limit ? kCountGrey : kCountRed, pf::ControlState::Normal);
}

void editMyPage::refreshSignatureCount() {
  if (!editSigCont_ || !editTextSig_) return;
  // Counts the text view's current text, as it runs after editing begins and after each change.
  // Example: 23 units against 20 show "-3" in red.
  const int left = limitForType(EditTypeSignature) - lengthOf(editTextSig_->text());
  editSigCont_->setText(std::to_string(left));
  editSigCont_->setTextColor(left < 0 ? kCountRed : kCountGrey);
}

bool editMyPage::textField_shouldChangeCharactersInRange_replacementString(pf::TextField& tf, pf::TextRange range,
                                                                          const std::string& replacement) {
  // Predicts the length after the edit: current units plus the replacement's, less the replaced
  // range. Example: 9 units with 2 selected and one typed give 8. The edit is always allowed;
  // over-limit text is only stopped at save.
  const int length = lengthOf(tf.text()) + lengthOf(replacement) - static_cast<int>(range.length);
  refreshClearTextButton(length);
  return true;
}

bool editMyPage::textFieldShouldReturn(pf::TextField&) {
  // Return saves; returning false skips the field's default return handling.
  SaveName();
  return false;
}

void editMyPage::textViewDidBeginEditing(pf::TextView&) { refreshSignatureCount(); }

void editMyPage::textViewDidChange(pf::TextView&) { refreshSignatureCount(); }

bool editMyPage::textView_shouldChangeTextInRange_replacementText(pf::TextView&, pf::TextRange,
                                                                 const std::string& replacement) {
  // A line break saves instead of breaking the line.
  if (replacement == "\n") {
    // Only a replacement that is exactly one line break saves; longer replacements, even pasted
    // text containing breaks, go in as they are.
    SaveName();
    return false;
  }
  return true;
}

void editMyPage::clearTextButtonAction() {
  if (!editTextName_) return;
  editTextName_->setText("");
  // With the text gone the count shows the full limit.
  refreshClearTextButton(0);
}

void editMyPage::ClickclearText() {
  if (!editTextSig_) return;
  editTextSig_->setText("");
  // Resets the counter to the full signature limit of 20 in grey, matching an empty text.
  editSigCont_->setText(std::to_string(limitForType(EditTypeSignature)));
  editSigCont_->setTextColor(kCountGrey);
}

// ---- Saving

void editMyPage::rightButtonItemClick(const std::shared_ptr<pf::Button>&) {
  // While the control is locked after a save, further OK taps are ignored until enableEdit or
  // getResInfo unlocks it.
  if (!isEditable()) return;
  SaveName();
}

void editMyPage::closeKeyboard() {
  if (editTextName_) editTextName_->resignFirstResponder();
  if (editTextSig_) editTextSig_->resignFirstResponder();
}

void editMyPage::SaveName() {
  const std::string text = currentText();
  // Only a nickname must have non-blank text; the keyboard closes before the flash.
  if (editType_ == EditTypeNickname && BlankText::isBlank(text)) {
    closeKeyboard();
    flashError("昵称不能为空");
    return;
  }
  const int limit = limitForType(editType_);
  // Too long: flashes the excess and returns with the control unlocked and the keyboard still
  // open. Example: a 13-unit nickname against 10 reports 3.
  if (!IsLimitLength_size(text, limit)) {
    char message[64];
    std::snprintf(message, sizeof message, "您已经超出%d字", lengthOf(text) - limit);
    flashError(message);
    return;
  }
  closeKeyboard();
  // An emptied signature, QQ or weibo is a change too: it is handed over like any text.
  if (editTextName_) editTextName_->setEnabled(false);
  if (editTextSig_) editTextSig_->setUserInteractionEnabled(false);
  // The type number travels with the text, so one delegate method serves all four fields.
  if (auto d = Adelegate()) d->PostEditedInfo_Type(text, editType_);
}

// The flag is not read: any call unlocks the control, resets the QQ keyboard and closes the
// keyboard, and pops the page only when it is the navigation stack's top, leaving a covered page
// where it is.
void editMyPage::getResInfo(bool) {
  enableEdit();
  if (editTextName_) editTextName_->setKeyboardType(pf::KeyboardType::Default);
  closeKeyboard();
  auto nav = navigationController();
  if (nav && nav->topViewController() == selfController()) nav->popViewControllerAnimated(true);
}

// Undoes SaveName's lock on whichever control exists.
void editMyPage::enableEdit() {
  if (editTextName_) editTextName_->setEnabled(true);
  if (editTextSig_) editTextSig_->setUserInteractionEnabled(true);
}
