/*
 * Shows one picture's detail page: a table whose header holds the picture, its kiss and gift
 * buttons, signature, voice button, visitor strip and comment count, with the picture's comments
 * listed as rows below. Each server request goes out through send tagged with a code, and
 * requestSucces or requestWrong routes the answer by that code. Comment and visitor answers are
 * parsed on a background queue and applied on the main queue only if generation_ has not changed,
 * which cancelRequests ensures by bumping it. Comments page in through the flagOffset_ cursor,
 * with replyCount_ and waitsForUser_ deciding when to ask again. A comment bar follows scrolling,
 * the system keyboard and the emoji view, and tapping a row slides in a delete or report button.
 */
#include "detail/KLImageReplyViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLLoadingMoreView.h"
#include "app/HeadView.h"
#include "app/KalimoraAppDelegate.h"
#include "camera/KLPlayButton.h"
#include "camera/VoicePlayer.h"
#include "common/Fluorescence.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "detail/KLVisitorViewController.h"
#include "detail/KLCustomButton.h"
#include "detail/KLImageCommentCell.h"
#include "detail/KLPictureInfoBarView.h"
#include "feeds/FeedSupport.h"
#include "messages/KLMessageData.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "model/VisitorEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/gfx/text.h"
#include "platform/core/run_loop.h"
#include "platform/ui/button.h"
#include "detail/KLEmojiView.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_view.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"
#include "stats/StatEventId.h"

namespace {

constexpr double kFooterHeight = 100;
// Header height below the picture: the visitor strip starts 19 below it and is 50 tall, then the
// 25-tall count label ends it, so 19 + 50 + 25 = 94.
constexpr double kHeaderBelowPicture = 94;
// Floor for every row height, also used for rows outside arrayReply_.
constexpr double kMinRowHeight = 50;
// Points a drag must move the content up before reaching the bottom can load another page.
constexpr double kDragToLoad = 30;
constexpr double kBarRaiseDuration = 0.3;
// Opening a row's button slides faster than closing it.
constexpr double kRowOpenDuration = 0.15;
constexpr double kRowCloseDuration = 0.2;

// The signed-in user's uid as text, used in every request and in the ownership checks for deleting
// comments and showing the gift button.
std::string ownUid() { return FeedSupport::uidText(); }

// Lets the table's tap through only while the bar is raised and the touch is off the bar.
class BarTapGate : public pf::GestureRecognizerDelegate {
 public:
  // The bar is held weakly, so the gate never keeps a removed bar alive; once it is gone, every
  // touch is refused.
  explicit BarTapGate(std::weak_ptr<KLCommentBarView> bar) : bar_(std::move(bar)) {}
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) override {
    auto bar = bar_.lock();
    // A lowered bar lets nothing through, so ordinary taps on rows reach the table as usual.
    if (!bar || !bar->isRaisedReplyBar()) return false;
    auto on = touch.view.lock();
    return !(on && on->isDescendantOf(bar.get()));
  }

 private:
  std::weak_ptr<KLCommentBarView> bar_;
};

// Text-to-int shorthand used for counts, roles, rids and status fields.
int intOf(const std::string& text) { return EntityText::intValue(text); }

}  // namespace

// The page must be owned by a shared_ptr: selfPage and every weak callback below depend on
// shared_from_this.
std::shared_ptr<KLImageReplyViewController> KLImageReplyViewController::init() {
  return std::shared_ptr<KLImageReplyViewController>(new KLImageReplyViewController());
}

KLImageReplyViewController::KLImageReplyViewController() = default;

// Observers go first, then the table loses its data source and delegate so it cannot call back
// into a page being destroyed.
KLImageReplyViewController::~KLImageReplyViewController() {
  stopObserving();
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

// Typed shared pointer to this page, used to make the weak captures and to hand the page to
// delegates and the network layer.
std::shared_ptr<KLImageReplyViewController> KLImageReplyViewController::selfPage() {
  return std::static_pointer_cast<KLImageReplyViewController>(shared_from_this());
}

// Display height of the picture in the 300-point column: 150 tall gives 350; 400 tall and 280 wide
// keeps 400; 600 tall and 900 wide scales to 600 * 300 / 900 = 200.
double KLImageReplyViewController::displayHeight(const std::string& width, const std::string& height) {
  const double h = EntityText::doubleValue(height);
  const double w = EntityText::doubleValue(width);
  if (h <= 200) return h + 200;
  if (w <= 300) return h;
  return h * 300 / w;
}

// Counts of ten thousand or more are shown in units of "w", with integer division: 25000 gives
// "2w" and 19999 gives "1w"; smaller counts return the text unchanged.
std::string KLImageReplyViewController::kissTitle(const std::string& kissCount) {
  const std::int64_t n = EntityText::longLongValue(kissCount);
  if (n < 10000) return kissCount;
  return std::to_string(n / 10000) + "w";
}

// ---- Loading

void KLImageReplyViewController::viewDidLoad() {
  auto v = view();
  // A preset viewFrame_ wins; otherwise the view keeps its own size, moved to the origin.
  if (viewFrame_.width() != 0) v->setFrame(viewFrame_);
  else v->setFrame({0, 0, v->bounds().width(), v->bounds().height()});
  // A blank entity stands in when none was given, so buildTable and the requests can always
  // dereference it.
  if (!imageDetailEntity_) imageDetailEntity_ = ImageDetailEntity::create();
  isRequestCount();
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  // After a login the remaining count is asked for again, one run-loop turn later; this observer
  // is not kept in observers_, so stopObserving leaves it in place.
  pf::NotificationCenter::shared().addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
    pf::after(0, [weak] {
      if (auto page = weak.lock()) page->isRequestCount();
    });
  });
  // buildTable must come before showVoiceButton, which moves lPicInfo_ and uses btnSound_, both
  // made there.
  buildTable();
  showVoiceButton(imageDetailEntity_->showAudio);
  // "-1" is the cursor for the first comment page; replyCount_ -1 means no page has answered yet,
  // unlike 0, which stops paging.
  flagOffset_ = "-1";
  replyCount_ = -1;
  isSubmiting_ = false;
  requestData();
  // Inside the horizontal pager the bar and keyboard observers are set up at load; otherwise
  // viewDidAppear makes the bar and viewWillAppear starts observing.
  if (isHorizonScroll_) {
    observeKeyboards();
    initCommentBarView();
  }
}

// The code and url travel with the request and come back in the RequestInfo given to requestSucces
// or requestWrong, which is how answers are told apart.
void KLImageReplyViewController::send(const std::string& code, const std::string& url) {
  HTTPConnection::sharedInstance()->requestData_withInfo(
      std::static_pointer_cast<RequestCallback>(selfPage()),
      pf::Value::dict({{kRequestInfoCode, code}, {kRequestInfoUrl, url}}));
}

void KLImageReplyViewController::isRequestCount() {
  // Only a signed-in user has a remaining count to ask for.
  if (!LoginManage::instance()->isLogin()) return;
  send(kCountCode, Command::countTou(ownUid()));
}

