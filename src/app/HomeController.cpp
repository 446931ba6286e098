/*
 * Drives the side menu: a seven-row table pinned to the bottom of the view and, while someone is
 * signed in, a header inserted beneath it that shows the profile and counters. Profile data goes
 * from isRequestData through HTTPConnection to requestSucces, which stores it with LoginManage and
 * refills the header. Counter updates arrive by notification in refreshNotificationData, which
 * feeds the header, the main card and the fans row bubble. Sign-in and sign-out notifications
 * build or drop the header. Row and header taps tell the main card which screen to show; that card
 * is looked up from the app delegate on each use. Observers capture the controller weakly and are
 * removed in the destructor.
 */
#include "app/HomeController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/GBCardStackController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "common/KLConstants.h"
#include "gifts/KLGiftReceivedViewController.h"
#include "messages/KLMessageData.h"
#include "messages/KLMessageViewController.h"
#include "messages/KLNotification.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
#include "platform/ui/hud.h"
#include "platform/ui/screen.h"
#include "stats/LoggerManager.h"

namespace {

using EntityText::intValue;

constexpr char kCellIdentifier[] = "rootInfoCell";

// Looked up on each use rather than stored. It is null when there is no app delegate or it gives
// no main controller, so every caller checks it.
std::shared_ptr<MainControl> mainCard() {
  auto app = KalimoraAppDelegate::appDelegate();
  return app ? app->mainController() : nullptr;
}

// Reads the counters object that the poster put under kNotificationObject in the notification's
// userInfo.
std::shared_ptr<NotificationEntity> countersOf(const pf::Notification& n) {
  return n.userInfo[kNotificationObject].objectAs<NotificationEntity>();
}

}  // namespace

// ---- HomeTableCell.

std::shared_ptr<HomeTableCell> HomeTableCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                            const std::string& identifier) {
  // Both background views take the cell's width at creation and are 50 points tall. The pressed
  // one is also kept in pressBackImageView and serves as the selected background.
  auto c = std::shared_ptr<HomeTableCell>(new HomeTableCell(style, identifier));
  c->setUp();
  double w = c->bounds().width();
  auto back = pf::ImageView::create(pf::Rect(0, 0, w, 50));
  back->setImage(AppImages::named("zq_bg_slideview_2"));
  c->setBackgroundView(back);
  c->pressBackImageView = pf::ImageView::create(pf::Rect(0, 0, w, 50));
  c->pressBackImageView->setImage(AppImages::named("zq_bg_slideview_1_click.png"));
  c->pressBackImageView->setBackgroundColor(pf::Color(0xFF1A1B1Du));
  c->setSelectedBackgroundView(c->pressBackImageView);
  return c;
}

// ---- HomeController.

const char* HomeController::rowTitle(int row) { return MainControl::screenName(row); }

std::shared_ptr<HomeController> HomeController::init() {
  return std::shared_ptr<HomeController>(new HomeController());
}

std::shared_ptr<HomeController> HomeController::selfHome() {
  // Works only while the controller is owned by a shared_ptr, as init makes it. The cast lets self
  // be handed out as the table delegate, data source and request callback.
  return std::static_pointer_cast<HomeController>(shared_from_this());
}

// Unregisters the observers added in loadView and viewDidLoad, which are keyed by this
// controller's weak pointer.
HomeController::~HomeController() { pf::NotificationCenter::shared().removeObserver(weak_from_this()); }

void HomeController::loadView() {
  GBCardViewController::loadView();
  auto v = view();
  // A screen 568 points tall gets a 288-point list and any other screen gets 198. The list sits at
  // view height minus that, so a 568-point view puts it at y 280.
  double h = pf::Screen::bounds().height() == 568 ? 288 : 198;
  listView_ = pf::TableView::create(pf::Rect(0, v->bounds().height() - h, v->bounds().width(), h));
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setBackgroundColor(pf::Color::fromRGBA(36 / 255.0, 37 / 255.0, 39 / 255.0));
  listView_->setOpaque(true);
  listView_->setRowHeight(45);
  auto self = selfHome();
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  v->setBackgroundColor(pf::Color::fromRGBA(36 / 255.0, 37 / 255.0, 39 / 255.0));
  v->addSubview(listView_);
  // Gives personInfo_ an empty profile until viewDidLoad replaces it with the cached one or a
  // request answers.
  personInfo_ = PersonInfoEntity::create();
  // The header and the profile request are set up here only when signed in. A later sign-in builds
  // them through the kSuccesForLogin observer or RefreshSmallImage.
  if (LoginManage::instance()->isLogin()) {
    buildHeader(true);
    isRequestData();
  }
  std::weak_ptr<HomeController> weak = self;
  // The block holds only a weak pointer, so the notification centre does not keep the controller
  // alive. A notification without counters is dropped by refreshNotificationData's null check.
  pf::NotificationCenter::shared().addObserver(kShowNotification, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->refreshNotificationData(countersOf(n));
  });
}

