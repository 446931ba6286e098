/*
 * The stars screen: StarViewController pages stars from the server into listData_ and lays them
 * out three to a row, StarCell holds the three tiles of a row and passes a tap on with the tile's
 * tag, and starButton draws one star. A request goes out from isRequestData, is stamped by pages_,
 * and only a reply still current in pages_ reaches listReplied, which replaces the list on a
 * refresh or appends otherwise, then reloads the table. Rows near the end ask for the next page.
 * The empty-reply counter is shared by every instance and feeds refreshMore.
 */
#include "feeds/StarViewController.h"

#include <cmath>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/FeedPaging.h"
#include "feeds/FeedSupport.h"
#include "feeds/PictureWallController.h"
#include "feeds/StarEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

constexpr char kCellIdentifier[] = "starCellIdentifier";
constexpr char kRefreshKey[] = "kRefresh";
// Side of the square picture; it is also the tile width and the base for placing the role badge.
constexpr double kPicture = 95;

// A function-local static, so one count serves every StarViewController; it is read through
// refreshMore and zeroed only by resetEmptyReplyCount.
int& emptyReplies() {
  static int count = 0;
  return count;
}

}  // namespace

// ---- A tile.

std::shared_ptr<starButton> starButton::create(const pf::Rect& frame) {
  return std::shared_ptr<starButton>(new starButton(frame));
}

void starButton::addSubviews() {
  // shared_from_this needs an owning shared_ptr, so this runs only after create; the weak capture
  // keeps the tap handler from holding the tile alive.
  std::weak_ptr<starButton> weak = std::static_pointer_cast<starButton>(shared_from_this());
  addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->clickAction();
  }, pf::ControlEvent::TouchUpInside);
  btnEnlarge = pf::Button::create(pf::ButtonType::Custom, {0, 0, kPicture, kPicture});
  // The picture button takes no touches, so a tap reaches the tile's own TouchUpInside target.
  btnEnlarge->setUserInteractionEnabled(false);
  btnEnlarge->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
  addSubview(btnEnlarge);
  // Sits in the bottom strip of the picture, y 80 to 95, right-aligned so the text ends at x 93.
  roleTextLabel = pf::Label::create({0, 80, 93, 15});
  roleTextLabel->setTextColor(pf::Color::white());
  roleTextLabel->setFont(pf::Font::boldSystem(10));
  roleTextLabel->setTextAlignment(pf::TextAlignment::Right);
  roleTextLabel->setBackgroundColor(pf::Color::clear());
  btnEnlarge->addSubview(roleTextLabel);
  roleImageView = pf::ImageView::create(pf::Rect{0, 0, 13, 13});
  roleImageView->setImage(AppImages::named("zq_icon_star.png"));
  btnEnlarge->addSubview(roleImageView);
}

void starButton::refreshData(const StarEntity& star) {
  strDescription = star.signature;
  strName = star.nickname;
  roleTextLabel->setText(star.roleText);
  // The badge icon goes just left of the role text. With a 30-point-wide text: x = 95 - 30 - 15 =
  // 50, so the 13-point icon spans 50 to 63, where the right-aligned text starts. With no role, w
  // is 0 and the icon sits at x 80.
  const double w = star.roleText.empty()
                       ? 0
                       : pf::measureText(star.roleText, pf::Font::boldSystem(10), {kPicture, 15}).width;
  roleImageView->setFrame({kPicture - w - 15, kPicture - 14, 13, 13});
  // A placeholder head; the real picture is set by WebCache in refreshCellData.
  btnEnlarge->setImage(AppImages::named("zqstarheadnew.png"), pf::ControlState::Normal);
  // Name and signature are drawn in draw, not held by subviews, so new strings need a redraw.
  setNeedsDisplay();
}

// Name at y 98 wraps by character; the signature below it at y 113 is cut at the tail; both are 90
// wide.
void starButton::draw(pf::Canvas& canvas) {
  pf::Button::draw(canvas);
  pf::ParagraphStyle name;
  name.lineBreakMode = pf::LineBreakMode::CharWrap;
  canvas.drawText(strName, {0, 98, 90, 18}, pf::Font::boldSystem(11), pf::Color::black(), name);
  pf::ParagraphStyle description;
  description.lineBreakMode = pf::LineBreakMode::TruncateTail;
  canvas.drawText(strDescription, {0, 113, 90, 27}, pf::Font::boldSystem(10), Hex::colorWithHex(0xFF999999),
                  description);
}

