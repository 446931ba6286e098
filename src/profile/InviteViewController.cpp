/*
 * Builds the invite page of the main card: a 44-point header image with a title button, above a
 * plain table of four fixed rows. Each row takes its icon, text, arrow flag and analytics label
 * from kMenu. The controller is its own table data source and delegate, and its own action-sheet
 * delegate. A tap logs the row's label, then either pushes the Sina invite list, the shake screen
 * or the editors' picks onto the app's navigation stack, or, for the WeChat row, shows a
 * two-choice sheet whose answer becomes the share scene. Page-view start and end are logged as the
 * page appears and disappears.
 */
#include "profile/InviteViewController.h"

#include <algorithm>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "camera/VoicePlayer.h"
#include "feeds/ShakeViewController.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "profile/CompilerRecommendController.h"
#include "profile/SNInviteViewController.h"
#include "stats/LoggerManager.h"

namespace {

// This one height is used for the table rows and for placing cell contents: the label height and
// the arrow's vertical centring. The 1-point divider at y 54 sits on the last point of a 55-point
// row.
constexpr double kRowHeight = 55;
// These tags let a reused cell's subviews be found again with viewWithTag, so the three must stay
// distinct from one another.
constexpr int kIconTag = 2046;
constexpr int kTextTag = 2047;
constexpr int kArrowTag = 2048;

struct MenuRow {
  const char* icon;
  const char* text;
  bool arrow;
  const char* label;
};
// Row order must match the indexes switched on in tableView_didSelectRowAtIndexPath: 0 Sina, 1
// WeChat, 2 shake, 3 picks. Only the WeChat row has its arrow hidden.
constexpr MenuRow kMenu[] = {
    {"zq_coment_share_sina.png", "邀请新浪微博好友", true, "Action_GoSinaInvite"},
    {"zq_coment_share_weixin.png", "邀请微信好友", false, "Action_GoWeiXinInvite"},
    {"zq_inwite_icon_yao.png", "摇一摇找好友", true, "Action_GoShakeInvite"},
    {"zq_inwite_icon_recommend.png", "小编推荐好友", true, "Action_GoEditorInvite"},
};

// The app's navigation controller: the window's root.
std::shared_ptr<pf::NavigationController> appNavigation(const pf::ViewController& screen) {
  // Prefers the key window's root when it is a NavigationController. Otherwise it falls back to
  // the screen's own navigationController(), which can be null, so callers check the result before
  // pushing.
  if (auto window = pf::Application::shared().keyWindow())
    if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(window->rootViewController())) return nav;
  return screen.navigationController();
}

}  // namespace

std::shared_ptr<InviteViewController> InviteViewController::init() {
  auto c = std::shared_ptr<InviteViewController>(new InviteViewController());
  c->setTitle("邀请好友");
  return c;
}

void InviteViewController::viewDidLoad() {
  GBCardViewController::viewDidLoad();
  auto v = view();
  pf::Rect f = v->frame();
  // The view is shortened by 44 points before anything reads its bounds, so the table created
  // below takes its height from the reduced size.
  v->setFrame({f.x(), f.y(), f.width(), f.height() - 44});
  const double width = v->bounds().width();
  subTabView_ = pf::ImageView::create(pf::Rect{0, 0, width, 44});
  // The cast holds because subTabView_ was just created as an ImageView, even though the member is
  // declared as a plain View.
  std::static_pointer_cast<pf::ImageView>(subTabView_)->setImage(AppImages::named("bg_top bar"));
  subTabView_->setTag(1);
  auto title = pf::Button::create(pf::ButtonType::Custom, pf::Rect{0, 0, width, 44});
  title->setTitle("邀请好友", pf::ControlState::Normal);
  title->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  title->setFont(pf::Font::boldSystem(18));
  subTabView_->addSubview(title);
  v->addSubview(subTabView_);
  tableView_ = pf::TableView::create(pf::Rect{0, 44, width, v->bounds().height() - 44}, pf::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  tableView_->setBackgroundColor(pf::Color::white());
  tableView_->setRowHeight(kRowHeight);
  // shared_from_this needs the controller to be owned by a shared_ptr already, which init()
  // provides. Both the data source and the delegate are casts of that same pointer.
  auto self = std::static_pointer_cast<InviteViewController>(shared_from_this());
  tableView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  v->addSubview(tableView_);
}

void InviteViewController::viewWillAppear(bool animated) {
  GBCardViewController::viewWillAppear(animated);
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName("ViewInvite");
  // Only a KLNavigationController gets its bar shown and its title set. Under any other navigation
  // controller the cast yields null and this step is skipped.
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setNavigationBarHidden(false, true);
    nav->setTitle_viewController("邀请好友", selfController());
  }
}

void InviteViewController::viewWillDisappear(bool animated) {
  GBCardViewController::viewWillDisappear(animated);
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName("ViewInvite");
}

