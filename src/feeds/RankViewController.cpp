/*
 * Builds the ranking home: a table whose rows each hold one horizontal strip (RankCateController),
 * with a cycling banner as the table header. One request under kCode feeds replied. replied parses
 * the reply's "banner" items into topData_ and its "list" categories into strips. Each strip
 * parses its own items in resolutionData and builds its scroll view in refreshScrollView. Strip
 * pictures load lazily: the first five tiles load when the strip is built, and later pages load as
 * the strip scrolls. Taps on tiles and banner pages go through pushInfoController and clickAction
 * to the matching screen, and requesting_ lets only one request run at a time.
 */
#include "feeds/RankViewController.h"

#include <cmath>
#include <cstdio>

#include "app/AppImages.h"
#include "common/WebCache.h"
#include "feeds/HotViewController.h"
#include "feeds/KLRankEntity.h"
#include "feeds/KLRankViewController.h"
#include "feeds/PictureWallController.h"
#include "feeds/FeedSupport.h"
#include "feeds/VotingController.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/ui/screen.h"
#include "profile/ProfileViewController.h"
#include "stats/RecordManage.h"

namespace {

// Reuse identifier shared by RankMainCell's constructor and the dequeue in
// tableView_cellForRowAtIndexPath; the two must match for a cell to be found again.
constexpr char kCellIdentifier[] = "rankMainCellIdentifier";
// Timing keys for RecordManage: the display timing starts in viewDidLoad, the refresh timing in
// refreshData, and replied finishes both.
constexpr char kDisplayTiming[] = "rank_display_time";
constexpr char kRefreshTiming[] = "rank_Refresh_Time";
constexpr char kTileBackground[] = "zq_star_bg_moren.png";

// A row: the strip is its accessory view, laid out at (5, 0) across the row, 75 points tall.
class RankMainCell : public pf::TableViewCell {
 public:
  // Built through create so setUp runs on the new cell before it is handed out; the constructor is
  // protected.
  static std::shared_ptr<RankMainCell> create() {
    auto cell = std::shared_ptr<RankMainCell>(new RankMainCell());
    cell->setUp();
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(pf::Color::clear());
    return cell;
  }
  void layoutSubviews() override {
    pf::TableViewCell::layoutSubviews();
    // The strip sits 5 points in from each side, so its width is the row's width minus 10. Its
    // height matches a tile, which leaves the rest of the 80-point row empty below it.
    if (auto strip = accessoryView()) strip->setFrame({5, 0, bounds().width() - 10, RankCateController::kTileHeight});
  }

 protected:
  RankMainCell() : pf::TableViewCell(pf::TableViewCellStyle::Default, kCellIdentifier) {}
};

// One tile-sized button at horizontal offset x with the placeholder backdrop; loadTitleImage or
// loadTileImage loads the picture over it later.
std::shared_ptr<pf::Button> tileButton(double x) {
  auto b = pf::Button::create(pf::ButtonType::Custom,
                              {x, 0, RankCateController::kTileWidth, RankCateController::kTileHeight});
  b->setAdjustsImageWhenHighlighted(false);
  b->setBackgroundImage(AppImages::named(kTileBackground), pf::ControlState::Normal);
  return b;
}

}  // namespace

// ---- A strip.

std::shared_ptr<RankCateController> RankCateController::init() {
  return std::shared_ptr<RankCateController>(new RankCateController());
}

// Items are kept only when the category has at least one. An empty category returns false and
// leaves listData_ as it was, so replied drops the strip. An item whose type is none of "user",
// "pic" or "list" is still added: it is created but not filled from the data.
bool RankCateController::resolutionData(const pf::Value& category) {
  listType_ = EntityText::readOr(category, "type");
  std::vector<std::shared_ptr<KLRankEntity>> records;
  pf::Value data = category.get("data");
  for (const auto& d : data.items()) {
    auto r = KLRankEntity::create();
    if (listType_ == "user") r->materialization_rankPerson(d, category);
    else if (listType_ == "pic") r->materialization_rankPhoto(d, category);
    else if (listType_ == "list") r->materialization_rankList(d, category);
    records.push_back(std::move(r));
  }
  if (records.empty()) return false;
  listData_ = std::move(records);
  return true;
}

// Picture items ask for a size derived from their own width and height with a 150 by 150 target;
// every other type asks for the fixed "b150_150".
std::string RankCateController::tileSize(const KLRankEntity& r) {
  if (r.strType == "pic")
    return Command::currentWidth_height_targetWidth_height(EntityText::doubleValue(r.hotWidh),
                                                           EntityText::doubleValue(r.hotHeight), 150, 150);
  return "b150_150";
}

