/*
 * Shows a past contest's ranking and its introduction page. VotingRankController loads pages
 * through pageURL, which uses votingID_ and the mid of the last entry. takePage turns each answer
 * array into KLRankEntity records and appends them through addPage, and pageAnswered then sets the
 * title from the last entry. Row 0 is a top cell with one large tile and two smaller ones; every
 * other row is a main cell with three equal tiles. A tile tap goes from the tile to
 * KLVotingRank::clickAction and on to clickAction_indexPath, which opens that entry's picture
 * page. HelpController shows the introduction in a web view.
 */
#include "feeds/VotingRankController.h"

#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "common/WebCache.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/FeedSupport.h"
#include "feeds/KLRankEntity.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "net/Command.h"
#include "platform/core/value.h"

namespace {

// Top and main cells lay out their tiles differently, so each kind has its own reuse pool.
constexpr char kTopIdentifier[] = "rankTopCellIdentifier";
constexpr char kMainIdentifier[] = "rankMainCellIdentifier";

std::shared_ptr<pf::Label> tileLabel(const pf::Rect& frame, pf::TextAlignment alignment) {
  auto l = pf::Label::create(frame);
  l->setBackgroundColor(pf::Color::clear());
  l->setTextAlignment(alignment);
  l->setTextColor(pf::Color::white());
  l->setFont(pf::Font::boldSystem(13));
  return l;
}

}  // namespace

// ---- A tile

std::shared_ptr<BaseVotingButton> BaseVotingButton::create(const pf::Rect& frame) {
  return std::shared_ptr<BaseVotingButton>(new BaseVotingButton(frame));
}

// The layout is computed from the current bounds, so the frame must be set first. Vote count goes
// top-right, nickname bottom-left over half the width, and a 20-point rank badge in the
// bottom-right corner.
void BaseVotingButton::addRootView() {
  const double w = bounds().width(), h = bounds().height();
  lbTou = tileLabel({10, 3, w - 15, 20}, pf::TextAlignment::Right);
  addSubview(lbTou);
  lbNick = tileLabel({5, h - 22, w / 2, 20}, pf::TextAlignment::Left);
  addSubview(lbNick);
  btnRank = pf::Button::create(pf::ButtonType::Custom, {w - 23, h - 23, 20, 20});
  btnRank->setUserInteractionEnabled(false);
  btnRank->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Center);
  btnRank->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnRank->setFont(pf::Font::system(10));
  btnRank->setBackgroundImage(AppImages::named("zqiconranking.png"), pf::ControlState::Normal);
  addSubview(btnRank);
}

// ---- Rows

KLVotingRank::KLVotingRank(const std::string& identifier, bool top)
    : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier), top_(top) {}

// Gives the tiles tags 1 to 3 and picks their frames by top_. A top cell has one 310x200 tile with
// two 152x120 tiles below it at y 213; a main cell has three 100x100 tiles.
void KLVotingRank::build(std::weak_ptr<KLVotingRankDelegate> delegate) {
  setUp();
  delegate_ = std::move(delegate);
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::Color::clear());
  const pf::Rect frames[2][3] = {{{5, 0, 100, 100}, {110, 0, 100, 100}, {215, 0, 100, 100}},
                                 {{5, 7, 310, 200}, {5, 213, 152, 120}, {163, 213, 152, 120}}};
  // shared_from_this requires the cell to be owned by a shared_ptr already, which is why both
  // factories create it before calling build.
  std::weak_ptr<KLVotingRank> weak = std::static_pointer_cast<KLVotingRank>(shared_from_this());
  std::shared_ptr<BaseVotingButton>* slots[3] = {&btnFirst, &btnSecond, &btnThird};
  for (int i = 0; i < 3; ++i) {
    auto b = BaseVotingButton::create(frames[top_ ? 1 : 0][i]);
    b->setTag(i + 1);
    b->setAdjustsImageWhenHighlighted(false);
    b->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
    std::weak_ptr<BaseVotingButton> tile = b;
    // Both the cell and the tile are captured weakly, so the button's action does not keep either
    // one alive.
    b->addTarget(weak, [weak, tile] {
      auto c = weak.lock();
      auto t = tile.lock();
      if (c && t) c->clickAction(*t);
    }, pf::ControlEvent::TouchUpInside);
    b->addRootView();
    contentView()->addSubview(b);
    *slots[i] = std::move(b);
  }
}

