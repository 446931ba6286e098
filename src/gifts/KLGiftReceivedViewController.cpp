/*
 * Runs the signed-in user's received-gifts page. The table header holds a count of each gift kind,
 * and the section header holds tabs that switch the list type. A tab press, through
 * btnClickWithType, cancels the current request, clears the rows and loads the chosen type from
 * the start. updateCountInfo fills the header from the reply's gift_list and clears the update
 * flag, so this page merges no viewer row. Following goes followClick → request or confirmation
 * sheet. The reply reaches updateFollowView, which resolves the user and has refreshFollowBtn flip
 * every row of that user and adjust the follow count once.
 */
#include "gifts/KLGiftReceivedViewController.h"

#include <cstdio>
#include <optional>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/WebCache.h"
#include "gifts/KLGiftListCell.h"
#include "gifts/KLMutableGiftHeadView.h"
#include "gifts/MutableGiftEntity.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "net/Command.h"
#include "net/KLAPI.h"
#include "platform/core/value.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/navigation_controller.h"
#include "stats/LoggerManager.h"

namespace {

constexpr char kTitle[] = "收到的礼物";

// Free maps to "free" and Paid to "paid"; any other type, Latest included, maps to "time".
const char* orderType(int type) {
  switch (type) {
    case GiftListTypeReceivedFree: return "free";
    case GiftListTypeReceivedPaid: return "paid";
    default: return "time";
  }
}

// The minus images mark a user who is already followed, or the viewer themself.
void showFollowImages(pf::Button& button, bool minus) {
  button.setImage(AppImages::named(minus ? "zq_vicinity_button_-_nomarl" : "zq_vicinity_button_+_nomarl"),
                  pf::ControlState::Normal);
  button.setImage(AppImages::named(minus ? "zq_vicinity_button_-_click" : "zq_vicinity_button_+_click"),
                  pf::ControlState::Highlighted);
}

}  // namespace

std::shared_ptr<KLGiftReceivedViewController> KLGiftReceivedViewController::init() {
  auto c = std::shared_ptr<KLGiftReceivedViewController>(new KLGiftReceivedViewController());
  c->setTitle(kTitle);
  return c;
}

void KLGiftReceivedViewController::viewDidLoad() {
  KLGiftBaseViewController::viewDidLoad();
  // The count header scrolls with the table, while the tab view is the section header.
  viewMutableGift_ = KLMutableGiftHeadView::initWithFrame({0, 0, 320, 165});
  listView()->setTableHeaderView(viewMutableGift_);
  subTabView_ = KLSubTabView::initWithFrame({0, 0, 320, 52});
  // This runs before the delegate is set, so it only selects the Free tab and does not reload
  // through this page.
  if (type() == GiftListTypeReceivedFree) subTabView_->btnTabClickWithIndex(GiftListTypeReceivedFree);
  subTabView_->setDelegate(std::static_pointer_cast<KLSubTabViewDelegate>(
      std::static_pointer_cast<KLGiftReceivedViewController>(selfPage())));
  setSectionViewHead(subTabView_);
  listView()->reloadData();
}

void KLGiftReceivedViewController::viewWillAppear(bool animated) {
  KLGiftBaseViewController::viewWillAppear(animated);
  setTitle(kTitle);
}

// Cancelling first stops the old type's reply from merging into the new list. The rows are cleared
// before the reload from the start.
void KLGiftReceivedViewController::btnClickWithType(int type) {
  setType(type);
  cancelRequest();
  mutableListData().clear();
  firstLoadDataWithNoPull();
}

void KLGiftReceivedViewController::loadData(int type) {
  sendListRequest(type, api()->urlStringGiftWithUid_tuid_type_start_size(signedInUid(), uid(), orderType(type),
                                                                         flagOffset(), kPageSize));
}

void KLGiftReceivedViewController::reframeCell_giftEntity_indexPath(KLGiftListCell& cell, const GiftListEntity& gift,
                                                                     pf::IndexPath ip) {
  fillGiverRow(cell, gift, ip);
  const FansEntity& user = *gift.userEntity;

  // The tag carries the row, which followClick then uses to find the user.
  cell.btnAddFollow->setTag(ip.row);
  // On the viewer's own row the button is disabled and shows the minus images, but is never marked
  // selected.
  const bool self = user.uid == signedInUid();
  cell.btnAddFollow->setEnabled(!self);
  showFollowImages(*cell.btnAddFollow, self || user.isFollowed == 1);
  cell.btnAddFollow->setSelected(!self && user.isFollowed == 1);
  cell.btnPrivate->setTag(ip.row);
  // The private-message button shows only for users whose pmEnable is set.
  cell.btnPrivate->setHidden(!user.pmEnable);
  cell.btnGift->setHidden(true);
  cell.lTimeTop->setHidden(true);
  cell.setAccessoryType(pf::TableViewCellAccessoryType::None);
  cell.setSelectionStyle(pf::TableViewCellSelectionStyle::None);

  cell.lTime->setHidden(false);
  cell.lTime->setTextColor(Hex::colorWithHex(0xFF666666));
  char line[96];
  // Latest shows the gift's time, Free shows fans level and contribution, and every other type
  // shows wealth level and wealth value.
  if (type() == GiftListTypeReceivedLatest) {
    cell.lTime->setText(KLCommon::dateTransform_afterCheckingUTC(gift.addtime, true));
  } else if (type() == GiftListTypeReceivedFree) {
    std::snprintf(line, sizeof line, "粉丝等级LV%d   贡献值%d", user.fansLevel, user.contributionNum);
    cell.lTime->setText(line);
  } else {
    cell.lTime->setText("财富等级LV" + std::to_string(user.wealthLevel) + "   财富值" + user.wealthNum);
  }
  cell.btnFansLevel->setHidden(true);
  // The title is set even though the button stays hidden.
  cell.btnFansLevel->setTitle("LV " + std::to_string(user.fansLevel), pf::ControlState::Normal);

  if (type() == GiftListTypeReceivedLatest) {
    cell.lRank->setHidden(true);
  } else {
    cell.lRank->setHidden(false);
    cell.lRank->setText(std::to_string(gift.rank));
    // This list has no viewer row, so rows 0–2 are the top three and get the rank colour.
    cell.lRank->setTextColor(ip.row <= 2 ? Hex::colorWithHex(0xFFFB5D41) : pf::Color::black());
  }
  cell.setNeedsLayout();
}