// Searches the strip's subviews for the button with this tag. The title tile is never given a tag,
// and tags below 1 are refused.
std::shared_ptr<pf::Button> RankCateController::tile(int tag) const {
  if (!listView_ || tag < 1) return nullptr;
  for (const auto& v : listView_->subviews())
    if (v->tag() == tag)
      if (auto b = std::dynamic_pointer_cast<pf::Button>(v)) return b;
  return nullptr;
}

// The title tile shows the last item's head picture, sized from that item's icon width and height.
// Nothing happens before refreshScrollView has made the button, or when there are no items.
void RankCateController::loadTitleImage(bool thread) {
  if (!btnTitle_ || listData_.empty()) return;
  const KLRankEntity& last = *listData_.back();
  std::string size = Command::currentWidth_height_targetWidth_height(EntityText::doubleValue(last.iconWidh),
                                                                     EntityText::doubleValue(last.iconHeight), 150, 150);
  WebCache::setBackgroundImage_acesce_filePath_thread(
      btnTitle_, Command::getImageUrlWithID_imageSize_isEdit_isHead(last.headSign, size, true, true),
      AppImages::named(kTileBackground), Command::getFilePathForPhoto_imageSize(last.headSign, size), thread);
}

// Tag i maps to listData_[i - 1]. A tag past the last item, or one with no matching button, loads
// nothing, and thread is passed to WebCache as given.
void RankCateController::loadTileImage(int tag, bool thread) {
  auto button = tile(tag);
  if (!button || tag > static_cast<int>(listData_.size())) return;
  const KLRankEntity& r = *listData_[static_cast<std::size_t>(tag - 1)];
  std::string size = tileSize(r);
  WebCache::setBackgroundImage_acesce_filePath_thread(
      button, Command::getImageUrlWithID_imageSize_isEdit_isHead(r.head, size, true, true),
      AppImages::named(kTileBackground), Command::getFilePathForPhoto_imageSize(r.head, size), thread);
}

// Rebuilds the strip from scratch, and the old scroll view's delegate is cleared first so it stops
// calling back into this strip. The content width holds the title tile plus one tile per item: 8
// items give 9 × 77.5 = 697.5 points, wider than the 310-point view, so the strip scrolls.
void RankCateController::refreshScrollView() {
  const int n = static_cast<int>(listData_.size());
  if (listView_) listView_->setDelegate({});
  listView_ = pf::ScrollView::create({0, 0, kStripWidth, kTileHeight});
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setShowsHorizontalScrollIndicator(false);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setAlwaysBounceVertical(false);
  listView_->setAlwaysBounceHorizontal(true);
  listView_->setDelegate(std::static_pointer_cast<pf::ScrollViewDelegate>(
      std::static_pointer_cast<RankCateController>(shared_from_this())));
  listView_->setContentOffset({0, 0});
  listView_->setContentSize({(n + 1) * kTileWidth, kTileHeight});
  // Reset together with the offset so scrollViewDidScroll measures its load step from the start
  // again.
  currentX_ = 0;

  btnTitle_ = tileButton(0);
  btnTitle_->setUserInteractionEnabled(false);
  listView_->addSubview(btnTitle_);
  // Loaded with thread false, like the first kFirstTiles tiles below; later pages load with true
  // from refreshImageForSubview.
  loadTitleImage(false);
  if (n == 0) return;

  // The tap handler holds the strip weakly, so a button does not keep its own strip alive; a tap
  // after the strip is gone does nothing.
  std::weak_ptr<RankCateController> weak = std::static_pointer_cast<RankCateController>(shared_from_this());
  for (int i = 1; i <= n; ++i) {
    const KLRankEntity& r = *listData_[static_cast<std::size_t>(i - 1)];
    auto b = tileButton(kTileWidth * i);
    b->setTag(i);
    b->addTarget(weak, [weak, i] {
      if (auto s = weak.lock()) s->listClickAction(i);
    }, pf::ControlEvent::TouchUpInside);
    // Ranking-list tiles carry their name on a 20-point band across the top. The band passes
    // touches through, so the tile still gets the tap.
    if (listType_ == "list") {
      auto name = pf::Button::create(pf::ButtonType::Custom, {0, 0, kTileWidth, 20});
      name->setUserInteractionEnabled(false);
      name->setTitle(r.rankName, pf::ControlState::Normal);
      name->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
      name->setFont(pf::Font::boldSystem(12));
      name->setBackgroundImage(AppImages::named("zq_star_bg_difang.png"), pf::ControlState::Normal);
      b->addSubview(name);
    }
    listView_->addSubview(b);
    // Only the first kFirstTiles (5) tiles load now; the rest wait for scrolling.
    if (i <= kFirstTiles) loadTileImage(i, false);
  }
}

