/*
 * Shows one person ranking as a table of three-tile rows. Row 0 uses a top cell with one large and
 * two medium tiles, and every later row uses a main cell with three small tiles. refreshCellData
 * maps a row and column to a list index through showTile and fills that tile. A tap goes through
 * the cell's weak delegate to clickAction_indexPath, which maps back with itemAt and opens the
 * profile. takePage turns each element of a reply array into a KLRankEntity and appends the batch
 * with addPage. A process-wide empty-reply counter is passed to the base by reference, so all
 * instances share it.
 */
#include "feeds/KLRankViewController.h"

#include "app/AppImages.h"
#include "common/Fluorescence.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/KLRankEntity.h"
#include "feeds/FeedSupport.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/gfx/text.h"
#include "platform/ui/navigation_controller.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// Top and main cells have different tile layouts, so each needs its own identifier; otherwise one
// kind could be dequeued for the other's row.
constexpr char kTopIdentifier[] = "rankTopCellIdentifier";
constexpr char kMainIdentifier[] = "rankMainCellIdentifier";

// A function-local static creates one int for the whole process on first use. The constructor
// passes it by reference, so every ranking screen reads and bumps the same counter.
int& emptyReplies() {
  static int count = 0;
  return count;
}

// Frames are left empty here. The callers place these labels, or refreshCellData does.
std::shared_ptr<pf::Label> countLabel(pf::TextAlignment alignment) {
  auto l = pf::Label::create({});
  l->setBackgroundColor(pf::Color::clear());
  l->setTextColor(pf::Color::white());
  l->setFont(pf::Font::system(10));
  l->setTextAlignment(alignment);
  l->setShadowColor(pf::Color::fromWhite(0.5));
  l->setShadowOffset({0.5, 0.5});
  return l;
}

// The text is measured as one tail-truncated line inside the box, so the result never exceeds the
// box width. A nickname wider than 200 measures 200.
double textWidth(const std::string& text, const pf::Font& font, pf::Size box) {
  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::TruncateTail;
  oneLine.numberOfLines = 1;
  return pf::measureText(text, font, box, oneLine).width;
}

}  // namespace

// ---- A tile.

std::shared_ptr<RankButton> RankButton::create(const pf::Rect& frame) {
  return std::shared_ptr<RankButton>(new RankButton(frame));
}

// type sets the photo-count origin: 0 gives (23,1), 1 gives (18,0), and 2 gives (18,-2). rankView
// is pinned 23 in from the right and 22 up from the bottom of the current bounds, so the tile's
// frame must already be set, which create does. The favorite label, favorite icon, badge and gift
// get their frames later in refresh code.
void RankButton::addTopSubviews(int type) {
  const double w = bounds().width(), h = bounds().height();
  const pf::Point photoAt = type == 0 ? pf::Point{23, 1} : type == 1 ? pf::Point{18, 0} : pf::Point{18, -2};
  lbPhoto = countLabel(pf::TextAlignment::Left);
  lbPhoto->setFrame({photoAt.x, photoAt.y, 30, 20});
  addSubview(lbPhoto);
  iconFavorite = pf::ImageView::create(AppImages::named("zq_icon_white_love.png"));
  addSubview(iconFavorite);
  favoriteCountLabel = countLabel(pf::TextAlignment::Right);
  addSubview(favoriteCountLabel);
  rankView = pf::Button::create(pf::ButtonType::Custom, {w - 23, h - 22, 20, 20});
  // Overlay buttons ignore touches so that taps reach the RankButton itself, which carries the
  // TouchUpInside target.
  rankView->setUserInteractionEnabled(false);
  rankView->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
  rankView->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  rankView->setFont(pf::Font::system(10));
  rankView->setBackgroundImage(AppImages::named("zqiconranking.png"), pf::ControlState::Normal);
  addSubview(rankView);
  btnSt = pf::Button::create(pf::ButtonType::Custom, {});
  btnSt->setUserInteractionEnabled(false);
  addSubview(btnSt);
  btnGift = pf::Button::create(pf::ButtonType::Custom, {});
  btnGift->setUserInteractionEnabled(false);
  btnGift->setImage(AppImages::named("zq_icon_mailforpic.png"), pf::ControlState::Normal);
  addSubview(btnGift);
}

