/*
 * Runs a live room split into two halves: the anchor's messages on top (a table in chat rooms, a
 * video player in video rooms) and the audience's messages below, with an input bar at the foot.
 * viewDidLoad builds the halves and sends the first requests; viewDidAppear adds the input bar,
 * the tap gestures and polling; viewWillDisappear cancels audio and polls and drops the observers
 * that viewWillAppear added. Callbacks capture the room weakly, and the room hands itself out
 * through selfRoom, so it must be created by init and owned by a shared_ptr. Each anchor list
 * refresh queues the viewer's unheard finished clips and plays them after kAutoPlayDelay. Sending
 * checks the trimmed text's UTF-16 length, and isSubmiting_ blocks further sends while it is set.
 */
#include "liveroom/KLLiveRoomViewController.h"

#include <algorithm>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/HeadView.h"
#include "app/KLNavigationController.h"
#include "common/BlankText.h"
#include "common/Hex.h"
#include "common/KLCommon.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomAudienceCell.h"
#include "liveroom/KLPhotoBrowser.h"
#include "liveroom/KLVoicePlayerButton.h"
#include "liveroom/LumoraPlayer.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "model/ImageDetailEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/core/utf16.h"
#include "platform/gfx/image.h"
#include "platform/media/audio_session.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap_gesture.h"
#include "player/OstravidController.h"
#include "profile/ProfileViewController.h"

namespace {

// BeginFromCurrentState starts a move made during another one from where the view is shown, rather
// than jumping to the old target first.
constexpr unsigned kEaseInOut = pf::AnimationOption::CurveEaseInOut | pf::AnimationOption::BeginFromCurrentState;
constexpr char kAnchorCellId[] = "AnchorCell";
constexpr char kAudienceCellId[] = "AudienceCell";

// Returns the named bubble image made stretchable with fixed cap insets, so its corners keep their
// shape; null when the image is missing.
std::shared_ptr<const pf::Image> stretched(const char* name) {
  auto image = AppImages::named(name);
  return image ? image->withCapInsets({30, 30, 15, 10}) : nullptr;
}

}  // namespace

std::shared_ptr<KLLiveRoomViewController> KLLiveRoomViewController::init() {
  // The constructor is reached only through here, so the room always has the shared_ptr owner that
  // shared_from_this in selfRoom needs.
  return std::shared_ptr<KLLiveRoomViewController>(new KLLiveRoomViewController());
}

KLLiveRoomViewController::KLLiveRoomViewController() = default;

KLLiveRoomViewController::~KLLiveRoomViewController() {
  if (timerPollAnchor_) timerPollAnchor_->invalidate();
  if (timerPollAudience_) timerPollAudience_->invalidate();
  if (recordTimer_) recordTimer_->invalidate();
  if (interruptionListener_) pf::AudioSession::shared().removeInterruptionListener(interruptionListener_);
}

std::shared_ptr<KLLiveRoomViewController> KLLiveRoomViewController::selfRoom() {
  return std::static_pointer_cast<KLLiveRoomViewController>(shared_from_this());
}

bool KLLiveRoomViewController::isHost() const {
  // An empty anchor uid never makes a host, even when ownUid is empty as well.
  return !anchorEntity_->uid.empty() && anchorEntity_->uid == ownUid();
}

double KLLiveRoomViewController::tableViewHeight() const {
  // The halves share the screen under the navigation bar (a chat room) above the input bar.
  const double screen = pf::Screen::bounds().height();
  return isVideoRoom_ ? (screen - kBarHeight) / 2 : (screen - 44 - kBarHeight) / 2;
}

// ---- Life cycle.

void KLLiveRoomViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // A room pushed without setAnchorEntity gets an empty anchor, so isHost is false and every later
  // anchorEntity_ read has an object.
  if (!anchorEntity_) anchorEntity_ = FansEntity::create();
  // The room's kind is read once here; a later change to the entity's flag is not followed.
  isVideoRoom_ = anchorEntity_->isVideoAnchor;
  auto v = view();
  v->setBackgroundColor(pf::Color(0xFF2B2B2Bu));
  const double w = v->bounds().width(), h = tableViewHeight();
  buildBackgrounds();
  // The audience table must exist before initTipsView, which adds the welcome label to it.
  initTableViewAudienceWithFrame({0, h, w, h});
  initTipsView();
  initRecordingVoiceView();
  requestEnterLog();
  requestAudienceData();
  // A video room has no anchor table. Its top half is the player, fed by requestVideoUrl.
  if (isVideoRoom_) {
    requestVideoUrl();
  } else {
    initTableViewAnchorWithFrame({0, 0, w, h});
    requestAnchorData();
  }
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // The logout observer is added once for the room's life and isn't among the names
  // removeNotification drops, so a logout updates polling even while the room is hidden.
  if (!logoutObserved_) {
    logoutObserved_ = true;
    pf::NotificationCenter::shared().addObserver("SUCCESFORLOGOUT", weak, [weak](const pf::Notification&) {
      if (auto s = weak.lock()) s->updatePollStatus();
    });
  }
}

void KLLiveRoomViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto nav = navigationController();
  auto kl = std::dynamic_pointer_cast<KLNavigationController>(nav);
  const std::string& name = anchorEntity_->nickname;
  // A video room hides the navigation bar and shows its own top bar instead.
  if (isVideoRoom_) {
    if (nav) nav->setNavigationBarHidden(true, false);
    initVideoAnchorTopBar();
    if (videoAnchorTitleLabel_) videoAnchorTitleLabel_->setText(name + "-正在直播");
  } else {
    if (nav) nav->setNavigationBarHidden(false, true);
    if (kl) kl->setRightBarButtonItemWithType(3);
    initBackButton();
    // The live suffix is added only while the anchor is online.
    initNavigationTitleViewWithTitle(anchorEntity_->isOnline ? name + "-正在直播" : name);
  }
  addNotification();
  // Clears the stop flag that cancelAudioAction sets, so playback may go on once the room shows
  // again.
  stopPlaying_ = false;
  if (nav) {
    // A room left below this one falls silent.
    for (const auto& vc : nav->viewControllers()) {
      auto other = std::dynamic_pointer_cast<KLLiveRoomViewController>(vc);
      if (!other || other.get() == this) continue;
      if (other->isVideoRoom_) LumoraPlayer::playInstance()->stopPlay();
      else VoicePlayer::instance()->stopPlaying();
      break;
    }
  }
  if (isVideoRoom_) {
    auto player = LumoraPlayer::playInstance();
    const int state = player->playbackState();
    // With a known URL, a stopped or failed player fetches the URL again, and a paused one
    // resumes.
    if (!videoUrl_.empty() && (state == OstravidPlaybackStateStopped || state == OstravidPlaybackStateError))
      requestVideoUrl();
    else if (state == OstravidPlaybackStatePaused)
      player->againPlay();
  }
}

void KLLiveRoomViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // The bar and gestures are built on appearance. Their guards make later appearances reuse them.
  initInputToolBar();
  initTapGesture();
  pollAudienceAction();
  // Anchor polling runs only in chat rooms; a video room's top half is the player.
  if (!isVideoRoom_) pollAnchorAction();
}

void KLLiveRoomViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  ++delayedGeneration_;
  cancelAudioAction();
  cancelPollAction();
  removeNotification();
}

void KLLiveRoomViewController::addNotification() {
  // observing_ makes repeated calls register once, and it pairs with the same check in
  // removeNotification.
  if (observing_) return;
  observing_ = true;
  auto& center = pf::NotificationCenter::shared();
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // Show and change-frame both lead to keyboardWillShow, so a keyboard that resizes while up lays
  // the halves out again.
  auto onKeyboard = [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillShow(n);
  };
  center.addObserver(pf::kKeyboardWillShowNotification, weak, onKeyboard);
  center.addObserver(pf::kKeyboardWillChangeFrameNotification, weak, onKeyboard);
  center.addObserver(pf::kKeyboardWillHideNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->keyboardWillHide();
  });
  center.addObserver(kInputToolBarWillShowNotification, weak, [weak](const pf::Notification&) {
    auto s = weak.lock();
    // The emoji rise applies only to the audience of a chat room, the same rule keyboardWillShow
    // keeps.
    if (s && !s->isHost() && !s->isVideoRoom_) s->updateTableViewFrameInEmojiShowedStatus();
  });
  center.addObserver(kInputToolBarWillHideNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->updateTableViewFrameInNormalStatus();
  });
  center.addObserver(pf::kApplicationDidBecomeActiveNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->refreshTableStatus();
  });
  // Leaving the foreground stops playback; coming back (the observer above) reloads both tables.
  center.addObserver(pf::kApplicationWillResignActiveNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->cancelAudioAction();
  });
  // The input bar's own observers follow the room's.
  if (inputToolBar_) inputToolBar_->addNotification();
}

void KLLiveRoomViewController::removeNotification() {
  if (!observing_) return;
  observing_ = false;
  auto& center = pf::NotificationCenter::shared();
  // Removal passes the same room as owner, as weak_ptr<void>, for the seven names addNotification
  // registered.
  std::weak_ptr<void> owner = selfRoom();
  for (const char* name : {pf::kKeyboardWillShowNotification, pf::kKeyboardWillChangeFrameNotification,
                           pf::kKeyboardWillHideNotification, kInputToolBarWillShowNotification,
                           kInputToolBarWillHideNotification, pf::kApplicationDidBecomeActiveNotification,
                           pf::kApplicationWillResignActiveNotification})
    center.removeObserver(owner, name);
  if (inputToolBar_) inputToolBar_->removeNotification();
}

// ---- Building.

void KLLiveRoomViewController::buildBackgrounds() {
  auto v = view();
  const double w = v->bounds().width(), h = tableViewHeight();
  ivAnchorBackground_ = pf::ImageView::create(AppImages::named("zq_show_bg"));
  ivAnchorBackground_->setFrame({0, 0, w, h});
  // Interaction is on because in a video room the anchor tap gesture is attached to this view.
  ivAnchorBackground_->setUserInteractionEnabled(true);
  v->addSubview(ivAnchorBackground_);
  ivAudienceBackground_ = pf::ImageView::create(AppImages::named("zq_show_bg2"));
  ivAudienceBackground_->setFrame({0, h, w, h});
  v->addSubview(ivAudienceBackground_);
}

void KLLiveRoomViewController::initTableViewAnchorWithFrame(pf::Rect frame) {
  // Repeat calls keep the existing table.
  if (tableViewAnchor_) return;
  tableViewAnchor_ = pf::TableView::create(frame, pf::TableViewStyle::Plain);
  tableViewAnchor_->setBackgroundColor(pf::Color::clear());
  tableViewAnchor_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  tableViewAnchor_->setTag(kAnchorTableTag);
  tableViewAnchor_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfRoom()));
  tableViewAnchor_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfRoom()));
  view()->addSubview(tableViewAnchor_);
}