// Asks for the page of comments that starts at flagOffset_, which takeComments moves on after each
// page.
void KLImageReplyViewController::requestComments() {
  send(kImageReplyNotification,
       KLAPI::create()->urlStringImageReplyWithMid_uid_start_size(imageDetailEntity_->mid, ownUid(), flagOffset_, kPageSize));
}

// Fires the comment, detail and visitor requests together; their answers can arrive in any order.
void KLImageReplyViewController::requestData() {
  requestComments();
  send(kImageDetailNotification,
       Command::getImageInfo_user_muser(imageDetailEntity_->mid, ownUid(), imageDetailEntity_->uid));
  // The old visitor list is dropped at once, before its replacement is asked for.
  arrayImageVisitor_.clear();
  send(kImageVisitorNotification, KLAPI::create()->urlStringImageVisitorWithUid_Mid_start_size_loginUid(
                                      ownUid(), imageDetailEntity_->mid, 0, kPageSize, ownUid()));
}

// Builds the table and its header around D, the picture's display height; with D 200 the header is
// 294 tall, the frame image 210, the shadow starts at 210, the visitor strip at 219 and the count
// label at 269.
void KLImageReplyViewController::buildTable() {
  auto v = view();
  const double W = v->bounds().width();
  const double H = v->bounds().height();
  const auto& e = *imageDetailEntity_;
  imageHeightDisplay_ = displayHeight(e.width, e.height);
  const double D = imageHeightDisplay_;

  tableView_ = pf::TableView::create({0, 0, W, H}, pf::TableViewStyle::Plain);
  tableView_->setBackgroundColor(pf::Color::clear());
  tableView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::SingleLine);
  tableView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight | pf::Autoresizing::FlexibleTopMargin);
  tableView_->setScrollsToTop(true);
  auto self = selfPage();
  tableView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  // The footer starts with its indicator on, and getMore treats an indicator that is on as a
  // request in flight, so nothing more is asked for until the first comment answer stops it.
  loadingMoreView_ = KLLoadingMoreView::initWithFrame({0, 0, W, kFooterHeight});
  loadingMoreView_->setShowActivityIndicator(true);
  loadingMoreView_->setEnabled(true);
  tableView_->setTableFooterView(loadingMoreView_);
  v->addSubview(tableView_);

  // Placed at y -39, just above the header's top inside the table's content.
  pictureInfoBarView_ = KLPictureInfoBarView::initWithFrame({5, -39, W - 10, 40});
  tableView_->addSubview(pictureInfoBarView_);

  oldView_ = pf::View::create({0, 0, W, D + kHeaderBelowPicture});
  oldView_->setBackgroundColor(pf::Color::clear());
  auto frame = pf::ImageView::create({5, 0, 310, D + 10});
  frame->setImage(AppImages::named("bg_imagereply_head"));
  oldView_->addSubview(frame);
  bigPicture_ = pf::ImageView::create({10, 5, 300, D});
  bigPicture_->setBackgroundColor(Hex::colorWithHex(0xFFF5F5F5));
  bigPicture_->setUserInteractionEnabled(false);
  oldView_->addSubview(bigPicture_);
  auto shadow = pf::ImageView::create({5, D + 10, 310, 9});
  shadow->setImage(AppImages::named("bShadowbg"));
  oldView_->addSubview(shadow);

  // Both take touches well beyond their small frames.
  btnKiss_ = KLCustomButton::initWithFrame({W - 57, 15, 40, 32});
  btnKiss_->setBackgroundImage(AppImages::named("icon_like"), pf::ControlState::Normal);
  btnKiss_->setFont(pf::Font::boldSystem(11));
  btnKiss_->setTitle(kissTitle(e.kissCount), pf::ControlState::Normal);
  oldView_->addSubview(btnKiss_);
  btnAddGift_ = KLCustomButton::initWithFrame({W - 60, 70, 45, 38});
  btnAddGift_->setBackgroundImage(AppImages::named("zq_pic_giftgiving"), pf::ControlState::Normal);
  btnAddGift_->setBackgroundImage(AppImages::named("zq_pic_giftgiving_click"), pf::ControlState::Highlighted);
  btnAddGift_->setFont(pf::Font::boldSystem(10));
  btnAddGift_->setTitle(std::string("送礼物"), pf::ControlState::Normal);
  btnAddGift_->setTitleEdgeInsets({0, 0, 2, 0});
  // Stays hidden until refreshCountInfo finds gifts enabled on someone else's picture.
  btnAddGift_->setHidden(true);
  oldView_->addSubview(btnAddGift_);

  // White text glowing black, readable on any picture.
  auto picInfo = Fluorescence::create({65, D - 50, 170, 50});
  picInfo->setShadowColor(pf::Color::black());
  picInfo->setShadowOffset({0, 0});
  picInfo->setShadowBlur(7);
  // The glowing label is kept as lPicInfo_, which showVoiceButton and refreshCountInfo later move
  // and refill.
  lPicInfo_ = picInfo;
  lPicInfo_->setFont(pf::Font::boldSystem(12));
  lPicInfo_->setTextAlignment(pf::TextAlignment::Left);
  lPicInfo_->setLineBreakMode(pf::LineBreakMode::WordWrap);
  lPicInfo_->setTextColor(pf::Color::white());
  lPicInfo_->setNumberOfLines(3);
  lPicInfo_->setBackgroundColor(pf::Color::clear());
  lPicInfo_->setText(e.sign);
  oldView_->addSubview(lPicInfo_);
  // Sits at the signature's left; showVoiceButton shifts the signature when the button is shown or
  // hidden.
  btnSound_ = KLPlayButton::initWithFrame({15, D - 50, 50, 50});
  btnSound_->setMid(e.mid);
  oldView_->addSubview(btnSound_);

  // One point past each side of a 320-point width, so on such a screen only the top and bottom
  // borders are visible.
  viewVisitor_ = pf::View::create({-1, D + 19, 322, 50});
  viewVisitor_->setBackgroundColor(pf::Color::clear());
  viewVisitor_->layer().borderWidth = 1;
  viewVisitor_->layer().borderColor = pf::Color::fromRGBA(0.8, 0.8, 0.8, 0.5);
  oldView_->addSubview(viewVisitor_);
  lReplyCount_ = pf::Label::create({10, D + 69, 320, 25});
  lReplyCount_->setFont(pf::Font::boldSystem(12));
  lReplyCount_->setTextColor(Hex::colorWithHex(0xFF999999));
  lReplyCount_->setBackgroundColor(pf::Color::clear());
  oldView_->addSubview(lReplyCount_);
  // Set as header only once filled; showVotingStrip may later swap in a taller wrapper around this
  // view.
  tableView_->setTableHeaderView(oldView_);

  lPicInfo_->setText(e.sign);
  std::weak_ptr<KLImageReplyViewController> weak = self;
  // The avatar in the info bar opens the picture owner's profile.
  pictureInfoBarView_->btnHeadView()->addTarget(weak, [weak] {
    if (auto page = weak.lock()) page->goUserInfo(page->imageDetailEntity_->uid);
  }, pf::ControlEvent::TouchUpInside);
  loadOwnerAvatar();
  pictureInfoBarView_->loadData(e);
  // The picture is asked for once now and again after kBigPictureRetryDelay.
  requestBigPicture();
  pf::after(kBigPictureRetryDelay, [weak] {
    if (auto page = weak.lock()) page->requestBigPicture();
  });
  refreshReplyCount();
  wireActions();
}

