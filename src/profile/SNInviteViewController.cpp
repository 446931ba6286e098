/*
 * Shows the signed-in user's Sina Weibo friends in a table that pages through the service by
 * cursor, and lets each row post an invitation status. viewDidLoad builds the table and the
 * client. It then either applies stored credentials and requests the first page, or starts
 * sign-in, whose success or cancellation later arrives as a notification. Each page reply is
 * parsed on a background queue and merged on the main thread into arrayFriend_, skipping uids
 * already listed; pageGeneration_ drops pages that finish after viewWillDisappear. Invites go
 * through per-row InvitePost delegates that answer through invitePosted, and posting_ and invited_
 * keep each row's button state across cell reuse.
 */
#include "profile/SNInviteViewController.h"

#include <algorithm>

#include "ShareKit/ShareConfig.h"
#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "common/WebCache.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "platform/core/date_format.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

namespace {

// Set on the table and also returned by tableView_heightForRowAtIndexPath, so the two always
// agree.
constexpr double kRowHeight = 55;
constexpr char kCellIdentifier[] = "FriendsListCell";
// A failure with either of these two codes also stops the footer spinner and shows
// kNetworkLostTips in it.
constexpr int kNetworkConnectionLost = -1005;
constexpr int kNotConnectedToInternet = -1009;

// Makes a named image stretchable with insets of 10 top and bottom and 5 left and right, so the
// button backgrounds scale to the 65x30 button; a missing image gives nullptr.
std::shared_ptr<const pf::Image> capped(const char* name) {
  auto image = AppImages::named(name);
  return image ? image->withCapInsets({10, 5, 10, 5}) : nullptr;
}

// One invitation post: answers for the row it was sent for.
class InvitePost : public pf::social::SinaWeiboRequestDelegate {
 public:
  // The screen is held weakly, so a pending post never keeps a closed screen alive; the answer to
  // such a post is dropped.
  InvitePost(std::weak_ptr<SNInviteViewController> screen, int row) : screen_(std::move(screen)), row_(row) {}
  void request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest&, const pf::Value& result) override {
    // The API refuses with an "error_code" in its result.
    const bool refused = result.isDict() && result.has("error_code");
    // A dictionary reply without error_code counts as success and passes an empty Error; with one,
    // the code is read through EntityText::intValue and the message comes from the error field.
    if (auto s = screen_.lock())
      s->invitePosted(row_, !refused, refused ? pf::Error{EntityText::intValue(result["error_code"].asText()),
                                                          result["error"].asText()}
                                              : pf::Error{});
  }
  // A failed request reports its row as failed with the client's error, which invitePosted shows
  // in an alert.
  void request_didFailWithError(const pf::social::SinaWeiboRequest&, const pf::Error& error) override {
    if (auto s = screen_.lock()) s->invitePosted(row_, false, error);
  }

 private:
  std::weak_ptr<SNInviteViewController> screen_;
  int row_;
};

// Compares only the last tail.size() characters; the size check keeps the start offset from
// underflowing when text is shorter, e.g. "a" against a 24-character tail returns false.
bool endsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// ---- The row

std::shared_ptr<SNInviteCell> SNInviteCell::create(const std::string& identifier) {
  // new is used because the constructor is protected and cannot be reached by make_shared; setUp
  // runs before build adds the subviews.
  auto c = std::shared_ptr<SNInviteCell>(new SNInviteCell(identifier));
  c->setUp();
  c->build();
  return c;
}

SNInviteCell::SNInviteCell(const std::string& identifier)
    : pf::TableViewCell(pf::TableViewCellStyle::Default, identifier) {}