void KLLiveRoomViewController::initTableViewAudienceWithFrame(pf::Rect frame) {
  if (tableViewAudience_) return;
  tableViewAudience_ = pf::TableView::create(frame, pf::TableViewStyle::Plain);
  tableViewAudience_->setBackgroundColor(pf::Color::clear());
  tableViewAudience_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  tableViewAudience_->setTag(kAudienceTableTag);
  tableViewAudience_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfRoom()));
  tableViewAudience_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfRoom()));
  view()->addSubview(tableViewAudience_);
}

void KLLiveRoomViewController::initTipsView() {
  if (defaultTipLabel_) return;
  defaultTipLabel_ = pf::Label::create({0, 10, view()->bounds().width(), 50});
  defaultTipLabel_->setText(kWelcomeText);
  defaultTipLabel_->setNumberOfLines(2);
  defaultTipLabel_->setTextAlignment(pf::TextAlignment::Center);
  defaultTipLabel_->setTextColor(Hex::colorWithHex(0xFFC2958D));
  defaultTipLabel_->setFont(pf::Font::boldSystem(16));
  defaultTipLabel_->setBackgroundColor(pf::Color::clear());
  tableViewAudience_->addSubview(defaultTipLabel_);
}

void KLLiveRoomViewController::initInputToolBar() {
  if (inputToolBar_) return;
  auto v = view();
  // The audience bar is for everyone but the host; the host gets the chat-room or video anchor
  // bar.
  const int type = !isHost() ? KLInputToolBarTypeAudience
                   : isVideoRoom_ ? KLInputToolBarTypeVideoAnchor
                                  : KLInputToolBarTypeChatAnchor;
  // The bar sits at the bottom of the view, at a fixed width of 320.
  inputToolBar_ = KLInputToolBar::initWithFrame_superView_inputType({0, v->bounds().height() - kBarHeight, 320, kBarHeight},
                                                                  v, type);
  inputToolBar_->setDelegate(std::static_pointer_cast<KLInputToolBarDelegate>(selfRoom()));
  inputToolBar_->setSubmitTitle("发送");
  inputToolBar_->setBackgroundImage(AppImages::named("zq_show_bg_comment"));
  // A bar built while the room isn't observing drops its own observers to match the room.
  if (!observing_) inputToolBar_->removeNotification();
}

void KLLiveRoomViewController::initTapGesture() {
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  auto delegate = std::static_pointer_cast<pf::GestureRecognizerDelegate>(selfRoom());
  if (!tapRecognizerAnchor_) {
    tapRecognizerAnchor_ = pf::TapGesture::create();
    // A tap on the anchor half collapses the input bar, as a tap on the audience half does.
    tapRecognizerAnchor_->addTarget(weak, [weak](pf::GestureRecognizer&) {
      if (auto s = weak.lock()) s->tapGestureDeal();
    });
    tapRecognizerAnchor_->setDelegate(delegate);
    // A video room has no anchor table, so the gesture goes on the background image.
    if (isVideoRoom_) ivAnchorBackground_->addGestureRecognizer(tapRecognizerAnchor_);
    else tableViewAnchor_->addGestureRecognizer(tapRecognizerAnchor_);
  }
  if (!tapRecognizerAudience_) {
    tapRecognizerAudience_ = pf::TapGesture::create();
    tapRecognizerAudience_->addTarget(weak, [weak](pf::GestureRecognizer&) {
      auto s = weak.lock();
      if (s && s->inputToolBar_) s->inputToolBar_->setInputStatusNormal();
    });
    tapRecognizerAudience_->setDelegate(delegate);
    tableViewAudience_->addGestureRecognizer(tapRecognizerAudience_);
  }
}

void KLLiveRoomViewController::initBackButton() {
  auto kl = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (!backButton_) {
    backButton_ = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
    auto image = AppImages::named("zq_icon_back");
    backButton_->setImage(image, pf::ControlState::Normal);
    backButton_->setImage(image, pf::ControlState::Highlighted);
    backButton_->setAdjustsImageWhenHighlighted(false);
    std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
    backButton_->addTarget(weak, [weak] {
      if (auto s = weak.lock()) s->backPush();
    }, pf::ControlEvent::TouchUpInside);
  }
  // A KLNavigationController takes the button together with the room; any other controller gets a
  // plain bar item.
  if (kl) kl->setLeftButton_viewController(backButton_, selfRoom());
  else navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(backButton_));
}

void KLLiveRoomViewController::setTitleText(const std::string& text) {
  // A video room's title lives in its own top bar label; a chat room's lives in the navigation
  // title.
  if (isVideoRoom_) {
    if (videoAnchorTitleLabel_) videoAnchorTitleLabel_->setText(text);
  } else {
    initNavigationTitleViewWithTitle(text);
  }
}

void KLLiveRoomViewController::initNavigationTitleViewWithTitle(const std::string& title) {
  setTitle(title);
  // The label is built once. Each call wraps it in a fresh 200 by 44 holder, which moves it out of
  // the previous holder.
  if (!titleLabel_) {
    titleLabel_ = pf::Label::create({0, 0, 200, 44});
    titleLabel_->setFont(pf::Font::boldSystem(18));
    titleLabel_->setTextColor(pf::Color::white());
    titleLabel_->setTextAlignment(pf::TextAlignment::Center);
    titleLabel_->setBackgroundColor(pf::Color::clear());
  }
  titleLabel_->setText(title);
  auto holder = pf::View::create({0, 0, 200, 44});
  holder->addSubview(titleLabel_);
  if (auto kl = std::dynamic_pointer_cast<KLNavigationController>(navigationController()))
    kl->setTitleView_viewController(holder, selfRoom());
  else
    navigationItem().setTitleView(holder);
}

