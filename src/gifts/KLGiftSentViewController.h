// KLGiftSentViewController: the gifts the signed-in user sent: roses ("免费礼物") or paid gifts
// ("收费礼物", with the price and the wealth gained), chosen by tabs in the navigation bar. Made
// with init(), given the list type (3 or 4) and the user, pushed. The list kind is the creator's
// until a tab changes it: coming back to the page keeps the tab it was on. Main thread only.
#pragma once

#include <memory>

#include "gifts/KLGiftBaseViewController.h"
#include "gifts/KLNavSubTabView.h"

class KLGiftSentViewController : public KLGiftBaseViewController, public KLNavSubTabViewDelegate {
 public:
  static constexpr char kNoGiftText[] = "还没有送出礼物，记得礼尚往来哦！";
  static constexpr char kSendingText[] = "正在送出礼物...";
  static std::shared_ptr<KLGiftSentViewController> init();

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // A tab was chosen: that list, from its start, with the pulled header.
  void btnClickWithType(int type) override;
  void loadData(int type) override;
  void reframeCell_giftEntity_indexPath(KLGiftListCell& cell, const GiftListEntity& gift, pf::IndexPath ip) override;
  void initNoGiftTips() override;

  // In the navigation bar while the page shows; null otherwise.
  const std::shared_ptr<KLNavSubTabView>& subTabView() const { return subTabView_; }

 protected:
  KLGiftSentViewController() = default;

 private:
  std::shared_ptr<KLNavSubTabView> subTabView_;
};