// Also run by scheduleTitleRefresh, since the detail answer can change portraitId and imageTitle.
void KLImageReplyViewController::loadOwnerAvatar() {
  const auto& e = *imageDetailEntity_;
  auto avatar = pictureInfoBarView_->btnHeadView();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      avatar, Command::getImageUrlWithID_imageSize_isEdit_isHead(e.portraitId, "b160_160", true, true),
      AppImages::named(kCommentCellPlaceholder), true);
  avatar->refreshView(e.imageTitle);
}

// The size part is "b" + width + "_" + height, e.g. "b640_480"; display and getDetailImage both
// use this one URL, so the cache lookup finds what was shown.
std::string KLImageReplyViewController::bigPictureURL() const {
  const auto& e = *imageDetailEntity_;
  return Command::getImageUrlWithID_imageSize_isEdit_isHead(e.pictureId, "b" + e.width + "_" + e.height, true, false);
}

void KLImageReplyViewController::requestBigPicture() {
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(bigPicture_, bigPictureURL(),
                                                              AppImages::named("enlargebg"), true);
}

// Reads the picture from the web cache's file for that URL; no entity gives null.
std::shared_ptr<const pf::Image> KLImageReplyViewController::getDetailImage() const {
  if (!imageDetailEntity_) return nullptr;
  return pf::Image::load(WebCache::cacheFilePath(bigPictureURL()));
}

// Adds this visit's local comment changes to the server's count: "12" with flagCoutChanges_ 2
// shows "14 条评论".
void KLImageReplyViewController::refreshReplyCount() {
  lReplyCount_->setText(std::to_string(EntityText::longLongValue(imageDetailEntity_->commentCount) + flagCoutChanges_) +
                        " 条评论");
}

// With the voice button the signature runs from x 70, 170 wide; without it from x 20, 240 wide.
void KLImageReplyViewController::showVoiceButton(bool show) {
  const double D = imageHeightDisplay_;
  btnSound_->setHidden(!show);
  btnSound_->setEnabled(show);
  if (show) {
    btnSound_->setAudioID(imageDetailEntity_->audioId);
    btnSound_->setTitle_forState(imageDetailEntity_->audioLendth, pf::ControlState::Normal);
    lPicInfo_->setFrame({70, D - 50, 170, 50});
  } else {
    lPicInfo_->setFrame({20, D - 50, 240, 50});
  }
}

// ---- Replies

void KLImageReplyViewController::requestSucces(RequestInfo info) {
  // The submission flag is cleared before the envelope is checked, so even a rejected submission
  // ends it.
  const std::string code = info.get(kRequestInfoCode).asText();
  // Only the submission's own answer ends it: another reply arriving meanwhile must not let a
  // second submission out.
  if (code == kSubmitImageReplyNotification) isSubmiting_ = false;
  const auto reply = ResponseEnvelope::of(info);
  // A delete answer re-enables the top-right button whether or not it succeeded.
  if (code == kDeleteImageNotification) enableTopRightBtn_ = true;
  // When containUselessData returns true it has already dealt with the answer; nothing below runs.
  if (containUselessData(code, reply.object(), reply.status(), reply.readable(), reply.desc())) return;

  if (code == kImageReplyNotification) {
    commentsReplied(reply.object());
  } else if (code == kCountCode) {
    // The remaining count is stored on the app delegate as an int.
    if (auto app = KalimoraAppDelegate::appDelegate()) app->intCount = intOf(reply.object().get("remain").asText());
  } else if (code == kImageDetailNotification) {
    refreshPictureEntity(reply.object());
    refreshCountInfo();
    // The voting strip appears only when the detail says votevalible is true; showVotingStrip
    // itself adds it at most once.
    if (EntityText::boolValue(reply.object().get("votevalible").asText())) showVotingStrip(reply.object().get("ts_prom"));
  } else if (code == kImageVisitorNotification) {
    // Visitors are parsed off the main queue; the generation read now is compared on return, so a
    // cancel in between discards the list.
    std::weak_ptr<KLImageReplyViewController> weak = selfPage();
    const unsigned generation = generation_;
    pf::OperationQueue::global().add([weak, generation, object = reply.object()] {
      auto visitors = KLMessageData::shared()->arrayImageVisitorWithDictionary(object);
      pf::OperationQueue::mainQueue().add([weak, generation, visitors = std::move(visitors)]() mutable {
        auto page = weak.lock();
        if (page && page->generation_ == generation) page->loadVisitorViewWithArray(std::move(visitors));
      });
    });
  } else {
    // Every other code goes to actionReplied with the whole info.
    actionReplied(info, reply.object());
  }
}

// Returns true when the caller must stop. Unreadable or non-dictionary bodies show
// kBadReplyMessage; status 0 lets the answer through; kPictureGone pops the page once;
// signed-in-elsewhere has its own handling; any other status goes to the network description.
bool KLImageReplyViewController::containUselessData(const std::string& code, const pf::Value& object, int status,
                                                    bool readable, const pf::Value& desc) {
  (void)code;
  if (!readable || !object.isDict()) {
    stopFooter();
    if (lNoCommentTips_) lNoCommentTips_->setHidden(true);
    FeedSupport::showHud(kBadReplyMessage, true);
    return true;
  }
  if (status == 0) return false;
  stopFooter();
  // A picture that no longer exists pops the page once, after kPopDelay, with the page and
  // navigation bar blocked meanwhile; the bar is re-enabled before the pop.
  if (status == kPictureGone) {
    if (shouldPopViewController_) {
      shouldPopViewController_ = false;
      view()->setUserInteractionEnabled(false);
      if (auto nav = navigationController()) {
        nav->navigationBar()->setUserInteractionEnabled(false);
        std::weak_ptr<pf::NavigationController> weakNav = nav;
        std::weak_ptr<KLImageReplyViewController> weak = selfPage();
        pf::after(kPopDelay, [weakNav, weak] {
          auto n = weakNav.lock();
          auto page = weak.lock();
          if (!n || !page) return;
          n->navigationBar()->setUserInteractionEnabled(true);
          // Pops only if this page is still on top, so a page the user has already left is not
          // popped twice.
          if (n->topViewController() == page) n->popViewControllerAnimated(true);
        });
      }
    }
    noSuchMessage_ = true;
    // A pager page off screen stays silent here; displayNoSuchMessage shows the message once it
    // becomes current.
    if (isHorizonScroll_ && !isCurrentView_) return true;
  } else if (status == ResponseEnvelope::kSignedInElsewhere) {
    ResponseEnvelope::showSignedInElsewhere();
    return true;
  }
  HTTPConnection::networkDescription_errorCode(desc, status);
  return true;
}

