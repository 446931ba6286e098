/*
 * Runs one ranking grid of hot pictures, two tiles a row. HotButton draws a tile and forwards its
 * kiss touch to its HotPhotoCell, which maps the tile's tag to index 0 or 1 and calls this
 * controller through HotPhotoCellDelegate. Pages come from RankListController through takePage and
 * pageAnswered; each answered page is also handed to the picture pager that was opened from here.
 * Kiss requests and replies bypass the base and carry their picture inside the request record.
 */
#include "feeds/HotViewController.h"

#include "app/AppImages.h"
#include "camera/KLPlayButton.h"
#include "camera/VoicePlayer.h"
#include "common/KLCommon.h"
#include "common/WebCache.h"
#include "feeds/KLRankEntity.h"
#include "feeds/FeedSupport.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/navigation_controller.h"
#include "stats/LoggerManager.h"

namespace {

// Reuse identifier shared by every row of the grid.
constexpr char kCellIdentifier[] = "rankHotCellIdentifier";
// Keys of the kiss request record: where the tapped row was and which tile (1 or 2).
constexpr char kIndexPathKey[] = "indexPath";
constexpr char kIndexKey[] = "index";
// The kissed picture itself travels in the record: the answer finds it whatever the list did.
constexpr char kEntityKey[] = "entity";

// One counter shared by every hot grid, handed to the base by reference in the constructor.
int& emptyReplies() {
  static int count = 0;
  return count;
}

}  // namespace

// ---- A tile.

std::shared_ptr<HotButton> HotButton::create(const pf::Rect& frame) {
  return std::shared_ptr<HotButton>(new HotButton(frame));
}

// Uses shared_from_this, so it only works after create has put the tile in a shared_ptr; the
// constructor could not do this wiring.
void HotButton::addRootView() {
  setAdjustsImageWhenHighlighted(false);
  pmiView = pf::ImageView::create(pf::Rect{7, 7, 18, 18});
  pmiView->setImage(AppImages::named("zq_icon_mailforpic.png"));
  pmiView->setHidden(true);
  addSubview(pmiView);

  // Sits in the top-right corner: 92 + 60 ends at the tile's 152-point width.
  btnKiss = pf::Button::create(pf::ButtonType::Custom, {92, 0, 60, 60});
  btnKiss->setAdjustsImageWhenHighlighted(false);
  std::weak_ptr<HotButton> weak = std::static_pointer_cast<HotButton>(shared_from_this());
  // A weak capture, because the action lives on a subview the tile owns.
  btnKiss->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->clickAction();
  }, pf::ControlEvent::TouchUpInside);
  kissView = pf::ImageView::create(pf::Rect{20, 5, 35, 28});
  kissView->setImage(AppImages::named("zq_star_retu_like.png"));
  // The count is drawn over the heart image, in the heart's own coordinates.
  lbCount = pf::Label::create({0, 4, 35, 20});
  lbCount->setBackgroundColor(pf::Color::clear());
  lbCount->setFont(pf::Font::system(12));
  lbCount->setTextAlignment(pf::TextAlignment::Center);
  lbCount->setTextColor(pf::Color::white());
  kissView->addSubview(lbCount);
  btnKiss->addSubview(kissView);
  addSubview(btnKiss);

  // Hidden and untouchable until refreshCellData finds a clip for the picture.
  btnVoice = KLPlayButton::initWithFrame({5, 150, 50, 50});
  btnVoice->setHidden(true);
  btnVoice->setUserInteractionEnabled(false);
  addSubview(btnVoice);

  btnDistrict = pf::Button::create(pf::ButtonType::Custom, {});
  btnDistrict->setImage(AppImages::named("zq_profile_icon_Position.png"), pf::ControlState::Normal);
  btnDistrict->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnDistrict->setFont(pf::Font::boldSystem(11));
  btnDistrict->titleLabel()->setLineBreakMode(pf::LineBreakMode::TruncateTail);
  btnDistrict->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Right);
  btnDistrict->setUserInteractionEnabled(false);
  btnDistrict->setHidden(true);
  addSubview(btnDistrict);
}

