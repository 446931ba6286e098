/*
 * Screen with two tabs, followed users and followers, that share one table, plus a search strip
 * that lays a second table of nickname search results over it. Pressing a tab empties the list and
 * loads its first page; showing the last row loads the next page from the list's current size. Tab
 * and search requests all go through the shared HTTPConnection with this screen as callback, and
 * requestSucces routes each reply by the code stored in its request info. A follow notification
 * updates the matching rows' follow state.
 */
#include "profile/FollowViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "common/Hex.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "messages/KLMessageData.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "profile/KLFollowListCell.h"
#include "profile/ProfileSupport.h"
#include "profile/ProfileViewController.h"

namespace {

constexpr char kFollowCell[] = "CellIdentifierFollow";
constexpr char kSearchCell[] = "CellIdentifierSearch";
constexpr double kAnimation = 0.2;

double screenHeight() { return pf::Screen::bounds().height(); }

}  // namespace

std::shared_ptr<FollowViewController> FollowViewController::init() {
  auto c = std::shared_ptr<FollowViewController>(new FollowViewController());
  c->bgAPI_ = KLAPI::create();
  c->needRefresh_ = false;
  c->isSearching_ = false;
  return c;
}

FollowViewController::~FollowViewController() {
  // Detaches the notification observer and both tables from this screen before it is destroyed.
  if (followObserver_) pf::NotificationCenter::shared().removeObserver(followObserver_);
  for (const auto& tv : {followListView_, searchListView_})
    if (tv) {
      tv->setDataSource({});
      tv->setDelegate({});
    }
}

std::shared_ptr<FollowViewController> FollowViewController::selfScreen() {
  return std::static_pointer_cast<FollowViewController>(shared_from_this());
}

void FollowViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  // The view's height leaves 64 points (44 + 20) of the screen above it.
  v->setFrame({0, 0, v->bounds().width(), screenHeight() - 44 - 20});
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  v->setOpaque(true);
  buildViews();
  // The observer holds only a weak reference, so it does not keep the screen alive, and after
  // destruction its lock fails and nothing is called.
  std::weak_ptr<FollowViewController> weak = selfScreen();
  followObserver_ = pf::NotificationCenter::shared().addObserver(
      ProfileViewController::kNotificationFollow, weak, [weak](const pf::Notification& n) {
        if (auto s = weak.lock()) s->followStateChanged(n.userInfo);
      });
}

