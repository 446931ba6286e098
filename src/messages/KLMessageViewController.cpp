/*
 * Runs the message centre: three tables (replies, conversations, likes) placed side by side in a
 * pager that the user cannot scroll, switched by top-bar buttons. Each tab's state lives in a Tab
 * record in tabs_, found by tag through tabOf. A pull, a repeat tap or the end of a list sends a
 * page request through HTTPConnection; the answer returns in requestSucces or requestWrong. List
 * answers are checked against the tab's generation, parsed into KLMessageData on a background
 * queue under parseLock_, and applied on the main queue by applyPage. Raising a generation drops
 * every answer and parse still out for that tab.
 */
#include "messages/KLMessageViewController.h"

#include <algorithm>
#include <cstdio>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HomeController.h"
#include "app/KLLoadingMoreView.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "detail/KLImageReplyViewController.h"
#include "feeds/FeedSupport.h"
#include "messages/KLAttrLabelRef.h"
#include "messages/KLMessageData.h"
#include "messages/KLMessageListCell.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/utf16.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tap_gesture.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

// Keys carried in the request info and returned with the answer: the refresh flag, the tab's
// generation as text, and the start cursor of the page.
constexpr char kRefreshKey[] = "refresh";
constexpr char kListGenerationKey[] = "listGeneration";
constexpr char kListStartKey[] = "listStart";
// Colour words for the chosen tab's title and the other titles, passed to Hex::colorWithHex.
constexpr std::uint32_t kTabChosen = 0xFF9F3020, kTabOther = 0xFF666666;
constexpr double kTabLineDuration = 0.1;

// Parses a number from text through EntityText::intValue.
int intOf(std::string_view text) { return EntityText::intValue(text); }

// Only these three codes are list answers. Action answers skip the generation check.
bool isListCode(const std::string& code) {
  return code == kCommentListNotification || code == kPrivateMsgListNotification || code == kKissListNotification;
}

// Whether a page brings any record: the store passes over list elements that are not objects.
bool bringsRows(const pf::Value& reply) {
  // A reply whose "data" is [1, "x"] brings nothing; one whose "data" is [{}] brings a row. A
  // missing or non-array "data" counts as no rows.
  const pf::Value* data = reply.isDict() ? reply.find("data") : nullptr;
  if (!data || !data->isArray()) return false;
  for (const pf::Value& row : data->items())
    if (row.isDict()) return true;
  return false;
}

void log(const std::string& event, const std::string& label) {
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(event, label);
}

}  // namespace

std::shared_ptr<KLMessageViewController> KLMessageViewController::init() {
  return std::shared_ptr<KLMessageViewController>(new KLMessageViewController());
}

// tabs_ is ordered replies, conversations, likes, matching the indexes tabOf returns. Each tab
// gets its answer code, its cell reuse identifier and its empty-list picture.
KLMessageViewController::KLMessageViewController() : api_(KLAPI::create()) {
  setTitle("消息");
  tabs_[0].tag = kTabReplies;
  tabs_[0].code = kCommentListNotification;
  tabs_[0].reuseIdentifier = "CellIdentifierComment";
  tabs_[0].emptyPicture = "bg_no_comment_tips";
  tabs_[1].tag = kTabPrivate;
  tabs_[1].code = kPrivateMsgListNotification;
  tabs_[1].reuseIdentifier = "CellIdentifierPrivate";
  tabs_[1].emptyPicture = "bg_no_msg_tips";
  tabs_[2].tag = kTabLikes;
  tabs_[2].code = kKissListNotification;
  tabs_[2].reuseIdentifier = "CellIdentifierKiss";
  tabs_[2].emptyPicture = "bg_no_kiss_tips";
}

KLMessageViewController::~KLMessageViewController() {
  // The headers are told to stop calling back into this controller.
  for (auto& t : tabs_)
    if (t.header) t.header->setDelegate({});
}

std::shared_ptr<KLMessageViewController> KLMessageViewController::selfScreen() {
  return std::static_pointer_cast<KLMessageViewController>(selfController());
}

KLMessageViewController::Tab& KLMessageViewController::tabOf(int tab) {
  // Every tag other than replies and conversations maps to the likes record, including 0. Callers
  // that must ignore unknown tabs check the tag first.
  return tabs_[tab == kTabReplies ? 0 : tab == kTabPrivate ? 1 : 2];
}

const KLMessageViewController::Tab& KLMessageViewController::tabOf(int tab) const {
  return tabs_[tab == kTabReplies ? 0 : tab == kTabPrivate ? 1 : 2];
}

// Returns 0 for a code that belongs to no tab. stopFooter, isCurrentListAnswer and
// doneLoadingTableViewData all treat 0 as "no tab".
int KLMessageViewController::tabOfCode(const std::string& code) {
  if (code == kCommentListNotification || code == kDeleteCommentNotification ||
      code == kSubmitMessageReplyNotification || code == kForbidAddNotification)
    return kTabReplies;
  if (code == kPrivateMsgListNotification || code == kDeletePrivateMsgNotification) return kTabPrivate;
  if (code == kKissListNotification) return kTabLikes;
  return 0;
}

// Empty when nobody is signed in.
std::string KLMessageViewController::ownUid() const { return LoginManage::instance()->uid().value_or(""); }

// ---- Building