void KLLiveRoomViewController::initVideoAnchorTopBar() {
  auto nav = navigationController();
  if (!nav) return;
  // The top bar lives in the navigation controller's view, shared by stacked rooms, so the bars of
  // the other video rooms are hidden first.
  for (const auto& vc : nav->viewControllers()) {
    auto other = std::dynamic_pointer_cast<KLLiveRoomViewController>(vc);
    if (other && other.get() != this && other->isVideoRoom_ && other->videoAnchorTopBar_)
      other->videoAnchorTopBar_->setHidden(true);
  }
  // A room that already has its bar only shows it again.
  if (videoAnchorTopBar_) {
    videoAnchorTopBar_->setHidden(false);
    return;
  }
  const double w = nav->view()->bounds().width();
  auto bar = pf::ImageView::create(AppImages::named("bg_top bar_red_clarity"));
  // The platform has no status bar: the bar takes the navigation bar's place at the top.
  bar->setFrame({0, 0, w, 44});
  bar->setBackgroundColor(pf::Color(0x99C0282Bu));
  bar->setUserInteractionEnabled(true);
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  auto back = pf::Button::create(pf::ButtonType::Custom, {10, 0, 30, 44});
  back->setImage(AppImages::named("zq_icon_back"), pf::ControlState::Normal);
  back->setImage(AppImages::named("zq_icon_back_click"), pf::ControlState::Highlighted);
  back->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->backPush();
  }, pf::ControlEvent::TouchUpInside);
  bar->addSubview(back);
  // The host's title is wider because no profile button sits beside it.
  videoAnchorTitleLabel_ = pf::Label::create({50, 0, isHost() ? 240.0 : 220.0, 44});
  videoAnchorTitleLabel_->setFont(pf::Font::boldSystem(18));
  videoAnchorTitleLabel_->setTextColor(pf::Color::white());
  videoAnchorTitleLabel_->setTextAlignment(pf::TextAlignment::Center);
  videoAnchorTitleLabel_->setBackgroundColor(pf::Color::clear());
  bar->addSubview(videoAnchorTitleLabel_);
  // Only the audience gets the profile button. Signed out, a tap collapses the input bar and asks
  // to sign in instead.
  if (!isHost()) {
    auto profile = pf::Button::create(pf::ButtonType::Custom, {50, 8, 260, 29});
    profile->setImage(AppImages::named("btn_personal_info"), pf::ControlState::Normal);
    profile->setImage(AppImages::named("btn_personal_info_h"), pf::ControlState::Highlighted);
    // A left inset of 230 pushes the button's image to its right end.
    profile->setImageEdgeInsets({0, 230, 0, 0});
    profile->addTarget(weak, [weak] {
      auto s = weak.lock();
      if (!s) return;
      if (LoginManage::instance()->isLogin()) {
        s->goUserInfoWithUid(s->anchorEntity_->uid);
      } else {
        if (s->inputToolBar_) s->inputToolBar_->setInputStatusNormal();
        LoginManage::instance()->loginAction(s);
      }
    }, pf::ControlEvent::TouchUpInside);
    bar->addSubview(profile);
  }
  videoAnchorTopBar_ = bar;
  nav->view()->addSubview(bar);
}

void KLLiveRoomViewController::initVideoViewWithUrl(const std::string& url) {
  PlayerDetails details;
  details.playUrl = url;
  details.currentOnline = currentAudienceCount_;
  details.allOnline = allAudienceCount_;
  // The video is given the height of one half.
  details.videoHeight = static_cast<float>(tableViewHeight());
  details.scalingMode = LumoraPlayer::kScalingModeAspectFill;
  LumoraPlayer::playInstance()->playAction_withInfo(selfRoom(), details);
  // The player's view comes in over the room, so the input bar is brought back on top.
  if (inputToolBar_) view()->bringSubviewToFront(inputToolBar_);
}

void KLLiveRoomViewController::singleClickAction(LumoraPlayer&) {
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  // A tap on the player collapses the input bar and toggles the top bar.
  if (videoAnchorTopBar_) videoAnchorTopBar_->setHidden(!videoAnchorTopBar_->isHidden());
}

// A stalled stream is answered by fetching its URL again.
void KLLiveRoomViewController::playSuspend(LumoraPlayer&) { requestVideoUrl(); }

// ---- Layout under the keyboards.

void KLLiveRoomViewController::startAnimationWithView(const std::shared_ptr<pf::View>& target, pf::Rect frame) {
  if (!target) return;
  // The view is captured weakly, so a running animation doesn't keep a removed view alive.
  std::weak_ptr<pf::View> weak = target;
  pf::View::animate(kMoveDuration, 0, kEaseInOut, [weak, frame] {
    if (auto v = weak.lock()) v->setFrame(frame);
  });
}

void KLLiveRoomViewController::updateTableViewFrameInKeyboardShowedStatus(double k) {
  // With halves of 200 and a rise of 216, the anchor half moves to y -216 and the audience half to
  // -16; a rise of 0 restores 0 and 200.
  const double w = view()->bounds().width(), h = tableViewHeight();
  startAnimationWithView(tableViewAnchor_, {0, -k, w, h});
  startAnimationWithView(ivAnchorBackground_, {0, -k, w, h});
  startAnimationWithView(ivAudienceBackground_, {0, h - k, w, h});
  startAnimationWithView(tableViewAudience_, {0, h - k, w, h});
}

void KLLiveRoomViewController::updateTableViewFrameInEmojiShowedStatus() {
  updateTableViewFrameInKeyboardShowedStatus(kEmojiRise);
}