// The row is told first, then the heart animates, even when the row is gone.
void HotButton::clickAction() {
  if (auto cell = delegate.lock()) cell->kissAction(*this);
  KLCommon::pressAnimationWithButtonView(kissView);
}

// ---- A row.

std::shared_ptr<HotPhotoCell> HotPhotoCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle,
                                                                         const std::string& identifier) {
  auto cell = std::shared_ptr<HotPhotoCell>(new HotPhotoCell(identifier));
  cell->setUp();
  cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(pf::Color::clear());
  std::weak_ptr<HotPhotoCell> weak = cell;
  // Tag 1 sits at x 5 and tag 2 at x 162, that is 5 + 152 + 5. The tag is both how tileWithTag
  // finds a tile and, minus one, the index the delegate gets.
  for (int tag : {1, 2}) {
    auto b = HotButton::create({tag == 1 ? 5.0 : 162.0, 5, 152, 206});
    b->addRootView();
    b->setTag(tag);
    b->delegate = weak;
    std::weak_ptr<HotButton> tile = b;
    b->addTarget(weak, [weak, tile] {
      auto c = weak.lock();
      auto t = tile.lock();
      if (c && t) c->clickAction(*t);
    }, pf::ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(b);
    (tag == 1 ? cell->btnFirst : cell->btnSecond) = std::move(b);
  }
  return cell;
}

// Tag 1 becomes 0 for the left tile, tag 2 becomes 1 for the right one.
void HotPhotoCell::clickAction(const HotButton& tile) {
  if (auto d = delegate_.lock()) d->hotCell_didSelectAtIndex(*this, tile.tag() - 1);
}

void HotPhotoCell::kissAction(const HotButton& tile) {
  if (auto d = delegate_.lock()) d->kissAction_didSelectAtIndex(*this, tile.tag() - 1);
}

// ---- The grid.

int HotViewController::emptyReplyCount() { return emptyReplies(); }
void HotViewController::resetEmptyReplyCount() { emptyReplies() = 0; }

std::shared_ptr<ImageDetailEntity> HotViewController::imageDetailEntityWithHotPhoto(const KLRankEntity& r) {
  auto d = ImageDetailEntity::create();
  d->mid = r.mid;
  d->uid = r.userID;
  d->width = r.hotWidh;
  d->height = r.hotHeight;
  d->pictureId = r.head;
  d->nickname = r.nickname;
  d->createTime = r.creatTime;
  d->portraitId = r.head;
  return d;
}

std::shared_ptr<HotViewController> HotViewController::init() {
  return std::shared_ptr<HotViewController>(new HotViewController());
}

// The base gets the list code, the 40-picture page size, 2 pictures a row and the shared
// empty-reply counter.
HotViewController::HotViewController() : RankListController(kListCode, kCountOfPage, 2, emptyReplies()) {}

std::shared_ptr<HotViewController> HotViewController::selfHot() {
  return std::static_pointer_cast<HotViewController>(shared_from_this());
}

void HotViewController::setHotName(std::string name) {
  hotName_ = std::move(name);
  setTitle(hotName_);
}

void HotViewController::viewDidLoad() {
  QRVViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  listData_.clear();
  // Starts empty, so the first page fills the list from scratch.
  loadList(49, kRowHeight);
}

void HotViewController::viewWillDisappear(bool animated) {
  QRVViewController::viewWillDisappear(animated);
  // Leaving the screen stops any clip and resets its button.
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
}

// Reads the last picture, so the list must not be empty when this is called.
std::string HotViewController::lastID() const { return listData_.back()->mid; }

bool HotViewController::takePage(const pf::Value& data, bool refresh) {
  // Rebuilt on every reply. A reply that is not an array, or an empty array, adds nothing and
  // returns false.
  lastPage_.clear();
  if (data.isArray())
    for (const auto& d : data.items()) {
      auto p = HotPhotoEntity::create();
      p->materializationPhoto_width_height(d, kPictureWidth, kPictureHeight);
      lastPage_.push_back(std::move(p));
    }
  if (lastPage_.empty()) return false;
  addPage(listData_, lastPage_, refresh);
  return true;
}

void HotViewController::pageAnswered(bool succeeded) {
  // Moved out so a later reply cannot hand the pager this page again. Without an open pager the
  // page is only dropped.
  auto page = std::move(lastPage_);
  lastPage_.clear();
  auto pager = cycleDelgate_.lock();
  if (!pager) return;
  if (succeeded) pager->requestSuccesHotCycleData_withData(*this, page);
  else pager->requestWrongHotCycleData(*this);
}

void HotViewController::requestSucces(RequestInfo info) {
  // Kiss replies are recognised by their code; every other reply is a page for the base.
  if (info.get(kRequestInfoCode).asText() == kKissCode) kissReplied(info);
  else RankListController::requestSucces(std::move(info));
}

void HotViewController::requestWrong(RequestInfo info) {
  if (info.get(kRequestInfoCode).asText() == kKissCode)
    HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));
  else RankListController::requestWrong(std::move(info));
}

