/*
 * Shows one private conversation as a table of KLPrivateCell rows backed by arrayData_, ordered
 * oldest first. History arrives in pages through requestData and getMore, and a repeating poll
 * fetches the newest messages while the screen is visible. Every reply enters through
 * requestSucces or requestWrong and is routed by its request code. Pages are parsed on a
 * background queue and merged on the main queue through weak pointers. viewDidLoad builds the
 * table and asks for the first page, viewDidAppear creates the input bar and starts polling, and
 * viewWillDisappear stops polling, reports the last message to the delegate and removes the
 * observers.
 */
#include "messages/KLPrivateMsgDetailViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLLoadingMoreView.h"
#include "common/BlankText.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "messages/KLMessageData.h"
#include "messages/KLPrivateCell.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/PersonInfoEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/long_press_gesture.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/text_view.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

constexpr unsigned kEaseInOut = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;
// User-default keys: the last peer shown, and whether the user closed the tip banner for that
// peer.
constexpr char kCurrentPrivateUser[] = "kCurrentPrivateUser";
constexpr char kShouldHideTips[] = "kShouldHideTips";
constexpr char kPageView[] = "ViewMessage";
constexpr char kCellIdentifier[] = "KLSimpleListCell";

std::string ownUid() { return FeedSupport::uidText(); }
void errorToast(const std::string& text) { FeedSupport::showHud(text, true); }

// Rids are decimal numbers; one that is not reads as 0 and sorts first.
long long ridNumber(const std::string& rid) {
  // Inputs longer than 18 digits are refused, so std::stoll cannot overflow. For example, "100"
  // gives 100, while "abc" and "" give 0.
  if (rid.empty() || rid.size() > 18 || rid.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(rid);
}

// Lets a touch through unless the tap recogniser is up: then only touches off the raised bar.
class TouchGate : public pf::GestureRecognizerDelegate {
 public:
  explicit TouchGate(std::weak_ptr<KLPrivateMsgDetailViewController> screen) : screen_(std::move(screen)) {}
  // Passes every touch when the screen is gone or the tap recogniser is not installed. Refuses
  // every touch while the tap is installed and the bar is missing or lowered. Otherwise it passes
  // only touches outside the bar. The long press on pictures uses this gate too, so it is refused
  // in the same cases.
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) override {
    auto screen = screen_.lock();
    if (!screen || !screen->tapRecognizerInstalled()) return true;
    auto bar = screen->inputToolBar();
    if (!bar || !bar->isInputBarRose()) return false;
    auto on = touch.view.lock();
    return !(on && on->isDescendantOf(bar.get()));
  }

 private:
  std::weak_ptr<KLPrivateMsgDetailViewController> screen_;
};

}  // namespace

struct KLPrivateMsgDetailViewController::Page {
  // A parsed page, handed from the background queue to the main queue by value.
  Messages messages;  // newest first, as the server sends them
};

std::shared_ptr<KLPrivateMsgDetailViewController> KLPrivateMsgDetailViewController::init() {
  // The object must be owned by a shared_ptr, because selfScreen() relies on shared_from_this.
  return std::shared_ptr<KLPrivateMsgDetailViewController>(new KLPrivateMsgDetailViewController());
}

KLPrivateMsgDetailViewController::KLPrivateMsgDetailViewController() = default;

KLPrivateMsgDetailViewController::~KLPrivateMsgDetailViewController() {
  // Stops the poll timer and detaches the table, so neither calls back into a screen that is being
  // destroyed.
  if (timerPoll_) timerPoll_->invalidate();
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

std::shared_ptr<KLPrivateMsgDetailViewController> KLPrivateMsgDetailViewController::selfScreen() {
  return std::static_pointer_cast<KLPrivateMsgDetailViewController>(shared_from_this());
}

void KLPrivateMsgDetailViewController::setPrivateMsgListEntity(std::shared_ptr<PrivateMsgListEntity> entity) {
  entity_ = std::move(entity);
  if (entity_ && entity_->userEntity) setTitle(entity_->userEntity->nickname);
}

// Prefers toUid, then the user entity's uid. The static empty string gives the returned reference
// a lifetime when neither exists.
const std::string& KLPrivateMsgDetailViewController::peerUid() const {
  static const std::string none;
  if (!entity_) return none;
  if (!entity_->toUid.empty()) return entity_->toUid;
  return entity_->userEntity ? entity_->userEntity->uid : none;
}

bool KLPrivateMsgDetailViewController::isPolling() const { return timerPoll_ && timerPoll_->isValid(); }

void KLPrivateMsgDetailViewController::send(const std::string& code, const std::string& url) {
  send(code, url, pf::Value::dict());
}

void KLPrivateMsgDetailViewController::send(const std::string& code, const std::string& url, pf::Value extra) {
  // A non-dictionary extra is replaced by an empty dictionary. The code and url are written last,
  // so they override any same-named keys in extra.
  pf::Value info = extra.isDict() ? std::move(extra) : pf::Value::dict();
  info.set(kRequestInfoCode, code);
  info.set(kRequestInfoUrl, url);
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         std::move(info));
}

// Returns true and starts login when signed out, lowering the input bar first.
bool KLPrivateMsgDetailViewController::needsLogin() {
  if (LoginManage::instance()->isLogin()) return false;
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  LoginManage::instance()->loginAction(selfScreen());
  return true;
}

// ---- View cycle

void KLPrivateMsgDetailViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // Later code reads entity_ without checking it for null.
  if (!entity_) entity_ = PrivateMsgListEntity::create();
  auto v = view();
  double tableWidth, tableHeight;
  // A non-zero frame_ set by the owner fixes the view, and the table takes its full height.
  // Otherwise the table stops kBarHeight above the bottom, leaving room for the input bar. In both
  // cases the table is 50 points wider than the view.
  if (frame_.width() != 0) {
    v->setFrame(frame_);
    tableWidth = frame_.width() + 50;
    tableHeight = frame_.height();
  } else {
    v->setFrame({0, 0, v->bounds().width(), v->bounds().height()});
    tableWidth = v->bounds().width() + 50;
    tableHeight = v->bounds().height() - kBarHeight;
  }
  tableView_ = pf::TableView::create({0, 0, tableWidth, tableHeight}, pf::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(pf::Autoresizing::FlexibleRightMargin | pf::Autoresizing::FlexibleTopMargin |
                                  pf::Autoresizing::FlexibleHeight);
  tableView_->setAllowsMultipleSelectionDuringEditing(true);
  tableView_->setBackgroundColor(pf::Color::clear());
  tableView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  tableView_->setScrollsToTop(true);
  tableView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfScreen()));
  tableView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfScreen()));
  v->addSubview(tableView_);
  loadingMoreView_ = KLLoadingMoreView::initWithFrame_showDefaultTips({0, 0, v->bounds().width(), 50}, false);
  loadingMoreView_->setShowActivityIndicator(true);
  // The header starts with its spinner on, because the first request is sent at the end of this
  // method.
  tableView_->setTableHeaderView(loadingMoreView_);

  auto mine = AppImages::named("bg_chat_gray");
  auto others = AppImages::named("bg_chat_green");
  bubbleMine_ = mine ? mine->withCapInsets({30, 10, 15, 30}) : nullptr;
  bubbleOthers_ = others ? others->withCapInsets({30, 30, 15, 10}) : nullptr;

  // The gate is created before any cell or tap recogniser can use it.
  touchGate_ = std::make_shared<TouchGate>(selfScreen());
  // initFlag must run before requestData: the first page asks with start "-1", and a replyCount_
  // of -1 makes getMore treat more history as available.
  initFlag();
  requestData();
  initEditViews();
}

void KLPrivateMsgDetailViewController::initFlag() {
  flagOffset_ = "-1";
  replyCount_ = -1;
  isSubmiting_ = false;
}

void KLPrivateMsgDetailViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (auto n = navigationController()) n->setNavigationBarHidden(false, false);
  const std::string nickname = entity_ && entity_->userEntity ? entity_->userEntity->nickname : "";
  setTitle(nickname);
  auto self = selfScreen();
  if (nav) {
    nav->setTitle_viewController(nickname, self);
    // The more button goes up only while this screen is on top.
    if (nav->topViewController() == self) nav->setRightBarButtonItemWithType(RightButtonTypeMore);
    nav->setRightButtinDelegate(std::static_pointer_cast<KLNavigationControllerDelegate>(self));
  }
  if (auto pattern = AppImages::named("bg_private_detail")) view()->setBackgroundPatternImage(pattern);
  else view()->setBackgroundColor(pf::Color(0xFFFAF9F7u));

  auto& defaults = pf::UserDefaults::standard();
  // Meeting a new peer resets the banner flag, so the tips show again for them. Returning to the
  // same peer keeps the user's earlier close.
  if (defaults.stringForKey(kCurrentPrivateUser) != peerUid()) {
    defaults.set(kShouldHideTips, pf::Value(false));
    defaults.set(kCurrentPrivateUser, pf::Value(peerUid()));
    (void)defaults.synchronize();
  }

  // The back button is rebuilt on every appearance, and its target reaches the screen through a
  // weak pointer.
  backButton_ = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
  backButton_->setImage(AppImages::named("zq_icon_back"), pf::ControlState::Normal);
  backButton_->setImage(AppImages::named("zq_icon_back"), pf::ControlState::Highlighted);
  backButton_->setAdjustsImageWhenHighlighted(false);
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = self;
  backButton_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->backPush();
  }, pf::ControlEvent::TouchUpInside);
  if (nav) nav->setLeftButton_viewController(backButton_, self);
  else navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(backButton_));

  addObservers();
  buildTips();
}

void KLPrivateMsgDetailViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  auto v = view();
  if (!inputToolBar_) {
    // The bar is created once, 320 points wide, at the bottom of the view.
    inputToolBar_ = KLInputToolBar::initWithFrame_superView_inputType({0, v->bounds().height() - kBarHeight, 320, kBarHeight},
                                                                    v, KLInputToolBarTypeMessage);
    inputToolBar_->setDelegate(std::static_pointer_cast<KLInputToolBarDelegate>(selfScreen()));
    inputToolBar_->setSubmitTitle("发送");
    inputToolBar_->setBackgroundImage(AppImages::named("zq_show_bg_comment"));
    // Keeps the new bar's notifications in step with the screen's observing_ state.
    if (!observing_) inputToolBar_->removeNotification();
  }
  // pollPrivateAction cancels any earlier timer first, so repeated appearances leave one timer
  // running.
  pollPrivateAction();
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName(kPageView);
}

void KLPrivateMsgDetailViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  cancelPollPrivateAction();
  // Hands the newest message (the back of arrayData_, or null when empty) and isTop_ to the list
  // that opened this screen.
  if (auto d = delegate()) d->replaceEntityAtIndexPath_entity_isTop(indexPathParent_, arrayData_.empty() ? nullptr : arrayData_.back(), isTop_);
  cancelAction();
  navigationItem().setRightBarButtonItem(nullptr);
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    auto current = nav->rightButtinDelegate();
    // Clears the nav delegate only if it is still this screen, so a screen that took over the role
    // keeps it.
    if (current && current.get() == static_cast<KLNavigationControllerDelegate*>(this)) nav->setRightButtinDelegate({});
  }
  removeObservers();
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName(kPageView);
}

void KLPrivateMsgDetailViewController::addObservers() {
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
  // The logout observer is added once and is not removed by removeObservers. A logout while the
  // screen is hidden still sets shouldPollPrivate_ to false, so pollPrivateAction stops at its
  // next call.
  if (!logoutObserved_) {
    logoutObserved_ = true;
    center.addObserver("SUCCESFORLOGOUT", weak, [weak](const pf::Notification&) {
      if (auto s = weak.lock()) s->shouldPollPrivate_ = false;
    });
  }
  if (observing_) return;
  observing_ = true;
  // Both the will-show and the will-change-frame notifications run the same handler, so a resized
  // keyboard moves the table again.
  auto onKeyboard = [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillShow(n);
  };
  center.addObserver(pf::kKeyboardWillShowNotification, weak, onKeyboard);
  center.addObserver(pf::kKeyboardWillChangeFrameNotification, weak, onKeyboard);
  center.addObserver(pf::kKeyboardWillHideNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->keyboardWillHide();
  });
  center.addObserver(kInputToolBarWillShowNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->emojiWillShow();
  });
  center.addObserver(kInputToolBarWillHideNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->barWillHide();
  });
  center.addObserver(pf::kApplicationDidBecomeActiveNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->refreshTableStatus();
  });
  if (inputToolBar_) inputToolBar_->addNotification();
}

void KLPrivateMsgDetailViewController::removeObservers() {
  if (!observing_) return;
  observing_ = false;
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<void> owner = selfScreen();
  // Removes the six observers added after the observing_ check; the logout observer stays.
  for (const char* name : {pf::kKeyboardWillShowNotification, pf::kKeyboardWillChangeFrameNotification,
                           pf::kKeyboardWillHideNotification, kInputToolBarWillShowNotification,
                           kInputToolBarWillHideNotification, pf::kApplicationDidBecomeActiveNotification})
    center.removeObserver(owner, name);
  if (inputToolBar_) inputToolBar_->removeNotification();
}

void KLPrivateMsgDetailViewController::buildTips() {
  auto v = view();
  const double w = v->bounds().width();
  // The banner is built once; each appearance only updates its visibility from the stored flag.
  if (!ivTips_) {
    ivTips_ = pf::ImageView::create(AppImages::named("zq_mail_bg_prompt"));
    ivTips_->setFrame({0, 0, w, 55});
    ivTips_->setUserInteractionEnabled(true);
    auto label = pf::Label::create({5, 5, w - 55, 45});
    label->setBackgroundColor(pf::Color::clear());
    label->setText(kTipsText);
    label->setTextAlignment(pf::TextAlignment::Center);
    label->setNumberOfLines(2);
    label->setTextColor(Hex::colorWithHex(0xFF565334));
    label->setFont(pf::Font::boldSystem(13));
    ivTips_->addSubview(label);
    auto close = pf::Button::create(pf::ButtonType::Custom, {w - 60, 5, 55, 45});
    close->setImage(AppImages::named("zq_mail_icon_delete"), pf::ControlState::Normal);
    std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
    close->addTarget(weak, [weak] {
      if (auto s = weak.lock()) s->closeAction();
    }, pf::ControlEvent::TouchUpInside);
    ivTips_->addSubview(close);
    // Placing the banner above the table is what makes it cover the top rows, which
    // fitTableUnderTips then insets.
    v->insertSubviewAbove(ivTips_, tableView_);
  }
  ivTips_->setHidden(pf::UserDefaults::standard().boolForKey(kShouldHideTips));
  fitTableUnderTips();
}

// The banner lies over the top of the table: the rows start under it, so that it covers no
// message until the user scrolls, and move up when it goes.
void KLPrivateMsgDetailViewController::fitTableUnderTips() {
  if (!tableView_) return;
  // top is the banner's bottom edge (55) while it shows, and 0 otherwise.
  const double top = ivTips_ && !ivTips_->isHidden() ? ivTips_->frame().maxY() : 0;
  pf::EdgeInsets inset = tableView_->contentInset();
  if (inset.top == top) return;
  // Worked example: when the inset goes from 0 to 55 and the table was resting at offset 0, the
  // offset becomes -55, so the first row stays visible under the banner. A table scrolled further
  // down keeps its offset.
  const bool atTop = tableView_->contentOffset().y <= -inset.top;
  inset.top = top;
  tableView_->setContentInset(inset);
  if (atTop) tableView_->setContentOffset({tableView_->contentOffset().x, -top});
}

void KLPrivateMsgDetailViewController::closeAction() {
  if (ivTips_) {
    ivTips_->removeFromSuperview();
    // After removal, a later buildTips builds a new banner, but the stored flag keeps it hidden.
    ivTips_.reset();
  }
  fitTableUnderTips();
  auto& defaults = pf::UserDefaults::standard();
  defaults.set(kShouldHideTips, pf::Value(true));
  (void)defaults.synchronize();
}

