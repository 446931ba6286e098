// KLGiftReceivedOthersViewController: another user's gift page: the users who gave them gifts,
// ranked, the viewer's own standing in the first row, and the gift buttons above: the rose opens
// the free-roses sheet; the purchase sheet for diamonds opens for the header's index 1 and from
// the retry of a failed payment. It listens to the payment outcome while shown and reloads after
// a gift; opened from the live room (flagFrom 6) it then goes back there.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "gifts/FlowersController.h"
#include "gifts/KLGiftBaseViewController.h"
#include "gifts/KLGiftHeadView.h"
#include "platform/ui/alert_view.h"

class KLGiftReceivedOthersViewController : public KLGiftBaseViewController,
                                           public KLGiftHeadViewDelegate,
                                           public FlowersControllerDelegate,
                                           public pf::AlertViewDelegate {
 public:
  static constexpr char kTitle[] = "给她送礼物吧";
  static constexpr char kNoGiftText[] = "还木有人给她送礼物哦！";
  static constexpr char kPayWrongTitle[] = "购买失败,请重试";
  static constexpr char kRetryTitle[] = "重新支付";
  static constexpr int kFromLiveRoom = 6;

  static std::shared_ptr<KLGiftReceivedOthersViewController> init();
  ~KLGiftReceivedOthersViewController() override;

  // Whether the listed user takes diamond gifts (kept; the page shows the rose alone).
  bool diamondEnable() const { return diamondEnable_; }
  void setDiamondEnable(bool on) { diamondEnable_ = on; }
  // Where the page was opened from: 6 the live room, 0 otherwise.
  int flagFrom() const { return flagFrom_; }
  void setFlagFrom(int from) { flagFrom_ = from; }

  void loadData(int type) override;
  void reframeCell_giftEntity_indexPath(KLGiftListCell& cell, const GiftListEntity& gift, pf::IndexPath ip) override;
  void updateCountInfo(const pf::Value& reply) override;
  void initNoGiftTips() override;

  void btnGiftClickWithIndex(int index) override;
  void showDiamondPayView();
  void paySuccess();
  void payCancel();
  void payWrong();
  void refreshProfile() override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- For tests and the tour.
  const std::shared_ptr<KLGiftHeadView>& viewGift() const { return viewGift_; }
  const std::shared_ptr<FlowersController>& flowerController() const { return flowerController_; }

 protected:
  KLGiftReceivedOthersViewController() = default;
  void willMergePage(Rows& page, const pf::Value& reply) override;

 private:
  std::shared_ptr<KLGiftReceivedOthersViewController> selfOthers();
  std::string listedUid() const;
  std::string listedNick() const;
  void afterGift();

  bool diamondEnable_ = false;
  int flagFrom_ = 0;
  std::shared_ptr<KLGiftHeadView> viewGift_;
  std::shared_ptr<FlowersController> flowerController_;
};
