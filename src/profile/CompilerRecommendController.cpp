/*
 * Shows a table of users fetched from one endpoint. Each JSON element becomes a
 * CompilerRecommendEntity, drawn in a KLFollowListCell. isRequestData sends a request only when
 * the more_ and requesting_ gate allows it. requestSucces and requestWrong set the gate again, and
 * the pages_ stamp drops replies from before the last refreshData. Building a row near the end of
 * the list calls isRequestData again, and a tapped row pushes that user's profile once the user is
 * signed in.
 */
#include "profile/CompilerRecommendController.h"

#include <algorithm>
#include <set>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "common/WebCache.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "profile/KLFollowListCell.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

constexpr double kRowHeight = 55;
constexpr char kCellIdentifier[] = "recommendCellIdentifier";
constexpr double kHudSeconds = 2.0;

// Prefers the navigation controller at the root of the key window, so profiles are pushed on the
// app's main stack. Only when there is no key window, or its root is of another class, does it use
// this screen's own navigation controller.
std::shared_ptr<pf::NavigationController> appNavigation(const pf::ViewController& screen) {
  if (auto window = pf::Application::shared().keyWindow())
    if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(window->rootViewController())) return nav;
  return screen.navigationController();
}

}  // namespace

// ---- The record

std::shared_ptr<CompilerRecommendEntity> CompilerRecommendEntity::init() {
  // The constructor is protected, which make_shared cannot reach, so the object is built with new
  // and wrapped directly.
  return std::shared_ptr<CompilerRecommendEntity>(new CompilerRecommendEntity());
}

void CompilerRecommendEntity::materialization(const pf::Value& json) {
  if (!json.isDict()) return;
  // Missing keys read as empty text, and orDefault treats empty like missing: both {"uid": ""} and
  // no uid key give uid "-1".
  auto text = [&](const char* key) { return json.has(key) ? json[key].asText() : std::string(); };
  auto orDefault = [&](const char* key, const char* fallback) {
    std::string t = text(key);
    return t.empty() ? std::string(fallback) : t;
  };
  uid = orDefault("uid", "-1");
  head = orDefault("head", "0,0");
  // Fields read with text() alone become empty when their key is absent, replacing any creation
  // value.
  nick = text("nick_name");
  sex = orDefault("sex", "0");
  signature = text("signature");
  role = orDefault("role", "-1");
  title = text("title");
  const std::string real = text("is_realname");
  // An absent or empty is_realname is false without asking EntityText::boolValue.
  isRealName = !real.empty() && EntityText::boolValue(real);
}

// ---- The list

std::shared_ptr<CompilerRecommendController> CompilerRecommendController::init() {
  auto c = std::shared_ptr<CompilerRecommendController>(new CompilerRecommendController());
  c->setTitle("编辑推荐");
  return c;
}

CompilerRecommendController::~CompilerRecommendController() = default;

std::shared_ptr<CompilerRecommendController> CompilerRecommendController::selfList() {
  return std::static_pointer_cast<CompilerRecommendController>(shared_from_this());
}

void CompilerRecommendController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setTitle_viewController("编辑推荐", selfController());
    nav->setNavigationBarHidden(false, false);
  }
  listData_.clear();
  auto v = view();
  const pf::Rect b = v->bounds();
  listView_ = pf::TableView::create(pf::Rect{0, 0, b.width(), b.height() - 49}, pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setRowHeight(kRowHeight);
  // shared_from_this needs the controller to be owned by a shared_ptr already, as init provides,
  // before viewDidLoad runs.
  auto self = selfList();
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  v->addSubview(listView_);
  loadRefreshTableHeaderView(listView_);
  // The first request goes out on load; more_ starts true and requesting_ false, so the gate is
  // open.
  isRequestData();
}

void CompilerRecommendController::viewDidAppear(bool animated) {
  QRVViewController::viewDidAppear(animated);
  // A row left selected by a tap before pushing a profile is deselected with animation on return.
  if (listView_)
    if (auto selected = listView_->indexPathForSelectedRow()) listView_->deselectRowAtIndexPath(*selected, true);
  // Paired with the end call in viewWillDisappear, so each visit is timed as one page view.
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName("ViewInviteEditor");
}

void CompilerRecommendController::viewWillDisappear(bool animated) {
  QRVViewController::viewWillDisappear(animated);
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName("ViewInviteEditor");
}

void CompilerRecommendController::isRequestData() {
  // One request at a time, and none after a reply that added nobody, until refreshData or a
  // failure opens the gate again.
  if (requesting_ || !more_) return;
  // more_ is closed before sending. requestSucces opens it only when the page listed someone new,
  // while requestWrong and refused replies always open it.
  more_ = false;
  requesting_ = true;
  const std::string uid = LoginManage::instance()->uid().value_or("-1");
  // The service pages by nothing: every request asks from the start.
  auto info = pages_.stamp(pf::Value::dict(
      {{kRequestInfoUrl, Command::compilerRecommend_start_reqno(uid, 0, countOfPage_)}, {"refresh", refresh()}}));
  // Both reply handlers test this stamp with pages_.isCurrent and drop the reply when it fails;
  // refreshData calls invalidate before asking again.
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfList()), info);
}

// Forces a new request even while one is out. Both flags are reset, older stamps are invalidated
// and this screen's pending request is cancelled, so isRequestData passes its gate.
void CompilerRecommendController::refreshData() {
  more_ = true;
  requesting_ = false;
  pages_.invalidate();
  httpConnection()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfList()));
  isRequestData();
}