// ---- Loading

void KLPrivateMsgDetailViewController::requestData() {
  // Asks for flagSize_ messages starting at flagOffset_, which mergePage moves back after each
  // page.
  send(kPrivateMsgDetailNotification,
       KLAPI::create()->urlStringPrivateMsgDetailWithUid_toUid_start_latestid_size(ownUid(), peerUid(), flagOffset_, "-1",
                                                                                   flagSize_));
}

void KLPrivateMsgDetailViewController::getMore() {
  // A replyCount_ of 0 means the last page brought nothing, so the header is removed instead of
  // another request being sent. The editing and spinner checks stop scroll callbacks from sending
  // a second request while one is loading or while rows are being selected.
  if (replyCount_ != 0) {
    if (!tableView_->isEditing() && !loadingMoreView_->showActivityIndicator()) {
      loadingMoreView_->setShowActivityIndicator(true);
      tableView_->setTableHeaderView(loadingMoreView_);
      requestData();
    }
  } else {
    std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
    pf::View::animate(0.3, 0, kEaseInOut, [weak] {
      auto s = weak.lock();
      if (!s) return;
      s->loadingMoreView_->setShowActivityIndicator(false);
      s->tableView_->setTableHeaderView(nullptr);
    });
  }
  firstGetMore_ = false;
}

// Runs on a background queue. Each user row whose uid is not one's own becomes the peer, and the
// last such row wins. Messages whose sender has no row keep their own portrait and name.
KLPrivateMsgDetailViewController::Page KLPrivateMsgDetailViewController::parsePage(const pf::Value& reply) {
  auto store = KLMessageData::shared();
  Page page;
  page.messages = store->arrayPrivateDetailEntitysWithDictionary(reply);
  const std::string me = ownUid();
  std::shared_ptr<FansEntity> self, peer;
  const pf::Value users = reply.get("user");
  if (users.isArray()) {
    for (std::size_t i = 0; i < users.size(); ++i) {
      auto row = store->fansWithDictionary(users[i]);
      if (!row) continue;
      (row->uid == me ? self : peer) = row;
    }
  }
  for (const auto& m : page.messages) {
    const auto& from = m->uid == me ? self : peer;
    if (!from) continue;
    m->portraitId = from->portraitId;
    m->role = from->role;
    m->portraitTitle = from->portraitTitle;
    m->nickname = from->nickname;
  }
  return page;
}

void KLPrivateMsgDetailViewController::pageReplied(const pf::Value& reply) {
  // A return_num of 0 means no more history: the spinner stops, and getMore, seeing replyCount_ 0,
  // takes the header away.
  replyCount_ = EntityText::intValue(EntityText::readOr(reply, "return_num"));
  if (replyCount_ == 0) {
    stopSpinner();
    getMore();
    return;
  }
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
  // The weak pointer drops the result if the screen has closed while the page was parsing.
  pf::OperationQueue::global().add([weak, reply] {
    auto page = parsePage(reply);
    pf::OperationQueue::mainQueue().add([weak, page = std::move(page)]() mutable {
      if (auto s = weak.lock()) s->mergePage(std::move(page));
    });
  });
}

void KLPrivateMsgDetailViewController::mergePage(Page page) {
  forgetBurntPictures(page.messages);
  const std::size_t count = page.messages.size();
  for (const auto& m : page.messages) {
    // The page arrives newest first, and inserting each entry at the front reverses it into
    // oldest-first order. For example, a page [r9,r8,r7] ahead of existing rows gives
    // [r7,r8,r9,...]. Rids already held are skipped.
    if (indexOfRidInArray_entity(arrayData_, *m) < 0) arrayData_.insert(arrayData_.begin(), m);
  }
  if (arrayData_.size() > count && count > 0) {
    auto& former = arrayData_[count];
    // The row at index count is the oldest row held before, when every page entry was new. Its
    // time flag is recomputed against the newest entry of the new page just above it.
    former->showTime = KLMessageData::compareTimeWithCurrentEntity_previousEntity(former, arrayData_[count - 1]);
  }
  // A page with no rid leaves the offset unchanged, so the next request repeats it.
  if (auto rid = KLMessageData::ridOfLastPrivateMsgWithArray(page.messages)) flagOffset_ = *rid;
  refreshPrivateMsgCell(count, count ? page.messages.front() : nullptr);
}

void KLPrivateMsgDetailViewController::refreshPrivateMsgCell(std::size_t pageCount,
                                                             const std::shared_ptr<CommentEntity>& newest) {
  tableView_->reloadData();
  // The reply to the follow-up request made below scrolls to the last row. A later page puts its
  // newest row, at index pageCount - 1, at the top, which keeps the earlier rows below it. For
  // example, with 20 new rows, row 19 goes to the top.
  if (firstGetMoreBegin_) {
    firstGetMoreBegin_ = false;
    if (!arrayData_.empty())
      tableView_->scrollToRowAtIndexPath({0, static_cast<int>(arrayData_.size()) - 1}, pf::TableViewScrollPosition::Top, false);
  } else if (pageCount > 0) {
    const int row = std::min(static_cast<int>(pageCount), static_cast<int>(arrayData_.size())) - 1;
    if (row >= 0) tableView_->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Top, false);
    // isTop_ is set when the page's newest message is later than the message the list entry was
    // opened with.
    if (newest && entity_ && entity_->msgEntity &&
        KLCommon::timeIntervalWithOldDateString_newDateString(entity_->msgEntity->addtime, newest->addtime) > 0)
      isTop_ = true;
  }
  stopSpinner();
  // While firstGetMore_ is still set, a second page is asked for at once, and firstGetMoreBegin_
  // makes its reply scroll to the bottom.
  if (firstGetMore_) {
    firstGetMoreBegin_ = true;
    getMore();
  }
}