void KLLiveRoomViewController::updateTableViewFrameInNormalStatus() { updateTableViewFrameInKeyboardShowedStatus(0); }

void KLLiveRoomViewController::keyboardWillShow(const pf::Notification& n) {
  // The host's room and video rooms keep their layout under the keyboard.
  if (isHost() || isVideoRoom_) return;
  // When userInfo is not a dictionary, the rect is read from an empty value.
  const pf::Rect end =
      pf::Keyboard::rectFromValue(n.userInfo.isDict() ? n.userInfo[pf::kKeyboardFrameEndUserInfoKey] : pf::Value());
  // The keyboard's end rect is converted into the room's coordinates, and its height is the rise.
  updateTableViewFrameInKeyboardShowedStatus(view()->convertRectFrom(end, nullptr).height());
}

void KLLiveRoomViewController::keyboardWillHide() {
  // Does nothing unless the halves are raised (anchor table away from y 0), and nothing in a video
  // room, which has no anchor table.
  if (!tableViewAnchor_ || !inputToolBar_ || tableViewAnchor_->frame().y() == 0) return;
  // With the bar lowered the layout returns to normal; with the bar still up and the emoji panel
  // showing it keeps the emoji rise; otherwise the layout is left as it is.
  if (!inputToolBar_->isInputBarRose()) updateTableViewFrameInNormalStatus();
  else if (inputToolBar_->emojiView() && inputToolBar_->emojiView()->isShowedEmoji()) updateTableViewFrameInEmojiShowedStatus();
}

// ---- Touches.

bool KLLiveRoomViewController::gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer&, const pf::Touch& touch) {
  auto hit = touch.view.lock();
  // Walks up from the touched view. A touch anywhere inside the input bar never reaches the tap
  // gestures, so the bar's own buttons work.
  for (auto v = hit; v; v = v->superview())
    if (v == inputToolBar_) return false;
  // Elsewhere the taps fire only while the bar is raised, so at other times touches go to the
  // cells' buttons.
  return inputToolBar_ && inputToolBar_->isInputBarRose();
}

void KLLiveRoomViewController::tapGestureDeal() {
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
}

void KLLiveRoomViewController::scrollViewWillBeginDragging(pf::ScrollView&) {
  if (inputToolBar_ && inputToolBar_->isInputBarRose()) inputToolBar_->setInputStatusNormal();
}

void KLLiveRoomViewController::scrollViewDidScroll(pf::ScrollView& sv) {
  if (sv.tag() != kAudienceTableTag) return;
  // True within 50 points of the bottom. Content 1000, bounds 300 and offset 660 leave 40, so new
  // rows will scroll into view; offset 600 leaves 100 and the list stays put.
  shouldScrollToBottom_ = sv.contentSize().height - (sv.bounds().height() + sv.contentOffset().y) < 50;
}

void KLLiveRoomViewController::backPush() {
  // The delegate refreshes its list and updates the anchor's online state before the pop.
  if (auto d = delegate_.lock()) {
    d->refreshTable();
    d->updateOnlineStatus(anchorEntity_);
  }
  if (isVideoRoom_) LumoraPlayer::playInstance()->stopAction();
  // The top bar lives in the navigation controller's view and would otherwise stay after the pop.
  if (videoAnchorTopBar_) videoAnchorTopBar_->removeFromSuperview();
  auto nav = navigationController();
  if (!nav) return;
  // The navigation bar is re-enabled in case it was left disabled, so the screen below gets a
  // working bar.
  nav->navigationBar()->setUserInteractionEnabled(true);
  nav->popViewControllerAnimated(true);
}

void KLLiveRoomViewController::goUserInfoWithUid(const std::string& uid) {
  auto nav = navigationController();
  if (!nav || uid.empty()) return;
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  // A profile for uid already in the stack is popped back to rather than pushed again. Going to
  // the anchor's own profile from a video room stops the video first.
  for (const auto& vc : nav->viewControllers()) {
    auto profile = std::dynamic_pointer_cast<ProfileViewController>(vc);
    if (!profile || profile->uid() != uid) continue;
    if (uid == anchorEntity_->uid && isVideoRoom_) LumoraPlayer::playInstance()->stopAction();
    if (videoAnchorTopBar_) videoAnchorTopBar_->removeFromSuperview();
    nav->popToViewController(profile, true);
    return;
  }
  auto profile = ProfileViewController::init();
  profile->setUid(uid);
  // The viewer's own uid opens the own-profile type.
  profile->setProfileType(uid == ownUid() ? ProfileTypeOwn : ProfileTypeOther);
  nav->pushViewController(profile, true);
}

void KLLiveRoomViewController::goImageReplyWithLmid(std::int64_t lmid) {
  // The lmid comes from the picture button's handler. If the row has left the list, or there is no
  // navigation controller, nothing opens.
  auto row = liveRoomMsgEntityWithLmid_inArray(std::to_string(lmid), arrayAnchor_);
  auto nav = navigationController();
  if (!row || !nav) return;
  const CommentEntity& m = *row->msgEntity;
  auto detail = ImageDetailEntity::create();
  detail->mid = m.mid;
  detail->uid = m.uid;
  detail->width = m.targetWidth;
  detail->height = m.targetHeight;
  detail->pictureId = m.targetId;
  detail->nickname = anchorEntity_->nickname;
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  auto browser = KLPhotoBrowser::init();
  browser->setEntityImageDetail(detail);
  nav->pushViewController(browser, true);
}

// ---- Sheets and mentions.