void SNInviteCell::build() {
  setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  auto content = contentView();
  // These frames are placeholders; layoutSubviews recomputes the label, gender icon, background
  // and separator frames from the text and the cell bounds.
  ivBackground = pf::ImageView::create(pf::Rect{45, 5, 260, 45});
  content->addSubview(ivBackground);
  btnHeadView = HeadView::initWithFrame({10, 10, 35, 35});
  // Touches pass through the avatar to the cell, so the avatar is not a tap target on this screen.
  btnHeadView->setUserInteractionEnabled(false);
  content->addSubview(btnHeadView);
  lNickName = pf::Label::create({55, 7, 120, 20});
  lNickName->setFont(pf::Font::boldSystem(12));
  lNickName->setNumberOfLines(0);
  lNickName->setLineBreakMode(pf::LineBreakMode::WordWrap);
  lNickName->setBackgroundColor(pf::Color::clear());
  content->addSubview(lNickName);
  lSign = pf::Label::create({55, 27, 180, 15});
  lSign->setFont(pf::Font::boldSystem(13));
  lSign->setTextColor(pf::Color::fromRGBA(142 / 255.0, 142 / 255.0, 142 / 255.0));
  lSign->setBackgroundColor(pf::Color::clear());
  content->addSubview(lSign);
  ivGender = pf::ImageView::create(pf::Rect{180, 10, 15, 15});
  content->addSubview(ivGender);
  btnFollow = pf::Button::create(pf::ButtonType::Custom, {245, 12, 65, 30});
  btnFollow->setFont(pf::Font::boldSystem(13));
  // Separate Normal and Selected titles let the controller show the invited state just by calling
  // setSelected on the button.
  btnFollow->setTitle("邀请", pf::ControlState::Normal);
  btnFollow->setTitle("已邀请", pf::ControlState::Selected);
  btnFollow->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnFollow->setTitleColor(pf::Color(0xFFA6807Cu), pf::ControlState::Selected);
  btnFollow->setBackgroundImage(capped("button_red_normal.png"), pf::ControlState::Normal);
  btnFollow->setBackgroundImage(capped("button_white_normal.png"), pf::ControlState::Selected);
  btnFollow->setBackgroundImage(capped("button_white_click.png"), pf::ControlState::Highlighted);
  content->addSubview(btnFollow);
  // Created from its image so the frame takes the image size, which layoutSubviews keeps while
  // pinning the line to the cell's bottom edge.
  seperateLine = pf::ImageView::create(AppImages::named("zq_line_1px.png"));
  content->addSubview(seperateLine);
}

void SNInviteCell::layoutSubviews() {
  pf::TableViewCell::layoutSubviews();
  const pf::Rect b = bounds();
  // Width follows the nickname measured within 120x20, and height is at least 20, so a short name
  // keeps the one-line layout.
  const pf::Size s = pf::measureText(lNickName->text(), pf::Font::boldSystem(15), {120, 20});
  lNickName->setFrame({55, 7, s.width, std::max(20.0, s.height)});
  // The signature sits right under the nickname's measured frame, so a taller name pushes it down.
  lSign->setFrame({55, lNickName->frame().maxY(), 180, 15});
  // The gender icon trails the name by 5 points; e.g. a 60-wide name at x=55 puts the icon at
  // x=120.
  ivGender->setFrame({lNickName->frame().maxX() + 5, 10, 15, 15});
  // Inset 45 on the left, 15 on the right and 5 top and bottom: in a 320x55 cell this gives
  // 260x45, the same as the placeholder in build.
  ivBackground->setFrame({45, 5, b.width() - 60, b.height() - 10});
  const pf::Rect line = seperateLine->frame();
  // Keeps the separator's own size and moves it to y = cell height minus line height.
  seperateLine->setFrame({0, b.height() - line.height(), line.width(), line.height()});
}

// ---- The screen

std::shared_ptr<SNInviteViewController> SNInviteViewController::init() {
  // new is used because the constructor is protected; the shared_ptr is needed before viewDidLoad,
  // which calls shared_from_this.
  auto c = std::shared_ptr<SNInviteViewController>(new SNInviteViewController());
  c->setTitle("新浪微博好友");
  return c;
}

// Stops pending client requests and removes both sign-in observers added in viewDidLoad, which
// were registered under this same weak key.
SNInviteViewController::~SNInviteViewController() {
  if (sinaweibo_) sinaweibo_->cancelPendingRequests();
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
}

// shared_from_this comes from a base class, so the cast restores the derived type; it works only
// on a screen owned by a shared_ptr, as init makes it.
std::shared_ptr<SNInviteViewController> SNInviteViewController::selfScreen() {
  return std::static_pointer_cast<SNInviteViewController>(shared_from_this());
}

// Starts with @nickname so the post mentions the friend, and ends with kShareShortLink.
std::string SNInviteViewController::invitationText(const std::string& nickname) {
  return "@" + nickname + " 快来@TolvanVelisha ，上面有好多妹纸哇 下载地址：" + kShareShortLink;
}

void SNInviteViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::Color::fromRGBA(250 / 255.0, 249 / 255.0, 247 / 255.0));
  tableView_ = pf::TableView::create(v->bounds(), pf::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::SingleLine);
  tableView_->setBackgroundColor(pf::Color::clear());
  tableView_->setRowHeight(kRowHeight);
  tableView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  // One shared pointer is cast to each interface, so the screen is the table's data source and
  // delegate and the client's delegate.
  auto self = selfScreen();
  tableView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  v->addSubview(tableView_);
  // The footer spinner doubles as a busy flag: getMore sends no request while it shows, and
  // refreshTable or a connectivity failure turns it off.
  loadingMoreView_ = KLLoadingMoreView::initWithFrame({0, 0, v->bounds().width(), 44});
  loadingMoreView_->setEnabled(true);
  loadingMoreView_->setShowActivityIndicator(true);
  tableView_->setTableFooterView(loadingMoreView_);
  // The client must exist before credentials are applied, because setSinaWeiboWithDictionary
  // returns early without it.
  sinaweibo_ = pf::social::SinaWeiboClient::create(kSinaWeiboAppKey, kSinaWeiboAppSecret, kSinaWeiboRedirectURI,
                                                   std::static_pointer_cast<pf::social::SinaWeiboDelegate>(self));
  // Stored credentials must be a non-empty dictionary; otherwise sign-in starts, and the first
  // page waits for the kShareLoginSucces notification.
  const pf::Value stored = LoginManage::instance()->loginInfo(kLoginSourceSina);
  if (stored.isDict() && !stored.empty()) {
    setSinaWeiboWithDictionary(stored);
    requestFriendList();
  } else {
    LoginManage::instance()->loginAction_withType(self, kLoginSourceSina);
  }
  // Both answers of the sign-in may come while the chooser covers the screen: the screen listens
  // for as long as it lives.
  std::weak_ptr<SNInviteViewController> weak = self;
  // This observer passes kLoginSourceSina as an extra argument; the success observer passes none
  // and instead checks the type field in shareKitLoginSuccess.
  pf::NotificationCenter::shared().addObserver(
      kForgoForLogin, weak, [weak](const pf::Notification&) {
        if (auto s = weak.lock()) s->cancelSinaWeiboLogin();
      },
      kLoginSourceSina);
  pf::NotificationCenter::shared().addObserver(kShareLoginSucces, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->shareKitLoginSuccess(n.userInfo);
  });
}

void SNInviteViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  // Only a KLNavigationController gets the custom title; any other navigation controller is left
  // as it is.
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setNavigationBarHidden(false, true);
    nav->setTitle_viewController("新浪微博好友", selfController());
  }
}

void SNInviteViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // Paired with the end call in viewWillDisappear under the same page name.
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName("ViewInviteSina");
}

void SNInviteViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  // Cancelling here, not only in the destructor, stops network work as soon as the screen is
  // covered or popped.
  if (sinaweibo_) sinaweibo_->cancelPendingRequests();
  ++pageGeneration_;  // a page being parsed is dropped too
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName("ViewInviteSina");
}

void SNInviteViewController::setSinaWeiboWithDictionary(const pf::Value& credentials) {
  if (!sinaweibo_) return;
  // The date is optional. It is parsed first with a zone-name pattern and then with a
  // numeric-offset pattern; if neither works, the client's expiry stays unchanged.
  if (credentials.has("date")) {
    const std::string date = credentials["date"].asText();
    auto when = pf::DateFormatter("yyyy-MM-dd HH:mm:ss z").parse(date);
    if (!when) when = pf::DateFormatter("yyyy-MM-dd HH:mm:ss Z").parse(date);
    if (when) sinaweibo_->setExpirationDate(*when);
  }
  // The token and user ID are set whether or not a date parsed; the user ID is read from the zquss
  // field.
  sinaweibo_->setAccessToken(credentials["token"].asText());
  sinaweibo_->setUserID(credentials["zquss"].asText());
}

void SNInviteViewController::shareKitLoginSuccess(const pf::Value& info) {
  // Ignores sign-ins from other sources. For Sina it takes the client LoginManage now holds, if
  // any, then applies the notification's credentials and loads the first page.
  if (info["type"].asText() != kLoginSourceSina) return;
  if (auto client = LoginManage::instance()->getSinaWeibo()) sinaweibo_ = client;
  setSinaWeiboWithDictionary(info);
  requestFriendList();
}

void SNInviteViewController::cancelSinaWeiboLogin() {
  auto nav = navigationController();
  // Pops only while this screen is on top, so a cancel that arrives after the user has moved on
  // leaves the stack alone.
  if (nav && nav->topViewController() == selfController()) nav->popViewControllerAnimated(true);
}