void KLMessageViewController::initFlag() {
  for (auto& t : tabs_) {
    // moreAvailable of -1 means the server has not answered yet. Paging only stops on 0, so -1
    // still allows a first page.
    t.nextStart = "0";
    t.moreAvailable = -1;
    t.loadedOnce = false;
    t.moreRequested = false;
  }
  tabTapped_ = false;
}

void KLMessageViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  initFlag();
  auto v = view();
  v->setFrame(v->bounds());
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  const double h = v->bounds().height();
  // Three 320-point pages in a 960-point content width. User scrolling is off, so only
  // setScrollViewContentOffset moves the pager. The tag lets scrollViewDidEndDecelerating tell it
  // apart from the tables.
  scrollView_ = pf::ScrollView::create({0, 0, 320, h});
  scrollView_->setContentSize({960, h});
  scrollView_->setPagingEnabled(true);
  scrollView_->setScrollEnabled(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setBackgroundColor(pf::Color::clear());
  scrollView_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  scrollView_->setTag(kPagerTag);
  scrollView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfScreen()));
  v->addSubview(scrollView_);
  // The tables' x positions, 0, 320 and 640, match the offsets setScrollViewContentOffset uses.
  buildTable(tabOf(kTabReplies), 0);
  buildTable(tabOf(kTabPrivate), 320);
  buildTable(tabOf(kTabLikes), 640);
  // The top bar is built before the first setButtonStatus, which needs the tab buttons and the
  // underline to exist.
  buildTopBar();
  // The tab shown first is whichever one flagTabSelected_ holds when the view loads.
  const int tab = flagTabSelected_;
  loadData(tab);
  setButtonStatus(tab);
  setScrollViewContentOffset(tab);
}

void KLMessageViewController::buildTable(Tab& t, double x) {
  auto v = view();
  const double h = v->bounds().height();
  // Each table sits under the 44-point top bar. Its tag is the tab tag, which is how the data
  // source and delegate methods tell the three tables apart.
  auto table = pf::TableView::create({x, 44, 320, h - 44}, pf::TableViewStyle::Plain);
  table->setSeparatorStyle(pf::TableViewCellSeparatorStyle::SingleLine);
  table->setBackgroundColor(pf::Color::clear());
  table->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleTopMargin);
  table->setTag(t.tag);
  // Replies rows vary in height through tableView_heightForRowAtIndexPath; the other two tabs use
  // 65.
  if (t.tag != kTabReplies) table->setRowHeight(65);
  auto self = selfScreen();
  table->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  table->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  t.footer = KLLoadingMoreView::initWithFrame({0, 0, v->bounds().width(), 44});
  t.footer->setEnabled(true);
  table->setTableFooterView(t.footer);
  const double th = table->bounds().height();
  // The header is one table height tall and sits just above the content, so it only shows when the
  // table is pulled down.
  t.header = pf::RefreshHeader::create({0, -th, v->bounds().width(), th});
  t.header->setDelegate(std::static_pointer_cast<pf::RefreshHeaderDelegate>(self));
  table->addSubview(t.header);
  t.header->refreshLastUpdatedDate();
  t.table = table;
  scrollView_->addSubview(table);
}

void KLMessageViewController::buildTopBar() {
  auto v = view();
  auto bar = pf::ImageView::create(pf::Rect{0, 0, v->bounds().width(), 44});
  bar->setImage(AppImages::named("bg_top bar"));
  bar->setUserInteractionEnabled(true);
  v->addSubview(bar);
  std::weak_ptr<KLMessageViewController> weak = selfScreen();
  // The buttons go at x 75, 155 and 235, each 50 wide.
  const std::pair<int, const char*> titles[] = {{kTabReplies, "评论"}, {kTabPrivate, "私信"}, {kTabLikes, "喜欢"}};
  double x = 75;
  for (const auto& [tag, title] : titles) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {x, 0, 50, 44});
    button->setTag(tag);
    button->setTitle(std::string(title), pf::ControlState::Normal);
    button->setFont(pf::Font::boldSystem(16));
    button->setTitleColor(Hex::colorWithHex(kTabOther), pf::ControlState::Normal);
    std::weak_ptr<pf::Button> weakButton = button;
    // Weak captures, so the button's action keeps neither the controller nor the button alive.
    button->addTarget(weak, [weak, weakButton] {
      auto s = weak.lock();
      auto b = weakButton.lock();
      if (s && b) s->getTabContent(*b);
    }, pf::ControlEvent::TouchUpInside);
    tabOf(tag).button = button;
    bar->addSubview(button);
    x += 80;
  }
  ivTabBottomLine_ = pf::ImageView::create(pf::Rect{0, 0, 50, 2});
  ivTabBottomLine_->setImage(AppImages::named("zqtoptab"));
  // The underline starts under the replies button at y 38. setButtonStatus slides it to the chosen
  // tab.
  ivTabBottomLine_->setCenter({tabOf(kTabReplies).button->center().x, 38});
  bar->addSubview(ivTabBottomLine_);
  btnBack_ = pf::Button::create(pf::ButtonType::Custom, {10, 0, 50, 44});
  auto back = AppImages::named("zq_icon_back_black");
  btnBack_->setImage(back, pf::ControlState::Normal);
  btnBack_->setImage(back, pf::ControlState::Highlighted);
  btnBack_->setAdjustsImageWhenHighlighted(false);
  btnBack_->addTarget(weak, [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto nav = s->navigationController();
    if (auto kl = std::dynamic_pointer_cast<KLNavigationController>(nav)) kl->backPush();
    else if (nav) nav->popViewControllerAnimated(true);
  }, pf::ControlEvent::TouchUpInside);
  bar->addSubview(btnBack_);
}