void HomeController::viewDidLoad() {
  personInfo_ = LoginManage::instance()->getPersonInfo();
  // The header exists here only if someone was signed in when the view loaded.
  if (headerView_) headerView_->UpdateHeadView_notificationData(personInfo_, KLMessageData::shared()->notificationData());
  listView_->selectRowAtIndexPath(pf::IndexPath{0, 0}, true, pf::TableViewScrollPosition::None);
  std::weak_ptr<HomeController> weak = selfHome();
  auto& centre = pf::NotificationCenter::shared();
  // Sign-in and sign-out build or drop the header at once, and a gift count change lowers the
  // roses left.
  centre.addObserver(kSuccesForLogin, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->RefreshSmallImageForLogin();
  });
  centre.addObserver(kSuccesForLogout, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->RefreshSmallImageForLoginout();
  });
  centre.addObserver("GiftCountChange", weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->giftCountChanged(n.userInfo);
  });
}

void HomeController::viewWillAppear(bool animated) {
  GBCardViewController::viewWillAppear(animated);
  // Hides, without animation, each HUD among the window's overlays before the menu shows.
  if (auto window = view()->window())
    for (const auto& o : window->overlays())
      if (auto hud = std::dynamic_pointer_cast<pf::Hud>(o)) hud->hide(false);
}

void HomeController::viewDidAppear(bool animated) {
  GBCardViewController::viewDidAppear(animated);
  // The profile is re-requested on every appearance, or the header is dropped when signed out.
  // After that the counter poller runs again.
  RefreshSmallImage();
  KLNotification::sharedInstance()->pollNotification();
}

// With inLoadView the header gets the view's width and its height less 200. Other callers leave it
// the frame its layout gave it. It goes below listView_, so the menu list stays drawn over it.
void HomeController::buildHeader(bool inLoadView) {
  auto v = view();
  auto header = LeftCardHeadView::loadFromLayout();
  header->initView();
  auto self = selfHome();
  header->setADelegate(std::static_pointer_cast<MyPageFirstHeadDelegate>(self));
  header->addTapGesClick();
  header->setPageHeadViewDelegate(std::static_pointer_cast<MyPageHeadViewDelegate>(self));
  headerView_ = header;
  if (inLoadView) header->setFrame(pf::Rect(0, 0, v->bounds().width(), v->bounds().height() - 200));
  v->insertSubviewBelow(header, listView_);
}

void HomeController::isRequestData() {
  auto self = std::static_pointer_cast<RequestCallback>(selfHome());
  auto http = HTTPConnection::sharedInstance();
  // Cancels this callback's pending user-info request before sending, so a newer request takes the
  // place of one still in flight.
  http->cancleDataRequest_withCode(self, kUserInfoRequestCode);
  // With nobody signed in the uid is empty. The same uid fills both parameters of the command.
  std::string uid = LoginManage::instance()->uid().value_or("");
  http->requestData_withInfo(self, pf::Value::dict({{kRequestInfoCode, kUserInfoRequestCode},
                                                    {kRequestInfoUrl, Command::GetHeadPersonInfo_Vuid(uid, uid)}}));
}