void starButton::clickAction() {
  // The cell is held weakly; a tap after the cell is gone does nothing.
  if (auto cell = delegate.lock()) cell->buttonClickAction(*this);
}

// ---- A row.

std::shared_ptr<StarCell> StarCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle, const std::string& identifier) {
  auto cell = std::shared_ptr<StarCell>(new StarCell(identifier));
  cell->setUp();
  cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(pf::Color::clear());
  // Tags 1 to 3 tie each tile to tileWithTag and to the index tag - 1 sent on a tap; the tiles
  // start 104 points apart.
  std::shared_ptr<starButton>* slots[3] = {&cell->firstEnlarge, &cell->secondEnlarge, &cell->thirdEnlarge};
  const double xs[3] = {8, 112, 216};
  for (int i = 0; i < 3; ++i) {
    auto tile = starButton::create({xs[i], 0, kPicture, StarViewController::kRowHeight});
    tile->addSubviews();
    // Stored as a weak_ptr, since the cell already owns the tile through its content view and
    // member.
    tile->delegate = cell;
    tile->setTag(i + 1);
    cell->contentView()->addSubview(tile);
    *slots[i] = std::move(tile);
  }
  return cell;
}

std::shared_ptr<starButton> StarCell::tileWithTag(int tag) const {
  switch (tag) {
    case 1: return firstEnlarge;
    case 2: return secondEnlarge;
    case 3: return thirdEnlarge;
    default: return nullptr;
  }
}

void StarCell::buttonClickAction(const starButton& tile) {
  // The index is the tile's place in the row, 0 to 2; the controller adds the row.
  if (auto d = delegate_.lock()) d->cellClickAction_withIdx(*this, tile.tag() - 1);
}

// ---- The screen.

int StarViewController::emptyReplyCount() { return emptyReplies(); }
void StarViewController::resetEmptyReplyCount() { emptyReplies() = 0; }

std::shared_ptr<StarViewController> StarViewController::init() {
  auto c = std::shared_ptr<StarViewController>(new StarViewController());
  c->setTitle("明星");
  return c;
}

// The table's data source and delegate are cleared so it keeps no link to this controller once it
// is gone.
StarViewController::~StarViewController() {
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

std::shared_ptr<StarViewController> StarViewController::selfStar() {
  return std::static_pointer_cast<StarViewController>(shared_from_this());
}

void StarViewController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  pf::Rect f = v->frame();
  v->setFrame({f.x(), f.y(), f.width(), f.height() - 44});
  listData_.clear();
  auto self = selfStar();
  const pf::Rect b = v->bounds();
  // The table starts under the bar and loses the bar's height; the scroll handler restores exactly
  // this frame when the bar comes back.
  listView_ = pf::TableView::create({0, kBarHeight, b.width(), b.height() - kBarHeight}, pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(std::static_pointer_cast<QRVViewController>(self)));
  auto header = pf::View::create({0, 0, b.width(), 8});
  header->setBackgroundColor(pf::Color::clear());
  listView_->setTableHeaderView(header);
  v->addSubview(listView_);
  loadRefreshTableHeaderView(listView_);
  // The first page is asked for before the bar is built; the bar is added after the table, so it
  // sits above it.
  isRequestData();
  initSubTabView();
}

void StarViewController::initSubTabView() {
  // The key window's width when there is one, otherwise the view's own.
  const double width = pf::Application::shared().keyWindow() ? pf::Application::shared().keyWindow()->bounds().width()
                                                              : view()->bounds().width();
  subTabView_ = FeedSupport::titleBar(width, kBarHeight, "明星");
  view()->addSubview(subTabView_);
}

// ---- Paging.