void KLLiveRoomViewController::openSheet(int tag, std::vector<std::string> titles) {
  // The input bar is collapsed so the sheet isn't shown under a raised bar.
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  auto sheet = pf::ActionSheet::create("", std::static_pointer_cast<pf::ActionSheetDelegate>(selfRoom()), "取消", "",
                                       std::move(titles));
  sheet->setTag(tag);
  sheet->showInView(view());
}

void KLLiveRoomViewController::anchorPortraitClick() { openSheet(kSheetAnchor, {"查看TA的主页", "@ TA"}); }

void KLLiveRoomViewController::anchorClickAudiencePortrait(std::int64_t lmid) {
  lmidSelected_ = lmid;
  // lmidSelected_ is kept for the sheet's answer. A row no longer in the audience list opens no
  // sheet.
  auto row = selectedAudienceRow();
  if (!row) return;
  // The third button offers to lift a ban when the sender is banned, and to ban otherwise.
  openSheet(kSheetHostOnAudience, {"查看TA的主页", "@ TA", row->senderEntity->isForbid ? "解除禁言" : "禁言"});
}

void KLLiveRoomViewController::audienceClickAudiencePortrait(std::int64_t lmid) {
  lmidSelected_ = lmid;
  openSheet(kSheetAudience, {"查看TA的主页", "@ TA"});
}

void KLLiveRoomViewController::showForbidActionSheet() {
  auto sheet = pf::ActionSheet::create("TA将不能再发布任何信息", std::static_pointer_cast<pf::ActionSheetDelegate>(selfRoom()),
                                       "取消", "确认禁言");
  sheet->setTag(kSheetForbidConfirm);
  sheet->showInView(view());
}

std::shared_ptr<LiveRoomMsgEntity> KLLiveRoomViewController::selectedAudienceRow() const {
  return liveRoomMsgEntityWithLmid_inArray(std::to_string(lmidSelected_), arrayAudience_);
}

void KLLiveRoomViewController::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  // Cancel does nothing on every sheet.
  if (index == sheet.cancelButtonIndex()) return;
  if (sheet.tag() == kSheetAnchor) {
    // On the anchor sheet, index 0 opens the profile and index 1 mentions the anchor.
    if (index == 0) goUserInfoWithUid(anchorEntity_->uid);
    else if (index == 1) markAnchor();
    return;
  }
  // The row is looked up again: it may have left the column while the sheet was open.
  auto row = selectedAudienceRow();
  if (!row) return;
  const FansEntity& sender = *row->senderEntity;
  if (sheet.tag() == kSheetForbidConfirm) {
    // Only the confirm button acts. isForbid is read again, so the action matches the sender's
    // present state.
    if (index == sheet.destructiveButtonIndex()) {
      if (sender.isForbid) forbidDeleteActionWithUid(sender.uid);
      else forbidAddActionWithUid(sender.uid);
    }
    return;
  }
  // Options count from the first other button: profile, then mention, then the ban toggle, which
  // exists only on the host's sheet.
  const int first = sheet.firstOtherButtonIndex();
  if (index == first) goUserInfoWithUid(sender.uid);
  else if (index == first + 1) markSomeBody(sender.nickname);
  else if (index == first + 2 && sheet.tag() == kSheetHostOnAudience) {
    if (sender.isForbid) forbidDeleteActionWithUid(sender.uid);
    else showForbidActionSheet();
  }
}

void KLLiveRoomViewController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  // Only the second button of the multi-login alert signs in again.
  if (alert.tag() != kMultiLoginAlertTag || index != 1) return;
  if (inputToolBar_) inputToolBar_->setInputStatusNormal();
  LoginManage::instance()->loginAction(selfRoom());
}

void KLLiveRoomViewController::markSomeBody(const std::string& nickname) {
  if (!inputToolBar_) return;
  // The keyboard is brought up first, then " @nick " is appended after any text already typed.
  inputToolBar_->changeToKeyboardStatus();
  inputToolBar_->textView()->setText(inputToolBar_->textView()->text() + " @" + nickname + " ");
  inputToolBar_->refreshButtonSubmitStatus();
}

void KLLiveRoomViewController::markAnchor() { markSomeBody(anchorEntity_->nickname); }

// ---- Tables.

int KLLiveRoomViewController::numberOfSectionsInTableView(pf::TableView&) { return 1; }

int KLLiveRoomViewController::tableView_numberOfRowsInSection(pf::TableView& tv, int) {
  // The table's tag picks which list gives the count.
  return static_cast<int>(tv.tag() == kAnchorTableTag ? arrayAnchor_.size() : arrayAudience_.size());
}

std::shared_ptr<pf::TableViewCell> KLLiveRoomViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                           pf::IndexPath ip) {
  if (tv.tag() == kAnchorTableTag) {
    auto cell = std::dynamic_pointer_cast<KLLiveRoomAnchorCell>(tv.dequeueReusableCellWithIdentifier(kAnchorCellId));
    if (!cell) {
      cell = KLLiveRoomAnchorCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kAnchorCellId);
      // Styling is done only for freshly made cells; reused cells keep theirs.
      cell->setBackgroundColor(pf::Color::clear());
      cell->setImageBackgroundOfOthers(stretched("bg_comment_chat_yellow"));
      cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    }
    // Rows out of range get the cell back unfilled.
    if (ip.row >= 0 && static_cast<std::size_t>(ip.row) < arrayAnchor_.size()) refreshAnchorCell(*cell, ip);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<KLLiveRoomAudienceCell>(tv.dequeueReusableCellWithIdentifier(kAudienceCellId));
  if (!cell) cell = KLLiveRoomAudienceCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, kAudienceCellId);
  if (ip.row >= 0 && static_cast<std::size_t>(ip.row) < arrayAudience_.size()) refreshAudienceCell(*cell, ip);
  return cell;
}