// Any tag outside 1 to 3 yields null.
std::shared_ptr<BaseVotingButton> KLVotingRank::tileWithTag(int tag) const {
  switch (tag) {
    case 1: return btnFirst;
    case 2: return btnSecond;
    case 3: return btnThird;
    default: return nullptr;
  }
}

// Tag minus one gives the slot, 0 to 2, that is passed to the delegate.
void KLVotingRank::clickAction(const BaseVotingButton& tile) {
  if (auto d = delegate_.lock()) d->clickAction_indexPath(*this, tile.tag() - 1);
}

// The place-type argument is ignored. Only the texts are set here, and the picture is set by the
// caller.
void KLVotingRank::refreshRankView_placeType_withRankView(const KLRankEntity& e, int, BaseVotingButton& tile) {
  tile.lbTou->setText(e.commendCount);
  tile.lbNick->setText(e.nickname);
  tile.btnRank->setTitle(e.ranking, pf::ControlState::Normal);
}

// build runs only after the shared_ptr exists, because it calls shared_from_this.
std::shared_ptr<VotingTopRank> VotingTopRank::initWithStyle_reuseIdentifier_withDelegate(
    pf::TableViewCellStyle, const std::string& identifier, std::weak_ptr<KLVotingRankDelegate> delegate) {
  auto cell = std::shared_ptr<VotingTopRank>(new VotingTopRank(identifier));
  cell->build(std::move(delegate));
  return cell;
}

std::shared_ptr<VotingMainRank> VotingMainRank::initWithStyle_reuseIdentifier_withDelegate(
    pf::TableViewCellStyle, const std::string& identifier, std::weak_ptr<KLVotingRankDelegate> delegate) {
  auto cell = std::shared_ptr<VotingMainRank>(new VotingMainRank(identifier));
  cell->build(std::move(delegate));
  return cell;
}

// ---- The ranking

std::shared_ptr<VotingRankController> VotingRankController::init() {
  return std::shared_ptr<VotingRankController>(new VotingRankController());
}

// votingID_ must be set through setVotingID before any page is asked for.
std::string VotingRankController::pageURL(const std::string& start, int countOfPage) const {
  return Command::oldVoting_count_start(votingID_, countOfPage, start);
}

// Needs at least one entry; it is called when paging from the last loaded entry.
std::string VotingRankController::lastID() const { return entries_.back()->mid; }

// A non-array or empty answer returns false and leaves entries_ as it was. refresh is passed on to
// addPage.
bool VotingRankController::takePage(const pf::Value& data, bool refresh) {
  std::vector<std::shared_ptr<KLRankEntity>> page;
  if (data.isArray())
    for (const auto& d : data.items()) {
      auto e = KLRankEntity::create();
      e->materializationVoting(d);
      page.push_back(std::move(e));
    }
  if (page.empty()) return false;
  addPage(entries_, page, refresh);
  return true;
}

// The title is taken from the last loaded entry's rankName, both on the controller and on the
// navigation bar.
void VotingRankController::pageAnswered(bool succeeded) {
  if (!succeeded || entries_.empty()) return;
  const std::string& title = entries_.back()->rankName;
  setTitle(title);
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) nav->setTitle(title);
}