void KLImageReplyViewController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  const int error = requestErrorCode(info);
  // The unusual-publish event is logged only when a submission was in flight and the error is one
  // of the three listed codes.
  if (code == kSubmitImageReplyNotification) {
    if (isSubmiting_ && (error == -1001 || error == -1004 || error == -1011))
      LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(StatEventId::Action_PublishComment_Unusual,
                                                              StatEventId::Label::PublishCommentUnusual);
    isSubmiting_ = false;
  }
  // Any failure re-enables the top-right button and stops the footer spinner, so getMore can ask
  // again.
  enableTopRightBtn_ = true;
  stopFooter();
  HTTPConnection::displayNetworkStatus(error);
  // For these codes the footer keeps a weak-network tip.
  if ((error == 1 || error == 2 || error == -1005 || error == -1009) && loadingMoreView_)
    loadingMoreView_->setStoppingTips(kWeakNetworkTips);
}

void KLImageReplyViewController::stopFooter() {
  if (loadingMoreView_) loadingMoreView_->setShowActivityIndicator(false);
}

// Copies detail fields into the shared entity; the signature is taken only if none is known, and
// voice data only if no length is known and voice_dur is above 0, e.g. "12" sets the length, id
// and showAudio, while "0" leaves them alone.
void KLImageReplyViewController::refreshPictureEntity(const pf::Value& reply) {
  auto& e = *imageDetailEntity_;
  // A key the reply lacks keeps what the page knows: an owner uid emptied here would go into
  // every later request about this picture.
  auto take = [&](const char* key, std::string& field) {
    if (auto text = EntityText::read(reply, key)) field = EntityText::textRule(*text);
  };
  take("kiss_count", e.kissCount);
  take("reply_count", e.commentCount);
  take("view_count", e.visitorCount);
  take("msg_create_time", e.createTime);
  take("owner_head", e.portraitId);
  take("owner_nick_name", e.nickname);
  take("owner_uid", e.uid);
  take("district", e.location);
  if (auto gift = EntityText::read(reply, "gift_enable")) e.giftEnable = EntityText::boolValue(*gift);
  if (e.sign.empty()) take("content", e.sign);
  const std::string dur = EntityText::readOr(reply, "voice_dur");
  if (e.audioLendth.empty() && EntityText::doubleValue(dur) > 0) {
    e.audioLendth = dur;
    e.audioId = EntityText::textRule(EntityText::readOr(reply, "voice_contsign"));
    e.showAudio = EntityText::doubleValue(e.audioLendth) > 0;
  }
  // Pages opened with flagFrom_ 1 refresh their title, info bar and avatar from the new data after
  // kTitleDelay.
  if (flagFrom_ == 1) scheduleTitleRefresh();
}

void KLImageReplyViewController::scheduleTitleRefresh() {
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  pf::after(kTitleDelay, [weak] {
    auto page = weak.lock();
    if (!page) return;
    page->initNavigationTitleViewWithTitle(page->imageDetailEntity_->nickname);
    page->pictureInfoBarView_->loadData(*page->imageDetailEntity_);
    page->loadOwnerAvatar();
  });
}

// Pushes the entity into the header. The location is right-aligned to x 305: text measuring 80
// gives a label at 225 and the pin at 216; width is capped at 190.
void KLImageReplyViewController::refreshCountInfo() {
  const auto& e = *imageDetailEntity_;
  lReplyCount_->setText(e.commentCount + " 条评论");
  pictureInfoBarView_->lVisitCount()->setText("  " + e.visitorCount + "次查看");
  auto location = pictureInfoBarView_->lLocation();
  auto pin = pictureInfoBarView_->locationImageView();
  if (e.location.empty()) {
    location->setText("");
    pin->setHidden(true);
  } else {
    const double width = std::min(190.0, pf::measureText(e.location, pf::Font::system(11), {1000, 100}).width);
    auto f = location->frame();
    location->setFrame({305 - width, f.y(), width, f.height()});
    location->setText(e.location);
    auto p = pin->frame();
    pin->setFrame({305 - width - 9, 23, p.width(), p.height()});
    pin->setHidden(false);
  }
  btnKiss_->setTitle(kissTitle(e.kissCount), pf::ControlState::Normal);
  // The no-comment tip follows the server count alone, not the local changes.
  setNoCommentTipsShown(intOf(e.commentCount) == 0);
  showVoiceButton(e.showAudio);
  lPicInfo_->setText(e.sign);
  // This only ever reveals the gift button; it is never hidden here again.
  if (e.giftEnable && e.uid != ownUid()) btnAddGift_->setHidden(false);
}

// Hiding removes the tip from the table; the label is made once and reused.
void KLImageReplyViewController::setNoCommentTipsShown(bool shown) {
  if (!shown) {
    if (lNoCommentTips_) lNoCommentTips_->removeFromSuperview();
    return;
  }
  if (!lNoCommentTips_) {
    // The tip sits just under the header, 40 lower when the voting strip is present.
    const double y = imageHeightDisplay_ + kHeaderBelowPicture + (bgVotingView_ ? 40 : 0);
    lNoCommentTips_ = pf::Label::create({0, y, view()->bounds().width(), 50});
    lNoCommentTips_->setText(kNoCommentTips);
    lNoCommentTips_->setFont(pf::Font::system(13));
    lNoCommentTips_->setTextColor(Hex::colorWithHex(0xFF999999));
    lNoCommentTips_->setTextAlignment(pf::TextAlignment::Center);
    lNoCommentTips_->setBackgroundColor(pf::Color::clear());
  }
  lNoCommentTips_->setHidden(false);
  if (!lNoCommentTips_->superview()) tableView_->addSubview(lNoCommentTips_);
}

// Wraps the header in currentView_, 40 points taller, with the strip on top and oldView_ moved
// down 40; a second call does nothing.
void KLImageReplyViewController::showVotingStrip(const pf::Value& prom) {
  if (bgVotingView_) return;
  const auto header = oldView_->frame();
  currentView_ = pf::View::create({0, 0, 320, header.height() + 40});
  currentView_->setBackgroundColor(pf::Color::clear());
  auto strip = pf::ImageView::create({0, 0, 320, 40});
  strip->setImage(AppImages::named("zq_huodong_bg@2x.png"));
  strip->setUserInteractionEnabled(true);
  bgVotingView_ = strip;
  currentView_->addSubview(strip);
  oldView_->removeFromSuperview();
  oldView_->setFrame({0, 40, header.width(), header.height()});
  currentView_->addSubview(oldView_);
  auto text = pf::Label::create({10, 5, 210, 30});
  text->setBackgroundColor(pf::Color::clear());
  text->setTextColor(pf::Color::white());
  text->setFont(pf::Font::boldSystem(15));
  text->setText(prom.isText() ? prom.text() : std::string());
  strip->addSubview(text);
  // The icon follows the measured text 12 points on, and the text is capped at 210 so the icon
  // never reaches the vote button at 240.
  const double textWidth =
      prom.isText() ? std::min(210.0, pf::measureText(prom.text(), pf::Font::boldSystem(15), {210, 1000}, pf::LineBreakMode::TruncateTail).width) : 0.0;
  auto icon = pf::ImageView::create({textWidth + 12, 13, 10, 15});
  icon->setImage(AppImages::named("zq_huodong_icon@2x.png"));
  strip->addSubview(icon);
  auto vote = pf::Button::create(pf::ButtonType::Custom, {240, 5, 70, 30});
  vote->setBackgroundImage(AppImages::named("zq_huodong_button_changepic_normal@2x.png"), pf::ControlState::Normal);
  vote->setBackgroundImage(AppImages::named("zq_huodong_button_changepic_click@2x.png"),
                           pf::ControlState::Highlighted);
  vote->setTitle(std::string("为我投票"), pf::ControlState::Normal);
  vote->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  vote->setFont(pf::Font::boldSystem(14));
  strip->addSubview(vote);
  wireVoteButton(vote);
  tableView_->setTableHeaderView(currentView_);
  // An existing tip moves down with the header; one made later gets the 40 from
  // setNoCommentTipsShown.
  if (lNoCommentTips_) {
    auto f = lNoCommentTips_->frame();
    lNoCommentTips_->setFrame({f.x(), imageHeightDisplay_ + kHeaderBelowPicture + 40, f.width(), f.height()});
  }
}