void KLLiveRoomViewController::refreshAnchorCell(KLLiveRoomAnchorCell& cell, const pf::IndexPath& ip) {
  const auto& row = arrayAnchor_[static_cast<std::size_t>(ip.row)];
  const CommentEntity& m = *row->msgEntity;
  cell.refreshCellWithEntity_isMine(m, false);
  auto head = cell.btnHeadView();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      head, Command::getImageUrlWithID_imageSize_isEdit_isHead(anchorEntity_->portraitId, "b160_160", true, true),
      AppImages::named("bnohead70"), true);
  // A reused cell keeps its earlier targets, so they are removed before adding, and each tap fires
  // once.
  head->removeTargets(std::weak_ptr<void>(selfRoom()));
  // Only the audience can open the anchor's sheet from the portrait.
  if (!isHost()) {
    std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
    head->addTarget(weak, [weak] {
      if (auto s = weak.lock()) s->anchorPortraitClick();
    }, pf::ControlEvent::TouchUpInside);
  }
  head->refreshImageWithEntity(row->senderEntity);
  cell.lTime()->setText(KLCommon::dateTransformByOneDay_afterCheckingUTC(m.addtime, true));

  auto picture = cell.btnPicture();
  picture->removeTargets(std::weak_ptr<void>(selfRoom()));
  // A finished picture (lstatus 0) shows its thumbnail and opens the browser on a tap; lstatus 2
  // shows the error image; any other state hides the button and clears its image, so a reused cell
  // shows no stale picture.
  if (m.type == LiveRoomMsgType::kPicture && m.lstatus == 0) {
    picture->setHidden(false);
    const std::int64_t lmid = lmidNumber(m.lmid);
    // The tag holds the lmid truncated to int.
    picture->setTag(static_cast<int>(lmid));
    WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
        picture, Command::getImageUrlWithID_imageSize_isEdit_isHead(m.targetId, "b300_300", true, true),
        AppImages::named("zq_live_pic_loading"), true);
    std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
    picture->addTarget(weak, [weak, lmid] {
      if (auto s = weak.lock()) s->goImageReplyWithLmid(lmid);
    }, pf::ControlEvent::TouchUpInside);
  } else if (m.type == LiveRoomMsgType::kPicture && m.lstatus == 2) {
    picture->setHidden(false);
    picture->setImage(AppImages::named("zq_live_pic_loadingwrong"), pf::ControlState::Normal);
  } else {
    picture->setHidden(true);
    picture->setImage(nullptr, pf::ControlState::Normal);
  }

  // A clip shows only when finished and with a positive length; a length of "0", or one that
  // doesn't parse above zero, hides it.
  const bool voice = m.type == LiveRoomMsgType::kVoice && m.lstatus == 0 && EntityText::intValue(m.voiceLength) > 0;
  cell.setVoiceId(voice ? m.voiceId : std::string());
  cell.btnVoicePlayer()->setHidden(!voice);
  cell.lVoiceLength()->setHidden(!voice);
  // The unheard mark is for the audience only, and only until the clip has been heard.
  cell.ivVoiceHadPlayed()->setHidden(!voice || isHost() || hasAudioPlayed(m.voiceId));
  auto button = cell.btnVoicePlayer();
  button->setVoiceId(voice ? m.voiceId : std::string());
  if (voice) {
    cell.lVoiceLength()->setText(m.voiceLength + "\"");
    button->setDelegate(std::static_pointer_cast<KLVoicePlayerButtonDelegate>(selfRoom()));
    button->updatePlayStatus();
  } else {
    // A cell without a clip drops its delegate and clears the button, so a reused cell neither
    // plays nor shows an old clip.
    button->setDelegate({});
    button->cleanBtn();
  }
}

void KLLiveRoomViewController::refreshAudienceCell(KLLiveRoomAudienceCell& cell, const pf::IndexPath& ip) {
  const auto& row = arrayAudience_[static_cast<std::size_t>(ip.row)];
  const CommentEntity& m = *row->msgEntity;
  cell.refreshCellWithEntity_isAnchor(*row, row->senderEntity->uid == anchorEntity_->uid);
  auto head = cell.btnHeadView();
  head->removeTargets(std::weak_ptr<void>(selfRoom()));
  // A notice shows the horn, takes no taps and returns before any portrait target is added.
  if (m.type == LiveRoomMsgType::kNotice) {
    head->setImage(AppImages::named("zq_show_horn"), pf::ControlState::Normal);
    head->setUserInteractionEnabled(false);
    return;
  }
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      head, Command::getImageUrlWithID_imageSize_isEdit_isHead(row->senderEntity->portraitId, "b160_160", true, true),
      AppImages::named("bnohead70"), true);
  head->refreshImageWithEntity(row->msgEntity);
  const std::int64_t lmid = lmidNumber(m.lmid);
  head->setTag(static_cast<int>(lmid));
  head->setUserInteractionEnabled(true);
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // The host's tap opens the sheet with the ban option; the audience's opens the plain one.
  head->addTarget(weak, [weak, lmid] {
    auto s = weak.lock();
    if (!s) return;
    if (s->isHost()) s->anchorClickAudiencePortrait(lmid);
    else s->audienceClickAudiencePortrait(lmid);
  }, pf::ControlEvent::TouchUpInside);
}