// Offsets at or left of the start are ignored, as are moves shorter than kLoadStep (155) from the
// last load point. The page is floor((x - w/2) / w) + 1. With w = 310, x = 320 gives floor(0.53) +
// 1 = 1, which loads tags 6 to 11. Scrolling back from 320 to x = 100 gives floor(-0.18) + 1 = 0.
void RankCateController::scrollViewDidScroll(pf::ScrollView& sv) {
  const double x = sv.contentOffset().x;
  if (x <= 0 || std::fabs(x - currentX_) < kLoadStep) return;
  currentX_ = x;
  const double w = sv.bounds().width();
  refreshImageForSubview(static_cast<int>(std::floor((x - w / 2) / w)) + 1);
}

// Page p covers tags 6p to 6p + 5, where tag 0 stands for the title tile. A negative page, or one
// at or past the item count, loads nothing, and tags past the last item are skipped.
void RankCateController::refreshImageForSubview(int page) {
  const int n = static_cast<int>(listData_.size());
  if (page < 0 || page >= n) return;
  for (int a = 6 * page; a <= 6 * page + 5; ++a) {
    if (a == 0) loadTitleImage(true);
    else if (a <= n) loadTileImage(a, true);
  }
}

// tag is 1-based, the same number refreshScrollView gave the button.
void RankCateController::listClickAction(int tag) {
  if (tag < 1 || tag > static_cast<int>(listData_.size())) return;
  pushInfoController(listData_[static_cast<std::size_t>(tag - 1)]);
}

// Only "user" items (a person ranking) and "pic" items (hot pictures) open a screen; any other
// type, "list" included, does nothing here.
void RankCateController::pushInfoController(const std::shared_ptr<KLRankEntity>& r) {
  if (!r) return;
  if (r->strType == "user") {
    auto list = KLRankViewController::init();
    list->setRankType(r->requestType);
    list->setRankName(r->rankName);
    FeedSupport::pushOnRoot(list);
  } else if (r->strType == "pic") {
    auto hot = HotViewController::init();
    hot->setRankType(r->requestType);
    hot->setHotName(r->rankName);
    FeedSupport::pushOnRoot(hot);
  }
}

// ---- The home.

std::shared_ptr<RankViewController> RankViewController::init() {
  return std::shared_ptr<RankViewController>(new RankViewController());
}

// Stops the banner's timer, then detaches the header and both table roles so the table no longer
// calls back into this controller.
RankViewController::~RankViewController() {
  topData_.clear();
  if (listView_) {
    if (auto b = std::dynamic_pointer_cast<NQCycleScrollView>(listView_->tableHeaderView())) b->stopTimer();
    listView_->setTableHeaderView(nullptr);
    listView_->setDelegate({});
    listView_->setDataSource({});
  }
}

std::shared_ptr<RankViewController> RankViewController::selfRank() {
  return std::static_pointer_cast<RankViewController>(shared_from_this());
}

// The banner is whatever view sits in the table header when that view is an NQCycleScrollView. It
// is null before viewDidLoad and before the first banner arrives.
std::shared_ptr<NQCycleScrollView> RankViewController::banner() const {
  return listView_ ? std::dynamic_pointer_cast<NQCycleScrollView>(listView_->tableHeaderView()) : nullptr;
}

void RankViewController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::Color::white());
  const pf::Rect b = v->bounds();
  // The view moves down 44 points and loses 88 points of height, leaving 44 points free above and
  // below.
  v->setFrame({0, 44, b.width(), b.height() - 88});
  const pf::Rect screen = pf::Screen::bounds();
  // Screens no wider than 0.65 of their height count as long: 320 by 568 gives 0.56 (long), while
  // 320 by 480 gives 0.67 (not long). The height check avoids dividing by zero. longScreen_ picks
  // the banner's height and the picture crop in bannerSize.
  longScreen_ = screen.height() > 0 && screen.width() / screen.height() <= 0.65;

  auto self = selfRank();
  listView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setRowHeight(kRowHeight);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(self)));
  v->addSubview(listView_);
  // No data is requested here; the first request comes from switchTabBar.
  loadRefreshTableHeaderView(listView_);
  RecordManage::instance()->startRecord_withType(pf::now(), kDisplayTiming);
}

