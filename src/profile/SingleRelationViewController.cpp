/*
 * Lists one user's follows, fans or visitors, chosen by relationType_ (0, 1, anything else),
 * loading pages of kPageSize through HTTPConnection and letting the viewer follow or unfollow each
 * row. Page loads and follow requests both answer through requestSucces, which tells them apart by
 * the code in the request info; follow requests also carry their row index. Follow changes made
 * here are counted in followCount_, and when the screen disappears that count is written into the
 * cached person info and the delegate is told. A follow notification from ProfileViewController
 * updates rows with the matching uid, keeping this list in step with changes made on profile
 * screens.
 */
#include "profile/SingleRelationViewController.h"

#include <algorithm>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "common/Hex.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "messages/KLMessageData.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/PersonInfoEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/navigation_controller.h"
#include "profile/KLFollowListCell.h"
#include "profile/ProfileSupport.h"
#include "profile/ProfileViewController.h"

namespace {

constexpr char kCellIdentifier[] = "CellIdentifier";
constexpr char kIndexKey[] = "index";

}  // namespace

// The nib name and bundle are unused; only the relation type and a fresh KLAPI are set.
std::shared_ptr<SingleRelationViewController> SingleRelationViewController::initWithNibName_bundle_RelationType(
    const std::string&, const std::string&, int relationType) {
  auto c = std::shared_ptr<SingleRelationViewController>(new SingleRelationViewController());
  c->relationType_ = relationType;
  c->bgAPI_ = KLAPI::create();
  return c;
}

// Removes the follow observer and detaches the table's data source and delegate, so the table no
// longer calls back into this screen.
SingleRelationViewController::~SingleRelationViewController() {
  if (followObserver_) pf::NotificationCenter::shared().removeObserver(followObserver_);
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

std::shared_ptr<SingleRelationViewController> SingleRelationViewController::selfScreen() {
  return std::static_pointer_cast<SingleRelationViewController>(shared_from_this());
}

void SingleRelationViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  listView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleWidth);
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfScreen()));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfScreen()));
  v->addSubview(listView_);
  // Resets the state for a fresh list. hasMoreData_ must be true before loadData, which otherwise
  // returns at once.
  followCount_ = 0;
  std::weak_ptr<SingleRelationViewController> weak = selfScreen();
  followObserver_ = pf::NotificationCenter::shared().addObserver(
      ProfileViewController::kNotificationFollow, weak, [weak](const pf::Notification& n) {
        if (auto s = weak.lock()) s->followStateChanged(n.userInfo);
      });
  hasMoreData_ = true;
  listData_.clear();
  loadData();
}

void SingleRelationViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
  // Any type other than 0 or 1 is treated as visitors, as in loadData and the empty-list image
  // choice.
  const char* title = relationType_ == 0 ? "关注" : relationType_ == 1 ? "粉丝" : "访客";
  setTitle(title);
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    nav->setTitle_viewController(title, selfScreen());
}

void SingleRelationViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // Flushes the follow changes made while shown into the cached count before leaving.
  followCountChanged();
  ProfileSupport::dismissProgress();
}

void SingleRelationViewController::leftBarButtonAction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Loading

void SingleRelationViewController::loadData() {
  if (!hasMoreData_) return;
  const std::string login = ProfileSupport::signedInUid();
  // The start offset is the number of rows already listed, so each load asks for the next
  // kPageSize rows.
  const int start = static_cast<int>(listData_.size());
  std::string url = relationType_ == 0 ? bgAPI_->urlStringAttentionWithUid_start_size_loginUid(uid_, start, kPageSize, login)
                    : relationType_ == 1 ? bgAPI_->urlStringFansWithUid_start_size_loginUid(uid_, start, kPageSize, login)
                                         : bgAPI_->urlStringVisitorWithUid_start_size_loginUid(uid_, start, kPageSize, login);
  // The reply comes back to requestSucces or requestWrong, tagged with kPageCode.
  HTTPConnection::sharedInstance()->requestData_withInfo(
      std::static_pointer_cast<RequestCallback>(selfScreen()),
      pf::Value::dict({{kRequestInfoCode, kPageCode}, {kRequestInfoUrl, url}}));
  ProfileSupport::showProgress();
}