std::optional<double> KLLiveRoomViewController::tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  const bool anchor = tv.tag() == kAnchorTableTag;
  const Rows& rows = anchor ? arrayAnchor_ : arrayAudience_;
  // Rows out of range get the minimum height of their table.
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= rows.size()) return anchor ? 60.0 : 40.0;
  const CommentEntity& m = *rows[static_cast<std::size_t>(ip.row)]->msgEntity;
  // t is the text label's height stored in the message's attLabelSize.
  const double t = m.attLabelSize.get("height").asReal();
  if (anchor) {
    // A picture still on its way waits in a text-high bubble, as its cell draws it.
    if (m.type == LiveRoomMsgType::kPicture && !KLLiveRoomAnchorCell::isPendingMessage(m)) return 125.0;
    // With t 30, a row showing its time is max(105, 95) = 105 and one without is max(70, 60) = 70;
    // with t 10 and no time it is 60.
    return m.showTime ? std::max(t + 75, 95.0) : std::max(t + 40, 60.0);
  }
  // Notices grow from 30, other audience rows from 40: with t 12, a notice is 30 and a message is
  // 40.
  if (m.type == LiveRoomMsgType::kNotice) return std::max(t + 10, 30.0);
  return std::max(t + 20, 40.0);
}

void KLLiveRoomViewController::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // The row is deselected at once; rows keep no selected look.
  tv.deselectRowAtIndexPath(ip, false);
}

void KLLiveRoomViewController::refreshAnchorListCell(const Rows& rows) {
  // An empty batch changes nothing, not even the table.
  if (rows.empty() || !tableViewAnchor_) return;
  tableViewAnchor_->reloadData();
  const int count = static_cast<int>(arrayAnchor_.size());
  // Scrolls so the newest row is at the top of the view.
  if (count > 0) tableViewAnchor_->scrollToRowAtIndexPath({0, count - 1}, pf::TableViewScrollPosition::Top, false);
  if (isHost()) return;
  // The queue is rebuilt from this batch alone: its finished, unheard clips, in the order they
  // came.
  audioWaitingPlayArray_.clear();
  for (const auto& r : rows) {
    const CommentEntity& m = *r->msgEntity;
    if (m.type != LiveRoomMsgType::kVoice || m.lstatus != 0 || EntityText::intValue(m.voiceLength) <= 0) continue;
    if (hasAudioPlayed(m.voiceId)) continue;
    audioWaitingPlayArray_.push_back(m.voiceId);
    // When new messages arrived and the clip at flagOffsetAnchor_ is queued while nothing
    // auto-plays, playback starts from that clip's index.
    if (newMsgCount_ > 0 && lmidNumber(m.lmid) == flagOffsetAnchor_ && !isAutoPlaying_)
      currWaitingPlayAudioIndex_ = audioWaitingPlayArray_.size() - 1;
  }
  // playWaitingAudio runs kAutoPlayDelay after the refresh, not at once.
  afterDelay(kAutoPlayDelay, &KLLiveRoomViewController::playWaitingAudio);
}

void KLLiveRoomViewController::refreshAudienceListCell(const Rows& rows) {
  if (rows.empty() || !tableViewAudience_) return;
  // The welcome tip hides once any audience row arrives.
  if (defaultTipLabel_) defaultTipLabel_->setHidden(true);
  tableViewAudience_->reloadData();
  const int count = static_cast<int>(arrayAudience_.size());
  // Scrolls only when the viewer was near the bottom, so reading further up isn't disturbed.
  if (shouldScrollToBottom_ && count > 0)
    tableViewAudience_->scrollToRowAtIndexPath({0, count - 1}, pf::TableViewScrollPosition::Top, false);
}

void KLLiveRoomViewController::refreshTableStatus() {
  if (tableViewAnchor_) tableViewAnchor_->reloadData();
  if (tableViewAudience_) tableViewAudience_->reloadData();
}

// ---- Sending and playing.

void KLLiveRoomViewController::toolBar_btnSubmitAction(KLInputToolBar& bar, pf::View*) {
  // Signed out, the bar collapses and sign-in is asked for; nothing is sent.
  if (!LoginManage::instance()->isLogin()) {
    bar.setInputStatusNormal();
    LoginManage::instance()->loginAction(selfRoom());
    return;
  }
  // Trimming comes first, so "  x\n" counts as a single character.
  const std::string text(BlankText::trimmed(bar.textView()->text()));
  // Counts UTF-16 units, so an emoji outside the basic plane counts 2.
  const std::size_t length = pf::utf16Length(text);
  if (length > kMaxTextLength) {
    // The hud names the excess: 139 x's plus an emoji make 141 units, 1 over a limit of 140.
    FeedSupport::showHud("内容已超出" + std::to_string(length - kMaxTextLength) + "字", true);
    return;
  }
  // Text that trims to nothing is refused.
  if (length == 0) {
    FeedSupport::showHud("内容不能为空", true);
    return;
  }
  const bool host = isHost();
  // The host sends empty image and voice ids with type "1"; the audience sends "-1" for both with
  // type "0".
  const std::string none = host ? "" : "-1";
  const std::string url = KLAPI::urlStringAddLiveRoomMsgWithUid_toUid_anchorId_content_imageId_voiceId_type_isVideo(
      ownUid(), "-1", anchorEntity_->uid, text, none, none, host ? "1" : "0", isVideoRoom_);
  // isSubmiting_ is checked only after validation, so a refused text always shows its hud, while a
  // tap during an outstanding send is ignored.
  if (isSubmiting_) return;
  isSubmiting_ = true;
  // Host and audience posts are sent under different request kinds, with the trimmed text in the
  // request's info.
  send(host ? kAddAnchorData : kAddAudienceData, url, pf::Value::dict({{"content", text}}));
}
