// CustomizedPopoverView: a transparent popover over the whole screen holding a small board; a
// touch that ends outside the board closes it. ShareBoardView: the picture's share board, four
// targets (Sina Weibo 11, Tencent Weibo 14, WeChat 13, mail 15, the button tags) that pops in
// above the share button.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace pf {
class Button;
class ImageView;
}  // namespace pf

class CustomizedPopoverView : public pf::View {
 public:
  static std::shared_ptr<CustomizedPopoverView> init();

  virtual void cancel();
  // The base places nothing; subclasses show themselves.
  virtual void showFromRect_inView_superView_animated(const pf::Rect& rect, const std::shared_ptr<pf::View>& inView,
                                                      const std::shared_ptr<pf::View>& superView, bool animated);
  void touchesEnded(const std::vector<pf::Touch>& touches) override;

  const std::shared_ptr<pf::View>& containerView() const { return containerView_; }
  const std::shared_ptr<pf::ImageView>& backgroundView() const { return backgroundView_; }

 protected:
  CustomizedPopoverView();
  void initialize();

  std::shared_ptr<pf::View> containerView_;
  std::shared_ptr<pf::ImageView> backgroundView_;
};

class ShareBoardView;

class ShareBoardViewDelegate {
 public:
  virtual ~ShareBoardViewDelegate() = default;
  virtual void shareKitSelected(int target) = 0;
  virtual void shareBoardViewCancel(ShareBoardView& board) { (void)board; }
};

class ShareBoardView : public CustomizedPopoverView {
 public:
  static constexpr int kTargetMail = 15;

  static std::shared_ptr<ShareBoardView> init();

  void setDelegate(std::weak_ptr<ShareBoardViewDelegate> d) { delegate_ = std::move(d); }
  void showFromRect_inView_superView_animated(const pf::Rect& rect, const std::shared_ptr<pf::View>& inView,
                                              const std::shared_ptr<pf::View>& superView, bool animated) override;
  void onButtonClicked(const pf::Button& button);
  void cancel() override;
  // Scale to `in`, then `out`, then back to 1, each over `interval` seconds, one after another.
  static void doAnimationWithZoom_inFactor_outFactor_interval(const std::shared_ptr<pf::View>& view, double in,
                                                              double out, double interval);

  const std::shared_ptr<pf::Button>& sinaBtn() const { return sinaBtn_; }
  const std::shared_ptr<pf::Button>& tencentBtn() const { return tencentBtn_; }
  const std::shared_ptr<pf::Button>& weixinBtn() const { return weixinBtn_; }
  const std::shared_ptr<pf::Button>& mailBtn() const { return mailBtn_; }

 protected:
  ShareBoardView() = default;

 private:
  void build();
  std::shared_ptr<pf::Button> sinaBtn_, tencentBtn_, weixinBtn_, mailBtn_;
  std::weak_ptr<ShareBoardViewDelegate> delegate_;
};