// Rebuilds the strip from scratch: old avatars, uids and the more button go first, then an empty
// list shows the no-visitor tip.
void KLImageReplyViewController::loadVisitorViewWithArray(std::vector<std::shared_ptr<VisitorEntity>> visitors) {
  arrayImageVisitor_ = std::move(visitors);
  for (auto& b : visitorButtons_) b->removeFromSuperview();
  visitorButtons_.clear();
  visitorUids_.clear();
  if (btnVisitorMore_) btnVisitorMore_->removeFromSuperview();
  btnVisitorMore_.reset();
  if (arrayImageVisitor_.empty()) {
    if (!lNoVisitorTips_) {
      lNoVisitorTips_ = pf::Label::create({0, 0, view()->bounds().width(), 50});
      lNoVisitorTips_->setText(kNoVisitorTips);
      lNoVisitorTips_->setFont(pf::Font::system(13));
      lNoVisitorTips_->setTextColor(Hex::colorWithHex(0xFF999999));
      lNoVisitorTips_->setTextAlignment(pf::TextAlignment::Center);
      lNoVisitorTips_->setBackgroundColor(pf::Color::clear());
    }
    if (!lNoVisitorTips_->superview()) viewVisitor_->addSubview(lNoVisitorTips_);
    return;
  }
  if (lNoVisitorTips_) lNoVisitorTips_->removeFromSuperview();
  // At most kVisitorsShown avatars, 45 apart from x 10: 10, 55, 100 and so on; a longer list also
  // gets the more button at x 280.
  const std::size_t shown = std::min<std::size_t>(arrayImageVisitor_.size(), kVisitorsShown);
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& visitor = arrayImageVisitor_[i];
    auto avatar = HeadView::initWithFrame({10 + 45.0 * static_cast<double>(i), 10, 30, 30});
    WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
        avatar, Command::getImageUrlWithID_imageSize_isEdit_isHead(visitor->portraitId, "b160_160", true, true),
        AppImages::named(kCommentCellPlaceholder), true);
    avatar->refreshImageWithEntity(visitor);
    // The uid stays text: an integer tag would turn a long uid into another user's.
    avatar->addTarget(weak, [weak, uid = visitor->uid] {
      if (auto page = weak.lock()) page->goUserInfo(uid);
    }, pf::ControlEvent::TouchUpInside);
    viewVisitor_->addSubview(avatar);
    visitorButtons_.push_back(avatar);
    visitorUids_.push_back(visitor->uid);
  }
  if (arrayImageVisitor_.size() > kVisitorsShown) {
    btnVisitorMore_ = pf::Button::create(pf::ButtonType::Custom, {280, 10, 30, 30});
    btnVisitorMore_->setImage(AppImages::named("icon_visitor_more"), pf::ControlState::Normal);
    btnVisitorMore_->addTarget(weak, [weak] {
      if (auto page = weak.lock()) page->goVisitorViewController();
    }, pf::ControlEvent::TouchUpInside);
    viewVisitor_->addSubview(btnVisitorMore_);
  }
}

// ---- Comments

void KLImageReplyViewController::commentsReplied(const pf::Value& reply) {
  // return_num 0 means no more comments: the footer is disabled and later getMore calls stop at
  // once.
  replyCount_ = intOf(EntityText::readOr(reply, "return_num"));
  if (replyCount_ == 0) {
    loadingMoreView_->setEnabled(false);
    stopFooter();
    return;
  }
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  const unsigned generation = generation_;
  // Parsed on a background queue; the result is used only if generation_ still matches, so answers
  // from before cancelRequests are dropped.
  pf::OperationQueue::global().add([weak, generation, reply] {
    auto page = KLMessageData::shared()->arrayImageReplyEntitysWithDictionary(reply);
    pf::OperationQueue::mainQueue().add([weak, generation, page = std::move(page)] {
      auto self = weak.lock();
      if (self && self->generation_ == generation) self->takeComments(page);
    });
  });
}

void KLImageReplyViewController::takeComments(const std::vector<std::shared_ptr<KLImageReplyEntity>>& page) {
  // A page without rows keeps the cursor: starting again from 0 would list the oldest comments
  // after the newest ones.
  if (auto last = KLMessageData::ridOfLastImageReplyWithArray(page)) flagOffset_ = *last;
  // Comments already listed, matched by rid, are skipped so repeated pages never show a row twice.
  const std::size_t before = arrayReply_.size();
  for (const auto& reply : page) {
    if (!reply) continue;
    if (KLMessageData::rowAtImageReplyArray_rid(arrayReply_, reply->rid) < 0) arrayReply_.push_back(reply);
  }
  // Rows already listed count as none: asking on would bring them again.
  waitsForUser_ = arrayReply_.size() == before;
  stopFooter();
  loadingMoreView_->setEnabled(true);
  tableView_->reloadData();
}

// Asks for the next page unless paging has ended or a request is already out, with the footer's
// indicator serving as the in-flight flag.
void KLImageReplyViewController::getMore() {
  if (replyCount_ == 0) {
    stopFooter();
    return;
  }
  if (loadingMoreView_->showActivityIndicator()) return;
  loadingMoreView_->setShowActivityIndicator(true);
  requestComments();
}

int KLImageReplyViewController::tableView_numberOfRowsInSection(pf::TableView&, int) {
  return static_cast<int>(arrayReply_.size());
}

// Text height plus 30, never under 50: 12 gives 50, 40 gives 70.
std::optional<double> KLImageReplyViewController::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayReply_.size()) return kMinRowHeight;
  const double h = arrayReply_[static_cast<std::size_t>(ip.row)]->attLabelSize.get("height").asReal();
  return std::max(h + 30, kMinRowHeight);
}