// ---- The count header

MutableGiftEntity KLGiftReceivedViewController::mutableGiftEntityWith(const pf::Value& reply) {
  // Each dictionary in gift_list whose type matches one of the six kinds stores its receive_num
  // text in the matching field, with "house" going to countVilla. Non-dictionary items and unknown
  // kinds are skipped. For a repeated kind, the last one wins. A kind that never appears keeps
  // MutableGiftEntity's default.
  MutableGiftEntity e;
  std::string* const slots[] = {&e.countRose, &e.countDiamond, &e.countNecklace, &e.countCrown, &e.countCar, &e.countVilla};
  const char* const kinds[] = {"rose", "diamond", "necklace", "crown", "car", "house"};
  for (const pf::Value& element : reply.get("gift_list").items()) {
    if (!element.isDict()) continue;
    const std::string kind = element.get("type").asText();
    for (int i = 0; i < 6; ++i)
      if (kind == kinds[i]) *slots[i] = element.get("receive_num").asText();
  }
  return e;
}

void KLGiftReceivedViewController::updateCountInfo(const pf::Value& reply) {
  // Clearing the flag here means willMergePage adds no viewer row on this page.
  clearShouldUpdateGiftView();
  if (viewMutableGift_) {
    viewMutableGift_->updateNumWithEntity(mutableGiftEntityWith(reply));
    viewMutableGift_->setNeedsDisplay();
  }
}

// ---- Following from a row

void KLGiftReceivedViewController::followClick(int row) {
  // A signed-out viewer is sent to the login flow, and nothing else happens.
  auto session = LoginManage::instance();
  if (!session->isLogin()) {
    session->loginAction(selfPage());
    return;
  }
  // A row outside the current list, for example after the list was cleared by a tab change, is
  // ignored.
  if (row < 0 || static_cast<std::size_t>(row) >= listData().size()) return;
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_FollowedInGiftList", "Action_FollowedInGiftList");
  setSelectedIndexPath(pf::IndexPath{0, row});
  const auto& user = listData()[static_cast<std::size_t>(row)]->userEntity;
  // The row is stored as selected before either branch. A followed user gets a confirmation sheet,
  // and no request is sent from here.
  if (user->isFollowed != 0) {
    auto sheet = pf::ActionSheet::create("真的要取消关注TA吗?", std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage()),
                                         "取消", "确定");
    sheet->showInView(view());
    return;
  }
  // The request carries both the row and the uid, so updateFollowView can find the user even if
  // the rows have moved.
  showProgress("");
  sendFollowRequest(api()->urlStringAddFollowWithUid_tuid(signedInUid(), user->uid), row, user->uid);
}

void KLGiftReceivedViewController::updateFollowView(const pf::Value& info) {
  // The row may have moved since (a refresh): the user is what the request was about.
  std::string uid = info.get("tuid").asText();
  // The row is used only when the reply has no tuid and the row is still inside the list.
  const auto row = info.get("index").asInt();
  if (uid.empty() && row >= 0 && static_cast<std::size_t>(row) < listData().size())
    uid = listData()[static_cast<std::size_t>(row)]->userEntity->uid;
  refreshFollowBtn(uid);
}

// An empty uid or a user with no row does nothing. Otherwise every matching row flips, and the
// direction comes from the first match. For example, a user in rows 2 and 5 with isFollowed 0
// becomes 1 in both, and the count moves by +1 once.
void KLGiftReceivedViewController::refreshFollowBtn(const std::string& uid) {
  if (uid.empty()) return;
  std::optional<bool> followed;
  for (const auto& gift : listData()) {
    auto& user = *gift->userEntity;
    if (user.uid != uid) continue;
    user.isFollowed = user.isFollowed == 0 ? 1 : 0;
    if (!followed) followed = user.isFollowed == 1;
  }
  if (!followed) return;
  addFollowCount(*followed ? 1 : -1);
  listView()->reloadData();
}

// The tips start at y 160, over the bottom of the 165-point count header.
void KLGiftReceivedViewController::initNoGiftTips() { addNoGiftTips({0, 160, 320, 200}, {0, 140, 320, 30}, kNoGiftText, true); }