void SingleRelationViewController::requestSucces(RequestInfo info) {
  ProfileSupport::dismissProgress();
  const auto reply = ResponseEnvelope::of(info);
  // An unreadable or non-dictionary reply shows the bad-reply message, and a nonzero status shows
  // the network status; both leave the list untouched.
  if (!reply.readable() || !reply.object().isDict()) {
    ProfileSupport::showBadReply();
    return;
  }
  if (reply.status() != 0) {
    HTTPConnection::displayNetworkStatus(reply.status());
    return;
  }
  const std::string code = info.get(kRequestInfoCode).asText();
  if (code == kPageCode) {
    listView_->setScrollEnabled(true);
    const pf::Value data = reply.object().get("data");
    if (data.isArray())
      for (const auto& item : data.items())
        if (auto row = KLMessageData::shared()->fansWithDictionary(item)) listData_.push_back(row);
    // With no rows, scrolling stops and an explanation image fills the table: the visitors image
    // first, then the own-list image, then the follows image or the fans image.
    if (listData_.empty()) {
      listView_->setScrollEnabled(false);
      const bool own = uid_ == ProfileSupport::signedInUid();
      const char* pattern = relationType_ == 2 ? "zq_explain_novisit_5.png"
                            : own             ? "zq_explain_no attention_2_5.png"
                            : relationType_ == 0 ? "zq_explain_no attention_3.png"
                                                 : "zq_explain_no attention_4.png";
      listView_->setBackgroundPatternImage(AppImages::named(pattern));
    } else {
      listView_->setBackgroundPatternImage(nullptr);
    }
    // A return_num equal to kPageSize means another page may exist; any other count ends paging.
    hasMoreData_ = EntityText::intValue(EntityText::readOr(reply.object(), "return_num")) == kPageSize;
    listView_->reloadData();
  } else if (code == kDoFollowNotification) {
    // The row comes from the info built in sendFollow, and it is rechecked against the list before
    // indexing.
    const int row = static_cast<int>(info.get(kIndexKey).asInt());
    if (row < 0 || row >= static_cast<int>(listData_.size())) return;
    auto& fans = listData_[static_cast<std::size_t>(row)];
    // A successful reply toggles the row: followed becomes unfollowed and the reverse, and
    // followCount_ moves by one to match.
    const bool followed = fans->isFollowed != 1;
    fans->isFollowed = followed ? 1 : 0;
    followCount_ += followed ? 1 : -1;
    // Only an on-screen cell is updated here; an off-screen row picks up isFollowed when
    // reframeCell next fills it.
    if (auto cell = std::dynamic_pointer_cast<KLFollowListCell>(listView_->cellForRowAtIndexPath({0, row})))
      if (cell->btnFollow) {
        cell->btnFollow->setSelected(followed);
        cell->btnFollow->setTitle(followed ? "已关注" : "关注TA", pf::ControlState::Normal);
      }
  }
}

void SingleRelationViewController::requestWrong(RequestInfo info) {
  ProfileSupport::dismissProgress();
  // Progress is dismissed before the error status is shown, for page loads and follow requests
  // alike.
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
}

// ---- Rows

int SingleRelationViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(listData_.size());
}

std::optional<double> SingleRelationViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return 55.0;
}

std::shared_ptr<pf::TableViewCell> SingleRelationViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                                pf::IndexPath ip) {
  // Both tap handlers are attached only when a cell is first made, and they read the tag at tap
  // time, so a reused cell acts on the row it currently shows.
  auto cell = std::dynamic_pointer_cast<KLFollowListCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = KLFollowListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->generateFollowBtn();
    cell->setSelectionEnable(false);
    std::weak_ptr<SingleRelationViewController> weak = selfScreen();
    std::weak_ptr<KLFollowListCell> weakCell = cell;
    cell->btnHeadView->addTarget(weak, [weak, weakCell] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (s && c) s->goUserInfo(c->btnHeadView->tag());
    }, pf::ControlEvent::TouchUpInside);
    cell->btnFollow->addTarget(weak, [weak, weakCell] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (s && c) s->follow(c->btnFollow->tag());
    }, pf::ControlEvent::TouchUpInside);
  }
  const int count = static_cast<int>(listData_.size());
  // Showing the last row loads the next page; loadData also checks hasMoreData_ itself.
  if (count == ip.row + 1 && hasMoreData_) loadData();
  if (ip.row >= 0 && ip.row < count) reframeCell(*cell, *listData_[static_cast<std::size_t>(ip.row)], ip.row);
  return cell;
}

std::shared_ptr<KLFollowListCell> SingleRelationViewController::visibleCell(int row) const {
  return listView_ ? std::dynamic_pointer_cast<KLFollowListCell>(listView_->cellForRowAtIndexPath({0, row})) : nullptr;
}

