/*
 * Runs another user's gift page: a single rose header with the viewer's own row first, followed by
 * the ranked givers. willMergePage puts the viewer's row at row 0 of the first page merged after
 * the flag is raised, and reframeCell treats row 0 as that row. The header's rose press opens the
 * free-roses sheet, and any other index starts the diamond purchase. The payment outcome arrives
 * through notifications observed only between viewWillAppear and viewWillDisappear. Success, like
 * refreshProfile, goes through afterGift, which reloads the list and, when opened from the live
 * room, goes back. A failed payment raises an alert whose retry button restarts the purchase.
 */
#include "gifts/KLGiftReceivedOthersViewController.h"

#include <cstdio>

#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "common/Hex.h"
#include "gifts/AlipayController.h"
#include "gifts/KLGiftListCell.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/PersonInfoEntity.h"
#include "net/KLAPI.h"
#include "platform/core/notification_center.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Text colour for the time and sign lines on the viewer's row.
constexpr unsigned kViewerText = 0xFFB5840D;
// Colour of the rank numbers on rows 1–3, which are the top three givers, because row 0 is the
// viewer.
constexpr unsigned kRankRed = 0xFFFB5D41;

}  // namespace

// Sets the list type to Others, which the base request and merge paths use.
std::shared_ptr<KLGiftReceivedOthersViewController> KLGiftReceivedOthersViewController::init() {
  auto c = std::shared_ptr<KLGiftReceivedOthersViewController>(new KLGiftReceivedOthersViewController());
  c->setType(GiftListTypeOthers);
  c->setTitle(kTitle);
  return c;
}

// A flowers sheet that is still shown should no longer call back into this page once it is gone.
KLGiftReceivedOthersViewController::~KLGiftReceivedOthersViewController() {
  if (flowerController_) flowerController_->setDelegate({});
}

std::shared_ptr<KLGiftReceivedOthersViewController> KLGiftReceivedOthersViewController::selfOthers() {
  return std::static_pointer_cast<KLGiftReceivedOthersViewController>(selfPage());
}

// Falls back to the page's uid when no person info is loaded; the nick then falls back to an empty
// string.
std::string KLGiftReceivedOthersViewController::listedUid() const {
  return personInfoEntity() ? personInfoEntity()->uid : uid();
}

std::string KLGiftReceivedOthersViewController::listedNick() const {
  return personInfoEntity() ? personInfoEntity()->nick_name : std::string();
}

void KLGiftReceivedOthersViewController::viewDidLoad() {
  KLGiftBaseViewController::viewDidLoad();
  // The header is 135 high; the strip at y 115 overlays its bottom 20 points with the "粉丝贡献"
  // heading.
  viewGift_ = KLGiftHeadView::initWithFrame({0, 0, 320, 135});
  viewGift_->setDelegate(std::static_pointer_cast<KLGiftHeadViewDelegate>(selfOthers()));
  auto strip = pf::ImageView::create({0, 115, 320, 20});
  strip->setImage(AppImages::named("zq_present_bg_1"));
  auto heading = pf::Label::create({10, 0, 320, 20});
  heading->setText("粉丝贡献");
  heading->setTextColor(Hex::colorWithHex(0xFF666666));
  heading->setFont(pf::Font::boldSystem(12));
  heading->setBackgroundColor(pf::Color::clear());
  strip->addSubview(heading);
  viewGift_->addSubview(strip);
  // With -1, the header shows the gift names without counts until a reply arrives.
  viewGift_->updateRoseNum(-1);
  viewGift_->updateDiamodNum(-1);
  // The order matters: this shows both the free and price labels, and hideDiamondBtn(true) then
  // hides the price again and centres the rose. Only "免费" stays visible. Swapping the two calls
  // would leave the price showing.
  viewGift_->shouldHideFreeAndPrice(false);
  viewGift_->hideDiamondBtn(true);
  setSectionViewHead(viewGift_);
  listView()->reloadData();
}