// What an interface file would hold: the tab strip, the search strip and the two tables.
void FollowViewController::buildViews() {
  auto v = view();
  const double width = v->bounds().width();
  std::weak_ptr<FollowViewController> weak = selfScreen();
  tabBackgroundView_ = pf::View::create(pf::Rect(0, 0, width, 44));
  tabBackgroundView_->setBackgroundColor(pf::Color::white());
  // Each tab button is half the width. Normal and Selected states get different title colours,
  // which switchTab toggles.
  auto tab = [&](double x, const char* title) {
    auto b = pf::Button::create(pf::ButtonType::Custom, {x, 0, width / 2, 44});
    b->setTitle(title, pf::ControlState::Normal);
    b->setFont(pf::Font::boldSystem(15));
    b->setTitleColor(pf::Color::fromWhite(0.45), pf::ControlState::Normal);
    b->setTitleColor(Hex::colorWithHex(0xFFD63031), pf::ControlState::Selected);
    tabBackgroundView_->addSubview(b);
    return b;
  };
  followingBtn_ = tab(0, "关注");
  followerBtn_ = tab(width / 2, "粉丝");
  for (const auto& b : {followingBtn_, followerBtn_}) {
    std::weak_ptr<pf::Button> wb = b;
    // The button's action captures the screen and the button weakly, since the screen already
    // holds both buttons.
    b->addTarget(weak, [weak, wb] {
      auto s = weak.lock();
      auto btn = wb.lock();
      if (s && btn) s->switchTab(btn);
    }, pf::ControlEvent::TouchUpInside);
  }
  // The underline sits in the bottom 3 points of the 44-point strip and is one tab wide; switchTab
  // slides it under the pressed tab.
  tabSelectedLine_ = pf::ImageView::create(pf::Rect(0, 41, width / 2, 3));
  tabSelectedLine_->setBackgroundColor(Hex::colorWithHex(0xFFD63031));
  tabBackgroundView_->addSubview(tabSelectedLine_);
  auto rule = pf::ImageView::create(pf::Rect(0, 43.5, width, 0.5));
  rule->setBackgroundColor(pf::Color::fromWhite(0.85));
  tabBackgroundView_->addSubview(rule);
  v->addSubview(tabBackgroundView_);

  // The search strip is laid out at a width of 384. The text field's flexible width and the cancel
  // button's flexible left margin keep them placed when the strip is resized.
  searchBoxBackgroundView_ = pf::View::create(pf::Rect(0, 44, 384, 50));
  searchBoxBackgroundView_->setBackgroundColor(pf::Color::fromWhite(0.93));
  searchBox_ = pf::TextField::create(pf::Rect(10, 10, 384 - 80, 30));
  searchBox_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth);
  searchBox_->setBorderStyle(pf::TextBorderStyle::RoundedRect);
  searchBox_->setBackgroundColor(pf::Color::white());
  searchBox_->setFont(pf::Font::system(14));
  searchBox_->setPlaceholder("输入TA的昵称");
  searchBox_->setReturnKeyType(pf::ReturnKeyType::Search);
  searchBox_->setDelegate(std::static_pointer_cast<pf::TextFieldDelegate>(selfScreen()));
  cancelButton_ = pf::Button::create(pf::ButtonType::Custom, {384 - 64, 10, 56, 30});
  cancelButton_->setAutoresizingMask(pf::Autoresizing::FlexibleLeftMargin);
  cancelButton_->setTitle("取消", pf::ControlState::Normal);
  cancelButton_->setFont(pf::Font::boldSystem(14));
  cancelButton_->setTitleColor(pf::Color::fromWhite(0.35), pf::ControlState::Normal);
  cancelButton_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->cancelSearchAction();
  }, pf::ControlEvent::TouchUpInside);
  searchBoxBackgroundView_->addSubview(searchBox_);
  searchBoxBackgroundView_->addSubview(cancelButton_);
  v->addSubview(searchBoxBackgroundView_);

  auto table = [&] {
    // Both tables start at y 94, under the 44-point tab strip and the 50-point search strip.
    auto tv = pf::TableView::create(pf::Rect(0, 94, width, v->bounds().height() - 94), pf::TableViewStyle::Plain);
    tv->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
    tv->setBackgroundColor(pf::Color::white());
    tv->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfScreen()));
    tv->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfScreen()));
    return tv;
  };
  followListView_ = table();
  followListView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  v->addSubview(followListView_);
  // The search table is built here but not added to the view; textFieldShouldBeginEditing adds it
  // and cancelSearchAction removes it.
  searchListView_ = table();
}

void FollowViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  searchListView_->setFrame({0, 94, 320, screenHeight() - 115});
  // needRefresh_ is false from init. When it has been set, the next appearance reloads the
  // followers tab once.
  if (needRefresh_) {
    switchTab(followerBtn_);
    needRefresh_ = false;
  }
}

void FollowViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  ProfileSupport::dismissProgress();
}

// ---- Tabs and pages

void FollowViewController::switchTab(const std::shared_ptr<pf::Button>& tab) {
  if (!tab) return;
  if (selectedTab_ == followingBtn_ || selectedTab_ == followerBtn_)
    if (selectedTab_) selectedTab_->setSelected(false);
  tab->setSelected(true);
  selectedTab_ = tab;
  followListView_->setBackgroundColor(pf::Color::white());
  // With a width of 320 the followers button spans x 160 to 320, so the 160-wide underline is
  // centred at 240 and its x becomes 160.
  const double centre = tab->frame().x() + tab->frame().width() / 2;
  auto line = tabSelectedLine_;
  pf::View::animate(kAnimation, [line, centre] {
    auto f = line->frame();
    line->setFrame({centre - f.width() / 2, f.y(), f.width(), f.height()});
  });
  // Emptying the list first makes requestTab ask from offset 0 and stops the old tab's rows from
  // showing.
  followList_.clear();
  followListView_->reloadData();
  followHasMoreData_ = true;
  loadData(tab);
}