void KLPrivateMsgDetailViewController::stopSpinner() {
  // Returns early when the spinner is already off, so repeated calls are harmless.
  if (!loadingMoreView_->showActivityIndicator()) return;
  loadingMoreView_->setShowActivityIndicator(false);
  tableView_->setTableHeaderView(nullptr);
}

// ---- Polling

void KLPrivateMsgDetailViewController::pollPrivateAction() {
  cancelPollPrivateAction();
  // Once a logout notification has cleared shouldPollPrivate_, no timer is started. Otherwise the
  // timer repeats, and one request also goes out at once.
  if (!shouldPollPrivate_) return;
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
  timerPoll_ = pf::Timer::schedule(kPollInterval, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->pollPrivateRequest();
  });
  pollPrivateRequest();
}

void KLPrivateMsgDetailViewController::cancelPollPrivateAction() {
  if (timerPoll_) {
    timerPoll_->invalidate();
    timerPoll_.reset();
  }
  // Also asks the connection to cancel a poll request in flight, so a hidden screen does not merge
  // a late poll.
  HTTPConnection::sharedInstance()->cancleDataRequest_withCode(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                               kPollPrivateMsgNotification);
}

void KLPrivateMsgDetailViewController::pollPrivateRequest() {
  // Runs on every tick, even while editing. Only the request is skipped in editing mode, so rows
  // do not change under a selection.
  burnUnansweredPhotos();
  if (tableView_ && tableView_->isEditing()) return;
  send(kPollPrivateMsgNotification,
       KLAPI::create()->urlStringPrivateMsgDetailWithUid_toUid_start_latestid_size(ownUid(), peerUid(), "-1", "-1", kPageSize));
}

void KLPrivateMsgDetailViewController::pollReplied(const pf::Value& reply) {
  // A return_num of zero or less means nothing new arrived, and the reply is dropped before
  // parsing.
  if (EntityText::intValue(EntityText::readOr(reply, "return_num")) <= 0) return;
  std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
  pf::OperationQueue::global().add([weak, reply] {
    auto page = parsePage(reply);
    pf::OperationQueue::mainQueue().add([weak, page = std::move(page)]() mutable {
      if (auto s = weak.lock()) s->mergePoll(std::move(page));
    });
  });
}

void KLPrivateMsgDetailViewController::mergePoll(Page page) {
  forgetBurntPictures(page.messages);
  // The time flag is set on the page's first entry against the current last row, before any
  // filtering or sorting.
  if (!page.messages.empty() && !arrayData_.empty())
    page.messages.front()->showTime =
        KLMessageData::compareTimeWithCurrentEntity_previousEntity(page.messages.front(), arrayData_.back());
  const bool replaced = replaceUploadedSuccessDataWithArray(page.messages);
  Messages fresh;
  for (const auto& m : page.messages)
    if (indexOfRidInArray_entity(arrayData_, *m) < 0 && indexOfRidInArray_entity(fresh, *m) < 0) fresh.push_back(m);
  if (!fresh.empty()) {
    isTop_ = true;
    // By number: "100" comes after "99".
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const auto& a, const auto& b) { return ridNumber(a->rid) < ridNumber(b->rid); });
    arrayData_.insert(arrayData_.end(), fresh.begin(), fresh.end());
  }
  // A replacement reloads without scrolling. New rows reload and animate to the last row. A poll
  // that brings nothing changes nothing.
  if (replaced) {
    tableView_->reloadData();
  } else if (!fresh.empty()) {
    tableView_->reloadData();
    tableView_->scrollToRowAtIndexPath({0, static_cast<int>(arrayData_.size()) - 1}, pf::TableViewScrollPosition::Bottom,
                                       true);
  }
}

// ---- Sending text