// Only top-cell tiles get fluoresce. Small tiles leave it null, and the layout and fill code check
// for that.
void RankButton::addAllSubviews(int type) {
  addTopSubviews(type);
  fluoresce = Fluorescence::create();
  fluoresce->setBackgroundColor(pf::Color::clear());
  fluoresce->setTextColor(pf::Color::white());
  fluoresce->setFont(pf::Font::boldSystem(12));
  fluoresce->setShadowColor(pf::Color::black());
  fluoresce->setShadowOffset({0, 0});
  fluoresce->setShadowBlur(7);
  addSubview(fluoresce);
}

// ---- Cells.

KLRankBaseCell::KLRankBaseCell(std::string identifier, bool top)
    : pf::TableViewCell(pf::TableViewCellStyle::Default, std::move(identifier)), top_(top) {}

// Needs the cell to be owned by a shared_ptr because it calls shared_from_this, which the two
// factories ensure. The top frames are a 310x200 tile over two 152x120 tiles, and the main frames
// are three 100x100 tiles. Tags 1 to 3 are what tileWithTag and clickAction rely on.
void KLRankBaseCell::build(std::weak_ptr<KLRankCellDelegate> delegate) {
  setUp();
  delegate_ = std::move(delegate);
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  setBackgroundColor(pf::Color::clear());
  const pf::Rect frames[2][3] = {{{5, 0, 100, 100}, {110, 0, 100, 100}, {215, 0, 100, 100}},
                                 {{5, 7, 310, 200}, {5, 213, 152, 120}, {163, 213, 152, 120}}};
  std::weak_ptr<KLRankBaseCell> weak = std::static_pointer_cast<KLRankBaseCell>(shared_from_this());
  std::shared_ptr<RankButton>* slots[3] = {&btnFirst, &btnSecond, &btnThird};
  for (int i = 0; i < 3; ++i) {
    auto b = RankButton::create(frames[top_ ? 1 : 0][i]);
    b->setAdjustsImageWhenHighlighted(false);
    b->imageView()->setContentMode(pf::ViewContentMode::AspectFit);
    b->setTag(i + 1);
    std::weak_ptr<RankButton> tile = b;
    // The closure holds only weak references to the cell and the tile. The button that stores it
    // therefore keeps neither alive, and a tap after either is gone does nothing.
    b->addTarget(weak, [weak, tile] {
      auto c = weak.lock();
      auto t = tile.lock();
      if (c && t) c->clickAction(*t);
    }, pf::ControlEvent::TouchUpInside);
    const char* frame = top_ ? (i == 0 ? "bg_thefirst_head.png" : "bg_thesecond1_head.png") : "bg_thesecond_head.png";
    b->setImage(AppImages::named(frame), pf::ControlState::Normal);
    if (top_) b->addAllSubviews(i == 0 ? 0 : 1);
    else b->addTopSubviews(2);
    contentView()->addSubview(b);
    *slots[i] = std::move(b);
  }
}

// Any tag outside 1 to 3 gives nullptr, which refreshCellData skips.
std::shared_ptr<RankButton> KLRankBaseCell::tileWithTag(int tag) const {
  switch (tag) {
    case 1: return btnFirst;
    case 2: return btnSecond;
    case 3: return btnThird;
    default: return nullptr;
  }
}

// Tag 1 to 3 becomes column 0 to 2 for the delegate.
void KLRankBaseCell::clickAction(const RankButton& tile) {
  if (auto d = delegate_.lock()) d->clickAction_indexPath(*this, tile.tag() - 1);
}

std::shared_ptr<KLRankTopCell> KLRankTopCell::initWithStyle_reuseIdentifier_withDelegate(
    pf::TableViewCellStyle, const std::string& identifier, std::weak_ptr<KLRankCellDelegate> delegate) {
  auto cell = std::shared_ptr<KLRankTopCell>(new KLRankTopCell(identifier));
  cell->build(std::move(delegate));
  return cell;
}

std::shared_ptr<KLRankMainCell> KLRankMainCell::initWithStyle_reuseIdentifier_withDelegate(
    pf::TableViewCellStyle, const std::string& identifier, std::weak_ptr<KLRankCellDelegate> delegate) {
  auto cell = std::shared_ptr<KLRankMainCell>(new KLRankMainCell(identifier));
  cell->build(std::move(delegate));
  return cell;
}

