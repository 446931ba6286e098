// ShareViewController: the user writes a short text about a picture and shares both to one
// network (Sina Weibo 11 or Tencent Weibo 14) through the share registry. The text is limited to
// 120 UTF-16 units (the counter shows what is left, red and negative when over); the app's
// promotion line and short link are appended when sending. Sending locks the input under a
// heads-up until the kit answers: success reports the share credit and closes the screen,
// failure unlocks it with the text kept.
//
// Main thread only. Set the picture and the type before it is pushed.
#pragma once

#include <memory>
#include <string>

#include "ShareKit/ShareKitInterface.h"
#include "app/KLNavigationController.h"
#include "net/RequestCallback.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

class UIPlaceHolderTextView;
namespace pf {
class Hud;
class ImageView;
class Label;
class View;
}  // namespace pf

class ShareViewController : public pf::ViewController,
                            public ShareKitDelegate,
                            public KLNavigationControllerDelegate,
                            public pf::TextViewDelegate,
                            public RequestCallback {
 public:
  static constexpr int kMaxLength = 120;
  static constexpr char kDefaultText[] =
      "这是我刚刚在@TolvanVelisha 中发现的美女自拍照，好多热辣妹子啊，有图有声音。";
  static constexpr char kPlaceholder[] = "写些描述吧";
  static constexpr char kPromotion[] = "快来一起玩TolvanVelisha：";
  static constexpr char kTooLong[] = "文字太长，请保持在120字以内";

  static std::shared_ptr<ShareViewController> init();
  static std::shared_ptr<ShareViewController> initWithNibName_bundle_withImage(std::shared_ptr<const pf::Image> image);
  ~ShareViewController() override;

  void setShareImage(std::shared_ptr<const pf::Image> image) { shareImage_ = std::move(image); }
  const std::shared_ptr<const pf::Image>& shareImage() const { return shareImage_; }
  void setShareType(int type) { shareType_ = type; }
  int shareType() const { return shareType_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Send (the navigation bar's right button).
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) override;
  void leftBarButtonAction();
  void displayPhoto();
  void beginShareImage();
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture);
  void clearText();

  void textViewDidChange(pf::TextView& tv) override;
  bool textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange range,
                                                        const std::string& text) override;

  void sendMsgSucess(int type) override;
  void sendMsgFailure(int type) override;

  // The promotion line and short link appended to every shared text.
  static std::string promotionLine();

  const std::shared_ptr<UIPlaceHolderTextView>& textView() const { return textView_; }
  const std::shared_ptr<pf::Label>& textCountLabel() const { return textCountLabel_; }
  const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<pf::View>& inputBaseView() const { return inputBaseView_; }
  // The send heads-up while a share runs.
  bool isSending() const { return sending_; }

 protected:
  ShareViewController() = default;

 private:
  std::shared_ptr<ShareViewController> self();
  void updateCounter();
  void unlock();
  std::shared_ptr<const pf::Image> shareImage_;
  int shareType_ = 0;
  std::shared_ptr<UIPlaceHolderTextView> textView_;
  std::shared_ptr<pf::ImageView> imageView_;
  std::shared_ptr<pf::View> inputBaseView_;
  std::shared_ptr<pf::Label> textCountLabel_;
  std::shared_ptr<pf::Hud> hud_;
  bool sending_ = false;
};