void KLPrivateMsgDetailViewController::toolBar_btnSubmitAction(KLInputToolBar& bar, pf::View*) {
  // The checks run in order: sign-in, length, emptiness, then whether a send is already in flight.
  // This way, an over-long or empty text shows its message even while a send is pending.
  if (!LoginManage::instance()->isLogin()) {
    bar.setInputStatusNormal();
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  const std::string text(BlankText::trimmed(bar.textView()->text()));
  // Length is counted in UTF-16 units. Text 3 units over kMaxTextLength formats the message with
  // 3, and snprintf cuts the message at 96 bytes.
  const std::size_t length = pf::utf16Length(text);
  if (length > kMaxTextLength) {
    char message[96];
    std::snprintf(message, sizeof message, kTooLongMessage, static_cast<int>(length - kMaxTextLength));
    errorToast(message);
    return;
  }
  if (text.empty()) {
    errorToast(kEmptyMessage);
    return;
  }
  if (isSubmiting_) return;
  // The flag is set before sending and cleared in requestSucces or requestWrong when the
  // add-message reply comes back.
  isSubmiting_ = true;
  // The builder escapes the text once; "encode" keeps the dispatcher from escaping it again.
  send(kAddPrivateMsgNotification,
       KLAPI::create()->urlStringAddPrivateMsgWithUid_toUid_content_type(ownUid(), peerUid(), text, 0),
       pf::Value::dict({{"encode", "1"}}));
}

void KLPrivateMsgDetailViewController::updateTableViewAfterAddedPrivate_isPhoto(const pf::Value& reply, bool isPhoto) {
  isTop_ = true;
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_SendPrivate", "From_PrivateDetail");
  // A sent photo clears the typed text as a sent text does.
  if (inputToolBar_) inputToolBar_->textView()->setText("");
  // The reply's data is parsed at font size 15. A null result returns after the input has already
  // been cleared.
  auto message = KLMessageData::shared()->commentWithDictionary_fontSize(reply.get("data"), 15);
  if (!message) return;
  if (auto me = LoginManage::instance()->getPersonInfo()) {
    message->portraitId = me->head;
    message->role = me->role;
    message->nickname = me->nick_name;
  }
  if (isPhoto) {
    // A class of "1" sends the row through the cell's photo layout.
    message->classType.assign(1, '1');  // not = "1": GCC 12 reports a false overlap at -O2
    message->isPhoto = true;
  }
  if (!arrayData_.empty()) {
    message->showTime = KLMessageData::compareTimeWithCurrentEntity_previousEntity(message, arrayData_.back());
  } else {
    // The first message of an empty list always shows its time. getMore then either asks for
    // history or removes the header.
    message->showTime = true;
    getMore();
  }
  // The row must be in arrayData_ before insertRowsAtIndexPaths, because the table checks its row
  // count against the data source.
  arrayData_.push_back(message);
  const int row = static_cast<int>(arrayData_.size()) - 1;
  tableView_->beginUpdates();
  tableView_->insertRowsAtIndexPaths({{0, row}}, pf::TableViewRowAnimation::Bottom);
  tableView_->endUpdates();
  tableView_->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Bottom, true);
}

// ---- Replies

void KLPrivateMsgDetailViewController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Only a send's own answer ends it: a poll answered meanwhile must not let a second send out.
  if (code == kAddPrivateMsgNotification) isSubmiting_ = false;
  // The pending picture is taken before any early return, so each add-image reply consumes it
  // whether it succeeds or fails. requestWrong does the same.
  const auto picture = code == kAddImageMsgCode ? takePendingPicture(info) : nullptr;
  const auto reply = ResponseEnvelope::of(info);
  // A burn that failed, or that returned an unreadable or unsuccessful reply, goes to burnFailed
  // first. The second argument is true only when the reply was a readable dictionary.
  if (code == kPhotoBurnCode && (!reply.readable() || !reply.object().isDict() || reply.status() != 0)) {
    burnFailed(info, reply.readable() && reply.object().isDict());
    // A burn asked again fails quietly; the next poll asks once more.
    if (info.get(kBurnAgainKey).asBool()) return;
  }
  // On an unreadable reply, a history request stops its spinner, and every request except a poll
  // shows a toast.
  if (!reply.readable() || !reply.object().isDict()) {
    if (code == kPrivateMsgDetailNotification) stopSpinner();
    if (code != kPollPrivateMsgNotification) errorToast(kBadReplyMessage);
    return;
  }
  // Being signed in elsewhere stops polling and lowers the bar; every failure status then shows
  // its message.
  if (reply.status() != 0) {
    if (reply.status() == ResponseEnvelope::kSignedInElsewhere) cancelPollPrivateAction();
    if (code == kPrivateMsgDetailNotification) stopSpinner();
    if (reply.status() == ResponseEnvelope::kSignedInElsewhere && inputToolBar_) inputToolBar_->setInputStatusNormal();
    reply.showFailure();
    return;
  }
  const pf::Value& object = reply.object();
  if (code == kPrivateMsgDetailNotification) {
    pageReplied(object);
  } else if (code == kPollPrivateMsgNotification) {
    pollReplied(object);
  } else if (code == kAddPrivateMsgNotification) {
    updateTableViewAfterAddedPrivate_isPhoto(object, false);
  } else if (code == kForbidAddNotification) {
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_AddToForbid", "");
    errorToast("已将TA加入黑名单");
    leaveAfterChange();
  } else if (code == kForbidDeleteNotification) {
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_RemoveForbid", "");
    errorToast("已将TA从黑名单中删除");
    leaveAfterChange();
  } else if (code == kDeletePrivateAllMsgNotification) {
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_CleanPrivate", "");
    leaveAfterChange();
  } else if (code == kDeleteSeletedPrivateMsgNotification) {
    LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_DeletePrivate", "");
    std::vector<std::string> rids;
    // The rids come from the request info that was sent, not from the reply.
    const pf::Value sent = info.get("rids");
    for (std::size_t i = 0; sent.isArray() && i < sent.size(); ++i) rids.push_back(sent[i].asText());
    deleteSelectedRowsSuccess(rids);
  } else if (code == kAddImageMsgCode || code == kUploadImageCode || code == kPhotoBurnCode) {
    // The picture taken above is passed along; it is null unless the code was add-image.
    photoMessageReplied(info, object, picture);
  }
}