void FollowViewController::loadData(const std::shared_ptr<pf::Button>& tab) {
  const bool following = tab == followingBtn_;
  // Any tab other than the following button is loaded as followers, and selectedTab_ is set to
  // match.
  if (!following) selectedTab_ = followerBtn_;
  requestTab(following, true);
  // The reload shows the emptied list while the first page is on its way.
  followListView_->reloadData();
}

// Loads the next page of whichever tab is selected, starting at the number of rows already listed.
void FollowViewController::getMore() { requestTab(selectedTab_ == followingBtn_, false); }

void FollowViewController::requestTab(bool following, bool overlay) {
  const std::string me = ProfileSupport::signedInUid();
  // After one full page of kPageSize rows, the next request starts at kPageSize.
  const int start = static_cast<int>(followList_.size());
  std::string url = following ? bgAPI_->urlStringAttentionWithUid_start_size_loginUid(me, start, kPageSize, me)
                              : bgAPI_->urlStringFansWithUid_start_size_loginUid(me, start, kPageSize, me);
  HTTPConnection::sharedInstance()->requestData_withInfo(
      std::static_pointer_cast<RequestCallback>(selfScreen()),
      pf::Value::dict({{kRequestInfoCode, following ? kFollowNotification : kFansNotification}, {kRequestInfoUrl, url}}));
  // Only first pages show the progress overlay; getMore loads without it. requestSucces and
  // requestWrong dismiss it for any reply.
  if (overlay) ProfileSupport::showProgress("加载中");
}

void FollowViewController::requestSucces(RequestInfo info) {
  ProfileSupport::dismissProgress();
  const std::string code = info.get(kRequestInfoCode).asText();
  const auto reply = ResponseEnvelope::of(info);
  // A reply that cannot be read, or whose body is not a JSON object, shows the bad-reply notice
  // and leaves both lists as they are.
  if (!reply.readable() || !reply.object().isDict()) {
    ProfileSupport::showBadReply();
    return;
  }
  if (reply.status() != 0) {
    HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    return;
  }
  const pf::Value data = reply.object().get("data");
  const int returned = EntityText::intValue(EntityText::readOr(reply.object(), "return_num"));
  if (code == kFollowNotification || code == kFansNotification) {
    // A page of the tab the user left is no part of the one now shown.
    const bool following = code == kFollowNotification;
    if ((selectedTab_ == followingBtn_) != following) return;
    if (data.isArray())
      for (const auto& item : data.items())
        if (auto row = KLMessageData::shared()->fansWithDictionary(item)) followList_.push_back(row);
    // A page is taken as the last one when return_num is not exactly kPageSize, so a short page
    // ends paging for that tab.
    followHasMoreData_ = returned == kPageSize;
    if (!followList_.empty()) {
      followListView_->setBackgroundColor(pf::Color::white());
      followListView_->setBackgroundPatternImage(nullptr);
      followListView_->setScrollEnabled(true);
    } else {
      // An empty tab shows that tab's explanation image as the table background and cannot be
      // scrolled.
      followListView_->setScrollEnabled(false);
      followListView_->setBackgroundPatternImage(
          AppImages::named(following ? "zq_explain_no attention_1_5.png" : "zq_explain_no attention_2_5.png"));
    }
    followListView_->reloadData();
  } else if (code == kSearchCode) {
    // A status other than "0" means the keyword was refused. The hint is shown and the search list
    // is left as it was.
    if (reply.object().get("status").asText() != "0") {
      FeedSupport::showHud("亲，这个字符不能搜哦，请重新输入~", false);
      return;
    }
    if (data.isArray())
      for (const auto& item : data.items())
        if (auto row = KLMessageData::shared()->fansWithDictionary(item)) searchList_.push_back(row);
    searchHasMoreData_ = returned == kPageSize;
    searchListView_->reloadData();
    // Search results hide the follow list; cancelSearchAction shows it again.
    followListView_->setHidden(true);
    if (searchList_.empty()) HTTPConnection::displayNetworkStatus(-20);
  }
}