// ---- Appearing

void KLMessageViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  auto& centre = pf::NotificationCenter::shared();
  std::weak_ptr<KLMessageViewController> weak = selfScreen();
  // Observers are removed before they are added, so showing the screen again does not register
  // them twice. viewWillDisappear removes them all.
  centre.removeObserver(weak);
  centre.addObserver(pf::kKeyboardDidShowNotification, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock(); s && s->commentBarView_) s->commentBarView_->keyboardWillShow(n);
  });
  centre.addObserver(pf::kKeyboardWillHideNotification, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock(); s && s->commentBarView_) s->commentBarView_->keyboardWillHide(n);
  });
  centre.addObserver(kDeleteImageSuccessNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->refreshData();
  });
  centre.addObserver(pf::kApplicationDidBecomeActiveNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->refreshTable();
  });
}

void KLMessageViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // initCommentBar must come first: the tap gesture captures the new bar, and initEmojiView is
  // called on it.
  initCommentBar();
  initTapGesture();
  commentBarView_->initEmojiView();
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName("ViewMsgCenter");
}

void KLMessageViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  if (commentBarView_) {
    commentBarView_->setInputStatusNormal();
    commentBarView_->setEnabled(false);
  }
  pf::NotificationCenter::shared().removeObserver(std::weak_ptr<KLMessageViewController>(selfScreen()));
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName("ViewMsgCenter");
}

void KLMessageViewController::initCommentBar() {
  // A new bar each time the screen is shown; the last one goes.
  if (commentBarView_) {
    commentBarView_->removeEmojiView();
    commentBarView_->removeFromSuperview();
  }
  auto v = view();
  // The bar starts hidden, just below the bottom edge of the view.
  commentBarView_ = KLCommentBarView::initWithFrame({0, v->bounds().height(), 320, 305});
  commentBarView_->setBackgroundColor(pf::Color::clear());
  commentBarView_->setDelegate(std::static_pointer_cast<KLCommentBarViewDelegate>(selfScreen()));
  commentBarView_->setHidden(true);
  v->addSubview(commentBarView_);
}

void KLMessageViewController::initTapGesture() {
  auto replies = tabOf(kTabReplies).table;
  // Only the replies table carries the tap gesture. The recognizer from the previous appearance is
  // removed before the new one is added.
  if (tapRecognizer_ && replies) replies->removeGestureRecognizer(tapRecognizer_);
  tapRecognizer_ = pf::TapGesture::create();
  std::weak_ptr<KLCommentBarView> bar = commentBarView_;
  tapRecognizer_->addTarget(bar, [bar](pf::GestureRecognizer&) {
    if (auto b = bar.lock()) b->setInputStatusNormal();
  });
  tapRecognizer_->setDelegate(std::static_pointer_cast<pf::GestureRecognizerDelegate>(selfScreen()));
  if (replies) replies->addGestureRecognizer(tapRecognizer_);
}

// ---- Tabs

void KLMessageViewController::getTabContent(pf::Button& button) {
  const int tag = button.tag();
  // Moving to another tab cancels every request and ends every refresh. Tapping the tab already
  // shown keeps them running.
  if (tag != flagTabSelected_) doneLoadingAllTableViewData();
  setButtonStatus(tag);
  // doubleClick must run while flagTabSelected_ still holds the old tab, because it compares
  // against it and then updates it.
  doubleClick(tag);
  setScrollViewContentOffset(tag);
  loadData(tag);
}

void KLMessageViewController::setButtonStatus(int tab) {
  // An unknown tag is shown as likes, the same as tabOf.
  const int chosen = tab == kTabReplies ? kTabReplies : tab == kTabPrivate ? kTabPrivate : kTabLikes;
  for (int tag : {kTabReplies, kTabPrivate, kTabLikes})
    if (auto b = tabOf(tag).button)
      b->setTitleColor(Hex::colorWithHex(tag == chosen ? kTabChosen : kTabOther), pf::ControlState::Normal);
  log("Action_MsgCenterTab", chosen == kTabReplies ? "Reply" : chosen == kTabPrivate ? "Message" : "Like");
  if (auto button = tabOf(chosen).button; button && ivTabBottomLine_) {
    auto line = ivTabBottomLine_;
    const double x = button->center().x;
    pf::View::animate(kTabLineDuration, [line, x] { line->setCenter({x, line->center().y}); });
  }
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto home = app->homeController())
      home->refreshHeaderViewTip(chosen == kTabReplies ? 0 : chosen == kTabPrivate ? 1 : 2);
}

void KLMessageViewController::doubleClick(int tab) {
  // A tap on the tab already selected starts a forced refresh. It does not if that tab is
  // reloading, or if refreshForced_ is still set; setReloadingWithNO or
  // doneLoadingAllTableViewData clear it. tabTapped_ is only reset by initFlag, so after the first
  // tap every later tap on the selected tab counts.
  if (tabTapped_ && tab == flagTabSelected_) {
    if (tab == kTabReplies || tab == kTabPrivate || tab == kTabLikes) {
      Tab& t = tabOf(tab);
      if (!t.reloading && !refreshForced_) {
        refreshForced_ = true;
        startRefresh(t);
      }
    }
  } else {
    tabTapped_ = true;
  }
  flagTabSelected_ = tab;
}

