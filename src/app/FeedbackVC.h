// FeedbackVC: the feedback screen. The user writes an opinion (up to 200 characters) and an
// optional e-mail address or QQ number (up to 50) and sends both with the app's and the device's
// identification (FeedbackEntity). The unsent opinion and the contact are kept in the user
// defaults ("FeedbackText", "userEmailInfo"); a send answered with 200 forgets the opinion.
//
// A send runs on even when the user leaves the screen: its answer still shows its heads-up
// message and clears the saved opinion, and touches the screen only while it exists.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/NaviParentViewController.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

class UIPlaceHolderTextView;
class spaceTextField;

class FeedbackVC : public NaviParentViewController, public pf::TextViewDelegate, public pf::TextFieldDelegate {
 public:
  static constexpr std::size_t kOpinionLimit = 200;
  static constexpr std::size_t kContactLimit = 50;
  static constexpr char kFeedbackText[] = "FeedbackText";
  static constexpr char kUserEmailInfo[] = "userEmailInfo";
  static constexpr char kEmptyMessage[] = "请输入您的反馈意见！";
  static constexpr char kSendingMessage[] = "反馈提交中";
  static constexpr char kSentMessage[] = "提交成功,感谢您的反馈";
  static constexpr char kFailedMessage[] = "当前网络不可用";

  static std::shared_ptr<FeedbackVC> create();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void rightBarButtonAction() override;
  void leftBarButtonAction() override;
  void feedBack();

  // Opinion field.
  bool textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange range,
                                                        const std::string& text) override;
  void textViewDidChange(pf::TextView& tv) override;
  void textViewDidEndEditing(pf::TextView& tv) override;
  // Contact field.
  void textFieldDidBeginEditing(pf::TextField& tf) override;
  void textFieldDidEndEditing(pf::TextField& tf) override;
  bool textField_shouldChangeCharactersInRange_replacementString(pf::TextField& tf, pf::TextRange range,
                                                                 const std::string& replacement) override;
  bool textFieldShouldReturn(pf::TextField& tf) override;

  const std::shared_ptr<UIPlaceHolderTextView>& contentTextView() const { return contentTextView_; }
  const std::shared_ptr<spaceTextField>& contactTextField() const { return contactTextField_; }

  // The first `limit` UTF-16 code units of `text`, never splitting a character.
  static std::string cut(const std::string& text, std::size_t limit);

 protected:
  FeedbackVC() = default;

 private:
  void cutContact();

  std::shared_ptr<UIPlaceHolderTextView> contentTextView_;
  std::shared_ptr<spaceTextField> contactTextField_;
};
