// KLInputToolBar: the chat input bar at the bottom of a chat screen. Type 0 (text) holds an emoji
// key, a text view, a camera key and a send button; it rises with the system keyboard and with its
// own emoji keyboard, and hands the send and camera taps to its delegate, which reads and clears
// the text. Main thread only.
//
// The bar lays itself over the bottom of its super view; its resting top is the top it was made
// with. It follows the keyboard while its observers are on (addNotification / removeNotification;
// on at creation).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detail/KLEmojiView.h"
#include "platform/ui/view.h"

namespace pf {
class Button;
class Image;
class ImageView;
class TextView;
struct Notification;
}  // namespace pf

inline constexpr const char* kInputToolBarWillShowNotification = "kInputToolBarWillShowNotification";
inline constexpr const char* kInputToolBarWillHideNotification = "kInputToolBarWillHideNotification";

enum KLInputToolBarType : int {
  KLInputToolBarTypeText = 0,  // text, emoji and camera
};

class KLInputToolBar;

class KLInputToolBarDelegate {
 public:
  virtual ~KLInputToolBarDelegate() = default;
  virtual void toolBar_btnSubmitAction(KLInputToolBar& bar, pf::Button& button) { (void)bar, (void)button; }
  virtual void toolBar_btnCameraAction(KLInputToolBar& bar, pf::Button& button) { (void)bar, (void)button; }
};

class KLInputToolBar : public pf::View, public KLEmojiViewDelegate {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kMoveDuration = 0.25;

  static std::shared_ptr<KLInputToolBar> initWithFrame_superView_inputType(pf::Rect frame,
                                                                           const std::shared_ptr<pf::View>& superView,
                                                                           int inputType);
  ~KLInputToolBar() override;

  void setDelegate(std::weak_ptr<KLInputToolBarDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<KLInputToolBarDelegate> delegate() const { return delegate_.lock(); }
  void setSubmitTitle(const std::string& title);
  void setBackgroundImage(std::shared_ptr<const pf::Image> image);

  const std::shared_ptr<pf::TextView>& textView() const { return textView_; }
  const std::shared_ptr<pf::Button>& btnSubmit() const { return btnSubmit_; }
  const std::shared_ptr<pf::Button>& btnCamera() const { return btnCamera_; }
  const std::shared_ptr<pf::Button>& btnEmoji() const { return btnEmoji_; }
  const std::shared_ptr<KLEmojiView>& emojiView() const { return emojiView_; }
  int inputType() const { return inputType_; }

  // Closes both keyboards and lowers the bar.
  void setInputStatusNormal();
  bool isInputBarRose() const { return rose_; }
  // The emoji key: opens the emoji keyboard, or goes back to the text keyboard.
  void clickEmojiBtn();

  void addNotification();
  void removeNotification();

  void emojiSelected(const std::string& token) override;

 protected:
  KLInputToolBar(const pf::Rect& frame, int inputType);

 private:
  void build(const std::shared_ptr<pf::View>& superView);
  void moveTo(double top);
  void keyboardWillShow(const pf::Notification& n);
  void keyboardWillHide(const pf::Notification& n);

  std::weak_ptr<KLInputToolBarDelegate> delegate_;
  std::weak_ptr<pf::View> superView_;
  std::shared_ptr<pf::ImageView> background_;
  std::shared_ptr<pf::TextView> textView_;
  std::shared_ptr<pf::Button> btnSubmit_, btnCamera_, btnEmoji_;
  std::shared_ptr<KLEmojiView> emojiView_;
  int inputType_ = 0;
  double restingTop_ = 0;
  bool rose_ = false;
  bool observing_ = false;
};