void KLGiftReceivedOthersViewController::viewWillAppear(bool animated) {
  KLGiftBaseViewController::viewWillAppear(animated);
  setTitle(kTitle);
  std::weak_ptr<KLGiftReceivedOthersViewController> weak = selfOthers();
  auto& centre = pf::NotificationCenter::shared();
  // Appearing twice must not hear each outcome twice.
  centre.removeObserver(weak, AlipayController::kPaySucces);
  centre.removeObserver(weak, AlipayController::kForgoForPay);
  centre.removeObserver(weak, AlipayController::kPayWrong);
  // Each closure holds the page weakly, so a notification that arrives after the page is freed
  // does nothing.
  centre.addObserver(AlipayController::kPaySucces, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->paySuccess();
  });
  centre.addObserver(AlipayController::kForgoForPay, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->payCancel();
  });
  centre.addObserver(AlipayController::kPayWrong, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->payWrong();
  });
}

// After the page disappears, payment outcomes are no longer handled here, even for a purchase that
// was started from it.
void KLGiftReceivedOthersViewController::viewWillDisappear(bool animated) {
  KLGiftBaseViewController::viewWillDisappear(animated);
  std::weak_ptr<KLGiftReceivedOthersViewController> weak = selfOthers();
  auto& centre = pf::NotificationCenter::shared();
  centre.removeObserver(weak, AlipayController::kPaySucces);
  centre.removeObserver(weak, AlipayController::kForgoForPay);
  centre.removeObserver(weak, AlipayController::kPayWrong);
}

// The argument is ignored: the request uses the page's own type() and always asks for "all"
// records, paged from flagOffset.
void KLGiftReceivedOthersViewController::loadData(int) {
  sendListRequest(type(), api()->urlStringGiftOldWithUid_tuid_type_start_size(signedInUid(), uid(), "all", flagOffset(),
                                                                             kPageSize));
}

// ---- Gifts

void KLGiftReceivedOthersViewController::btnGiftClickWithIndex(int index) {
  // Index 0 is the rose; every other index starts the diamond purchase.
  if (index != 0) {
    showDiamondPayView();
    return;
  }
  // Detaches the previous sheet before replacing it, so only the newest sheet reports to this
  // page.
  if (flowerController_) flowerController_->setDelegate({});
  flowerController_ = FlowersController::init();
  flowerController_->setDelegate(std::static_pointer_cast<FlowersControllerDelegate>(selfOthers()));
  flowerController_->setTitleName(listedNick());
  flowerController_->setUserID(listedUid());
  auto nav = navigationController();
  // The sheet goes over the navigation controller's view when there is one, so it also covers the
  // bar; otherwise it goes over the page's own view.
  auto over = nav ? nav->view() : view();
  over->addSubview(flowerController_->view());
}

void KLGiftReceivedOthersViewController::showDiamondPayView() {
  AlipayController::instancePay()->alixpay_nick_giftType_trade_icon(listedUid(), listedNick(), "diamond", "钻石",
                                                                   AppImages::named("zq_present_zuanshi_big"));
}

// Always reloads from the start. It leaves the page only when opened from the live room (flagFrom
// 6): a KLNavigationController uses backPush, and any other navigation controller pops with
// animation.
void KLGiftReceivedOthersViewController::afterGift() {
  firstLoadData();
  if (flagFrom_ != kFromLiveRoom) return;
  auto nav = navigationController();
  if (auto kl = std::dynamic_pointer_cast<KLNavigationController>(nav)) kl->backPush();
  else if (nav) nav->popViewControllerAnimated(true);
}

void KLGiftReceivedOthersViewController::paySuccess() { afterGift(); }

void KLGiftReceivedOthersViewController::refreshProfile() { afterGift(); }

// A cancelled payment leaves the page as it is.
void KLGiftReceivedOthersViewController::payCancel() {}

// The alert has a cancel button and a retry button, and this page is its delegate.
void KLGiftReceivedOthersViewController::payWrong() {
  auto alert = pf::AlertView::create(kPayWrongTitle, "", std::static_pointer_cast<pf::AlertViewDelegate>(selfOthers()),
                                     "取消", {kRetryTitle});
  alert->show();
}

void KLGiftReceivedOthersViewController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  // Any button other than cancel, which here is the retry, opens the purchase again.
  if (index != alert.cancelButtonIndex()) showDiamondPayView();
}

// ---- The list