void KLPrivateMsgDetailViewController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Poll failures are dropped silently and wait for the next tick.
  if (code == kPollPrivateMsgNotification) return;
  if (code == kAddPrivateMsgNotification) isSubmiting_ = false;
  if (code == kAddImageMsgCode) takePendingPicture(info);
  if (code == kPhotoBurnCode) {
    burnFailed(info, false);
    if (info.get(kBurnAgainKey).asBool()) return;
  }
  if (code == kPrivateMsgDetailNotification) {
    std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
    // The spinner stops after kSpinnerStopDelay rather than immediately, through a weak pointer.
    pf::after(kSpinnerStopDelay, [weak] {
      if (auto s = weak.lock()) s->stopSpinner();
    });
  }
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
}

// ---- Table

int KLPrivateMsgDetailViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(arrayData_.size());
}

// Photos are 120 with the time and 85 without. Text rows add 75 or 40 to the label height, with
// minimums of 95 and 60. For example, h 20 without time gives 60, and h 60 with time gives 135.
double KLPrivateMsgDetailViewController::heightForMessage(const CommentEntity* m) {
  if (!m) return 60;
  if (m->isPhoto) return m->showTime ? 120 : 85;
  const double h = m->attLabelSize.get("height").asReal();
  return m->showTime ? std::max(95.0, h + 75) : std::max(60.0, h + 40);
}

std::optional<double> KLPrivateMsgDetailViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  // An out-of-range row falls back to the default height of 60.
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayData_.size()) return 60.0;
  return heightForMessage(arrayData_[static_cast<std::size_t>(ip.row)].get());
}

std::shared_ptr<pf::TableViewCell> KLPrivateMsgDetailViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                                    pf::IndexPath ip) {
  // Targets are attached only when a cell is first created. A dequeued cell keeps the closures it
  // already has, which look up their row through the cell at tap time.
  auto cell = std::dynamic_pointer_cast<KLPrivateCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = KLPrivateCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setAccessoryType(pf::TableViewCellAccessoryType::None);
    cell->setImageBackgroundOfMine(bubbleMine_);
    cell->setImageBackgroundOfOthers(bubbleOthers_);
    // The targets are set once a cell; a tap finds its message through the row it shows now.
    std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
    std::weak_ptr<KLPrivateCell> weakCell = cell;
    cell->btnHeadView()->addTarget(weak, [weak, weakCell] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (!s || !c) return;
      auto row = s->tableView_->indexPathForCell(c.get());
      if (row && row->row >= 0 && static_cast<std::size_t>(row->row) < s->arrayData_.size())
        s->goUserInfo(s->arrayData_[static_cast<std::size_t>(row->row)]->uid);
    }, pf::ControlEvent::TouchUpInside);
    cell->btnPicture()->addTarget(weak, [weak, weakCell] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      // The picture button's interaction flag gates the tap; refreshPhotoState sets it for each
      // row.
      if (!s || !c || !c->btnPicture()->isUserInteractionEnabled()) return;
      // Only a failed photo of one's own takes a tap: it is sent again.
      if (auto row = s->tableView_->indexPathForCell(c.get()); row && static_cast<std::size_t>(row->row) < s->arrayData_.size()) {
        const auto& m = s->arrayData_[static_cast<std::size_t>(row->row)];
        if (m->classType == "4" && m->uid == ownUid()) s->reuploadPhotoWithPid(m->pid);
      }
    }, pf::ControlEvent::TouchUpInside);
    auto press = pf::LongPressGesture::create(0.3);
    press->setDelegate(touchGate_);
    // The long press waits 0.3 seconds and passes through the touch gate. A cell that is no longer
    // in the table reports row -1.
    press->addTarget(weak, [weak, weakCell](pf::GestureRecognizer& g) {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (!s || !c) return;
      auto row = s->tableView_->indexPathForCell(c.get());
      s->handleLongPressAtRow(row ? row->row : -1, static_cast<int>(g.state()));
    });
    cell->btnPicture()->addGestureRecognizer(press);
  }
  // An out-of-range row gets the dequeued cell back unfilled.
  if (ip.row >= 0 && static_cast<std::size_t>(ip.row) < arrayData_.size()) refreshCell_rowAtIndexPath(*cell, ip);
  return cell;
}

void KLPrivateMsgDetailViewController::refreshCell_rowAtIndexPath(KLPrivateCell& cell, pf::IndexPath ip) {
  const auto& message = arrayData_[static_cast<std::size_t>(ip.row)];
  const bool mine = message->uid == ownUid();
  cell.refreshCellWithEntity_isMine(*message, mine);
  auto head = cell.btnHeadView();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      head, Command::getImageUrlWithID_imageSize_isEdit_isHead(message->portraitId, "b160_160", true, true),
      AppImages::named("bnohead70"), true);
  head->refreshImageWithEntity(message);
  // The refresh shows the label again, so photos must hide it after the refresh.
  if (message->isPhoto) cell.attLabel()->setHidden(true);
  refreshPhotoState(cell, *message, mine);
  cell.lTime()->setText(KLCommon::dateTransformByOneDay_afterCheckingUTC(message->addtime, true));
  // The refresh places bubbles at normal positions, so in editing mode one's own bubbles are
  // shifted by kIndent again.
  if (tableView_->isEditing()) cell.reframeCellIndentWithArrayEntity_indexPath_myUid(arrayData_, ip, ownUid());
}

void KLPrivateMsgDetailViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // In editing mode the selection is kept and the delete button follows it. Otherwise the row is
  // deselected at once and only remembered.
  if (tv.isEditing()) {
    refreshDeleteButton();
    return;
  }
  tv.deselectRowAtIndexPath(ip, false);
  indexPath_ = ip;
}

