// KLInputToolBar: the input bar at the bottom of a chat screen (the live room, the private
// conversation). One class, five layouts chosen at creation (KLInputToolBarType): a growing text
// view, the emoji keyboard (placed in the owner's view), a hold-to-speak button, camera, gift and
// send buttons, and a "+" item that opens a radial menu (camera, emoji). It rises over the system
// keyboard or the emoji keyboard and drops back to the bottom when both are gone, announcing the
// moves by notifications. It never sends anything itself: every action goes to its delegate.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "detail/KLEmojiView.h"
#include "platform/ui/growing_text_view.h"
#include "platform/ui/radial_menu.h"
#include "platform/ui/view.h"

namespace pf {
class Button;
class Image;
class ImageView;
struct Notification;
}  // namespace pf

inline constexpr const char* kInputToolBarWillShowNotification = "kInputToolBarWillShowNotification";
inline constexpr const char* kInputToolBarWillHideNotification = "kInputToolBarWillHideNotification";

enum KLInputToolBarType : int {
  KLInputToolBarTypeMessage = 0,      // private conversation: emoji, camera
  KLInputToolBarTypeText = 1,         // emoji
  KLInputToolBarTypeChatAnchor = 2,   // the anchor in the own chat room: speak toggle, "+"
  KLInputToolBarTypeAudience = 3,     // live-room audience: emoji, gift
  KLInputToolBarTypeVideoAnchor = 4,  // a video anchor in the own room: emoji, long text view
};

class KLInputToolBar;

// Every operation is optional. `sender` is the control that fired; null for the radial menu's
// items, the bar itself for the return key.
class KLInputToolBarDelegate {
 public:
  virtual ~KLInputToolBarDelegate() = default;
  virtual void toolBar_btnSubmitAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnGiftAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnPictureAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnCameraAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnSpeakHoldStartAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnSpeakHoldStopAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnSpeakHoldCancelAction(KLInputToolBar& bar, pf::View* sender) { (void)bar, (void)sender; }
  virtual void toolBar_btnSpeakHoldChangeToCancelStatusAction(KLInputToolBar& bar, pf::View* sender) {
    (void)bar, (void)sender;
  }
  virtual void toolBar_btnSpeakHoldChangeToContinueStatusAction(KLInputToolBar& bar, pf::View* sender) {
    (void)bar, (void)sender;
  }
};