int CompilerRecommendController::getCurrentPage() const {
  // Row index past which building a cell asks for more. With 20 per page and 20 rows it is 20 - 20
  // + 5 = 5; with 40 rows it is 25. Below 15 rows it is negative, so every row asks and the gate
  // alone decides whether anything is sent.
  return static_cast<int>(listData_.size()) - countOfPage_ + 5;
}

void CompilerRecommendController::requestSucces(RequestInfo info) {
  // A stale reply changes neither the flags nor the list.
  if (!pages_.isCurrent(info)) return;
  requesting_ = false;
  const auto reply = ResponseEnvelope::of(info);
  if (!reply.succeeded()) {
    // A refusal is no page: the list stays and the gate opens again.
    more_ = true;
    doneLoadingTableViewHeaderData();
    reply.showFailure();
    return;
  }
  std::vector<std::shared_ptr<CompilerRecommendEntity>> made;
  // A data value that is not an array counts as a page with nobody in it.
  if (reply.data().isArray())
    for (const auto& element : reply.data().items()) {
      auto e = CompilerRecommendEntity::init();
      e->materialization(element);
      made.push_back(e);
    }
  const bool isRefresh = info["refresh"].asBool();
  // The service answers the same first page every time: a user already listed is not listed
  // again, and a page that adds nobody ends paging until the next pull.
  std::set<std::string> listed;
  // A refresh replaces the list, so only repeats within the new page are dropped; a load-more also
  // skips uids already shown. With A, B listed, a reply of A, B, C adds only C, and a reply of A,
  // B adds nobody and closes more_. Elements without a uid all share "-1", so only the first of
  // them is kept.
  if (!isRefresh)
    for (const auto& e : listData_) listed.insert(e->uid);
  std::vector<std::shared_ptr<CompilerRecommendEntity>> fresh;
  for (const auto& e : made)
    if (listed.insert(e->uid).second) fresh.push_back(e);
  // A refresh that yields nobody keeps the old rows on screen and stops paging.
  if (!fresh.empty()) {
    more_ = true;
    if (isRefresh) listData_ = std::move(fresh);
    else listData_.insert(listData_.end(), fresh.begin(), fresh.end());
    listView_->reloadData();
  } else {
    more_ = false;
  }
  doneLoadingTableViewHeaderData();
  // The empty-list message follows any accepted reply that leaves nothing listed, whether a
  // refresh or a load-more.
  if (listData_.empty())
    if (auto window = pf::Application::shared().keyWindow())
      pf::Hud::flash(window, kEmptyMessage, kHudSeconds, pf::HudStyle::Error);
}

void CompilerRecommendController::requestWrong(RequestInfo info) {
  if (!pages_.isCurrent(info)) return;
  more_ = true;
  requesting_ = false;
  doneLoadingTableViewHeaderData();
  // The error is shown only when nothing is listed. With rows on screen a failed load-more is
  // silent, and the reopened gate lets the next row built near the end try again.
  if (listData_.empty()) HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

// ---- Rows

int CompilerRecommendController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(listData_.size());
}

std::optional<double> CompilerRecommendController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return kRowHeight;
}

std::shared_ptr<pf::TableViewCell> CompilerRecommendController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                               pf::IndexPath ip) {
  std::shared_ptr<pf::TableViewCell> cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    // The shared user row, without its follow button.
    auto row = KLFollowListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    // The avatar takes no touches of its own, so tapping anywhere on the row goes through row
    // selection to the profile.
    row->btnHeadView->setUserInteractionEnabled(false);
    cell = row;
  }
  refreshCell(cell, ip);
  // Every cell built past getCurrentPage() calls isRequestData; while a request is out its gate
  // makes these calls do nothing.
  if (ip.row > getCurrentPage()) isRequestData();
  return cell;
}

void CompilerRecommendController::refreshCell(const std::shared_ptr<pf::TableViewCell>& cell, pf::IndexPath ip) {
  auto row = std::dynamic_pointer_cast<KLFollowListCell>(cell);
  // A cell of another class, or a row outside listData_, is returned as dequeued without new
  // content.
  if (!row || ip.row < 0 || ip.row >= static_cast<int>(listData_.size())) return;
  const auto& e = *listData_[ip.row];
  const std::string url = Command::getImageUrlWithID_imageSize_isEdit_isHead(e.head, "b70_70", true, true);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(row->btnHeadView, url, AppImages::named("Head_big.png"), true);
  row->btnHeadView->refreshImageWithRole_title_isRealName(EntityText::intValue(e.role), EntityText::intValue(e.title),
                                                          e.isRealName);
  row->lNickName->setText(e.nick);
  row->lSign->setText(e.signature);
  // Only sex 1 gets the boy icon; every other value, including the default "0", gets the girl
  // icon.
  row->ivGender->setImage(AppImages::named(EntityText::intValue(e.sex) == 1 ? "icon_boy_samll.png" : "icon_girl_samll.png"));
  row->setNeedsLayout();
}

void CompilerRecommendController::tableView_didSelectRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  if (ip.row < 0 || ip.row >= static_cast<int>(listData_.size())) return;
  goUserInfo(listData_[ip.row]);
}

void CompilerRecommendController::goUserInfo(const std::shared_ptr<CompilerRecommendEntity>& entity) {
  auto login = LoginManage::instance();
  // A signed-out user is sent to login instead, and the tapped row is not remembered for
  // afterwards.
  if (!login->isLogin()) {
    login->loginAction(selfController());
    return;
  }
  auto profile = ProfileViewController::init();
  profile->setUid(entity->uid);
  // ProfileTypeOwn only when the row is the signed-in user.
  profile->setProfileType(entity->uid != login->uid().value_or("") ? ProfileTypeOther : ProfileTypeOwn);
  if (auto nav = appNavigation(*this)) nav->pushViewController(profile, true);
}