void SNInviteViewController::requestFriendList() {
  if (!sinaweibo_) return;
  // cursor is the next_cursor saved from the previous reply, 0 for the first request; 50 rows are
  // asked for per page.
  auto params = pf::Value::dict({{"uid", sinaweibo_->userID()},
                                 {"cursor", std::to_string(flagOffset_)},
                                 {"count", "50"}});
  // The reply reaches request_didFinishLoadingWithResult, which recognises it by its URL ending in
  // kFriendsPath.
  sinaweibo_->requestWithURL_params_httpMethod_delegate(
      kFriendsPath, params, "GET", std::static_pointer_cast<pf::social::SinaWeiboRequestDelegate>(selfScreen()));
}

// Static and free of screen state so it can run on the background queue. A reply without a users
// array yields no rows, and each user keeps only id, name, avatar URL and description.
std::vector<std::shared_ptr<FansEntity>> SNInviteViewController::sinaFriendListWithDictionary(const pf::Value& reply) {
  std::vector<std::shared_ptr<FansEntity>> rows;
  const pf::Value& users = reply["users"];
  if (!users.isArray()) return rows;
  for (const auto& u : users.items()) {
    auto f = FansEntity::create();
    f->uid = u["idstr"].asText();
    f->nickname = u["screen_name"].asText();
    f->portraitUrl = u["profile_image_url"].asText();
    f->sign = u["description"].asText();
    rows.push_back(f);
  }
  return rows;
}

void SNInviteViewController::insertEntityToArray(std::vector<std::shared_ptr<FansEntity>>& list,
                                                 const std::vector<std::shared_ptr<FansEntity>>& rows) {
  for (const auto& row : rows) {
    // A linear scan per new row. A friend already listed keeps its existing index, which matters
    // because invited_ and posting_ are keyed by row index.
    const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& f) { return f->uid == row->uid; });
    if (!listed) list.push_back(row);
  }
}

void SNInviteViewController::parseData(const pf::Value& result) {
  std::weak_ptr<SNInviteViewController> weak = selfScreen();
  // The generation captured now is compared again on the main thread; if viewWillDisappear bumped
  // it in the meantime, the parsed page is thrown away.
  const unsigned generation = pageGeneration_;
  pf::OperationQueue::global().add([weak, generation, result] {
    const int total = EntityText::intValue(result["total_number"].asText());
    const int cursor = EntityText::intValue(result["next_cursor"].asText());
    // A total of 0 skips parsing and leaves rows empty, so refreshTable then shows the no-friends
    // alert.
    auto rows = total != 0 ? sinaFriendListWithDictionary(result) : std::vector<std::shared_ptr<FansEntity>>{};
    // The list is the table's: the merge happens on the main thread.
    pf::onMain([weak, generation, total, cursor, rows] {
      auto s = weak.lock();
      // Stops when the screen is gone or when a later viewWillDisappear has changed the
      // generation.
      if (!s || s->pageGeneration_ != generation) return;
      s->friendTotal_ = total;
      // A next_cursor of 0 makes the next getMore remove the footer and stop paging.
      s->flagOffset_ = cursor;
      insertEntityToArray(s->arrayFriend_, rows);
      s->refreshTable();
    });
  });
}

void SNInviteViewController::refreshTable() {
  tableView_->reloadData();
  if (loadingMoreView_) loadingMoreView_->setShowActivityIndicator(false);
  // Shown after any merge whose reply reported a total of 0.
  if (friendTotal_ == 0) pf::AlertView::create(kNoFriendsTitle, "", {}, "取消")->show();
}

void SNInviteViewController::getMore() {
  if (!loadingMoreView_) return;
  // Paging ends when the list holds the reported total, e.g. 120 rows of 120, or when the cursor
  // is 0. The footer is then removed and reset, so later calls return at the first check.
  if (static_cast<int>(arrayFriend_.size()) >= friendTotal_ || flagOffset_ == 0) {
    loadingMoreView_->setShowActivityIndicator(false);
    tableView_->setTableFooterView(nullptr);
    loadingMoreView_.reset();
    return;
  }
  // A visible spinner means a page is already being fetched, so the repeated calls from cellForRow
  // send only one request.
  if (loadingMoreView_->showActivityIndicator()) return;
  loadingMoreView_->setShowActivityIndicator(true);
  requestFriendList();
}

void SNInviteViewController::request_didFinishLoadingWithResult(const pf::social::SinaWeiboRequest& request,
                                                                const pf::Value& result) {
  // Only friend-list replies are handled here; invitation posts answer through their own
  // InvitePost delegates.
  if (endsWith(request.url, kFriendsPath)) parseData(result);
}