void HotViewController::alertView_clickedButtonAtIndex(pf::AlertView&, int index) {
  // Button 1 of the alert starts the login.
  if (index == 1) FeedSupport::startLogin();
}

void HotViewController::requestMoreImages() {
  // Once no more pages come and none is in flight, the pager gets an empty page at once so it
  // never waits. Otherwise isRequestData asks for the next page.
  if (!more() && !pageInFlight()) {
    // Paging has stopped: the pager gets its answer now, an empty page.
    if (auto pager = cycleDelgate_.lock()) pager->requestSuccesHotCycleData_withData(*this, {});
    return;
  }
  isRequestData();
}

// Only forgets the pager, so page answers stop going to it.
void HotViewController::refreshTableCellIndex(int) { cycleDelgate_.reset(); }

std::shared_ptr<pf::TableViewCell> HotViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                     pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<HotPhotoCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = HotPhotoCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
  // Set on every call because a dequeued row may have served before.
  cell->setDelegate(std::static_pointer_cast<HotPhotoCellDelegate>(selfHot()));
  refreshCellData(*cell, ip.row);
  // Lets the base start the next page as rows near the end appear.
  loadMoreNear(ip.row);
  return cell;
}

void HotViewController::refreshCellData(HotPhotoCell& c, int y) {
  for (int i = 0; i < 2; ++i) {
    auto b = c.tileWithTag(i + 1);
    // showTile gives no index for a tile with no picture, such as the right tile of an odd last
    // row, and that tile is skipped.
    auto index = b ? showTile(*b, y, i) : std::nullopt;
    if (!index) continue;
    const HotPhotoEntity& r = *listData_[*index];
    b->lbCount->setText(KLRankEntity::kissCountText(r.kisscount));
    // A duration below 1, including text that reads as 0, hides and disables the clip button.
    const bool voice = EntityText::intValue(r.voiceDur) >= 1;
    b->btnVoice->setHidden(!voice);
    b->btnVoice->setUserInteractionEnabled(voice);
    if (voice) {
      b->btnVoice->setAudioID(r.voiceSign);
      b->btnVoice->setMid(r.mid);
      b->btnVoice->setTitle_forState(r.voiceDur, pf::ControlState::Normal);
    }
    if (r.district.empty()) {
      b->btnDistrict->setHidden(true);
    } else {
      b->btnDistrict->setHidden(false);
      // With a clip the place starts after the 50-point voice button; without one it takes most of
      // the width.
      b->btnDistrict->setFrame(voice ? pf::Rect{50, 177, 100, 20} : pf::Rect{5, 177, 140, 20});
      b->btnDistrict->setTitle(" " + r.district, pf::ControlState::Normal);
    }
    b->pmiView->setHidden(!r.pmi);
    // The picture loads into the tile's background, with a placeholder until it is ready.
    WebCache::setBackgroundImage_acesce_filePath_thread(
        b, Command::getImageUrlWithID_imageSize_isEdit_isHead(r.head, r.imageSize, true, true),
        AppImages::named("zq_star_hotpic_bg.png"), r.filePath, false);
  }
}