void StarViewController::isRequestData() {
  // more_ is both the gate and the in-flight mark: clearing it before sending makes the repeated
  // calls from cellForRow return at once until a reply, failure or cancel sets it again.
  if (!more_) return;
  more_ = false;
  const bool isRefresh = refresh();
  // A first page or a refresh starts at "-1"; otherwise at the last star's uid, e.g. with 60 stars
  // loaded, listData_[59]->uid.
  startID_ = isRefresh || listData_.empty() ? std::string("-1") : listData_.back()->uid;
  // The refresh flag rides in the request info, so the reply knows whether to replace or append.
  RequestInfo info = pages_.stamp(pf::Value::dict(
      {{kRefreshKey, isRefresh}, {kRequestInfoUrl, Command::starFormStartId_size(startID_, countOfPage_)}}));
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfStar()), info);
}

void StarViewController::refreshData() {
  QRVViewController::refreshData();
  // Cancelling reopens paging and invalidates pending pages, so the new request passes the gate
  // and an older reply is dropped.
  cancelAllRequest();
  isRequestData();
}

void StarViewController::cancelAllRequest() {
  // Passed as if stars had arrived, so paging is open again.
  refreshMore(true);
  pages_.invalidate();
  httpConnection()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfStar()));
}

void StarViewController::refreshMore(bool gotStars) {
  // The outcome depends on the class-wide empty count and on whether this reply had stars;
  // kEmptyRepliesToStop is 2.
  more_ = FeedPaging::moreAfterReply(emptyReplies(), gotStars, kEmptyRepliesToStop);
}

void StarViewController::displayEmptyData() {
  // Only when nothing is loaded, and only if there is a key window to flash on for 2 seconds.
  if (!listData_.empty()) return;
  if (auto window = pf::Application::shared().keyWindow())
    pf::Hud::flash(window, kEmptyListMessage, 2.0, pf::HudStyle::Error);
}

// ---- Replies.

void StarViewController::requestSucces(RequestInfo info) {
  if (pages_.isCurrent(info)) listReplied(info);
}

void StarViewController::requestWrong(RequestInfo info) {
  if (!pages_.isCurrent(info)) return;
  // A failure reopens paging the same way a page with stars does.
  listFailed();
  // The network error is shown only with an empty grid; a failed later page stays silent.
  if (listData_.empty())
    HTTPConnection::networkDescription_errorCode(
        pf::Value(), requestErrorCode(info));
}

void StarViewController::listFailed() {
  refreshMore(true);
  doneLoadingTableViewHeaderData();
}

void StarViewController::listReplied(const RequestInfo& info) {
  auto reply = ResponseEnvelope::of(info);
  // The status is not read; -5 or a reply that is no JSON object is no page: the list stays,
  // paging stays possible.
  if (FeedSupport::isNoPage(reply)) {
    listFailed();
    reply.showFailure();
    return;
  }
  std::vector<std::shared_ptr<StarEntity>> stars;
  pf::Value data = reply.data();
  pf::Value roles = reply.object().get("role");
  // Data that is not an array yields no stars and is handled as an empty reply.
  if (data.isArray())
    for (const auto& user : data.items()) {
      auto star = StarEntity::init();
      star->materialization_roleDic_withSize(user, roles, kPictureSize);
      stars.push_back(std::move(star));
    }
  if (!stars.empty()) {
    refreshMore(true);
    // Only a reply with stars touches the list, so an empty refresh reply keeps the old grid.
    if (info.get(kRefreshKey).asBool()) listData_ = std::move(stars);
    else listData_.insert(listData_.end(), stars.begin(), stars.end());
    if (listView_) listView_->reloadData();
  } else {
    refreshMore(false);
  }
  doneLoadingTableViewHeaderData();
  // Runs after the header has finished, so the message shows only if the grid is still empty.
  displayEmptyData();
}

// ---- The grid.

int StarViewController::getNumberOfRow() const { return (static_cast<int>(listData_.size()) + 2) / 3; }

// Rounds up: 61 stars give (61 + 2) / 3 = 21 rows.
int StarViewController::tableView_numberOfRowsInSection(pf::TableView&, int) { return getNumberOfRow(); }

std::shared_ptr<pf::TableViewCell> StarViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                      pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<StarCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = StarCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setDelegate(std::static_pointer_cast<StarCellDelegate>(selfStar()));
  }
  refreshCellData(*cell, ip.row);
  // With 20 rows, rows 6 to 19 each call isRequestData; only the first gets through while more_ is
  // false.
  if (getNumberOfRow() - kLoadMoreRows < ip.row) isRequestData();
  return cell;
}