// In place 0 the glow label is the nickname width plus 10, and the badge sits right after it. In
// place 1 the label is a fixed 70, and the badge sits at x + n + 7 while n is below 70, else at
// 68. For example, n = 40 gives 47 and n = 90 gives 68. Small tiles put the badge at x = 3.
void KLRankBaseCell::refreshRankView_placeType_withRankView(const KLRankEntity& r, int p, RankButton& b) {
  const double h = b.bounds().height();
  b.lbPhoto->setHidden(EntityText::intValue(r.photocount) < 1);
  const bool noKiss = EntityText::intValue(r.kisscount) < 1;
  b.favoriteCountLabel->setHidden(noKiss);
  b.iconFavorite->setHidden(noKiss);

  const double n = textWidth(r.nickname, pf::Font::boldSystem(12), {200, 20});
  if (p == 0 && b.fluoresce) {
    b.fluoresce->setFrame({0, h - 33, n + 10, 40});
    b.btnSt->setFrame({b.fluoresce->frame().width(), h - 22, 20, 20});
  } else if (p == 1 && b.fluoresce) {
    b.fluoresce->setFrame({0, h - 33, 70, 40});
    b.btnSt->setFrame({70 > n ? b.fluoresce->frame().x() + n + 7 : 68, h - 22, 20, 20});
  } else {
    b.btnSt->setFrame({3, h - 22, 20, 20});
  }

  const char* badge = nullptr;
  // A title of 1, 2 or 3 picks a badge image, and any other value hides btnSt.
  switch (EntityText::intValue(r.title)) {
    case 1: badge = "zqmalljin.png"; break;
    case 2: badge = "zqconsyin.png"; break;
    case 3: badge = "zqsmalltong.png"; break;
    default: break;
  }
  b.btnSt->setHidden(!badge);
  if (badge) b.btnSt->setBackgroundImage(AppImages::named(badge), pf::ControlState::Normal);

  const pf::Rect st = b.btnSt->frame();
  // The gift icon follows the badge, or takes the badge's x when the badge is hidden.
  b.btnGift->setFrame({b.btnSt->isHidden() ? st.x() : st.x() + st.width(), st.y() + 1.5, 17, 17});
  b.btnGift->setHidden(!r.pmi);

  b.rankView->setHidden(r.ranking.empty());
  if (!r.ranking.empty()) b.rankView->setTitle(r.ranking, pf::ControlState::Normal);
}

// ---- The list.

int KLRankViewController::emptyReplyCount() { return emptyReplies(); }
void KLRankViewController::resetEmptyReplyCount() { emptyReplies() = 0; }

std::shared_ptr<KLRankViewController> KLRankViewController::init() {
  return std::shared_ptr<KLRankViewController>(new KLRankViewController());
}

// The base gets the cache code, 60 people per page, three per row, and the shared empty-reply
// counter.
KLRankViewController::KLRankViewController() : RankListController(kCode, kCountOfPage, 3, emptyReplies()) {}

void KLRankViewController::setRankName(std::string name) {
  rankName_ = std::move(name);
  setTitle(rankName_);
}

// The list is cleared before the first request, so a second load starts from empty.
void KLRankViewController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  view()->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  listData_.clear();
  loadList(44);
}

// The uid of the last loaded person is the last ID the base receives.
std::string KLRankViewController::lastID() const { return listData_.back()->uid; }

bool KLRankViewController::takePage(const pf::Value& data, bool refresh) {
  std::vector<std::shared_ptr<KLRankEntity>> people;
  if (data.isArray())
    for (const auto& d : data.items()) {
      auto r = KLRankEntity::create();
      r->materialization(d);
      people.push_back(std::move(r));
    }
  // A non-array or empty reply returns false and leaves listData_ unchanged.
  if (people.empty()) return false;
  addPage(listData_, people, refresh);
  return true;
}

// The top row is 340 high and every other row is 105.
std::optional<double> KLRankViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  return ip.row == 0 ? kTopRowHeight : kRowHeight;
}

