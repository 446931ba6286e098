// pf::ActionSheet: a list of choices sliding up from the bottom of a view's window. Button
// indexes: the destructive button first (when given), the other buttons in order, then the
// cancel button last (when given). Tapping a button (a real tap or tapButtonAtIndex()) tells
// the delegate clickedButtonAtIndex, willDismiss, then didDismiss after the sheet has gone.
// The sheet keeps itself alive while shown. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace pf {

class ActionSheet;

// How the sheet's panel is drawn: the default dark-blue glass, black glass or plain black.
enum class ActionSheetStyle { Default, BlackTranslucent, BlackOpaque };

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheet_clickedButtonAtIndex(ActionSheet& sheet, int index) { (void)sheet, (void)index; }
  virtual void willPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
  virtual void didPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
  virtual void actionSheet_willDismissWithButtonIndex(ActionSheet& sheet, int index) { (void)sheet, (void)index; }
  virtual void actionSheet_didDismissWithButtonIndex(ActionSheet& sheet, int index) { (void)sheet, (void)index; }
  virtual void actionSheetCancel(ActionSheet& sheet) { (void)sheet; }
};

class ActionSheet : public View {
 public:
  static std::shared_ptr<ActionSheet> create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                             std::string cancelButtonTitle = "",
                                             std::string destructiveButtonTitle = "",
                                             std::vector<std::string> otherButtonTitles = {});

  const std::string& title() const { return title_; }
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
  // Added before the cancel button (which stays last).
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(titles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  int firstOtherButtonIndex() const;
  std::shared_ptr<Button> buttonAtIndex(int index) const;

  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle s) { style_ = s; setNeedsDisplay(); }

  void showInView(const std::shared_ptr<View>& view);
  bool isVisible() const { return visible_; }
  void dismissWithClickedButtonIndex(int index, bool animated);
  bool tapButtonAtIndex(int index);
  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
  static void dismissAll();
  static constexpr double kDuration = 0.3;

  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  ActionSheet() : View(Rect{}) {}

 private:
  void rebuildButtons();
  std::string title_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Label> titleLabel_;
  int cancelIndex_ = -1, destructiveIndex_ = -1;
  bool visible_ = false;
  ActionSheetStyle style_ = ActionSheetStyle::Default;
  Rect panel_;
};

}  // namespace pf