void KLMessageViewController::startRefresh(Tab& t) {
  // Pulled beyond the trigger distance: the header starts the refresh and calls back.
  t.table->setContentOffset({0, kForcedPull}, false);
  t.header->refreshScrollViewDidEndDragging(*t.table);
}

void KLMessageViewController::loadData(int tab) {
  auto store = KLMessageData::shared();
  // On the conversations tab the comment bar is disabled. The first visit starts a refresh with
  // the footer off until a page arrives.
  if (tab == kTabPrivate) {
    if (commentBarView_) commentBarView_->setEnabled(false);
    flagTabSelected_ = tab;
    Tab& t = tabOf(tab);
    if (!t.loadedOnce && !t.reloading) {
      log("Enter_MessageView", "Message");
      startRefresh(t);
      t.footer->setEnabled(false);
      t.table->reloadData();
    }
    // loadedOnce is set whether or not a refresh started, so later visits send no request.
    t.loadedOnce = true;
  } else if (tab == kTabReplies || tab == kTabLikes) {
    if (tab == kTabLikes && commentBarView_) commentBarView_->setEnabled(false);
    flagTabSelected_ = tab;
    Tab& t = tabOf(tab);
    Comments& list = tab == kTabReplies ? arrayComment_ : arrayGift_;
    // The store's copy, or an empty list when the store holds none.
    auto stored = [&] { return (tab == kTabReplies ? store->arrayComment() : store->arrayGift()).value_or(Comments{}); };
    if (t.loadedOnce || t.reloading) {
      // Already loaded or still loading: the list is taken from the store again, and no request is
      // sent.
      list = stored();
    } else {
      log(tab == kTabReplies ? "Enter_ReplyView" : "Enter_LikeView", tab == kTabReplies ? "Reply" : "Like");
      startRefresh(t);
      t.footer->setEnabled(false);
      list = stored();
      t.table->reloadData();
    }
    t.loadedOnce = true;
  }
}

void KLMessageViewController::setScrollViewContentOffset(int tab) {
  // These offsets match the x positions the tables were built at.
  const double x = tab == kTabReplies ? 0 : tab == kTabPrivate ? 320 : 640;
  if (scrollView_) scrollView_->setContentOffset({x, 0}, false);
}

// ---- Loading

void KLMessageViewController::reloadTableViewDataSource() {
  const int tab = flagTabSelected_;
  // An unknown selected tab does nothing.
  if (tab != kTabReplies && tab != kTabPrivate && tab != kTabLikes) return;
  Tab& t = tabOf(tab);
  scrollView_->setScrollEnabled(false);
  t.moreRequested = false;
  t.reloading = true;
  t.footer->setEnabled(false);
  // A load-more still out belongs to the list this refresh replaces: its answer will be dropped,
  // so neither it nor its spinner may hold off the new list's pages.
  ++*t.generation;
  t.footer->setShowActivityIndicator(false);
  // The conversations list starts from the text cursor "-1"; the other two start from offset "0".
  t.nextStart = tab == kTabPrivate ? "-1" : "0";
  sendListRequest(t, t.nextStart, true);
}

void KLMessageViewController::getMore() { getMore(flagTabSelected_); }

void KLMessageViewController::getMore(int tab) {
  if (tab != kTabReplies && tab != kTabPrivate && tab != kTabLikes) return;
  Tab& t = tabOf(tab);
  // moreAvailable 0 means the server has no more rows. A spinner already showing means a page is
  // already out, so no second request goes. moreRequested is set either way, which stops
  // doneLoadingTableViewData from asking again.
  if (t.moreAvailable == 0) {
    t.footer->setShowActivityIndicator(false);
  } else if (!t.footer->showActivityIndicator()) {
    t.footer->setShowActivityIndicator(true);
    sendListRequest(t, t.nextStart, false);
  }
  t.moreRequested = true;
}

void KLMessageViewController::sendListRequest(Tab& t, const std::string& start, bool refresh) {
  const std::string uid = ownUid();
  std::string url;
  // Replies and likes take the start as a number; conversations take the text cursor as it stands.
  if (t.tag == kTabReplies) url = api_->urlStringCommentWithUid_start_size(uid, intOf(start), kPageSize);
  else if (t.tag == kTabPrivate) url = api_->urlStringPrivateMsgListWithUid_start_size(uid, start, kPageSize);
  else url = api_->urlStringKissWithUid_start_size(uid, intOf(start), kPageSize);
  // The generation sent here is the one isCurrentListAnswer compares when the answer comes back.
  send(t.code, url,
       pf::Value::dict({{kRefreshKey, refresh},
                        {kListGenerationKey, std::to_string(t.generation->load())},
                        {kListStartKey, start}}));
}

void KLMessageViewController::send(const char* code, const std::string& url, pf::Value extra) {
  // A non-dictionary extra is replaced by an empty dictionary. The code and URL are always added,
  // so the answer can be routed by code.
  RequestInfo info = extra.isDict() ? extra : pf::Value::dict();
  info.set(kRequestInfoCode, code);
  info.set(kRequestInfoUrl, url);
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfScreen()),
                                                         std::move(info));
}

void KLMessageViewController::stopFooter(int tab) {
  // Tab 0 has no footer.
  if (tab == 0) return;
  if (auto f = tabOf(tab).footer) f->setShowActivityIndicator(false);
}