// With no home page the tap counts as a first tap. A first tap sends a request only while nothing
// is shown yet; any later tap goes to reloadTableViewHeaderDataSource instead.
void RankViewController::switchTabBar() {
  auto home = std::dynamic_pointer_cast<PictureWallHomePage>(homeController());
  bool first = home ? home->firstClick() : true;
  if (first) {
    if (topData_.empty() && listControllers_.empty()) isRequestData();
  } else {
    reloadTableViewHeaderDataSource();
  }
}

// requesting_ is cleared and the outstanding request cancelled first, so a request still in flight
// does not make isRequestData turn this one away.
void RankViewController::refreshData() {
  QRVViewController::refreshData();
  requesting_ = false;
  httpConnection()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfRank()));
  isRequestData();
  RecordManage::instance()->startRecord_withType(pf::now(), kRefreshTiming);
}

// requesting_ lets only one request run; replied, requestWrong and refreshData clear it.
void RankViewController::isRequestData() {
  if (requesting_) return;
  requesting_ = true;
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, kCode}, {kRequestInfoUrl, Command::getMainRankUrl()}, {"cache", "cache"}});
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfRank()), info);
}

void RankViewController::requestSucces(RequestInfo info) {
  // Replies are matched by kCode; callbacks under any other code are ignored.
  if (info.get(kRequestInfoCode).asText() == kCode) replied(info);
}

void RankViewController::replied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::IntegerOrZero);
  // A reply that carries a request error came from the store, not the network. It is still shown,
  // and the network message follows it.
  const bool fromStore = info.has(kRequestInfoError);
  // The home is taken only from a reply whose status text is "0"; no status is no home.
  if (reply.readable() && EntityText::readOr(reply.object(), "status") == "0") {
    std::vector<std::shared_ptr<CycleEntity>> banner;
    pf::Value items = reply.object().get("banner").get("data");
    if (reply.object().get("banner").isDict() && items.isArray())
      for (const auto& d : items.items()) {
        auto c = CycleEntity::create();
        if (c->materializationForCycle(d)) banner.push_back(std::move(c));
      }
    // The banner is replaced only when at least one item parses, so an empty or missing banner
    // keeps the old one. The old banner's timer stops before the new header takes its place.
    if (!banner.empty()) {
      topData_ = std::move(banner);
      if (auto old = this->banner()) old->stopTimer();
      auto fresh = NQCycleScrollView::initWithFrame({0, 0, view()->bounds().width(), longScreen_ ? 220.0 : 132.0});
      fresh->setViewDelegate(std::static_pointer_cast<NQCycleScrollViewDelegate>(selfRank()));
      listView_->setTableHeaderView(fresh);
    }
    std::vector<std::shared_ptr<RankCateController>> strips;
    pf::Value list = reply.object().get("list");
    for (const auto& k : list.items()) {
      auto strip = RankCateController::init();
      if (strip->resolutionData(k)) {
        strip->refreshScrollView();
        strips.push_back(std::move(strip));
      }
    }
    // The strips follow the same rule: a reply with no usable category keeps the rows already
    // shown.
    if (!strips.empty()) listControllers_ = std::move(strips);
  }
  requesting_ = false;
  if (listView_) listView_->reloadData();
  doneLoadingTableViewHeaderData();
  // For a stored reply the network message is shown with the request's error code, even when the
  // stored reply filled the screen.
  if (fromStore) {
    HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
  } else {
    // What is shown stays; the user is told (the bad-reply message, or the -5 alert), and an
    // empty home still says how to fill it, unless that would cover the bad-reply message.
    if (FeedSupport::isNoPage(reply)) reply.showFailure();
    // The empty-home hint appears only for a readable reply that left both the banner and the
    // strips empty; an unreadable reply gets no hint.
    if (reply.readable() && topData_.empty() && listControllers_.empty())
      FeedSupport::showHud(FeedSupport::kRankEmptyListMessage, true);
  }
  // Both timings are finished on every reply, whichever of them was started.
  RecordManage::instance()->finishRecord_withType(pf::now(), kDisplayTiming);
  RecordManage::instance()->finishRecord_withType(pf::now(), kRefreshTiming);
}

// Only the request under kCode is handled. The flag is cleared and the pull-to-refresh header
// closed before the network message shows.
void RankViewController::requestWrong(RequestInfo info) {
  if (info.get(kRequestInfoCode).asText() != kCode) return;
  requesting_ = false;
  doneLoadingTableViewHeaderData();
  HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
}

int RankViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(listControllers_.size());
}

std::shared_ptr<pf::TableViewCell> RankViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                      pf::IndexPath ip) {
  // Cells are reused by kCellIdentifier, and each in-range row sets the cell's accessory to its
  // own strip's scroll view.
  auto cell = std::dynamic_pointer_cast<RankMainCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = RankMainCell::create();
  if (ip.row >= 0 && ip.row < static_cast<int>(listControllers_.size()))
    cell->setAccessoryView(listControllers_[static_cast<std::size_t>(ip.row)]->listView());
  return cell;
}