// Fixed at four, the number of entries in kMenu.
int InviteViewController::tableView_numberOfRowsInSection(pf::TableView&, int) { return 4; }

std::optional<double> InviteViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return kRowHeight;
}

std::shared_ptr<pf::TableViewCell> InviteViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                        pf::IndexPath ip) {
  // Subviews are added only when a new cell is created. Everything after this block refills them
  // by tag, so a reused cell never collects duplicate icons, labels or arrows.
  auto cell = tv.dequeueReusableCellWithIdentifier("cellMy");
  if (!cell) {
    cell = pf::TableViewCell::create(pf::TableViewCellStyle::Default, "cellMy");
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    auto content = cell->contentView();
    auto icon = pf::ImageView::create(pf::Rect{10, 13, 35, 35});
    icon->setTag(kIconTag);
    content->addSubview(icon);
    auto text = pf::Label::create(pf::Rect{55, 0, 200, kRowHeight});
    text->setTag(kTextTag);
    text->setFont(pf::Font::boldSystem(16));
    text->setTextColor(pf::Color::black());
    text->setBackgroundColor(pf::Color::clear());
    content->addSubview(text);
    auto arrowPicture = AppImages::named("zq_icon_edit.png");
    // Without the arrow image the frame falls back to 10 by 14 points. A 14-point-high image sits
    // at y (55 - 14) / 2 = 20.5.
    const pf::Size s = arrowPicture ? arrowPicture->size() : pf::Size{10, 14};
    auto arrow = pf::ImageView::create(pf::Rect{285, (kRowHeight - s.height) / 2, s.width, s.height});
    arrow->setImage(arrowPicture);
    arrow->setTag(kArrowTag);
    content->addSubview(arrow);
    auto line = pf::ImageView::create(pf::Rect{0, 54, 320, 1});
    line->setImage(AppImages::named("zq_line_1px.png"));
    content->addSubview(line);
  }
  // Clamping keeps an out-of-range row from indexing past kMenu; row 5, for instance, would show
  // the picks entry.
  const auto& row = kMenu[std::clamp(ip.row, 0, 3)];
  auto content = cell->contentView();
  if (auto icon = std::dynamic_pointer_cast<pf::ImageView>(content->viewWithTag(kIconTag)))
    icon->setImage(AppImages::named(row.icon));
  if (auto text = std::dynamic_pointer_cast<pf::Label>(content->viewWithTag(kTextTag))) text->setText(row.text);
  // Cells move between rows, so the arrow's visibility is set on every fill, not only when the
  // cell is created.
  if (auto arrow = content->viewWithTag(kArrowTag)) arrow->setHidden(!row.arrow);
  return cell;
}

void InviteViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  tv.deselectRowAtIndexPath(ip, false);
  // Rows outside 0 to 3 return before kMenu is indexed or anything is logged.
  if (ip.row < 0 || ip.row > 3) return;
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_Invite", kMenu[ip.row].label);
  auto nav = appNavigation(*this);
  switch (ip.row) {
    case 0:
      if (nav) nav->pushViewController(SNInviteViewController::init(), true);
      break;
    case 1: {
      // The sheet has a cancel button and two share buttons. actionSheet_clickedButtonAtIndex
      // passes the share buttons' indexes 0 and 1 on as the WeChat scene.
      auto sheet = pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(
                                                   std::static_pointer_cast<InviteViewController>(shared_from_this())),
                                           "取消", "", {"分享给其他人", "分享到朋友圈"});
      sheet->showInView(view());
      break;
    }
    case 2: {
      VoicePlayer::instance()->stopPlayingAndCleanBtn();
      auto shake = ShakeViewController::init();
      shake->setIsPresentController(false);
      if (nav) nav->pushViewController(shake, true);
      break;
    }
    // Only row 3 reaches this branch, since the guard above admits rows 0 to 3 alone.
    default:
      if (nav) nav->pushViewController(CompilerRecommendController::init(), true);
      break;
  }
}

void InviteViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  // Cancel and any index other than 0 or 1 are dropped, so shareToWeixin sees only scene 0 or
  // scene 1.
  if (index == sheet.cancelButtonIndex() || index < 0 || index > 1) return;
  shareToWeixin(index);
}

void InviteViewController::shareToWeixin(int scene) {
  auto kit = std::dynamic_pointer_cast<WeChatShareKit>(
      ShareManager::sharedShareManager()->getShareKitByType(kWeChatKitType));
  // With no WeChat kit registered, the share is skipped without notice. With a kit but no
  // installed app, an alert is shown instead and nothing is shared.
  if (!kit) return;
  if (!kit->isWXAppInstalled()) {
    auto alert = pf::AlertView::create("提示", "请安装微信客户端", {}, "确定");
    alert->show();
    return;
  }
  kit->shareWithText_AndPicture_toScene(kWeChatText, AppImages::named("ICON_114"), scene);
}