void KLMessageViewController::doneLoadingTableViewData(int tab) {
  if (tab != kTabReplies && tab != kTabPrivate && tab != kTabLikes) return;
  Tab& t = tabOf(tab);
  std::weak_ptr<KLMessageViewController> weak = selfScreen();
  // reloading stays true for kReloadingGrace after the load finishes, which keeps the pull header
  // and automatic paging off during that time.
  pf::after(kReloadingGrace, [weak, tab] {
    if (auto s = weak.lock()) s->setReloadingWithNO(tab);
  });
  t.header->refreshScrollViewDataSourceDidFinishedLoading(*t.table);
  // A refresh clears moreRequested, so each finished refresh asks for one next page unless one was
  // already requested.
  if (!t.moreRequested) getMore(tab);
}

void KLMessageViewController::setReloadingWithNO(int tab) {
  tabOf(tab).reloading = false;
  refreshForced_ = false;
}

void KLMessageViewController::doneLoadingAllTableViewData() {
  // Cancels every request this controller has out, on all three tabs.
  HTTPConnection::sharedInstance()->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfScreen()));
  for (auto& t : tabs_) {
    // An answer already on its way back is dropped as well.
    ++*t.generation;
    t.reloading = false;
    if (t.header && t.table) t.header->refreshScrollViewDataSourceDidFinishedLoading(*t.table);
    // A cancelled load-more never answers: its spinner would keep the tab from paging again.
    if (t.footer) t.footer->setShowActivityIndicator(false);
  }
  refreshForced_ = false;
}

// Re-reads the store for the selected replies or likes tab, for example after a picture was
// deleted. The conversations list is left as it is.
void KLMessageViewController::refreshData() {
  auto store = KLMessageData::shared();
  if (flagTabSelected_ == kTabReplies) {
    arrayComment_ = store->arrayComment().value_or(Comments{});
    tabOf(kTabReplies).table->reloadData();
  } else if (flagTabSelected_ == kTabLikes) {
    arrayGift_ = store->arrayGift().value_or(Comments{});
    tabOf(kTabLikes).table->reloadData();
  }
}

void KLMessageViewController::refreshTable() {
  if (auto table = tabOf(flagTabSelected_).table) table->reloadData();
}

// At most one tip per tab. It takes no touches, so the table under it still receives them.
void KLMessageViewController::showNoTips(Tab& t, bool shown) {
  if (!shown) {
    if (t.noTips) t.noTips->removeFromSuperview();
    t.noTips.reset();
    return;
  }
  if (t.noTips) return;
  t.noTips = pf::Button::create(pf::ButtonType::Custom, {0, 0, 320, 200});
  t.noTips->setImage(AppImages::named(t.emptyPicture), pf::ControlState::Normal);
  t.noTips->setUserInteractionEnabled(false);
  t.table->addSubview(t.noTips);
}

// ---- Answers

void KLMessageViewController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  const int tab = tabOfCode(code);
  // Stale list answers are dropped before any footer, progress message or alert changes.
  if (isListCode(code) && !isCurrentListAnswer(tab, info)) return;
  // A refusal page with an HTTP error status is no reply of the server's, as a text that is not
  // JSON is not.
  const auto reply =
      ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::TextValue, ResponseEnvelope::HTTPRule::Only2xx);
  // An unreadable reply, or one whose body is not an object, stops the footer and shows
  // kBadReplyMessage.
  if (!reply.readable() || !reply.object().isDict()) {
    stopFooter(tab);
    FeedSupport::showHud(kBadReplyMessage, true);
    return;
  }
  // A nonzero status stops the footer and shows either the signed-in-elsewhere alert or the
  // server's message, then ends the loading of every tab.
  if (reply.status() != 0) {
    stopFooter(tab);
    if (reply.status() == ResponseEnvelope::kSignedInElsewhere) showSignedInElsewhere();
    else HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    doneLoadingAllTableViewData();
    return;
  }
  if (isListCode(code)) {
    listAnswered(tab, reply.object(), info);
  } else {
    actionAnswered(code, info);
  }
}

void KLMessageViewController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  const int tab = tabOfCode(code);
  if (isListCode(code) && !isCurrentListAnswer(tab, info)) return;
  stopFooter(tab);
  const int error = requestErrorCode(info);
  HTTPConnection::displayNetworkStatus(error);
  // For these four error codes the footer also shows kWeakNetworkTips.
  if (tab != 0 && (error == 1 || error == 2 || error == -1005 || error == -1009))
    tabOf(tab).footer->lTips()->setText(kWeakNetworkTips);
  // With tab 0 this returns without doing anything.
  doneLoadingTableViewData(tab);
}

void KLMessageViewController::showSignedInElsewhere() {
  auto alert = pf::AlertView::create("", ResponseEnvelope::kSignedInElsewhereMessage,
                                     std::static_pointer_cast<pf::AlertViewDelegate>(selfScreen()), "取消", {"确定"});
  alert->show();
}

void KLMessageViewController::alertView_clickedButtonAtIndex(pf::AlertView&, int index) {
  // Index 0 is the cancel button, so only the other button starts the login.
  if (index == 1) LoginManage::instance()->loginAction(selfController());
}

bool KLMessageViewController::isCurrentListAnswer(int tab, const RequestInfo& info) const {
  // Compared as text, exactly as sendListRequest wrote it. Tab 0 is never current.
  return tab != 0 && info.get(kListGenerationKey).asText() == std::to_string(tabOf(tab).generation->load());
}

