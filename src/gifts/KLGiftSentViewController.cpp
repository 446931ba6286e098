/*
 * Runs the page of gifts the signed-in user sent, with a rose list and a diamond list chosen by
 * tabs in the navigation bar. Each appearance builds a new tab view that shows the current type,
 * and each disappearance removes and drops it, because the bar is shared with other screens. A tab
 * press cancels the current request, clears the rows and loads the chosen type from the start. The
 * rows show the receiver and a gift icon. The rose list shows the send time, and the diamond list
 * shows the price and wealth gained, with the time, or the sending text while tradeStatus is 1,
 * above the name line.
 */
#include "gifts/KLGiftSentViewController.h"

#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/WebCache.h"
#include "gifts/KLGiftListCell.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "net/Command.h"
#include "net/KLAPI.h"
#include "platform/ui/navigation_controller.h"

namespace {
constexpr char kTitle[] = "送出的礼物";
}  // namespace

// The rose list is the default type.
std::shared_ptr<KLGiftSentViewController> KLGiftSentViewController::init() {
  auto c = std::shared_ptr<KLGiftSentViewController>(new KLGiftSentViewController());
  c->setTitle(kTitle);
  c->setType(GiftListTypeSentRose);
  return c;
}

void KLGiftSentViewController::viewWillAppear(bool animated) {
  KLGiftBaseViewController::viewWillAppear(animated);
  setTitle(kTitle);
  // The tabs live in the navigation bar, which other screens share: made on each appearance,
  // showing the list the page is on.
  subTabView_ = KLNavSubTabView::initWithFrame({0, 0, KLNavSubTabView::kWidth, KLNavSubTabView::kHeight});
  // The new tab view selects the tab for the page's current type, so returning to the page keeps
  // its list.
  subTabView_->btnTabClickWithGiftType(type());
  subTabView_->setDelegate(std::static_pointer_cast<KLNavSubTabViewDelegate>(
      std::static_pointer_cast<KLGiftSentViewController>(selfPage())));
  // A KLNavigationController is given both the view and the page; any other controller uses the
  // navigation item.
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    nav->setTitleView_viewController(subTabView_, selfPage());
  else
    navigationItem().setTitleView(subTabView_);
}

// Clearing the title view and dropping the tab view here is why viewWillAppear always builds a new
// one.
void KLGiftSentViewController::viewWillDisappear(bool animated) {
  KLGiftBaseViewController::viewWillDisappear(animated);
  if (subTabView_) subTabView_->removeFromSuperview();
  navigationItem().setTitleView(nullptr);
  subTabView_.reset();
}

// Unlike the received page, this reloads with firstLoadData rather than the no-pull variant.
void KLGiftSentViewController::btnClickWithType(int type) {
  setType(type);
  cancelRequest();
  mutableListData().clear();
  firstLoadData();
}

void KLGiftSentViewController::loadData(int type) {
  // The rose type asks for "rose" and every other type for "paid", always in the "sender" role.
  sendListRequest(type, api()->urlStringGiftWithUid_tuid_type_role_start_size(
                            signedInUid(), uid(), type == GiftListTypeSentRose ? "rose" : "paid", "sender",
                            flagOffset(), kPageSize));
}

void KLGiftSentViewController::reframeCell_giftEntity_indexPath(KLGiftListCell& cell, const GiftListEntity& gift,
                                                                 pf::IndexPath ip) {
  fillGiverRow(cell, gift, ip);
  const FansEntity& user = *gift.userEntity;
  cell.setAccessoryType(pf::TableViewCellAccessoryType::None);
  cell.setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  cell.lTime->setHidden(false);
  cell.lTime->setTextColor(Hex::colorWithHex(0xFF666666));
  const std::string when = KLCommon::dateTransform_afterCheckingUTC(gift.addtime, true);
  // The rose list shows the time under the name and hides the top line. The diamond list shows the
  // spend and wealth there and moves the time to the top line.
  if (type() == GiftListTypeSentRose) {
    cell.lTime->setText(when);
    cell.btnGift->setBackgroundImage(AppImages::named("zq_present_meigui_small"), pf::ControlState::Normal);
    cell.lTimeTop->setHidden(true);
  } else {
    cell.lTime->setText("你花费" + gift.giftPrice + "元  获得" + gift.giftWealth + "点财富值");
    cell.btnGift->setBackgroundImage(AppImages::named("zq_present_zuanshi_small"), pf::ControlState::Normal);
    cell.lTimeTop->setHidden(false);
    cell.lTimeTop->setText(gift.tradeStatus == 1 ? kSendingText : when);
  }
  cell.btnGift->setHidden(false);
  cell.btnPrivate->setHidden(true);
  cell.btnFansLevel->setHidden(true);
  cell.btnFansLevel->setTitle("LV " + std::to_string(user.fansLevel), pf::ControlState::Normal);
  cell.btnAddFollow->setImage(nullptr, pf::ControlState::Normal);
  cell.btnAddFollow->setImage(nullptr, pf::ControlState::Highlighted);
  // The follow button is blank and disabled, so it takes no follow action on this page.
  cell.btnAddFollow->setEnabled(false);
  cell.lRank->setHidden(true);
  cell.setNeedsLayout();
}

// The tips sit lower and narrower than on the received pages, and pass false as the last argument.
void KLGiftSentViewController::initNoGiftTips() { addNoGiftTips({0, 0, 320, 300}, {40, 200, 250, 30}, kNoGiftText, false); }