// ---- The banner.

std::optional<int> RankViewController::numberOfCycleScrollView() { return static_cast<int>(topData_.size()); }

// Crops the picture to the banner's 620-wide shape, with e = 244 on short screens. A 620 by 400
// picture gives cropH = 620 / 620 × 244 = 244 and y = (400 - 244) / 2 = 78, so the text is
// b620_244 with cut_y=78.000000 and cut_h=244.000000. Voting items take y = |H - 3e| / 2, here
// |400 - 732| / 2 = 166.
std::string RankViewController::bannerSize(const CycleEntity& c) const {
  const double e = longScreen_ ? 420 : 244;
  const double W = EntityText::doubleValue(c.iconWidh), H = EntityText::doubleValue(c.iconHeight);
  const double cropH = W / 620 * e;
  const double y = c.strType == "voting" ? std::fabs(H - 3 * e) / 2 : (H - cropH) / 2;
  char text[160];
  std::snprintf(text, sizeof text, "b%i_%i&cut_x=%f&cut_y=%f&cut_w=%f&cut_h=%f", 620, static_cast<int>(e), 0.0, y, W,
                cropH);
  return text;
}

bool RankViewController::requestIamge_withIndex(const std::shared_ptr<pf::Button>& page, int index) {
  // Returns true on every path, including a null page or an index outside topData_.
  if (!page || index < 0 || index >= static_cast<int>(topData_.size())) return true;
  const CycleEntity& c = *topData_[static_cast<std::size_t>(index)];
  // An item that names no picture (a ranking list) keeps its grey page: asking for picture "0,0"
  // only earns a refusal, tried again at every turn that shows the page.
  if (!c.headSign.empty() && c.headSign != "0,0") {
    std::string size = bannerSize(c);
    WebCache::setBackgroundImage_acesce_filePath_thread(
        page, Command::getImageUrlWithID_imageSize_isEdit_isHead(c.headSign, size, true, false), nullptr,
        Command::getFilePathForPhoto_imageSize(c.headSign, size), false);
  }
  // The page's square (tag kSquareTag) shows the item's right-hand picture at 154 by 154 for
  // non-voting items that have one; for all other items it is hidden.
  auto square = std::dynamic_pointer_cast<pf::Button>(page->viewWithTag(NQCycleScrollView::kSquareTag));
  if (!square) return true;
  if (c.strType != "voting" && !c.rightSign.empty()) {
    square->setHidden(false);
    square->setUserInteractionEnabled(false);
    WebCache::setBackgroundImage_acesce_filePath_thread(
        square, Command::getImageUrlWithID_imageSize_isEdit_isHead(c.rightSign, "b154_154", true, false),
        AppImages::named("zqstarpicbg154.png"), Command::getFilePathForPhoto_imageSize(c.rightSign, "b154_154"), false);
  } else {
    square->setHidden(true);
  }
  return true;
}

void RankViewController::cycleView_didSelectAtIndex(NQCycleScrollView&, int index) {
  if (index < 0 || index >= static_cast<int>(topData_.size())) return;
  clickAction(topData_[static_cast<std::size_t>(index)]);
}

// The order matters. User and pic items open without sign-in, and voting opens the contest. Only
// chatroom and userdetail need sign-in; without it the login starts instead of the screen. Any
// other type is ignored.
void RankViewController::clickAction(const std::shared_ptr<CycleEntity>& c) {
  if (!c) return;
  const std::string& type = c->strType;
  if (type == "user" || type == "pic") return RankCateController::pushInfoController(c);
  if (type == "voting") return FeedSupport::pushOnRoot(VotingController::init());
  if (type != "chatroom" && type != "userdetail") return;
  if (!FeedSupport::signedIn()) return FeedSupport::startLogin();
  if (type == "chatroom") {
    auto anchor = FansEntity::create();
    anchor->nickname = c->nickname;
    anchor->uid = c->uid;
    auto room = KLLiveRoomViewController::init();
    room->setAnchorEntity(anchor);
    FeedSupport::pushOnRoot(room);
  } else {
    auto profile = ProfileViewController::init();
    profile->setUid(c->uid);
    // The profile is the user's own when the item's uid equals the signed-in uid text.
    profile->setProfileType(c->uid == FeedSupport::uidText() ? ProfileTypeOwn : ProfileTypeOther);
    FeedSupport::pushOnRoot(profile);
  }
}