// The controller is passed as the cells' weak delegate. A dequeued cell of the wrong class casts
// to null, and a fresh cell is built instead.
std::shared_ptr<pf::TableViewCell> KLRankViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                        pf::IndexPath ip) {
  auto self = std::static_pointer_cast<KLRankCellDelegate>(
      std::static_pointer_cast<KLRankViewController>(shared_from_this()));
  std::shared_ptr<KLRankBaseCell> cell;
  if (ip.row == 0) {
    cell = std::dynamic_pointer_cast<KLRankBaseCell>(tv.dequeueReusableCellWithIdentifier(kTopIdentifier));
    if (!cell) cell = KLRankTopCell::initWithStyle_reuseIdentifier_withDelegate(pf::TableViewCellStyle::Default, kTopIdentifier, self);
  } else {
    cell = std::dynamic_pointer_cast<KLRankBaseCell>(tv.dequeueReusableCellWithIdentifier(kMainIdentifier));
    if (!cell)
      cell = KLRankMainCell::initWithStyle_reuseIdentifier_withDelegate(pf::TableViewCellStyle::Default, kMainIdentifier, self);
  }
  // The cell is filled first, and then loadMoreNear checks whether this row is close enough to the
  // end to fetch the next page.
  refreshCellData(*cell, ip.row);
  loadMoreNear(ip.row);
  return cell;
}

// A tile for which showTile returns no index is skipped, and nothing here clears it. The kiss
// count is right-aligned 4 from the tile's edge, with the heart just left of it. For example, a
// width of 100 and text of 20 put the label at x 76 and the heart at 76 minus its width. The top
// first tile loads w6200 with crop "0", the top others w7200 with crop "1", and small tiles
// b200_200 with no crop.
void KLRankViewController::refreshCellData(KLRankBaseCell& c, int y) {
  for (int i = 0; i < 3; ++i) {
    auto b = c.tileWithTag(i + 1);
    auto index = b ? showTile(*b, y, i) : std::nullopt;
    if (!index) continue;
    const KLRankEntity& r = *listData_[*index];
    b->lbPhoto->setText(r.photocount);
    if (b->fluoresce) b->fluoresce->setText(r.nickname);
    b->favoriteCountLabel->setText(r.kisscount);
    const double t = textWidth(r.kisscount, pf::Font::system(10), {50, 20});
    const double photoY = b->lbPhoto->frame().y();
    b->favoriteCountLabel->setFrame({b->bounds().width() - t - 4, photoY, t, 20});
    const double iconW = b->iconFavorite->frame().width();
    b->iconFavorite->setFrame({b->favoriteCountLabel->frame().x() - iconW, photoY, iconW, 20});

    int place = 2;
    const char* placeholder = "bg_thesecond_nohead.png";
    std::string size = "b200_200", crop;
    if (c.isTop()) {
      place = i == 0 ? 0 : 1;
      placeholder = i == 0 ? "bg_thefirst_nohead.png" : "bg_thesecond1_nohead.png";
      size = i == 0 ? "w6200" : "w7200";
      crop = i == 0 ? "0" : "1";
    }
    KLRankBaseCell::refreshRankView_placeType_withRankView(r, place, *b);
    WebCache::backgroundImage_acesce_filePath_place(
        b, Command::getImageUrlWithID_imageSize_isEdit_isHead(r.head, size, true, true), AppImages::named(placeholder),
        Command::getFilePathForPhoto_imageSize(r.head, size), crop);
  }
}

// A tap when not signed in only starts the login. Otherwise itemAt maps the cell and column to an
// index, and a missing index does nothing. Only visits to someone else's profile are logged.
void KLRankViewController::clickAction_indexPath(KLRankBaseCell& cell, int index) {
  if (!FeedSupport::signedIn()) return FeedSupport::startLogin();
  auto at = itemAt(cell, index);
  if (!at) return;
  const auto& r = listData_[*at];
  auto profile = ProfileViewController::init();
  profile->setUid(r->uid);
  if (r->uid == FeedSupport::uidText()) {
    profile->setProfileType(ProfileTypeOwn);
  } else {
    profile->setProfileType(ProfileTypeOther);
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_OtherProfile", "FromIndexRank");
  }
  FeedSupport::pushOnRoot(profile);
}
