// KLGiftReceivedViewController: the gifts the signed-in user received: the count of each kind in
// the header, the newest ("最新") or the free ("免费") gifts below, each row with the giver, the
// gift's message, the time or the giver's level, and the follow and private-message buttons.
// Made with init(), given the list type (GiftListType 0-2) and the user, pushed. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "gifts/KLGiftBaseViewController.h"
#include "gifts/KLSubTabView.h"

class KLMutableGiftHeadView;
class MutableGiftEntity;

class KLGiftReceivedViewController : public KLGiftBaseViewController, public KLSubTabViewDelegate {
 public:
  static constexpr char kNoGiftText[] = "亲，还木有人送礼物给你呦～";
  static std::shared_ptr<KLGiftReceivedViewController> init();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // A tab was chosen: that list, from its start, with the progress overlay.
  void btnClickWithType(int type) override;
  void loadData(int type) override;
  void reframeCell_giftEntity_indexPath(KLGiftListCell& cell, const GiftListEntity& gift, pf::IndexPath ip) override;
  void updateCountInfo(const pf::Value& reply) override;
  void updateFollowView(const pf::Value& info) override;
  void initNoGiftTips() override;
  static MutableGiftEntity mutableGiftEntityWith(const pf::Value& reply);

  void followClick(int row) override;
  // Every row of the entity's user flips its follow state; the page's follow count moves once.
  void refreshFollowBtn(const std::string& uid);

  const std::shared_ptr<KLMutableGiftHeadView>& viewMutableGift() const { return viewMutableGift_; }
  const std::shared_ptr<KLSubTabView>& subTabView() const { return subTabView_; }

 protected:
  KLGiftReceivedViewController() = default;

 private:
  std::shared_ptr<KLMutableGiftHeadView> viewMutableGift_;
  std::shared_ptr<KLSubTabView> subTabView_;
};