void FollowViewController::requestWrong(RequestInfo info) {
  ProfileSupport::dismissProgress();
  // Failures of tab pages and of searches alike only show the error; neither list changes.
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
}

// ---- Search

bool FollowViewController::textFieldShouldBeginEditing(pf::TextField&) {
  // Entering search slides the view up by 44, out from under the tab area. It lays the search
  // table, tinted black at 0.8 alpha, over the follow list and clears earlier results.
  isSearching_ = true;
  auto strip = searchBoxBackgroundView_;
  auto v = view();
  const double h = screenHeight();
  pf::View::animate(kAnimation, [strip, v, h] {
    strip->setFrame({0, 44, 320, 50});
    v->setFrame({0, -44, 320, h - 13});
  });
  searchListView_->setFrame({0, 94, 320, h - 115});
  searchListView_->setBackgroundColor(pf::Color::fromWhite(0, 0.8));
  // Adds the search table only once, even when editing begins again while it is shown.
  if (!searchListView_->superview()) v->addSubview(searchListView_);
  clearTableView();
  return true;
}

bool FollowViewController::textFieldShouldReturn(pf::TextField& tf) {
  tf.resignFirstResponder();
  // Non-empty text starts a new search from offset 0. Empty text only shows a hint and makes the
  // search table 20 points taller, each time it happens.
  if (!tf.text().empty()) {
    clearTableView();
    isRequestData();
    searchListView_->setBackgroundColor(pf::Color::white());
    searchListView_->setAlpha(1.0);
    searchListView_->setFrame({0, 94, 320, screenHeight() - 115});
  } else {
    FeedSupport::showHud("请输入TA的昵称", true);
    auto f = searchListView_->frame();
    searchListView_->setFrame({f.x(), f.y(), f.width(), f.height() + 20});
  }
  return true;
}

void FollowViewController::isRequestData() {
  // The offset is the number of results already listed, so a fresh search needs clearTableView to
  // empty searchList_ first.
  std::string url = Command::GetSearchRes_Key_Uid_reqno(static_cast<int>(searchList_.size()), searchBox_->text(),
                                                        ProfileSupport::signedInUid(), kPageSize);
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         pf::Value::dict({{kRequestInfoCode, kSearchCode}, {kRequestInfoUrl, url}}));
}

void FollowViewController::clearTableView() {
  searchHasMoreData_ = true;
  // The cancel is keyed on this screen as callback, the same key its tab page requests use.
  HTTPConnection::sharedInstance()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfScreen()));
  searchList_.clear();
  searchListView_->reloadData();
}

void FollowViewController::cancelSearchAction() {
  auto strip = searchBoxBackgroundView_;
  auto v = view();
  const double h = screenHeight();
  pf::View::animate(kAnimation, [strip, v, h] {
    strip->setFrame({0, 44, 384, 50});
    // Puts the strip and view back as they were before search began, then clears the results.
    v->setFrame({0, 0, 320, h - 57});
  });
  searchBox_->resignFirstResponder();
  searchBox_->setText("");
  searchListView_->setFrame({0, 94, 320, h - 115});
  searchListView_->removeFromSuperview();
  isSearching_ = false;
  tabBackgroundView_->setHidden(false);
  followListView_->setHidden(false);
  clearTableView();
}

// ---- Rows