std::shared_ptr<pf::TableViewCell> KLImageReplyViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                               pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KLImageCommentCell>(
      tv.dequeueReusableCellWithIdentifier(KLImageCommentCell::kReuseIdentifier));
  if (!cell) {
    cell = KLImageCommentCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default,
                                                             KLImageCommentCell::kReuseIdentifier);
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    // The targets are set once a cell; a tap finds its comment through the row the cell shows now.
    std::weak_ptr<KLImageReplyViewController> weak = selfPage();
    std::weak_ptr<KLImageCommentCell> weakCell = cell;
    auto commentOf = [weak, weakCell]() -> std::shared_ptr<KLImageReplyEntity> {
      auto page = weak.lock();
      auto c = weakCell.lock();
      if (!page || !c || !page->tableView_) return nullptr;
      auto ip = page->tableView_->indexPathForCell(c.get());
      if (!ip || ip->row < 0 || static_cast<std::size_t>(ip->row) >= page->arrayReply_.size()) return nullptr;
      return page->arrayReply_[static_cast<std::size_t>(ip->row)];
    };
    cell->btnHeadView()->addTarget(weak, [weak, commentOf] {
      auto page = weak.lock();
      if (auto comment = commentOf(); page && comment) page->goUserInfo(comment->uid);
    }, pf::ControlEvent::TouchUpInside);
    // Reply fires on touch down, not on release.
    cell->btnReply()->addTarget(weak, [weak, commentOf] {
      auto page = weak.lock();
      if (auto comment = commentOf(); page && comment) page->reply(comment->rid);
    }, pf::ControlEvent::TouchDown);
  }
  const int count = static_cast<int>(arrayReply_.size());
  if (ip.row < 0 || ip.row >= count) return cell;
  // Prefetch starts once the row is within four fifths of a page of the end: with kPageSize 20 and
  // 40 rows, row 25 asks (25 + 16 > 40) unless paging ended or the last page brought nothing new.
  if (ip.row + kPageSize * 4 / 5 > count && replyCount_ != 0 && !waitsForUser_) getMore();
  // A cell showing the open row is closed first, so a reused cell never appears with a stale slid
  // frame.
  if (tempIndexPath_ && *tempIndexPath_ == ip.row) {
    refreshCellWithIndexPath_showType(ip.row, kRowClosed);
    tempIndexPath_.reset();
  }
  fillCommentCell(*cell, arrayReply_[static_cast<std::size_t>(ip.row)]);
  return cell;
}

// The comment is drawn in rank style when its portraitTitle is above 0 or its role is 2, 3 or 4;
// role 1 hides the reply button.
void KLImageReplyViewController::fillCommentCell(KLImageCommentCell& cell,
                                                 const std::shared_ptr<KLImageReplyEntity>& comment) {
  const auto& reply = *comment;
  const int role = intOf(reply.role);
  const bool ranked = intOf(reply.portraitTitle) > 0 || role == 2 || role == 3 || role == 4;
  cell.attributedLabelWithImageReplyEntity_isRank(reply, ranked);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      cell.btnHeadView(), Command::getImageUrlWithID_imageSize_isEdit_isHead(reply.portraitID, "b160_160", true, true),
      AppImages::named(kCommentCellPlaceholder), true);
  cell.btnHeadView()->refreshImageWithEntity(comment);
  cell.btnReply()->setHidden(role == 1);
  cell.lTime()->setText(KLCommon::dateTransform_afterCheckingUTC(reply.addtime, true));
  cell.setNeedsDisplay();
}

// Tapping the open row closes it; tapping another closes the open one and slides the new one open
// with a delete or report button.
void KLImageReplyViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  tv.deselectRowAtIndexPath(ip, false);
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= arrayReply_.size()) return;
  const std::string own = ownUid();
  // The owner of a picture may delete any comment on it.
  const int type = (arrayReply_[static_cast<std::size_t>(ip.row)]->uid == own || imageDetailEntity_->uid == own)
                       ? kRowDelete
                       : kRowReport;
  if (tempIndexPath_ && *tempIndexPath_ == ip.row) {
    refreshCellWithIndexPath_showType(ip.row, kRowClosed);
    tempIndexPath_.reset();
  } else {
    if (tempIndexPath_) refreshCellWithIndexPath_showType(*tempIndexPath_, kRowClosed);
    refreshCellWithIndexPath_showType(ip.row, type);
    tempIndexPath_ = ip.row;
  }
  // indexPath_ records the last tapped row whether it opened or closed.
  indexPath_ = ip.row;
}

// Both buttons are removed first, so at most one row button exists at a time; an off-screen row
// gets no button and no slide.
void KLImageReplyViewController::refreshCellWithIndexPath_showType(int row, int type) {
  if (btnDelete_) btnDelete_->removeFromSuperview();
  if (btnReport_) btnReport_->removeFromSuperview();
  btnDelete_.reset();
  btnReport_.reset();
  auto cell = tableView_->cellForRowAtIndexPath({0, row});
  if (!cell) return;
  const bool open = type != kRowClosed && row >= 0 && static_cast<std::size_t>(row) < arrayReply_.size();
  if (open) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {320 - kRowButtonWidth, cell->frame().y() + 6,
                                                              kRowButtonWidth, kRowButtonWidth});
    button->setBackgroundColor(pf::Color::clear());
    const char* image = type == kRowDelete ? "icon_delete_comment_h" : "icon_comment_report";
    button->setImage(AppImages::named(image), pf::ControlState::Normal);
    button->setImage(AppImages::named(image), pf::ControlState::Highlighted);
    // The tag carries the comment's rid as an int; rowButtonTapped reads the rid from the open row
    // instead.
    button->setTag(intOf(arrayReply_[static_cast<std::size_t>(row)]->rid));
    std::weak_ptr<KLImageReplyViewController> weak = selfPage();
    button->addTarget(weak, [weak, type] {
      if (auto page = weak.lock()) page->rowButtonTapped(type);
    }, pf::ControlEvent::TouchDown);
    tableView_->addSubview(button);
    (type == kRowDelete ? btnDelete_ : btnReport_) = button;
  }
  // The table lays its rows out again when its subviews change: let it, then slide from the
  // row's own place so that opening and closing always end where they should.
  tableView_->layoutIfNeeded();
  const pf::Rect place = tableView_->rectForRowAtIndexPath({0, row});
  // Opening grows the row leftward by the button width and keeps its right edge: with
  // kRowButtonWidth 44 and a row at x 0, 320 wide, the open frame is x -44, 364 wide.
  const pf::Rect target = open ? pf::Rect{place.x() - kRowButtonWidth, place.y(), place.width() + kRowButtonWidth,
                                          place.height()}
                               : place;
  pf::View::animate(open ? kRowOpenDuration : kRowCloseDuration, 0, pf::AnimationOption::CurveLinear,
                    [cell, target] { cell->setFrame(target); });
}

void KLImageReplyViewController::rowButtonTapped(int type) {
  // The sheet acts on the open row's comment, whatever is tapped before it is answered.
  if (!tempIndexPath_ || static_cast<std::size_t>(*tempIndexPath_) >= arrayReply_.size()) return;
  const std::string rid = arrayReply_[static_cast<std::size_t>(*tempIndexPath_)]->rid;
  if (type == kRowDelete) showDeleteActionSheet(rid);
  else showReportActionSheet(rid);
}

// Closes any open row; used when the page goes away.
void KLImageReplyViewController::reframeCell() {
  if (!tempIndexPath_ || !tableView_) return;
  refreshCellWithIndexPath_showType(*tempIndexPath_, kRowClosed);
  tempIndexPath_.reset();
}