void KLPrivateMsgDetailViewController::tableView_didDeselectRowAtIndexPath(pf::TableView& tv, pf::IndexPath) {
  if (tv.isEditing()) refreshDeleteButton();
}

pf::TableViewCellEditingStyle KLPrivateMsgDetailViewController::tableView_editingStyleForRowAtIndexPath(pf::TableView&,
                                                                                                       pf::IndexPath) {
  // Rows are chosen, not swiped away.
  return pf::TableViewCellEditingStyle::None;
}

void KLPrivateMsgDetailViewController::scrollViewDidScroll(pf::ScrollView&) {
  if (!tableView_ || arrayData_.empty()) return;
  for (const auto& ip : tableView_->indexPathsForVisibleRows()) {
    // Seeing row 0 asks for older history, and getMore's own guards stop repeated requests.
    if (ip.row == 0) {
      getMore();
      return;
    }
  }
}

void KLPrivateMsgDetailViewController::scrollViewWillBeginDragging(pf::ScrollView&) {
  // Starting a drag lowers a raised input bar.
  if (inputToolBar_ && inputToolBar_->isInputBarRose()) inputToolBar_->setInputStatusNormal();
}

void KLPrivateMsgDetailViewController::goUserInfo(const std::string& uid) {
  if (!LoginManage::instance()->isLogin()) {
    if (inputToolBar_) inputToolBar_->setInputStatusNormal();
    LoginManage::instance()->loginAction(selfScreen());
    return;
  }
  auto profile = ProfileViewController::init();
  profile->setUid(uid);
  // Profile type 0 is for one's own uid and 1 for anyone else.
  profile->setProfileType(uid == ownUid() ? 0 : 1);
  if (auto nav = navigationController()) nav->pushViewController(profile, true);
}

// ---- Keyboards

void KLPrivateMsgDetailViewController::moveTable(double y) {
  std::weak_ptr<pf::TableView> weak = tableView_;
  // y is the table's new top edge: negative values raise it above the view and 0 restores it.
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [weak, y] {
    if (auto t = weak.lock()) {
      const pf::Rect f = t->frame();
      t->setFrame({f.x(), y, f.width(), f.height()});
    }
  });
}

void KLPrivateMsgDetailViewController::installTap(bool on) {
  // The recogniser is built on the first call. tapInstalled_ records whether it is attached, so it
  // is added or removed only when the state changes.
  if (!tapRecognizer_) {
    tapRecognizer_ = pf::TapGesture::create();
    std::weak_ptr<KLPrivateMsgDetailViewController> weak = selfScreen();
    tapRecognizer_->addTarget(weak, [weak](pf::GestureRecognizer&) {
      auto s = weak.lock();
      if (s && s->inputToolBar_) s->inputToolBar_->setInputStatusNormal();
    });
    tapRecognizer_->setDelegate(touchGate_);
  }
  if (on == tapInstalled_) return;
  tapInstalled_ = on;
  if (on) tableView_->addGestureRecognizer(tapRecognizer_);
  else tableView_->removeGestureRecognizer(tapRecognizer_);
}

void KLPrivateMsgDetailViewController::keyboardWillShow(const pf::Notification& n) {
  // With two or fewer messages the table is not raised.
  if (arrayData_.size() <= 2) return;
  installTap(true);
  // The end frame comes in window coordinates (nullptr); after conversion, its height is how far
  // the table rises. For example, a 216-point keyboard puts the table at y -216.
  const pf::Rect end = pf::Keyboard::rectFromValue(n.userInfo.isDict() ? n.userInfo[pf::kKeyboardFrameEndUserInfoKey] : pf::Value());
  moveTable(-view()->convertRectFrom(end, nullptr).height());
}

void KLPrivateMsgDetailViewController::keyboardWillHide() {
  const double y = tableView_->frame().y();
  // A table already at y 0 needs no move.
  if (y == 0 || !inputToolBar_) return;
  // A lowered bar drops the tap and returns the table to y 0. A bar still up with the emoji panel
  // showing keeps the tap and rises only by kEmojiRise.
  if (!inputToolBar_->isInputBarRose()) {
    installTap(false);
    moveTable(0);
  } else if (inputToolBar_->emojiView() && inputToolBar_->emojiView()->isShowedEmoji()) {
    installTap(true);
    moveTable(-kEmojiRise);
  }
}

void KLPrivateMsgDetailViewController::emojiWillShow() {
  if (arrayData_.size() <= 2) return;
  installTap(true);
  moveTable(-kEmojiRise);
}

void KLPrivateMsgDetailViewController::barWillHide() {
  if (tapInstalled_) installTap(false);
  moveTable(0);
}

// ---- Leaving and returning

void KLPrivateMsgDetailViewController::backPush() {
  // The delegate list is refreshed before the pop, and the bar's interaction is turned back on.
  if (auto d = delegate()) d->refreshTable();
  if (auto nav = navigationController()) {
    nav->navigationBar()->setUserInteractionEnabled(true);
    nav->popViewControllerAnimated(true);
  }
}

void KLPrivateMsgDetailViewController::refreshTableStatus() {
  // Runs when the application becomes active again: it cancels the pending action, reloads the
  // table and reattaches the back button.
  cancelAction();
  tableView_->reloadData();
  if (backButton_) {
    if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
      nav->setLeftButton_viewController(backButton_, selfScreen());
    else navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(backButton_));
  }
  burnPhotoWithPid();
}