void KLMessageViewController::listAnswered(int tab, const pf::Value& reply, const RequestInfo& info) {
  Tab& t = tabOf(tab);
  const bool refresh = info.get(kRefreshKey).asBool();
  // "return_num" read through EntityText::readOr. A value of 0 means the server has no more rows,
  // and no parse runs.
  t.moreAvailable = intOf(EntityText::readOr(reply, "return_num"));
  if (t.moreAvailable != 0) {
    showNoTips(t, false);
    std::weak_ptr<KLMessageViewController> weak = selfScreen();
    // The lock and the generation are shared pointers copied into the task, so they outlive the
    // task even if the controller goes away.
    auto lock = parseLock_;
    Page page;
    page.tab = tab;
    page.refresh = refresh;
    page.generation = t.generation->load();
    page.start = info.get(kListStartKey).asText();
    // Parsing and the store writes run off the main thread. The result returns to the main queue
    // through a weak pointer.
    pf::OperationQueue::global().add([weak, lock, generation = t.generation, reply, page = std::move(page)]() mutable {
      std::lock_guard<std::recursive_mutex> guard(*lock);
      // A refresh or a cancel since the answer came: the store must not take the old list's page.
      // Its own answer comes after it raised the generation, so its parse sees the new one here.
      if (generation->load() != page.generation) return;
      auto store = KLMessageData::shared();
      // A refresh page replaces the stored copy in one write; a later page adds to it.
      if (page.tab == kTabReplies)
        page.list = page.refresh ? store->refreshCommentWithDictionary(reply) : store->addCommentWithDictionary(reply);
      else if (page.tab == kTabLikes)
        page.list = page.refresh ? store->refreshGiftWithDictionary(reply) : store->addGiftWithDictionary(reply);
      else
        page.conversations = store->arrayPrivateMsgListEntitysWithDictionary(reply);
      // An empty page makes the tab wait for the user: automatic paging in
      // tableView_cellForRowAtIndexPath stops until the next drag.
      page.noRows = page.tab == kTabPrivate ? page.conversations.empty() : !bringsRows(reply);
      pf::OperationQueue::mainQueue().add([weak, page = std::move(page)]() mutable {
        if (auto s = weak.lock()) s->applyPage(std::move(page));
      });
    });
    return;
  }
  // With nothing more to load, the footer stops and is disabled. A refresh reloads the table and
  // ends the header. The empty tip follows whether the list held here is empty.
  t.footer->setShowActivityIndicator(false);
  t.footer->setEnabled(false);
  if (refresh) {
    t.table->reloadData();
    doneLoadingTableViewData(tab);
  }
  const bool empty = tab == kTabReplies  ? arrayComment_.empty()
                     : tab == kTabLikes  ? arrayGift_.empty()
                                         : !arrayPrivateMsg_ || arrayPrivateMsg_->empty();
  showNoTips(t, empty);
}

void KLMessageViewController::applyPage(Page page) {
  Tab& t = tabOf(page.tab);
  // Checked again on the main thread: a refresh or cancel between the parse and this point drops
  // the page.
  if (page.generation != t.generation->load()) return;
  t.waitsForUser = page.noRows;
  if (page.tab == kTabReplies || page.tab == kTabLikes) {
    // Read the store again here: a reply deleted on this thread after the parse read the store
    // must not come back with the page.
    auto store = KLMessageData::shared();
    (page.tab == kTabReplies ? arrayComment_ : arrayGift_) =
        (page.tab == kTabReplies ? store->arrayComment() : store->arrayGift()).value_or(Comments{});
    // From the page's own start: another page answered in between must not move it twice.
    t.nextStart = std::to_string(intOf(page.start) + kPageSize);
  } else {
    // A refresh, or the first page, starts a new list. A later page is appended to the existing
    // one.
    if (!arrayPrivateMsg_ || page.refresh) arrayPrivateMsg_.emplace();
    KLMessageData::addPrivateMsgListToArray_fromArray(*arrayPrivateMsg_, page.conversations);
    // An empty page keeps the cursor: starting from 0 would list the first page again.
    if (auto last = KLMessageData::toUidOfLastPrivateMsgListWithArray(page.conversations)) t.nextStart = *last;
  }
  refreshTableAfterPage(page.tab, page.refresh);
}

void KLMessageViewController::refreshTableAfterPage(int tab, bool refresh) {
  Tab& t = tabOf(tab);
  // The page's own kind decides: a later page that arrives while the refresh winds down must
  // still stop its spinner, or the tab never pages again. The spinner stops before the rows are
  // made, so that rows near the end can ask for the next page.
  if (!refresh) {
    t.footer->setShowActivityIndicator(false);
    t.footer->setEnabled(true);
  }
  t.table->reloadData();
  if (refresh) doneLoadingTableViewData(tab);
}

// ---- Pull-to-refresh headers

void KLMessageViewController::refreshHeaderDidTriggerRefresh(pf::RefreshHeader&) { reloadTableViewDataSource(); }

bool KLMessageViewController::refreshHeaderDataSourceIsLoading(pf::RefreshHeader&) {
  // Every header reports the loading state of the selected tab.
  return tabOf(flagTabSelected_).reloading;
}

std::optional<double> KLMessageViewController::refreshHeaderDataSourceLastUpdated(pf::RefreshHeader&) {
  // The last-updated time is always the current time.
  return pf::now();
}

// ---- Scrolling