void KLImageReplyViewController::scrollViewWillBeginDragging(pf::ScrollView& sv) {
  // The starting offset is kept for the load-more check when dragging ends.
  scrollviewOffsetY_ = sv.contentOffset().y;
  // Any drag clears waitsForUser_, so prefetching may try again after a page that brought nothing
  // new.
  waitsForUser_ = false;
  if (commentBarView_ && commentBarView_->isRaisedReplyBar()) commentBarView_->setInputStatusNormal();
}

void KLImageReplyViewController::scrollViewDidEndDragging_willDecelerate(pf::ScrollView& sv, bool) {
  // Only the scroll view tagged 0 loads more.
  if (sv.tag() != 0) return;
  const double y = sv.contentOffset().y;
  // Loads when the drag moved up 30 or more and reached the bottom: from 500 to 540 with a
  // 400-tall frame and 930 of content, 940 >= 930 loads.
  if (y - scrollviewOffsetY_ >= kDragToLoad && y + sv.frame().height() >= sv.contentSize().height) getMore();
}

// ---- Comment bar against scrolling and the keyboards

void KLImageReplyViewController::scrollViewDidScroll(pf::ScrollView& sv) {
  // The lowered bar follows scrolling only when the picture leaves less than a bar's height below
  // it; otherwise initCommentBarView already raised it.
  if (&sv != tableView_.get() || !commentBarView_ || commentBarView_->isRaisedReplyBar()) return;
  const pf::Rect f = view()->frame();
  const double W = f.width(), H = f.height();
  if (H - imageHeightDisplay_ >= KLCommentBarView::kReplyBarHeight) return;
  const bool tips = commentBarView_->shouldDisplayReplyTips();
  // The bar rises at k points per scrolled point until it reaches lift, and range * k equals lift
  // in both cases (170 * 0.5 = 85, 150 / 3 = 50), so it joins the fixed position without a jump;
  // scrolling 90 without tips lifts it 30.
  const double range = tips ? 170 : 150;
  const double k = tips ? 0.5 : 1.0 / 3.0;
  const double lift = tips ? 85 : 50;
  const double y = sv.contentOffset().y;
  if (y < 0) {
    commentBarView_->setFrame({0, H, 320, 305});
    tableView_->setFrame({0, 0, W, H});
  } else if (y <= range) {
    commentBarView_->setFrame({0, H - y * k, 320, 305});
    tableView_->setFrame({0, 0, W, H - y * k});
  } else {
    // Past the range the frames are set only if they differ, as this runs on every scroll step.
    if (commentBarView_->frame().y() != H - lift) commentBarView_->setFrame({0, H - lift, 320, 305});
    if (tableView_->frame().height() != H - lift) tableView_->setFrame({0, 0, W, H - lift});
  }
}

// The table ends above the bar, which sits below points up from the bottom.
void KLImageReplyViewController::layoutTableAbove(double below) {
  const double B = view()->bounds().height();
  auto table = tableView_;
  pf::View::animate(KLCommentBarView::kMoveDuration, 0,
                    pf::AnimationOption::BeginFromCurrentState | pf::AnimationOption::CurveEaseInOut, [table, B, below] {
                      auto f = table->frame();
                      table->setFrame({f.x(), f.y(), f.width(), B - below - KLCommentBarView::kReplyBarHeight});
                    });
}

void KLImageReplyViewController::keyboardWillShow(const pf::Notification& n) {
  if (!handlesKeyboard() || !commentBarView_) return;
  const pf::Value end = n.userInfo.get(pf::kKeyboardFrameEndUserInfoKey);
  // The table shrinks to clear the keyboard and bar before the bar moves itself.
  layoutTableAbove(end.get("height").asReal());
  commentBarView_->keyboardWillShow(n);
}

void KLImageReplyViewController::keyboardWillHide(const pf::Notification& n) {
  if (!handlesKeyboard() || !commentBarView_) return;
  commentBarView_->keyboardWillHide(n);
  // A table already at full height has nothing to restore.
  if (tableView_->frame().height() == view()->bounds().height()) return;
  // A lowered bar brings the table back to just above it; a raised bar with the emoji view open
  // keeps the table above the emoji view.
  if (!commentBarView_->isRaisedReplyBar()) layoutTableAbove(0);
  else if (commentBarView_->emojiView() && commentBarView_->emojiView()->isShowedEmoji()) layoutTableAbove(emojiHeight());
}

// Falls back to KLEmojiView::kHeight when no emoji view exists.
double KLImageReplyViewController::emojiHeight() const {
  // The emoji keyboard is the bar's own view, whatever height the system keyboard has.
  auto emoji = commentBarView_ ? commentBarView_->emojiView() : nullptr;
  return emoji ? emoji->frame().height() : KLEmojiView::kHeight;
}

void KLImageReplyViewController::emojiViewWillShow() {
  if (!handlesKeyboard() || !commentBarView_) return;
  if (!commentBarView_->isRaisedReplyBar()) layoutTableAbove(emojiHeight());
}

// When the emoji view closes while typing goes on, the system keyboard handler sizes the table
// instead, hence the first-responder check.
void KLImageReplyViewController::emojiViewWillHide() {
  if (!handlesKeyboard() || !commentBarView_) return;
  if (tableView_->frame().height() == view()->bounds().height()) return;
  if (!commentBarView_->isRaisedReplyBar()) {
    layoutTableAbove(0);
  } else if (commentBarView_->emojiView() && commentBarView_->emojiView()->isShowedEmoji() &&
             !commentBarView_->tvComment()->isFirstResponder()) {
    layoutTableAbove(emojiHeight());
  }
}

void KLImageReplyViewController::observeKeyboards() {
  // Old observers go first, so calls from both viewDidLoad and viewWillAppear never double them;
  // this also drops the did-become-active observer, which viewWillAppear adds again.
  stopObserving();
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  auto on = [&](const char* name, void (KLImageReplyViewController::*handler)(const pf::Notification&)) {
    observers_.push_back(center.addObserver(name, weak, [weak, handler](const pf::Notification& n) {
      if (auto page = weak.lock()) ((*page).*handler)(n);
    }));
  };
  on(pf::kKeyboardWillShowNotification, &KLImageReplyViewController::keyboardWillShow);
  on(pf::kKeyboardWillHideNotification, &KLImageReplyViewController::keyboardWillHide);
  observers_.push_back(center.addObserver(kEmojiViewWillShowNotification, weak, [weak](const pf::Notification&) {
    if (auto page = weak.lock()) page->emojiViewWillShow();
  }));
  observers_.push_back(center.addObserver(kEmojiViewWillHideNotification, weak, [weak](const pf::Notification&) {
    if (auto page = weak.lock()) page->emojiViewWillHide();
  }));
}

void KLImageReplyViewController::stopObserving() {
  for (auto token : observers_) pf::NotificationCenter::shared().removeObserver(token);
  observers_.clear();
}

// ---- Comment bar and lifecycle