void StarViewController::refreshCellData(StarCell& cell, int row) {
  for (int i = 0; i < 3; ++i) {
    auto tile = cell.tileWithTag(i + 1);
    if (!tile) continue;
    // Row 4, third tile: 2 + 12 = 14; long keeps the product from overflowing int.
    const long index = static_cast<long>(i) + 3L * row;
    // Tiles past the end are hidden and disabled: with 61 stars, row 20 shows only its first tile.
    if (row < 0 || index >= static_cast<long>(listData_.size())) {
      tile->setHidden(true);
      tile->setEnabled(false);
      continue;
    }
    tile->setHidden(false);
    tile->setEnabled(true);
    const StarEntity& star = *listData_[static_cast<std::size_t>(index)];
    tile->refreshData(star);
    // WebCache gets the picture's URL, a fallback picture and the cache path worked out in
    // StarEntity.
    WebCache::setBackgroundImage_acesce_filePath_thread(
        tile->btnEnlarge, Command::getImageUrlWithID_imageSize_isEdit_isHead(star.head, kPictureSize, true, false),
        AppImages::named("zqstarnohead190x190.png"), star.filePath, false);
  }
}

void StarViewController::cellClickAction_withIdx(StarCell& cell, int index) {
  auto session = LoginManage::instance();
  // Without a login the login flow starts and no profile opens.
  if (!session->isLogin()) return PictureWallController::startLogin();
  if (!listView_) return;
  // The row comes from the cell, since a reused cell holds no row of its own; index and position
  // are both bounds-checked.
  auto ip = listView_->indexPathForCell(&cell);
  if (!ip || index < 0 || index > 2) return;
  const std::size_t at = static_cast<std::size_t>(index + 3 * ip->row);
  if (at >= listData_.size()) return;
  const auto& star = listData_[at];
  auto profile = ProfileViewController::init();
  profile->setUid(star->uid);
  // With no session uid the match is against "-1".
  if (star->uid == session->uid().value_or("-1")) {
    profile->setProfileType(ProfileTypeOwn);
  } else {
    profile->setProfileType(ProfileTypeOther);
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_OtherProfile", "FromIndexStar");
  }
  FeedSupport::pushOnRoot(profile);
}

// ---- The top bar.

void StarViewController::scrollViewWillBeginDragging(pf::ScrollView& sv) {
  QRVViewController::scrollViewWillBeginDragging(sv);
  // The offset at the start of the drag is compared with the offset at its end.
  scrollOffsetY_ = sv.contentOffset().y;
}

void StarViewController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool decelerate) {
  const double y = sv.contentOffset().y;
  auto bar = subTabView_;
  auto table = listView_;
  const pf::Rect b = view()->bounds();
  if (bar && table) {
    // The bar's tag marks its state, 1 shown and 0 hidden. Starting at 100 and ending at 108 is 8
    // points towards later rows, so a shown bar hides.
    if (y - scrollOffsetY_ >= 5 && bar->tag() == 1) {
      bar->setTag(0);
      pf::View::animate(0.3, 0, pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState,
                        [bar, table, b] {
                          // The bar moves fully above the view and the table takes all of the
                          // bounds.
                          bar->setFrame({0, -kBarHeight, bar->frame().width(), kBarHeight});
                          table->setFrame(b);
                        },
                        nullptr);
    } else if (scrollOffsetY_ - y >= 5 && bar->tag() == 0) {
      bar->setTag(1);
      pf::View::animate(0.15, 0, pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState,
                        [bar, table, b] {
                          // Back to the layout built in viewDidLoad, faster than the hide.
                          bar->setFrame({0, 0, bar->frame().width(), kBarHeight});
                          table->setFrame({0, kBarHeight, b.width(), b.height() - kBarHeight});
                        },
                        nullptr);
    }
  }
  // The base class sees every drag end, whether or not the bar moved.
  QRVViewController::scrollViewDidEndDragging_willDecelerate(sv, decelerate);
}