class KLInputToolBar : public pf::View,
                       public KLEmojiViewDelegate,
                       public pf::GrowingTextViewDelegate,
                       public pf::RadialMenuDelegate {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kEmojiHeight = 216;
  static constexpr double kMoveDuration = 0.25;
  static constexpr double kLeftSlotX = 5;
  static constexpr double kMiddleSlotX = 45;

  static std::shared_ptr<KLInputToolBar> initWithFrame_superView_inputType(pf::Rect frame,
                                                                           const std::shared_ptr<pf::View>& superView,
                                                                           int inputType);
  // The audience layout.
  static std::shared_ptr<KLInputToolBar> initWithFrame_superView(pf::Rect frame,
                                                                 const std::shared_ptr<pf::View>& superView);
  ~KLInputToolBar() override;

  void setDelegate(std::weak_ptr<KLInputToolBarDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<KLInputToolBarDelegate> delegate() const { return delegate_.lock(); }
  void setSubmitTitle(const std::string& title);
  // Stretched between caps of half its height at top and bottom.
  void setBackgroundImage(std::shared_ptr<const pf::Image> image);
  void setInputBarType(int type);
  int inputToolBarType() const { return inputToolBarType_; }

  // Both keyboards closed, the bar at the bottom, the layout's buttons back.
  void setInputStatusNormal();
  // As a tap on the keyboard button: the layout's buttons back and the text view focused.
  void changeToKeyboardStatus();
  bool getVoiceSpeakStatus() const;
  bool isInputBarRose() const { return isInputBarRose_; }
  bool isVoiceSpeakStatus() const { return isVoiceSpeakStatus_; }
  void setIsVoiceSpeakStatus(bool on) { isVoiceSpeakStatus_ = on; }
  // The send button is enabled exactly while there is text.
  void refreshButtonSubmitStatus();
  void updateKeyboardBtnStatusInTextViewBecomeFirstResponder();

  // ---- Button actions (also what the controls call). A null sender is the radial menu.
  void btnSpeakAction(pf::View* sender);
  void btnEmojiAction(pf::View* sender);
  void btnKeyboardAction(pf::View* sender);
  void btnCameraAction(pf::View* sender);
  void btnGiftAction(pf::View* sender);
  void btnPictureAction(pf::View* sender);
  void btnSubmitAction(pf::View* sender);
  // The emoji key, as the private conversation names it.
  void clickEmojiBtn() { btnEmojiAction(btnEmoji_.get()); }

  // Puts the menu on top of the owner's view with its points measured from where "+" is now.
  void inputToolBarMoreBtn_inView_superView(const std::shared_ptr<pf::Button>& more, pf::View& bar,
                                            const std::shared_ptr<pf::View>& superView);

  void addNotification();
  void removeNotification();
  // Text an owner sets (a mention, a send that cleared it) reaches the send button before the
  // next touch does.
  std::shared_ptr<pf::View> hitTest(pf::Point point) override;
  // Also takes the emoji keyboard and the menu out of the owner's view and stops observing.
  void removeInputToolBar();

  // ---- Parts.
  const std::shared_ptr<pf::GrowingTextView>& textView() const { return textView_; }
  std::shared_ptr<pf::View> theSuperView() const { return superView_.lock(); }
  const std::shared_ptr<pf::ImageView>& ivBackground() const { return ivBackground_; }
  const std::shared_ptr<KLEmojiView>& emojiView() const { return emojiView_; }
  const std::shared_ptr<pf::Button>& btnSpeak() const { return btnSpeak_; }
  const std::shared_ptr<pf::Button>& btnEmoji() const { return btnEmoji_; }
  const std::shared_ptr<pf::Button>& btnKeyboard() const { return btnKeyboard_; }
  const std::shared_ptr<pf::Button>& btnCamera() const { return btnCamera_; }
  const std::shared_ptr<pf::Button>& btnGift() const { return btnGift_; }
  const std::shared_ptr<pf::Button>& btnSubmit() const { return btnSubmit_; }
  const std::shared_ptr<pf::Button>& btnSpeakHold() const { return btnSpeakHold_; }
  const std::shared_ptr<pf::Button>& ivMore() const { return ivMore_; }
  const std::shared_ptr<pf::RadialMenu>& btnMoreMenu() const { return btnMoreMenu_; }

  // KLEmojiViewDelegate: the token replaces the selection; the caret ends after it.
  void emojiSelected(const std::string& token) override;
  // pf::GrowingTextViewDelegate
  bool growingTextView_shouldChangeTextInRange_replacementText(pf::GrowingTextView& g, pf::TextRange range,
                                                               const std::string& text) override;
  void growingTextViewDidChange(pf::GrowingTextView& g) override;
  void growingTextViewDidEndEditing(pf::GrowingTextView& g) override;
  void growingTextView_willChangeHeight(pf::GrowingTextView& g, double height) override;
  // pf::RadialMenuDelegate
  void menuMoreButtonTouched(pf::RadialMenu& menu) override;
  void radialMenu_didSelectIndex(pf::RadialMenu& menu, int index) override;

 protected:
  KLInputToolBar(const pf::Rect& frame, int inputType);

 private:
  std::shared_ptr<KLInputToolBar> selfBar();
  void build(const std::shared_ptr<pf::View>& superView);
  std::shared_ptr<pf::Button> makeButton(pf::Rect frame, const char* normal, const char* highlighted,
                                         void (KLInputToolBar::*action)(pf::View*));
  void makeMenu();
  double ownerHeight() const;
  void moveTo(double y);
  void moveToNormal();
  void moveOverKeyboard(double keyboardHeight);
  void moveOverEmoji();
  void emojiUp();
  void emojiDown();
  void keyboardWillShow(const pf::Notification& n);
  void keyboardWillHide(const pf::Notification& n);

  std::weak_ptr<KLInputToolBarDelegate> delegate_;
  std::weak_ptr<pf::View> superView_;
  int inputToolBarType_ = KLInputToolBarTypeAudience;
  std::shared_ptr<pf::ImageView> ivBackground_;
  std::shared_ptr<pf::ImageView> ivTextBox_;
  std::shared_ptr<pf::GrowingTextView> textView_;
  std::shared_ptr<pf::Button> btnSpeak_, btnEmoji_, btnKeyboard_, btnCamera_, btnGift_, btnSubmit_, btnSpeakHold_;
  std::shared_ptr<pf::Button> ivMore_;
  std::shared_ptr<pf::RadialMenu> btnMoreMenu_;
  std::shared_ptr<KLEmojiView> emojiView_;
  bool isInputBarRose_ = false;
  bool isVoiceSpeakStatus_ = false;
  bool observing_ = false;
};
