// pf::GrowingTextView: a text input that grows with its text from minNumberOfLines to
// maxNumberOfLines lines (then scrolls), telling its delegate before and after each change of
// height; it shows a placeholder while empty. Wraps a TextView. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/text_view.h"

namespace pf {

class GrowingTextView;

// Every method has a default body, so a delegate overrides only what it needs; the Should methods
// default to true, which allows the action.
class GrowingTextViewDelegate {
 public:
  virtual ~GrowingTextViewDelegate() = default;
  virtual bool growingTextViewShouldBeginEditing(GrowingTextView& g) { (void)g; return true; }
  virtual void growingTextViewDidBeginEditing(GrowingTextView& g) { (void)g; }
  virtual void growingTextViewDidEndEditing(GrowingTextView& g) { (void)g; }
  virtual bool growingTextView_shouldChangeTextInRange_replacementText(GrowingTextView& g, TextRange range,
                                                                      const std::string& text) {
    (void)g, (void)range, (void)text;
    return true;
  }
  virtual void growingTextViewDidChange(GrowingTextView& g) { (void)g; }
  // Sent from refreshHeight before the frame changes, with the new height. didChangeHeight follows
  // once the frame is set or its animation ends.
  virtual void growingTextView_willChangeHeight(GrowingTextView& g, double height) { (void)g, (void)height; }
  virtual void growingTextView_didChangeHeight(GrowingTextView& g, double height) { (void)g, (void)height; }
  // Asked only when the replacement text is exactly a line break; returning false blocks it.
  virtual bool growingTextViewShouldReturn(GrowingTextView& g) { (void)g; return true; }
};

// Serves as the delegate of its own inner TextView and forwards each event to the
// GrowingTextViewDelegate.
class GrowingTextView : public View, public TextViewDelegate {
 public:
  static std::shared_ptr<GrowingTextView> create(Rect frame = {});

  std::shared_ptr<TextView> internalTextView() const { return textView_; }
  std::string text() const { return textView_->text(); }
  void setText(std::string text);
  void setFont(Font f);
  const std::string& placeholder() const { return placeholder_->text(); }
  void setPlaceholder(std::string p);
  int minNumberOfLines() const { return minLines_; }
  void setMinNumberOfLines(int n);
  int maxNumberOfLines() const { return maxLines_; }
  void setMaxNumberOfLines(int n);
  // When false, refreshHeight sets the frame and tells the delegate at once.
  bool animateHeightChange = true;
  // In seconds.
  static constexpr double kHeightAnimationDuration = 0.1;
  // Held weakly: returns null once the delegate is destroyed, and every forward then falls back to
  // the default behaviour.
  std::shared_ptr<GrowingTextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GrowingTextViewDelegate> d) { delegate_ = std::move(d); }

  // Focus lives in the inner view, so these calls only forward to it.
  bool becomeFirstResponder() override { return textView_->becomeFirstResponder(); }
  bool resignFirstResponder() override { return textView_->resignFirstResponder(); }
  bool isFirstResponder() const { return textView_->isFirstResponder(); }
  // Typing through the internal view; a line break asks growingTextViewShouldReturn first.
  bool insertText(const std::string& text) { return textView_->insertText(text); }
  bool pressReturn();

  // TextViewDelegate.
  bool textViewShouldBeginEditing(TextView& tv) override;
  void textViewDidBeginEditing(TextView& tv) override;
  void textViewDidEndEditing(TextView& tv) override;
  bool textView_shouldChangeTextInRange_replacementText(TextView& tv, TextRange range, const std::string& text) override;
  void textViewDidChange(TextView& tv) override;

  void layoutSubviews() override;
  // The height the view wants for its text now.
  double fittingHeight() const;

 protected:
  // Protected so that create builds the view and runs setUp once a shared_ptr owns it.
  explicit GrowingTextView(const Rect& frame);
  void setUp();

 private:
  void refreshHeight();
  std::shared_ptr<TextView> textView_;
  std::shared_ptr<Label> placeholder_;
  std::weak_ptr<GrowingTextViewDelegate> delegate_;
  // The setters keep minLines_ at least 1 and maxLines_ at least minLines_.
  int minLines_ = 1, maxLines_ = 3;
};

}  // namespace pf