void HomeController::requestSucces(RequestInfo info) {
  // Every request made by this callback lands here, so only answers tagged kUserInfoRequestCode
  // are handled.
  if (info[kRequestInfoCode].asText() != kUserInfoRequestCode) return;
  // A refusal ({"status": -5, "desc": ...}) is no profile: taking it would blank the cached one.
  auto reply = ResponseEnvelope::of(info);
  if (!reply.succeeded() || reply.object().empty()) return;
  // The parsed profile replaces the cached one both here and in LoginManage, so a later
  // viewDidLoad starts from it.
  personInfo_ = KLMessageData::shared()->personInfoEntityWithDictionary(reply.object());
  LoginManage::instance()->savePersonInfo(personInfo_);
  if (headerView_) headerView_->UpdateHeadView_notificationData(personInfo_, KLMessageData::shared()->notificationData());
}

void HomeController::requestWrong(RequestInfo info) {
  if (info[kRequestInfoCode].asText() != kUserInfoRequestCode) return;
  // The error code is read from the request's error entry and narrowed to int for the status
  // message.
  HTTPConnection::displayNetworkStatus(static_cast<int>(info[kRequestInfoError][kRequestErrorCode].asInt()));
}

void HomeController::switchItem(int row) {
  listView_->selectRowAtIndexPath(pf::IndexPath{0, row}, true, pf::TableViewScrollPosition::None);
}

void HomeController::refreshNotificationData(const std::shared_ptr<NotificationEntity>& c) {
  // A notification without a counters object changes nothing.
  if (!c) return;
  if (headerView_) headerView_->updateTips(c);
  if (auto main = mainCard()) main->refreshNotification(c);
  // The fans row bubble shows the followed count.
  refreshFansTableCell(intValue(c->followedCount));
  if (headerView_)
    headerView_->refreshTitleImageView_roleCount_isRealName(intValue(c->title), intValue(c->role),
                                                            intValue(c->isRealName));
}

void HomeController::refreshFansTableCell(long long count) {
  // Returns when the table gives no cell for the fans row.
  auto cell = listView_->cellForRowAtIndexPath(pf::IndexPath{0, kFansRow});
  if (!cell) return;
  // The bubble and its label are found by the tags that tableView_cellForRowAtIndexPath gave them.
  // If either is missing, nothing changes.
  auto bubble = std::dynamic_pointer_cast<pf::ImageView>(cell->viewWithTag(kBubbleTag));
  auto label = bubble ? std::dynamic_pointer_cast<pf::Label>(bubble->viewWithTag(kBubbleLabelTag)) : nullptr;
  if (bubble && label) CountBubble::apply(*bubble, *label, count);
}

void HomeController::refreshHeaderViewTip(int tab) {
  if (!headerView_) return;
  // Tab 0 updates the comment button, 1 the private message button, and any other value the kiss
  // button.
  if (tab == 0) headerView_->updateCommentButton();
  else if (tab == 1) headerView_->updatePrivateMsgButton();
  else headerView_->updateKissButton();
}

void HomeController::switchToViewController(int code) {
  auto app = KalimoraAppDelegate::appDelegate();
  if (!app) return;
  // Codes 51, 52 and 56 open the message screen with that code as its selected tab. Code 57 opens
  // the signed-in user's received gifts, and any other code does nothing. Each push is followed by
  // posting kFirstLaunchDismissGuideView.
  if (code == 51 || code == 52 || code == 56) {
    auto nav = app->navigationController();
    if (!nav) return;
    auto messages = KLMessageViewController::init();
    messages->setFlagTabSelected(code);
    nav->pushViewController(messages, true);
    pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
    return;
  }
  if (code == 57) {
    auto nav = app->navigationController();
    if (!nav) return;
    auto gifts = KLGiftReceivedViewController::init();
    gifts->setType(0);
    gifts->setUid(LoginManage::instance()->uid().value_or(""));
    nav->pushViewController(gifts, true);
    pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
  }
}

void HomeController::handleTapGes(pf::GestureRecognizer&) {
  // A tap on the header opens the profile: the menu highlights that row and the main card switches
  // to it.
  switchItem(MainTabProfile);
  if (auto main = mainCard()) main->selectTagIndex(MainTabProfile);
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Enter_ProfileView", "FromHead");
}

void HomeController::handleTapGesture(pf::GestureRecognizer& recognizer) {
  auto v = recognizer.view();
  if (!v) return;
  // The comment tag opens messages with code 51 and the gift tag with 52. Other tags do nothing.
  if (v->tag() == MyPageFirstHead::kCommentTag) switchToViewController(51);
  else if (v->tag() == MyPageFirstHead::kGiftTag) switchToViewController(52);
}