void SingleRelationViewController::reframeCell(KLFollowListCell& cell, const FansEntity& fans, int row) {
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView, Command::getImageUrlWithID_imageSize_isEdit_isHead(fans.portraitId, "b160_160", true, true),
      AppImages::named("Head_big"), true);
  cell.btnHeadView->setTag(row);
  cell.btnHeadView->refreshImageWithEntity(std::const_pointer_cast<FansEntity>(listData_[static_cast<std::size_t>(row)]));
  cell.ivBackground->setBackgroundColor(pf::Color::clear());
  cell.lNickName->setText(fans.nickname);
  cell.lSign->setText(fans.sign);
  // The viewer's own row gets a selected, disabled button with its own title, so it cannot be
  // followed.
  if (fans.uid == ProfileSupport::signedInUid()) {
    cell.btnFollow->setSelected(true);
    cell.btnFollow->setEnabled(false);
    cell.btnFollow->setTitle("这是你", pf::ControlState::Normal);
  } else {
    cell.btnFollow->setEnabled(true);
    cell.btnFollow->setSelected(fans.isFollowed == 1);
    cell.btnFollow->setTitle(fans.isFollowed == 1 ? "已关注" : "关注TA", pf::ControlState::Normal);
  }
  // Gender 1 picks the boy icon; any other value picks the girl icon.
  cell.ivGender->setImage(AppImages::named(fans.gender == 1 ? "icon_boy_samll" : "icon_girl_samll"));
  cell.setAccessoryType(pf::TableViewCellAccessoryType::None);
  cell.setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  // The tag is refreshed on every fill because cells are reused across rows.
  cell.btnFollow->setTag(row);
  cell.setNeedsLayout();
}

// ---- Following

void SingleRelationViewController::follow(int row) {
  // A signed-out viewer is sent to log in, and nothing else happens.
  if (!ProfileSupport::isSignedIn()) {
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  if (row < 0 || row >= static_cast<int>(listData_.size())) return;
  selectedRow_ = row;
  // Unfollowing asks first and keeps the row in selectedRow_ for actionSheet_clickedButtonAtIndex;
  // following is sent at once.
  if (listData_[static_cast<std::size_t>(row)]->isFollowed == 1) {
    auto sheet = pf::ActionSheet::create("真的要取消关注TA吗?", std::static_pointer_cast<pf::ActionSheetDelegate>(selfScreen()),
                                         "取消", "", {"确定"});
    sheet->setActionSheetStyle(pf::ActionSheetStyle::BlackOpaque);
    sheet->showInView(view());
    return;
  }
  ProfileSupport::showProgress();
  sendFollow(row, true);
}

void SingleRelationViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet&, int index) {
  // Only button index 0 sends the unfollow, and the stored row is rechecked because the list may
  // have changed while the sheet was open.
  if (index != 0) return;
  if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(listData_.size())) return;
  ProfileSupport::showProgress();
  sendFollow(selectedRow_, false);
}

void SingleRelationViewController::sendFollow(int row, bool follow) {
  const std::string me = ProfileSupport::signedInUid();
  const std::string& them = listData_[static_cast<std::size_t>(row)]->uid;
  // The same call shape adds or deletes the follow from the viewer to the row's uid.
  std::string url = follow ? bgAPI_->urlStringAddFollowWithUid_tuid(me, them) : bgAPI_->urlStringDeleteFollowWithUid_tuid(me, them);
  // The row index rides in the request info so requestSucces can update that row.
  HTTPConnection::sharedInstance()->requestData_withInfo(
      std::static_pointer_cast<RequestCallback>(selfScreen()),
      pf::Value::dict({{kRequestInfoCode, kDoFollowNotification}, {kRequestInfoUrl, url}, {kIndexKey, row}}));
}

void SingleRelationViewController::followCountChanged() {
  if (followCount_ != 0) {
    auto session = LoginManage::instance();
    if (auto cached = session->getPersonInfo()) {
      // A count made of stale parts (a cache from before follows made elsewhere) never reads below 0.
      const int count = std::max(0, EntityText::intValue(cached->followingCount) + followCount_);
      // e.g. a cached count of 10 with followCount_ -2 saves "8"; the value is stored as text.
      session->savePersonInfo_forKey(pf::Value(std::to_string(count)), "PersonInfoFollowingcount");
    }
    // The delegate is held weakly and is told only when the count actually changed.
    if (auto d = delegate_.lock()) d->followCountChaged();
  }
  // Reset so the same changes are not applied again on the next disappear.
  followCount_ = 0;
}

void SingleRelationViewController::followStateChanged(const pf::Value& userInfo) {
  // Every row with the notified uid is updated and the whole table reloads; followCount_ is left
  // unchanged here.
  const bool followed = userInfo.get(ProfileViewController::kIsFollowed).asBool();
  const std::string uid = userInfo.get(ProfileViewController::kFollowedUid).asText();
  for (auto& row : listData_)
    if (row->uid == uid) row->isFollowed = followed ? 1 : 0;
  if (listView_) listView_->reloadData();
}

void SingleRelationViewController::goUserInfo(int row) {
  if (!ProfileSupport::isSignedIn()) {
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  if (row < 0 || row >= static_cast<int>(listData_.size())) return;
  const std::string& uid = listData_[static_cast<std::size_t>(row)]->uid;
  auto profile = ProfileViewController::init();
  // The profile opens as the viewer's own when the row's uid is the signed-in uid.
  profile->setProfileType(uid == ProfileSupport::signedInUid() ? ProfileTypeOwn : ProfileTypeOther);
  profile->setUid(uid);
  ProfileSupport::push(*this, profile);
}