void KLImageReplyViewController::initCommentBarView() {
  if (commentBarView_) return;
  auto v = view();
  const double H = v->bounds().height();
  commentBarView_ = KLCommentBarView::initWithFrame({0, H, 320, 305});
  commentBarView_->setBackgroundColor(pf::Color::clear());
  commentBarView_->setDelegate(std::static_pointer_cast<KLCommentBarViewDelegate>(selfPage()));
  v->addSubview(commentBarView_);
  if (H - imageHeightDisplay_ >= KLCommentBarView::kReplyBarHeight) {
    auto bar = commentBarView_;
    pf::View::animate(kBarRaiseDuration, 0, 0, [bar, H] { bar->setFrame({0, H - KLCommentBarView::kReplyBarHeight, 320, 305}); });
  }
  commentBarView_->initEmojiView();
  // The tap on the table lowers a raised bar; BarTapGate lets it fire only outside the bar.
  tapGate_ = std::make_shared<BarTapGate>(commentBarView_);
  tapRecognizer_ = pf::TapGesture::create();
  std::weak_ptr<KLCommentBarView> weakBar = commentBarView_;
  tapRecognizer_->addTarget([weakBar](pf::GestureRecognizer&) {
    if (auto bar = weakBar.lock()) bar->setInputStatusNormal();
  });
  tapRecognizer_->setDelegate(tapGate_);
  tableView_->addGestureRecognizer(tapRecognizer_);
  if (isHorizonScroll_) {
    // The pager stops sideways scrolling while this bar is up.
    std::weak_ptr<KLImageReplyViewController> weak = selfPage();
    commentBarView_->setRaisedReplyBarObserver([weak](bool raised) {
      auto page = weak.lock();
      if (!page) return;
      if (auto pager = page->imageBrowseDelegate_.lock()) pager->raiseReplyBarChange(raised);
    });
  }
}

// The recognizer and gate go first, then the bar's observer, emoji view and the bar itself;
// without a bar the rest is skipped.
void KLImageReplyViewController::removeCommentBarView() {
  if (tapRecognizer_) tableView_->removeGestureRecognizer(tapRecognizer_);
  tapRecognizer_.reset();
  tapGate_.reset();
  if (!commentBarView_) return;
  commentBarView_->setRaisedReplyBarObserver(nullptr);
  commentBarView_->removeEmojiView();
  commentBarView_->removeFromSuperview();
  commentBarView_.reset();
}

void KLImageReplyViewController::resetCommentBarView() {
  if (commentBarView_) commentBarView_->setInputStatusNormal();
}

void KLImageReplyViewController::deallocCommentBarView() { removeCommentBarView(); }

// Cancels this page's requests and bumps generation_, so background parses already running discard
// their results.
void KLImageReplyViewController::cancelRequests() {
  if (auto http = HTTPConnection::sharedInstance())
    http->cancleDataRequest(std::static_pointer_cast<RequestCallback>(selfPage()));
  ++generation_;
}

// Shows the message only after a kPictureGone answer.
void KLImageReplyViewController::displayNoSuchMessage() {
  if (noSuchMessage_) FeedSupport::showHud(kNoSuchMessage, true);
}

void KLImageReplyViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) {
    nav->setNavigationBarHidden(false, true);
    nav->setRightBarButtonItemWithType(RightButtonTypeMore);
    nav->setRightButtinDelegate(std::static_pointer_cast<KLNavigationControllerDelegate>(selfPage()));
    initNavigationTitleViewWithTitle(imageDetailEntity_->nickname);
  }
  // The keyboard observers are made again each time the page appears, since viewWillDisappear
  // removes them.
  observeKeyboards();
  // The comments are shown again when the app comes back.
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  observers_.push_back(pf::NotificationCenter::shared().addObserver(
      pf::kApplicationDidBecomeActiveNotification, weak, [weak](const pf::Notification&) {
        if (auto page = weak.lock(); page && page->tableView_) page->tableView_->reloadData();
      }));
}

void KLImageReplyViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // Outside the pager the bar appears each time the page does and goes in viewDidDisappear.
  if (!isHorizonScroll_) initCommentBarView();
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName(StatEventId::Page::ViewImageDetail);
}

void KLImageReplyViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  resetCommentBarView();
  // The opener gets the delta before it is folded in and reset below.
  if (auto d = delegate_.lock()) d->countCommentEntity_num(callBackEntity_, flagCoutChanges_);
  // The opener has been told; the page's own count keeps the change, or the label would lose it
  // on the next comment.
  if (flagCoutChanges_ != 0)
    imageDetailEntity_->commentCount =
        std::to_string(EntityText::longLongValue(imageDetailEntity_->commentCount) + flagCoutChanges_);
  flagCoutChanges_ = 0;
  // Any open row closes and the voice player stops, so nothing carries over to the next
  // appearance.
  reframeCell();
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName(StatEventId::Page::ViewImageDetail);
  stopObserving();
  if (auto nav = navigationController()) nav->setTitle(imageDetailEntity_->nickname);
}

// Rebuilt on every call; the owner button spans the whole title and its icon is inset 170 so it
// sits to the right of the 170-wide label.
void KLImageReplyViewController::initNavigationTitleViewWithTitle(const std::string& title) {
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (!nav) return;
  titleView_ = pf::View::create({0, 0, 200, 44});
  titleLabel_ = pf::Label::create({0, 0, 170, 44});
  titleLabel_->setFont(pf::Font::boldSystem(18));
  titleLabel_->setTextColor(pf::Color::white());
  titleLabel_->setTextAlignment(pf::TextAlignment::Center);
  titleLabel_->setBackgroundColor(pf::Color::clear());
  titleLabel_->setText(title);
  titleView_->addSubview(titleLabel_);
  auto owner = pf::Button::create(pf::ButtonType::Custom, {0, 8, 200, 29});
  owner->setImage(AppImages::named("btn_personal_info"), pf::ControlState::Normal);
  owner->setImage(AppImages::named("btn_personal_info_h"), pf::ControlState::Highlighted);
  owner->setImageEdgeInsets({0, 170, 0, 0});
  std::weak_ptr<KLImageReplyViewController> weak = selfPage();
  owner->addTarget(weak, [weak] {
    if (auto page = weak.lock()) page->goUserInfo(page->imageDetailEntity_->uid, StatEventId::Label::FromImageDetail);
  }, pf::ControlEvent::TouchUpInside);
  titleView_->addSubview(owner);
  nav->setTitleView_viewController(titleView_, selfPage());
}

// A user who is not signed in is sent to login and nothing else happens.
void KLImageReplyViewController::goUserInfo(const std::string& uid, const char* from) {
  auto session = LoginManage::instance();
  if (!session->isLogin()) {
    session->loginAction(selfPage());
    return;
  }
  // The uid goes on as the server sent it: read as a 32-bit tag a long uid would open another
  // user's profile.
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(StatEventId::Enter_OtherProfile, from);
  goUserInfoWithUid(uid);
}

void KLImageReplyViewController::viewDidDisappear(bool animated) {
  pf::ViewController::viewDidDisappear(animated);
  // Outside the pager the bar is made again by viewDidAppear, so it is removed here each time the
  // page leaves.
  if (!isHorizonScroll_) removeCommentBarView();
}