bool KLMessageViewController::ownedTable(const pf::ScrollView& sv, int tab) const {
  // Compares object addresses; a table of another tab never matches.
  return tabOf(tab).table.get() == &sv;
}

void KLMessageViewController::scrollViewWillBeginDragging(pf::ScrollView& sv) {
  // Records the starting y for the distance check in scrollViewDidEndDragging_willDecelerate.
  // Dragging the selected table also lets automatic paging resume.
  dragStartY_ = sv.contentOffset().y;
  if (ownedTable(sv, flagTabSelected_)) tabOf(flagTabSelected_).waitsForUser = false;
  if (flagTabSelected_ == kTabReplies && commentBarView_ && commentBarView_->isRaisedReplyBar())
    commentBarView_->setInputStatusNormal();
}

void KLMessageViewController::scrollViewDidScroll(pf::ScrollView& sv) {
  if (ownedTable(sv, flagTabSelected_)) tabOf(flagTabSelected_).header->refreshScrollViewDidScroll(sv);
}

void KLMessageViewController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool) {
  if (!ownedTable(sv, flagTabSelected_)) return;
  tabOf(flagTabSelected_).header->refreshScrollViewDidEndDragging(sv);
  const double y = sv.contentOffset().y;
  // Example: a drag from y 400 to 440 on a table 500 tall with 940 of content moves 40, which is
  // at least 30, and reaches 940, so the next page is requested.
  if (y - dragStartY_ >= 30 && y + sv.bounds().height() >= sv.contentSize().height) getMore();
}

void KLMessageViewController::scrollViewDidEndDecelerating(pf::ScrollView& sv) {
  // Only the pager reacts. Any x other than an exact page offset picks no tab.
  if (sv.tag() != kPagerTag) return;
  const double x = sv.contentOffset().x;
  const int tab = x == 0 ? kTabReplies : x == 320 ? kTabPrivate : x == 640 ? kTabLikes : 0;
  if (tab != 0 && !tabOf(tab).loadedOnce) loadData(tab);
}

// ---- Table

int KLMessageViewController::tableView_numberOfRowsInSection(pf::TableView& tv, int) {
  if (tv.tag() == kTabReplies) return static_cast<int>(arrayComment_.size());
  // No conversations list yet means no rows.
  if (tv.tag() == kTabPrivate) return arrayPrivateMsg_ ? static_cast<int>(arrayPrivateMsg_->size()) : 0;
  // Any table that is neither replies nor conversations shows the likes list.
  return static_cast<int>(arrayGift_.size());
}

std::optional<double> KLMessageViewController::tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // Replies rows are at least 70 tall. Otherwise the height is the text height plus 50: text 40
  // tall gives a 90-point row.
  if (tv.tag() != kTabReplies) return 65.0;
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayComment_.size()) return 70.0;
  const double h = arrayComment_[static_cast<std::size_t>(ip.row)]->attLabelSize.get("height").asReal();
  return std::max(70.0, h + 50);
}

std::shared_ptr<pf::TableViewCell> KLMessageViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                            pf::IndexPath ip) {
  // Any unknown tag is treated as likes, as in tabOf.
  const int tab = tv.tag() == kTabReplies ? kTabReplies : tv.tag() == kTabPrivate ? kTabPrivate : kTabLikes;
  Tab& t = tabOf(tab);
  std::weak_ptr<KLMessageViewController> weak = selfScreen();
  std::shared_ptr<pf::TableViewCell> out;
  std::shared_ptr<pf::Button> head, target;
  if (tab == kTabPrivate) {
    // head and target are only set for a newly made cell, so each button gets its action once for
    // the cell's whole life.
    auto cell = std::dynamic_pointer_cast<KLPrivateListCell>(tv.dequeueReusableCellWithIdentifier(t.reuseIdentifier));
    if (!cell) {
      cell = KLPrivateListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, t.reuseIdentifier);
      head = cell->btnHeadView();
    }
    out = cell;
  } else {
    auto cell = std::dynamic_pointer_cast<KLMessageListCell>(tv.dequeueReusableCellWithIdentifier(t.reuseIdentifier));
    if (!cell) {
      cell = KLMessageListCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, t.reuseIdentifier);
      head = cell->btnHeadView();
      target = cell->btnTarget();
    }
    out = cell;
  }
  // The targets are set once a cell; a tap finds the cell's row now, so that a reused or moved
  // cell acts on what it shows (an id read back from a tag would not fit an int).
  std::weak_ptr<pf::TableViewCell> weakCell = out;
  if (head) {
    head->addTarget(weak, [weak, weakCell, tab] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (!s || !c) return;
      if (auto uid = s->uidOfCell(tab, *c)) s->goUserInfo(*uid);
    }, pf::ControlEvent::TouchUpInside);
  }
  if (target) {
    target->addTarget(weak, [weak, weakCell, tab] {
      auto s = weak.lock();
      auto c = weakCell.lock();
      if (!s || !c) return;
      if (auto entry = s->commentOfCell(tab, *c)) s->goPictureDetail(entry);
    }, pf::ControlEvent::TouchUpInside);
  }
  // Nearing the end of the list asks for the next page of this table's tab, once the table has
  // finished laying out its rows (the footer's spinner changes the table's layout).
  if (tableView_numberOfRowsInSection(tv, 0) < ip.row + 4 && t.moreAvailable != 0 && !t.reloading && !t.waitsForUser) {
    pf::OperationQueue::mainQueue().add([weak, tab] {
      auto s = weak.lock();
      if (!s) return;
      const Tab& now = s->tabOf(tab);
      if (now.moreAvailable != 0 && !now.reloading && !now.waitsForUser) s->getMore(tab);
    });
  }
  // The cast matches what was dequeued or created above for this tab.
  if (tab == kTabPrivate) refreshCell_rowAtIndexPath(static_cast<KLPrivateListCell&>(*out), ip);
  else refreshCell_rowAtIndexPath_type(static_cast<KLMessageListCell&>(*out), ip, tab);
  return out;
}

