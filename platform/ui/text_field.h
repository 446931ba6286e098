// pf::TextField: a one-line text input. Tapping it (or becomeFirstResponder()) starts editing:
// the delegate may refuse, the keyboard shows (see keyboard.h) and EditingDidBegin is sent.
// Typing goes through insertText()/deleteBackward()/replaceText(), each asking the delegate's
// should-change first; pressReturn() asks should-return. Resigning ends editing and hides the
// keyboard unless another text input takes over. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/attributed_text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/control.h"
#include "platform/ui/keyboard.h"

namespace pf {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& tf) { (void)tf; return true; }
  virtual void textFieldDidBeginEditing(TextField& tf) { (void)tf; }
  virtual bool textFieldShouldEndEditing(TextField& tf) { (void)tf; return true; }
  virtual void textFieldDidEndEditing(TextField& tf) { (void)tf; }
  virtual bool textField_shouldChangeCharactersInRange_replacementString(TextField& tf, TextRange range,
                                                                        const std::string& replacement) {
    (void)tf, (void)range, (void)replacement;
    return true;
  }
  virtual bool textFieldShouldClear(TextField& tf) { (void)tf; return true; }
  virtual bool textFieldShouldReturn(TextField& tf) { (void)tf; return true; }
};

class TextField : public Control {
 public:
  static std::shared_ptr<TextField> create(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);  // no delegate call, as when the app sets it
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
  const Font& font() const { return font_; }
  void setFont(Font f) { font_ = std::move(f); setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool on) { secure_ = on; setNeedsDisplay(); }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
  TextBorderStyle borderStyle() const { return border_; }
  void setBorderStyle(TextBorderStyle b) { border_ = b; setNeedsDisplay(); }
  TextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
  // Shrink to fit: a text wider than its rect is drawn in a smaller font, down to the minimum
  // size (at least 1 point); below that it is cut at the edge.
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool on) { adjustsFont_ = on; setNeedsDisplay(); }
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double size) { minimumFontSize_ = size; setNeedsDisplay(); }
  // The font the text is drawn in now: the field's, or the shrunk one.
  Font displayFont() const;
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  bool isEditing() const { return editing_; }

  // Typing, as the keyboard would. Each returns whether the text changed.
  bool insertText(const std::string& text);
  bool deleteBackward();
  bool replaceText(TextRange range, const std::string& replacement);
  // The return key: asks the delegate; sends EditingDidEndOnExit when it agrees (and then
  // resigns when someone listens for that event, as the phone did).
  bool pressReturn();
  // The clear button.
  bool clear();

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool showsKeyboard() const override { return true; }
  void touchesEnded(const std::vector<Touch>& touches) override;
  void draw(Canvas& canvas) override;
  // The text as drawn (bullets for secure entry).
  std::string displayText() const;
  // Where the text is drawn, while editing and not, and where the placeholder is; by default the
  // bounds, less 7 points at each side when there is a border.
  virtual Rect textRectForBounds(Rect bounds) const;
  virtual Rect editingRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }
  virtual Rect placeholderRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }

 protected:
  explicit TextField(const Rect& frame);
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  void changed();
  std::string text_, placeholder_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  TextBorderStyle border_ = TextBorderStyle::None;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  bool clearsOnBegin_ = false;
  bool adjustsFont_ = false;
  double minimumFontSize_ = 0;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace pf
