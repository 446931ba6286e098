// pf::TextView: a scrolling, multi-line text input (or a read-only text display when not
// editable). Editing works as in text_field.h; pressReturn() types a line break through the
// delegate's should-change, which is where the app intercepts "\n". The content size follows
// the text. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/attributed_text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/scroll_view.h"

namespace pf {

class TextView;

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "TextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "TextViewTextDidEndEditingNotification";

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& tv) { (void)tv; return true; }
  virtual void textViewDidBeginEditing(TextView& tv) { (void)tv; }
  virtual bool textViewShouldEndEditing(TextView& tv) { (void)tv; return true; }
  virtual void textViewDidEndEditing(TextView& tv) { (void)tv; }
  virtual bool textView_shouldChangeTextInRange_replacementText(TextView& tv, TextRange range, const std::string& text) {
    (void)tv, (void)range, (void)text;
    return true;
  }
  virtual void textViewDidChange(TextView& tv) { (void)tv; }
  virtual void textViewDidChangeSelection(TextView& tv) { (void)tv; }
};

class TextView : public ScrollView {
 public:
  static std::shared_ptr<TextView> create(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);  // no delegate call
  const Font& font() const { return font_; }
  void setFont(Font f) { font_ = std::move(f); updateContentSize(); setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  bool isEditable() const { return editable_; }
  void setEditable(bool on);
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
  // With this on, the return key does nothing while the text is empty (as the phone greys it).
  bool enablesReturnKeyAutomatically() const { return autoReturn_; }
  void setEnablesReturnKeyAutomatically(bool on) { autoReturn_ = on; }
  bool isReturnKeyEnabled() const { return !autoReturn_ || !text_.empty(); }
  TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(TextAutocorrectionType t) { autocorrection_ = t; }
  TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(TextAutocapitalizationType t) { autocapitalization_ = t; }
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange r);
  std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TextViewDelegate> d);
  bool isEditing() const { return editing_; }
  // Padding between the bounds and the text.
  static constexpr double kPadding = 8;

  bool insertText(const std::string& text);  // at the selection
  bool deleteBackward();
  bool replaceText(TextRange range, const std::string& replacement);
  bool pressReturn() { return isReturnKeyEnabled() && insertText("\n"); }

  // The height the text takes at the view's width (padding included).
  double textHeight() const;

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool showsKeyboard() const override { return true; }
  void touchesEnded(const std::vector<Touch>& touches) override;
  void draw(Canvas& canvas) override;

 protected:
  explicit TextView(const Rect& frame);
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void boundsDidChange(const Rect& old) override;

 private:
  void updateContentSize();
  ParagraphStyle style() const;
  std::string text_;
  Font font_ = Font::system(12);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  bool autoReturn_ = false;
  TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
  TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
  TextRange selection_;
  std::weak_ptr<TextViewDelegate> textDelegate_;
  bool editing_ = false;
};

}  // namespace pf
