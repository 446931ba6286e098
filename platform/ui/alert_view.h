// pf::AlertView: a modal message with a title, a text and buttons. show() puts it on the key
// window (dimming and blocking what is below) and keeps it alive until it is dismissed.
// Button indexes: the cancel button is 0 when given, the other buttons follow in order, then
// those added later. Tapping a button (a real tap on its button view, or tapButtonAtIndex())
// tells the delegate clickedButtonAtIndex, then willDismiss, then the alert leaves and the
// delegate hears didDismiss. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace pf {

class AlertView;

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertView_clickedButtonAtIndex(AlertView& alert, int index) { (void)alert, (void)index; }
  virtual void willPresentAlertView(AlertView& alert) { (void)alert; }
  virtual void didPresentAlertView(AlertView& alert) { (void)alert; }
  virtual void alertView_willDismissWithButtonIndex(AlertView& alert, int index) { (void)alert, (void)index; }
  virtual void alertView_didDismissWithButtonIndex(AlertView& alert, int index) { (void)alert, (void)index; }
  virtual void alertViewCancel(AlertView& alert) { (void)alert; }
};

class AlertView : public View {
 public:
  // cancelButtonTitle "" means no cancel button.
  static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate,
                                           std::string cancelButtonTitle = "",
                                           std::vector<std::string> otherButtonTitles = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::string& message() const { return message_; }
  void setMessage(std::string m) { message_ = std::move(m); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  AlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(AlertViewStyle s);
  // The text inputs of the input styles (null past their number).
  std::shared_ptr<TextField> textFieldAtIndex(int index) const;

  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  int firstOtherButtonIndex() const;
  std::shared_ptr<Button> buttonAtIndex(int index) const;

  void show();
  bool isVisible() const { return visible_; }
  void dismissWithClickedButtonIndex(int index, bool animated);
  // What a tap on that button does. Returns false for an index out of range or a hidden alert.
  bool tapButtonAtIndex(int index);

  // Alerts on screen now, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
  static void dismissAll();  // for tests: without delegate calls

  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  AlertView() : View(Rect{}) {}

 private:
  std::string title_, message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  int cancelIndex_ = -1;
  bool visible_ = false;
  Rect box_;
};

}  // namespace pf