int FollowViewController::tableView_numberOfRowsInSection(pf::TableView& tv, int) {
  // The tables are told apart by address; any other table gets no rows.
  if (&tv == followListView_.get()) return static_cast<int>(followList_.size());
  if (&tv == searchListView_.get()) return static_cast<int>(searchList_.size());
  return 0;
}

std::optional<double> FollowViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) { return 55.0; }

std::shared_ptr<pf::TableViewCell> FollowViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  const bool search = &tv == searchListView_.get();
  const char* identifier = search ? kSearchCell : kFollowCell;
  // Separate identifiers keep follow cells and search cells in separate reuse pools.
  auto cell = std::dynamic_pointer_cast<KLFollowListCell>(tv.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    cell = KLFollowListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, identifier);
    std::weak_ptr<FollowViewController> weak = selfScreen();
    std::weak_ptr<KLFollowListCell> weakCell = cell;
    // The avatar action reads the button's tag, which reframeCell sets to the row, so a reused
    // cell opens the row it shows now.
    cell->btnHeadView->addTarget(weak, [weak, weakCell] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (s && c) s->goUserInfo(c->btnHeadView->tag());
    }, pf::ControlEvent::TouchUpInside);
  }
  const auto& list = search ? searchList_ : followList_;
  const int count = static_cast<int>(list.size());
  // Showing the last row asks for the next page as long as the latest reply for that list was a
  // full page.
  if (!search && ip.row + 1 == count && followHasMoreData_) getMore();
  if (search && ip.row + 1 == count && searchHasMoreData_) isRequestData();
  if (ip.row >= 0 && ip.row < count) reframeCell(*cell, *list[static_cast<std::size_t>(ip.row)], ip.row);
  return cell;
}

void FollowViewController::reframeCell(KLFollowListCell& cell, const FansEntity& fans, int row) {
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView, Command::getImageUrlWithID_imageSize_isEdit_isHead(fans.portraitId, "b160_160", true, true),
      AppImages::named("Head_big"), true);
  cell.btnHeadView->setTag(row);
  cell.ivBackground->setBackgroundColor(pf::Color::clear());
  cell.lNickName->setText(fans.nickname);
  cell.lSign->setText(fans.sign);
  // Gender 1 gets the boy icon; every other value gets the girl icon.
  cell.ivGender->setImage(AppImages::named(fans.gender == 1 ? "icon_boy_samll" : "icon_girl_samll"));
  cell.setAccessoryType(pf::TableViewCellAccessoryType::None);
  cell.setNeedsLayout();
}

void FollowViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  tv.deselectRowAtIndexPath(ip, false);
  goUserInfo(ip.row);
}

void FollowViewController::goUserInfo(int row) {
  if (!ProfileSupport::isSignedIn()) {
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  auto& list = currentList();
  // A row outside the current list is ignored.
  if (row < 0 || row >= static_cast<int>(list.size())) return;
  selectedRow_ = row;
  const std::string& uid = list[static_cast<std::size_t>(row)]->uid;
  auto profile = ProfileViewController::init();
  const bool own = uid == ProfileSupport::signedInUid();
  profile->setProfileType(own ? ProfileTypeOwn : ProfileTypeOther);
  // Only visits to other users are logged, tagged with the tab that is selected.
  if (!own) ProfileSupport::logEvent("Enter_OtherProfile", selectedTab_ == followingBtn_ ? "FromFollowing" : "FromFollowed");
  profile->setUid(uid);
  ProfileSupport::push(*this, profile);
}

void FollowViewController::followStateChanged(const pf::Value& userInfo) {
  const bool followed = userInfo.get(ProfileViewController::kIsFollowed).asBool();
  const std::string uid = userInfo.get(ProfileViewController::kFollowedUid).asText();
  // Every listed row with that uid takes the new follow state, as 1 or 0, and the table on screen
  // is reloaded.
  for (auto& row : currentList())
    if (row->uid == uid) row->isFollowed = followed ? 1 : 0;
  (isSearching_ ? searchListView_ : followListView_)->reloadData();
}