void SNInviteViewController::request_didFailWithError(const pf::social::SinaWeiboRequest&, const pf::Error& error) {
  showRequestFailure(error);
  // Every failure shows an alert; only the two connectivity codes also stop the spinner and leave
  // a tip in the footer.
  if ((error.code == kNetworkConnectionLost || error.code == kNotConnectedToInternet) && loadingMoreView_) {
    loadingMoreView_->setShowActivityIndicator(false);
    loadingMoreView_->setStoppingTips(kNetworkLostTips);
  }
}

void SNInviteViewController::showRequestFailure(const pf::Error& error) {
  pf::AlertView::create("请求失败", error.message, {}, "确定")->show();
}

void SNInviteViewController::inviteFriend(const std::shared_ptr<pf::Button>& button) {
  // The tag is the row last set by tableView_cellForRowAtIndexPath, and it is bounds-checked
  // against the list before indexing.
  const int row = button->tag();
  if (!sinaweibo_ || row < 0 || row >= static_cast<int>(arrayFriend_.size())) return;
  // A row that is already invited, or that has a post in flight, is not posted a second time.
  if (invited_.count(row) || posting_.count(row)) return;
  posting_.insert(row);
  // Disabled at once; later reloads restore the button state from posting_ and invited_.
  button->setEnabled(false);
  // The message lets the other rows be tapped meanwhile.
  if (auto window = pf::Application::shared().keyWindow())
    pf::Hud::flash(window, "发送邀请", 2.0, pf::HudStyle::Error)->setBlocksTouches(false);
  // The post carries its row, so its answer marks that row and no other.
  auto post = std::make_shared<InvitePost>(selfScreen(), row);
  // posts_ keeps each InvitePost alive while the client uses it as a delegate, since the post
  // holds the screen only weakly.
  posts_.push_back(post);
  sinaweibo_->requestWithURL_params_httpMethod_delegate(
      kStatusPath, pf::Value::dict({{"status", invitationText(arrayFriend_[row]->nickname)}}), "POST", post);
}

void SNInviteViewController::invitePosted(int row, bool succeeded, const pf::Error& error) {
  // Clears the in-flight mark either way; only success marks the row as invited, so a failed row
  // can be tapped again.
  posting_.erase(row);
  if (succeeded) invited_.insert(row);
  else showRequestFailure(error);
  // Reloads the row only if it is still in range, so its cell re-reads invited_ and posting_.
  if (row >= 0 && row < static_cast<int>(arrayFriend_.size()))
    tableView_->reloadRowsAtIndexPaths({pf::IndexPath{0, row}}, pf::TableViewRowAnimation::Automatic);
}

int SNInviteViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(arrayFriend_.size());
}

std::optional<double> SNInviteViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath) {
  return kRowHeight;
}

std::shared_ptr<pf::TableViewCell> SNInviteViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                          pf::IndexPath ip) {
  // The tap handler is attached only when a cell is first made. It reads the button's tag at tap
  // time, so a reused cell invites the row it currently shows.
  auto cell = std::dynamic_pointer_cast<SNInviteCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = SNInviteCell::create(kCellIdentifier);
    std::weak_ptr<SNInviteViewController> weak = selfScreen();
    std::weak_ptr<pf::Button> button = cell->btnFollow;
    cell->btnFollow->addTarget(weak, [weak, button] {
      auto s = weak.lock();
      auto b = button.lock();
      if (s && b) s->inviteFriend(b);
    }, pf::ControlEvent::TouchUpInside);
  }
  const int row = ip.row;
  if (row >= 0 && row < static_cast<int>(arrayFriend_.size())) {
    const auto& f = *arrayFriend_[row];
    WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(cell->btnHeadView, f.portraitUrl,
                                                                AppImages::named("portrait"), false);
    cell->lNickName->setText(f.nickname);
    cell->lSign->setText(f.sign);
    cell->btnFollow->setTag(row);
    // Selected shows the invited title, and the button stays enabled only for rows that are
    // neither invited nor posting.
    const bool invited = invited_.count(row) > 0;
    cell->btnFollow->setSelected(invited);
    cell->btnFollow->setEnabled(!invited && !posting_.count(row));
    cell->setNeedsLayout();
  }
  // Prefetch: asking for any of the last 10 rows calls getMore, e.g. with 50 rows listed, any row
  // from 41 up starts the next page.
  if (row + 10 > static_cast<int>(arrayFriend_.size())) getMore();
  return cell;
}

void SNInviteViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // Rows do not stay highlighted; the invite button is the row's only action.
  tv.deselectRowAtIndexPath(ip, false);
}