// -1 when the cell is not on the tab's table. A plain int: g++ -O1 sees the optional's row as
// possibly uninitialised.
int KLMessageViewController::rowOfCell(int tab, const pf::TableViewCell& cell) const {
  const Tab& t = tabOf(tab);
  if (!t.table) return -1;
  // Empty when the cell is not currently a row of that table.
  const auto ip = t.table->indexPathForCell(&cell);
  return ip ? ip->row : -1;
}

std::shared_ptr<CommentEntity> KLMessageViewController::commentOfCell(int tab, const pf::TableViewCell& cell) const {
  // Conversation rows carry no comment list here.
  if (tab == kTabPrivate) return nullptr;
  const Comments& list = tab == kTabReplies ? arrayComment_ : arrayGift_;
  const int row = rowOfCell(tab, cell);
  if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(row)];
}

std::optional<std::string> KLMessageViewController::uidOfCell(int tab, const pf::TableViewCell& cell) const {
  if (tab != kTabPrivate) {
    if (auto e = commentOfCell(tab, cell)) return e->uid;
    return std::nullopt;
  }
  const int index = rowOfCell(tab, cell);
  if (!arrayPrivateMsg_ || index < 0 || static_cast<std::size_t>(index) >= arrayPrivateMsg_->size())
    return std::nullopt;
  const auto& row = (*arrayPrivateMsg_)[static_cast<std::size_t>(index)];
  if (!row || !row->userEntity) return std::nullopt;
  return row->userEntity->uid;
}

void KLMessageViewController::refreshCell_rowAtIndexPath_type(KLMessageListCell& cell, pf::IndexPath ip, int tab) {
  if (tab != kTabReplies && tab != kTabLikes) return;
  // Likes read arrayGift_ and replies read arrayComment_. A row outside the list leaves the cell
  // untouched.
  const Comments& list = tab == kTabLikes ? arrayGift_ : arrayComment_;
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= list.size()) return;
  const auto& entity = list[static_cast<std::size_t>(ip.row)];
  const CommentEntity& e = *entity;
  if (tab == kTabLikes) {
    // Likes show plain text through the drawn content label; replies go through attLabel as rich
    // text.
    cell.lContent()->setText(e.content);
  } else {
    const int role = intOf(e.role);
    // Ranked when portraitTitle is above 0 or role is 2, 3 or 4.
    const bool isRank = intOf(e.portraitTitle) > 0 || role == 2 || role == 3 || role == 4;
    cell.attributedLabelWithCommentEntity_isRank(e, isRank);
  }
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView(), Command::getImageUrlWithID_imageSize_isEdit_isHead(e.portraitId, "b160_160", true, true),
      AppImages::named("bnohead70"), true);
  cell.btnHeadView()->refreshImageWithEntity(entity);
  // The crop square is derived from the target picture's width and height. Its four values go into
  // the size text, which snprintf cuts at 159 characters.
  const pf::Rect square = Command::imageSquareSizeWithOriginWidth_height(EntityText::doubleValue(e.targetWidth),
                                                                         EntityText::doubleValue(e.targetHeight));
  char size[160];
  std::snprintf(size, sizeof size, "b160_160&cut_x=%f&cut_y=%f&cut_w=%f&cut_h=%f", square.x(), square.y(),
                square.width(), square.height());
  WebCache::setBackgroundImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnTarget(), Command::getImageUrlWithID_imageSize_isEdit_isHead(e.targetId, size, true, false),
      AppImages::named("pic_small_one"), true);
  // An overlay picture drawn over the thumbnail background.
  cell.btnTarget()->setImage(AppImages::named("zq_bg_pic"), pf::ControlState::Normal);
  cell.lNickName()->setText(e.nickname);
  cell.lTime()->setText(KLCommon::dateTransform_afterCheckingUTC(e.addtime, true));
  // Needed so draw repaints the nickname and time, whose labels are not in the view tree.
  cell.setNeedsDisplay();
}

void KLMessageViewController::refreshCell_rowAtIndexPath(KLPrivateListCell& cell, pf::IndexPath ip) {
  if (!arrayPrivateMsg_ || ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayPrivateMsg_->size()) return;
  const auto& entity = (*arrayPrivateMsg_)[static_cast<std::size_t>(ip.row)];
  const CommentEntity& m = *entity->msgEntity;
  // The bubble goes on the right when the message's uid equals the signed-in user's uid.
  cell.refreshCellWithEntity_isMine(m, m.uid == ownUid());
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView(),
      Command::getImageUrlWithID_imageSize_isEdit_isHead(entity->userEntity->portraitId, "b160_160", true, true),
      AppImages::named("bnohead70"), true);
  cell.btnHeadView()->refreshImageWithEntity(entity);
  cell.lNickName()->setText(entity->userEntity->nickname);
  cell.lTime()->setText(KLCommon::dateTransform_afterCheckingUTC(m.addtime, true));
  cell.setNeedsDisplay();
}
