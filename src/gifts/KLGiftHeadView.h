// KLGiftHeadView: the gift buttons above another user's givers: the rose (tag 0) and the diamond
// (tag 1), each with its name and count under it, "免费" under the rose and the price under the
// diamond. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"

class RQAttributedLabel;
namespace pf {
class Button;
class Label;
}

class KLGiftHeadViewDelegate {
 public:
  virtual ~KLGiftHeadViewDelegate() = default;
  // index: the pressed button's tag, 0 rose, 1 diamond.
  virtual void btnGiftClickWithIndex(int index) = 0;
};

class KLGiftHeadView : public pf::View {
 public:
  static constexpr unsigned kNumberColour = 0xFFB63624;
  static std::shared_ptr<KLGiftHeadView> initWithFrame(pf::Rect frame);

  void setDelegate(std::weak_ptr<KLGiftHeadViewDelegate> d) { delegate_ = std::move(d); }
  void hideDiamondBtn(bool hide);
  void shouldHideFreeAndPrice(bool hide);
  void btnClick(const pf::Button& button);
  void disableGiftBtn();
  void updatePrice(const std::string& text);
  // -1: the name alone; otherwise the count, in 万 from 10000 on.
  void updateRoseNum(int n);
  void updateDiamodNum(int n);
  // "玫瑰花 1万 " and the like.
  static std::string captionText(const std::string& name, int n);

  std::shared_ptr<pf::Button> btnRose, btnDiamond;
  std::shared_ptr<RQAttributedLabel> lRoseNum, lDiamondNum;
  std::shared_ptr<pf::Label> lFree, lPrice;

 protected:
  using pf::View::View;

 private:
  void initGiftViewWithFrame(pf::Rect frame);
  void showCount(RQAttributedLabel& label, const std::string& name, int n);
  std::weak_ptr<KLGiftHeadViewDelegate> delegate_;
};