void HomeController::HandleMainCell(const std::shared_ptr<MyTableCellButton>& button) {
  if (!button) return;
  // A button tagged 0 moves no highlight, but the main card is still told to show index 0.
  if (button->tag() != 0) {
    // The previous button is held weakly, so one already released is skipped.
    if (auto old = selectedCellButton_.lock()) old->setbuttonSelc(false);
    button->setbuttonSelc(true);
    selectedCellButton_ = button;
  }
  if (auto main = mainCard()) main->selectTagIndex(button->tag());
}

bool HomeController::gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) {
  auto v = touch.view.lock();
  // Refuses touches that land on a button, so the button's own action runs instead of the gesture.
  // A touch whose view is gone casts to null and is received.
  return !std::dynamic_pointer_cast<pf::Button>(v);
}

void HomeController::RefreshSmallImage() {
  if (LoginManage::instance()->isLogin()) {
    // An existing header is kept, and only the profile is requested again.
    if (!headerView_) buildHeader(false);
    isRequestData();
  } else {
    RefreshSmallImageForLoginout();
  }
}

void HomeController::RefreshSmallImageForLogin() {
  if (!headerView_) buildHeader(false);
  isRequestData();
}

void HomeController::RefreshSmallImageForLoginout() {
  // Dropping the header lets the next sign-in build a fresh one through buildHeader.
  if (headerView_) headerView_->removeFromSuperview();
  headerView_.reset();
}

void HomeController::giftCountChanged(const pf::Value& userInfo) {
  long long given = intValue(userInfo["GiftCount"].asText());
  long long left = intValue(personInfo_->rose_can_be_sent);
  // Example: 10 roses left and GiftCount 3 give "7". A GiftCount of 10 or 12 gives "0", so the
  // stored count never goes below zero.
  personInfo_->rose_can_be_sent = given < left ? std::to_string(left - given) : "0";
  if (headerView_) headerView_->UpdateHeadView_notificationData(personInfo_, KLMessageData::shared()->notificationData());
}

int HomeController::tableView_numberOfRowsInSection(pf::TableView&, int) { return kRowCount; }

std::shared_ptr<pf::TableViewCell> HomeController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                 pf::IndexPath ip) {
  auto cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    // Styling is applied once, to new cells only; reused cells keep it.
    cell = HomeTableCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::Gray);
    auto text = cell->textLabel();
    text->setBackgroundColor(pf::Color::clear());
    text->setFont(pf::Font::boldSystem(17));
    text->setTextColor(pf::Color::fromRGBA(201 / 255.0, 201 / 255.0, 201 / 255.0));
  }
  cell->textLabel()->setText(rowTitle(ip.row));
  // A reused cell may still carry the fans bubble, so rows other than the fans row remove it.
  auto old = cell->viewWithTag(kBubbleTag);
  if (ip.row == kFansRow) {
    if (!old) {
      std::shared_ptr<pf::Label> label;
      // CountBubble::make also hands back the inner label through its out parameter. Both views
      // get tags so that refreshFansTableCell can find them.
      auto bubble = CountBubble::make(pf::Rect(81, 10, 18, 15), &label);
      bubble->setTag(kBubbleTag);
      label->setTag(kBubbleLabelTag);
      cell->addSubview(bubble);
    }
  } else if (old) {
    old->removeFromSuperview();
  }
  return cell;
}

void HomeController::tableView_didSelectRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  if (ip.row == kFansRow) {
    // Opening the fans screen clears its bubble. The main card's prompt icon stays on only while
    // replies, private messages or kisses are still counted.
    refreshFansTableCell(0);
    auto store = KLMessageData::shared();
    auto c = store->notificationData();
    bool any = intValue(c->replyCount) > 0 || intValue(c->privateMsgCount) > 0 || intValue(c->kissCount) > 0;
    if (auto main = mainCard()) main->showPromptIcon(any);
    c->followedCount.assign(1, '0');  // not = "0": g++ 12 warns falsely (-Wrestrict) on that at -O2
    // The zeroed followed count is written back to the shared store.
    store->addNotification(c);
  }
  // Every row, the fans row included, makes the main card show the screen with that row index.
  if (auto main = mainCard()) main->selectTagIndex(ip.row);
}