void KLGiftReceivedOthersViewController::updateCountInfo(const pf::Value& reply) {
  // The flag stays up: the viewer's row is put first when the records are merged.
  if (viewGift_) {
    // The price is read from "diamond_price", with EntityText::readOr's fallback when the key is
    // absent.
    viewGift_->updatePrice(EntityText::readOr(reply, "diamond_price"));
    viewGift_->setNeedsDisplay();
  }
}

// Runs once per raised flag: clearing it first means later pages, such as load-more, get no second
// viewer row. The row is inserted at index 0 of the page about to be merged.
void KLGiftReceivedOthersViewController::willMergePage(Rows& page, const pf::Value& reply) {
  if (!shouldUpdateGiftView()) return;
  clearShouldUpdateGiftView();
  auto viewer = GiftListEntity::topDonorWithDictionary(reply.get("observer_info"));
  if (!viewer) {
    // Without the viewer's standing the row still leads, empty.
    viewer = GiftListEntity::create();
    // The placeholder is marked with kViewerGtid, so it can be told apart from a real record.
    viewer->gtid = kViewerGtid;
  }
  page.insert(page.begin(), std::move(viewer));
}

void KLGiftReceivedOthersViewController::reframeCell_giftEntity_indexPath(KLGiftListCell& cell,
                                                                           const GiftListEntity& gift,
                                                                           pf::IndexPath ip) {
  fillGiverRow(cell, gift, ip);
  // Each entity is expected to carry a userEntity; it is dereferenced without a check.
  const FansEntity& user = *gift.userEntity;
  const pf::Rect sign = cell.lSign->frame();
  // The sign label is widened to 200 on every reuse, keeping its position and height.
  cell.lSign->setFrame({sign.x(), sign.y(), 200, sign.height()});
  cell.setAccessoryType(pf::TableViewCellAccessoryType::None);
  cell.setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  cell.lTime->setHidden(false);
  // Row 0 is always the viewer's row that willMergePage put first.
  const bool viewer = ip.row == 0;
  if (viewer) {
    cell.contentView()->setBackgroundPatternImage(AppImages::named("zq_present_cell_yellow"));
    cell.lTime->setTextColor(Hex::colorWithHex(kViewerText));
    cell.lSign->setTextColor(Hex::colorWithHex(kViewerText));
  } else {
    // The pattern is cleared and the background made clear, so a reused cell that last showed the
    // viewer's row does not keep that row's pattern.
    cell.contentView()->setBackgroundPatternImage(nullptr);
    cell.contentView()->setBackgroundColor(pf::Color::clear());
    cell.lTime->setTextColor(Hex::colorWithHex(0xFF666666));
    cell.lSign->setTextColor(pf::Color::fromRGBA(142 / 255.0, 142 / 255.0, 142 / 255.0));
  }
  char line[96];
  // A wealth value that reads as non-zero shows the wealth line. Otherwise, for example with "0",
  // the fans-level line with the contribution is shown. snprintf cuts that line to 95 bytes.
  if (EntityText::intValue(user.wealthNum) != 0) {
    cell.lTime->setText("财富等级LV" + std::to_string(user.wealthLevel) + "   财富值" + user.wealthNum);
  } else {
    std::snprintf(line, sizeof line, "粉丝等级LV%d   贡献值%d", user.fansLevel, user.contributionNum);
    cell.lTime->setText(line);
  }
  cell.btnPrivate->setHidden(true);
  cell.btnFansLevel->setHidden(true);
  cell.btnGift->setHidden(true);
  cell.lTimeTop->setHidden(true);
  // The follow button gets no images in either state, so it shows nothing on this page.
  cell.btnAddFollow->setImage(nullptr, pf::ControlState::Normal);
  cell.btnAddFollow->setImage(nullptr, pf::ControlState::Highlighted);
  cell.lRank->setText(std::to_string(gift.rank));
  // The viewer's row shows no rank number.
  cell.lRank->setHidden(viewer);
  cell.lRank->setTextColor(ip.row <= 3 ? Hex::colorWithHex(kRankRed) : pf::Color::black());
  cell.setNeedsLayout();
}

// The tips sit below the 135-point header.
void KLGiftReceivedOthersViewController::initNoGiftTips() { addNoGiftTips({0, 135, 320, 200}, {0, 140, 320, 30}, kNoGiftText, true); }