std::shared_ptr<pf::TableViewCell> VotingRankController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                        pf::IndexPath ip) {
  auto self = std::static_pointer_cast<KLVotingRankDelegate>(
      std::static_pointer_cast<VotingRankController>(shared_from_this()));
  std::shared_ptr<KLVotingRank> cell;
  // Row 0 uses the top layout and every later row uses the main layout.
  if (ip.row == 0) {
    cell = std::dynamic_pointer_cast<KLVotingRank>(tv.dequeueReusableCellWithIdentifier(kTopIdentifier));
    if (!cell) cell = VotingTopRank::initWithStyle_reuseIdentifier_withDelegate(pf::TableViewCellStyle::Default, kTopIdentifier, self);
  } else {
    cell = std::dynamic_pointer_cast<KLVotingRank>(tv.dequeueReusableCellWithIdentifier(kMainIdentifier));
    if (!cell)
      cell = VotingMainRank::initWithStyle_reuseIdentifier_withDelegate(pf::TableViewCellStyle::Default, kMainIdentifier, self);
  }
  // The row is filled first, and then loadMoreNear may start the next page.
  refreshCellData(*cell, ip.row);
  loadMoreNear(ip.row);
  return cell;
}

// showTile decides whether slot s of the row has an entry and returns its index. Slots without one
// are skipped.
void VotingRankController::refreshCellData(KLVotingRank& cell, int row) {
  for (int s = 0; s < 3; ++s) {
    auto tile = cell.tileWithTag(s + 1);
    auto index = tile ? showTile(*tile, row, s) : std::nullopt;
    if (!index) continue;
    const KLRankEntity& e = *entries_[*index];
    double w = 200, h = 200;
    const char* placeholder = "bg_thesecond_nohead.png";
    int type = 2;
    // Main tiles ask for 200x200. In a top cell, entry 0 asks for 620x400 with type 0 and the
    // others ask for 304x240 with type 1.
    if (cell.isTop()) {
      const bool first = *index == 0;
      w = first ? 620 : 304;
      h = first ? 400 : 240;
      placeholder = first ? "bg_thefirst_nohead.png" : "bg_thesecond1_nohead.png";
      type = first ? 0 : 1;
    }
    const std::string size = Command::currentWidth_height_targetWidth_height(
        EntityText::doubleValue(e.hotWidh), EntityText::doubleValue(e.hotHeight), w, h);
    KLVotingRank::refreshRankView_placeType_withRankView(e, type, *tile);
    WebCache::setBackgroundImage_acesce_filePath_thread(
        tile, Command::getImageUrlWithID_imageSize_isEdit_isHead(e.head, size, true, true),
        AppImages::named(placeholder), Command::getFilePathForPhoto_imageSize(e.head, size), true);
  }
}

void VotingRankController::clickAction_indexPath(KLVotingRank& cell, int index) {
  // A signed-out tap starts the login and opens nothing.
  if (!FeedSupport::signedIn()) return FeedSupport::startLogin();
  auto ip = listView() ? listView()->indexPathForCell(&cell) : std::nullopt;
  if (!ip || index < 0 || index > 2) return;
  // Each row holds three entries. Example: tag 3 (index 2) on row 2 gives entry 2 + 6 = 8.
  const std::size_t i = static_cast<std::size_t>(index + 3 * ip->row);
  if (i >= entries_.size()) return;
  const KLRankEntity& e = *entries_[i];
  auto detail = ImageDetailEntity::create();
  detail->mid = e.mid;
  detail->uid = e.userID;
  detail->width = e.hotWidh;
  detail->height = e.hotHeight;
  detail->pictureId = e.head;
  auto page = KLImageReplyViewController::init();
  page->setImageDetailEntity(detail);
  page->setFlagFrom(1);
  FeedSupport::pushOnRoot(page);
}

// ---- The introduction

std::shared_ptr<HelpController> HelpController::init() {
  return std::shared_ptr<HelpController>(new HelpController());
}

// The introduction title goes on both the controller and the navigation bar, and the page is
// loaded from Command::votingHelp into a web view 44 points shorter than the view.
void HelpController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  setTitle("活动介绍");
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) nav->setTitle("活动介绍");
  auto v = view();
  v->setBackgroundColor(pf::Color::white());
  webView_ = pf::WebView::create({0, 0, v->bounds().width(), v->bounds().height() - 44});
  webView_->setBackgroundColor(pf::Color::clear());
  webView_->scalesPageToFit = true;
  v->addSubview(webView_);
  webView_->loadRequest(Command::votingHelp());
}