std::optional<std::size_t> HotViewController::indexOf(const HotPhotoEntity* entity) const {
  // Matches by pointer identity, not by id; a null entity, or a picture no longer listed, gives no
  // index.
  for (std::size_t i = 0; entity && i < listData_.size(); ++i)
    if (listData_[i].get() == entity) return i;
  return std::nullopt;
}

void HotViewController::hotCell_didSelectAtIndex(HotPhotoCell& cell, int index) {
  // Signed-out users go to login instead.
  if (!FeedSupport::signedIn()) return FeedSupport::startLogin();
  auto at = itemAt(cell, index);
  if (!at) return;
  const std::size_t a = *at;
  std::vector<std::shared_ptr<ImageDetailEntity>> pages;
  std::vector<std::shared_ptr<pf::Object>> items;
  // The pager gets the whole list, both as detail records and as the original entities, and opens
  // at the tapped picture's index.
  for (const auto& r : listData_) {
    pages.push_back(imageDetailEntityWithHotPhoto(*r));
    items.push_back(r);
  }
  auto first = imageDetailEntityWithHotPhoto(*listData_[a]);
  auto pager = ImagesBrowser::init();
  auto self = selfHot();
  // Held weakly; later pages reach the pager through pageAnswered and requestMoreImages.
  cycleDelgate_ = pager;
  pager->setDelegate(std::static_pointer_cast<ImagesBrowserDelegate>(self));
  pager->setPreController(std::static_pointer_cast<pf::ViewController>(std::static_pointer_cast<QRVViewController>(self)));
  pager->setCurrentPageIndex(static_cast<int>(a));
  pager->setDatasource(std::move(pages));
  pager->setInitialDatasource(std::move(items));
  pager->setImageDetailEntity(first);
  pager->setFlagFrom(2);
  FeedSupport::pushOnRoot(pager);
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_ImageDetail", "FromIndexRankHot");
}

void HotViewController::kissAction_didSelectAtIndex(HotPhotoCell& cell, int index) {
  if (!FeedSupport::signedIn()) return FeedSupport::startLogin();
  auto at = itemAt(cell, index);
  if (!at) return;
  const pf::IndexPath ip = *listView()->indexPathForCell(&cell);
  const auto& r = listData_[*at];
  const std::string uid = FeedSupport::uidText();
  // Kissing one's own picture is refused with a hint, and no request is sent.
  if (r->userID == uid) return FeedSupport::showHud("不要太自恋啦...", true);
  // The record keeps the tile as 1 or 2 and carries the entity itself, which kissReplied uses to
  // find the picture.
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, kKissCode},
       {kIndexPathKey, pf::Value::dict({{"section", ip.section}, {"row", ip.row}})},
       {kIndexKey, std::to_string(index + 1)},
       {kEntityKey, pf::Value(std::static_pointer_cast<pf::Object>(r))},
       {kRequestInfoUrl, Command::kissFromUser_picture_userID(r->userID, r->mid, uid)}});
  httpConnection()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfHot()), info);
}

void HotViewController::kissReplied(const RequestInfo& info) {
  // A kiss needs a status that is a number: anything else is no answer to it.
  if (ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict).showFailure()) return;
  auto entity = std::dynamic_pointer_cast<HotPhotoEntity>(info.get(kEntityKey).object());
  if (!entity) return;
  // The count goes up on the entity even if a refresh has since dropped it from the list.
  entity->kisscount = EntityText::countPlus(entity->kisscount, 1);
  // Where the picture is now, not where it was when the kiss was sent.
  auto index = indexOf(entity.get());
  if (!index || !listView()) return;
  // For example, index 5 is row 2 with tag 2. Only a row that is on screen is updated; the others
  // show the new count when they are next filled.
  const int row = static_cast<int>(*index / 2), tag = static_cast<int>(*index % 2) + 1;
  if (auto cell = std::dynamic_pointer_cast<HotPhotoCell>(listView()->cellForRowAtIndexPath({0, row})))
    if (auto tile = cell->tileWithTag(tag)) tile->lbCount->setText(KLRankEntity::kissCountText(entity->kisscount));
}
