// KLCommentBarView: the strip at the bottom of a screen for writing a comment or a reply: a text
// view, a switch between the system keyboard and the emoji keyboard, a submit button, and above
// it a tips strip naming the user being answered. The bar follows both keyboards up and down (its
// owner forwards the keyboard notifications) and hands the submit to its delegate, which reads,
// checks, sends and clears the text. Main thread only.
//
// The bar is made with its top at its owner's bottom edge; its resting top (its own, per bar) is
// that top minus the 50-point input strip. Every position is worked out from it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "detail/KLEmojiView.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

namespace pf {
struct Notification;
}

inline constexpr const char* kEmojiViewWillShowNotification = "kEmojiViewWillShowNotification";
inline constexpr const char* kEmojiViewWillHideNotification = "kEmojiViewWillHideNotification";

class KLCommentBarView;

class KLCommentBarViewDelegate {
 public:
  virtual ~KLCommentBarViewDelegate() = default;
  // The sender is the submit button, or the bar when Return was pressed.
  virtual void submitClick(pf::Responder* sender) = 0;
};

class KLCommentBarView : public pf::View, public pf::TextViewDelegate, public KLEmojiViewDelegate {
 public:
  static constexpr double kReplyBarHeight = 50;
  static constexpr double kTipsHeight = 35;
  static constexpr double kMoveDuration = 0.25;

  // A comment bar ("发评论").
  static std::shared_ptr<KLCommentBarView> initWithFrame(pf::Rect frame);
  // isSendReply NO: a private-message bar ("发私信").
  static std::shared_ptr<KLCommentBarView> initWithFrame_isSendReply(pf::Rect frame, bool isSendReply);

  void initEmojiView();
  void removeEmojiView();
  void keyboardWillShow(const pf::Notification& notification);
  void keyboardWillHide(const pf::Notification& notification);
  void setReplyTipsWithNickName(const std::string& nickName);
  void closeTips();
  void setInputStatusNormal();
  void setInputContent(const std::string& text);
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }

  void clickEmojiBtn();
  void submitDelegate(pf::Responder* sender);
  void riseReplyBar();
  void returnReplyBar();
  void resizeReplyBar();
  void showReplyTips();
  void hideReplyTips();
  void refreshButtonSubmitStatus();

  // pf::TextViewDelegate
  void textViewDidBeginEditing(pf::TextView& tv) override;
  bool textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange range,
                                                       const std::string& text) override;
  void textViewDidChange(pf::TextView& tv) override;
  void textViewDidEndEditing(pf::TextView& tv) override;
  // KLEmojiViewDelegate: the token goes in at the cursor.
  void emojiSelected(const std::string& token) override;

  std::shared_ptr<KLCommentBarViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLCommentBarViewDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<pf::TextView>& tvComment() const { return tvComment_; }
  const std::shared_ptr<KLEmojiView>& emojiView() const { return emojiView_; }
  const std::shared_ptr<pf::Label>& labelTips() const { return labelTips_; }
  const std::shared_ptr<pf::Button>& btnSubmit() const { return btnSubmit_; }
  const std::shared_ptr<pf::Button>& btnEmoji() const { return btnEmoji_; }
  const std::shared_ptr<pf::Label>& submitLabel() const { return submitLabel_; }
  const std::shared_ptr<pf::View>& viewReplyBar() const { return viewReplyBar_; }
  const std::shared_ptr<pf::View>& viewReplyTips() const { return viewReplyTips_; }
  bool isSendReply() const { return isSendReply_; }
  bool shouldDisplayReplyTips() const { return shouldDisplayReplyTips_; }
  bool shouldReturnReplyBar() const { return shouldReturnReplyBar_; }
  double keyboardHeight() const { return keyboardHeight_; }
  double restingTop() const { return restingTop_; }

  // Observable: the callback hears every change of the mark.
  bool isRaisedReplyBar() const { return raised_; }
  void setIsRaisedReplyBar(bool raised);
  void setRaisedReplyBarObserver(std::function<void(bool)> observer) { raisedObserver_ = std::move(observer); }

 protected:
  KLCommentBarView(const pf::Rect& frame, bool isSendReply);

 private:
  void initReplyBar();
  double tipsOffset() const { return shouldDisplayReplyTips_ ? kTipsHeight : 0; }
  double emojiHeight() const { return emojiView_ ? emojiView_->bounds().height() : 0; }
  void moveTop(double top, double duration, unsigned curveOptions);

  std::weak_ptr<KLCommentBarViewDelegate> delegate_;
  std::shared_ptr<pf::TextView> tvComment_;
  std::shared_ptr<KLEmojiView> emojiView_;
  std::shared_ptr<pf::Label> labelTips_, submitLabel_;
  std::shared_ptr<pf::Button> btnSubmit_, btnEmoji_, btnCloseTips_;
  std::shared_ptr<pf::View> viewReplyBar_, viewReplyTips_;
  bool enabled_ = true;
  bool raised_ = false;
  bool shouldDisplayReplyTips_ = false;
  bool shouldReturnReplyBar_ = false;
  bool isSendReply_ = true;
  double keyboardHeight_ = 0;
  double restingTop_ = 0;
  std::function<void(bool)> raisedObserver_;
};
