/*
 * Runs the main card. viewDidLoad makes the seven screens in controllers_, puts the home screen
 * up, builds the bottom toolbar in its signed-in or signed-out form and subscribes to the login
 * and logout notifications. selectTagIndex swaps the current screen's view for another one, giving
 * the profile and follow screens their appearance calls, moving the shared right-swipe onto the
 * new screen (home sets its own) and keeping the toolbar in front. Toolbar buttons are made on
 * first need by tag in ensureButton and found again by scanning the toolbar's subviews, so both
 * toolbar layouts reuse the same button objects. Button, gesture and observer callbacks hold the
 * controller weakly and do nothing once it is gone.
 */
#include "app/MainControl.h"

#include "app/SettViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/GBCardStackController.h"
#include "app/HomeController.h"
#include "app/HomePageController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/SettViewController.h"
#include "camera/CameraViewController.h"
#include "camera/VoicePlayer.h"
#include "profile/InviteViewController.h"
#include "feeds/MyAttentionController.h"
#include "feeds/ShakeViewController.h"
#include "feeds/StarViewController.h"
#include "model/EntityText.h"
#include "model/NotificationEntity.h"
#include "profile/FollowViewController.h"
#include "profile/ProfileViewController.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

namespace {

// Every analytics event in this file goes through here as an event id plus a label; an empty label
// is passed on as it is, as Enter_Shake does.
void logEvent(const std::string& id, const std::string& label) {
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(id, label);
}

// A main screen whose own subsystem has not landed yet: an empty card with its caption, so a
// snapshot shows which screen is up.
std::shared_ptr<GBCardViewController> emptyScreen(const std::string& caption) {
  auto screen = GBCardViewController::create();
  auto v = screen->view();
  v->setBackgroundColor(pf::Color(0xFFFAF9F7u));
  // The caption spans the full view width at y 200, and FlexibleWidth keeps it spanning when the
  // view is resized.
  auto label = pf::Label::create(pf::Rect(0, 200, v->bounds().width(), 30));
  label->setText(caption);
  label->setTextAlignment(pf::TextAlignment::Center);
  label->setTextColor(pf::Color(0xFF999999u));
  label->setFont(pf::Font::boldSystem(18));
  label->setAutoresizingMask(pf::Autoresizing::FlexibleWidth);
  v->addSubview(label);
  screen->setTitle(caption);
  return screen;
}

}  // namespace

// The table follows MainTabIndex order, so screenName(MainTabInvite) is names[5]; any index
// outside 0..6 gives "" instead of reading past the seven entries.
const char* MainControl::screenName(int index) {
  static const char* names[] = {"首页", "动态", "明星", "个人主页", "关注/粉丝", "邀请好友", "设置"};
  return index >= 0 && index < 7 ? names[index] : "";
}

// Only the flag and a weak handle to the login session are set here; screens, toolbar and
// observers wait for viewDidLoad.
std::shared_ptr<MainControl> MainControl::init() {
  auto c = std::shared_ptr<MainControl>(new MainControl());
  c->isVoting_ = false;
  c->loginManage_ = LoginManage::instance();
  return c;
}

MainControl::~MainControl() {
  // Observers are held weakly by owner; dropping them here keeps the centre's list short.
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
}

std::shared_ptr<HomePageController> MainControl::homePage() const {
  // Unchecked cast: it relies on viewDidLoad having stored a HomePageController in the home slot,
  // and before that the slot is empty and this returns null.
  return std::static_pointer_cast<HomePageController>(controllers_[MainTabHome]);
}

void MainControl::viewDidLoad() {
  auto v = view();
  v->setBackgroundColor(pf::Color::white());
  v->setAutoresizingMask(pf::Autoresizing::FlexibleTopMargin | pf::Autoresizing::FlexibleHeight |
                         pf::Autoresizing::FlexibleBottomMargin);
  // shared_from_this needs the controller to be owned by a shared_ptr, which init provides.
  auto self = std::static_pointer_cast<MainControl>(shared_from_this());

  auto home = HomePageController::create();
  home->setMainControl(self);
  controllers_[MainTabHome] = home;
  auto ownProfile = ProfileViewController::init();
  ownProfile->setProfileType(ProfileTypeOwn);
  // With no uid in the session, the own profile gets "-1" as its uid.
  ownProfile->setUid(LoginManage::instance()->uid().value_or("-1"));
  // Fills slots 1..6. The chain picks the class for each named tab and reuses the ownProfile made
  // above; the one unnamed tab, MainTabInvite, gets an empty screen captioned by screenName, which
  // is replaced further down.
  for (int i = MainTabAttention; i <= MainTabSettings; ++i)
    controllers_[i] = i == MainTabAttention  ? std::static_pointer_cast<pf::ViewController>(MyAttentionController::init())
                      : i == MainTabStar     ? std::static_pointer_cast<pf::ViewController>(StarViewController::init())
                      : i == MainTabProfile  ? std::static_pointer_cast<pf::ViewController>(ownProfile)
                      : i == MainTabFollow   ? std::static_pointer_cast<pf::ViewController>(FollowViewController::init())
                      : i == MainTabSettings ? std::static_pointer_cast<pf::ViewController>(SettViewController::create())
                                             : emptyScreen(screenName(i));
  // Only card screens receive the card stack; for any other class the dynamic cast gives null and
  // the screen is skipped.
  for (auto& c : controllers_)
    if (auto card = std::dynamic_pointer_cast<GBCardViewController>(c)) card->setCardStackController(cardStackController());

  // One swipe object serves the card's whole lifetime and is moved between screens by attachSwipe
  // and detachSwipe; it is not attached anywhere yet.
  swipeGes_ = pf::SwipeGesture::create(pf::SwipeDirection::Right);
  std::weak_ptr<MainControl> weak = self;
  swipeGes_->addTarget(weak, [weak](pf::GestureRecognizer&) {
    if (auto s = weak.lock()) s->backToLeftItem();
  });
  // Home becomes current without the shared swipe; the home page installs its own through
  // setRankSwipeGesture on login or selection.
  currentController_ = home;
  auto homeView = home->view();
  v->addSubview(homeView);

  // The invite page takes the place of its empty screen.
  controllers_[MainTabInvite] = InviteViewController::init();
  // The replacement invite screen needs the card stack again, because the loop above ran on the
  // empty screen it replaced.
  if (auto card = std::dynamic_pointer_cast<GBCardViewController>(controllers_[MainTabInvite]))
    card->setCardStackController(cardStackController());

  // A 47-high bar at the bottom; the call below at once resizes it to 57 (signed in) or 47 (signed
  // out).
  toolBar_ = MenuBar::create(pf::Rect(0, v->bounds().height() - 47, v->bounds().width(), 47));
  toolBar_->setAutoresizingMask(pf::Autoresizing::FlexibleBottomMargin);
  v->addSubview(toolBar_);
  // If the weakly held session is gone, the toolbar is built as signed out.
  auto session = loginManage_.lock();
  if (session && session->isLogin())
    setToolBarForLogin();
  else
    setToolBarForLoginout();

  auto& centre = pf::NotificationCenter::shared();
  // Observers are keyed by the weak owner, which lets the destructor remove them all together.
  centre.addObserver(kSuccesForLogin, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->loginAction();
  });
  centre.addObserver(kSuccesForLogout, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->loginoutAction();
  });
}

std::shared_ptr<pf::Button> MainControl::toolBarButton(int tag) const {
  // Returns the first subview with the tag, or null when there is no toolbar, no match, or the
  // match is not a button.
  if (!toolBar_) return nullptr;
  for (const auto& sub : toolBar_->subviews())
    if (sub->tag() == tag) return std::dynamic_pointer_cast<pf::Button>(sub);
  return nullptr;
}

std::shared_ptr<pf::Button> MainControl::ensureButton(int tag) {
  // An existing button is only unhidden; its frame and targets stay untouched, so each tag gets
  // its target at most once.
  if (auto b = toolBarButton(tag)) {
    b->setHidden(false);
    return b;
  }
  auto b = pf::Button::create(pf::ButtonType::Custom);
  b->setTag(tag);
  b->setAdjustsImageWhenHighlighted(false);
  std::weak_ptr<MainControl> weak = std::static_pointer_cast<MainControl>(shared_from_this());
  auto tb = toolBar_->bounds();
  switch (tag) {
    case MenuBarTagSideMenu:
      b->setFrame(pf::Rect(8, 25, 22, 20));
      b->setBackgroundImage(AppImages::named("zq_icon_slideView_1.png"), pf::ControlState::Normal);
      b->setBackgroundImage(AppImages::named("zq_icon_slideView_click.png"), pf::ControlState::Highlighted);
      b->addTarget(weak, [weak] { if (auto s = weak.lock()) s->backToLeftItemFromButton(); },
                   pf::ControlEvent::TouchUpInside);
      break;
    case MenuBarTagCamera:
      b->setFrame(pf::Rect(0, 0, 42, 42));
      // Centred in the bar's current bounds: for a 320 x 57 bar, (160, 27.5).
      b->setCenter({tb.width() / 2, tb.height() / 2 - 1});
      b->setBackgroundImage(AppImages::named("button_camera_body.png"), pf::ControlState::Normal);
      b->setBackgroundImage(AppImages::named("buttom_camera_body_click.png"), pf::ControlState::Highlighted);
      b->addTarget(weak, [weak] { if (auto s = weak.lock()) s->takePhotos(); }, pf::ControlEvent::TouchUpInside);
      break;
    case MenuBarTagSignIn:
      // The sign-in button covers the whole bar, which turns the bar itself into one tap target.
      b->setFrame(tb);
      b->setTitle("登录", pf::ControlState::Normal);
      b->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
      b->setFont(pf::Font::boldSystem(19));
      b->setBackgroundColor(pf::Color::clear());
      b->setBackgroundImage(AppImages::named("zq_button_down_signin_click.png"), pf::ControlState::Highlighted);
      b->addTarget(weak, [weak] { if (auto s = weak.lock()) s->loginButtonAction(); },
                   pf::ControlEvent::TouchUpInside);
      break;
    case MenuBarTagShake:
      // A fixed x of 285 puts this 30-wide button at the right edge of a 320-wide bar.
      b->setFrame(pf::Rect(285, 21, 30, 28));
      b->setBackgroundImage(AppImages::named("zq_icon_tuijian.png"), pf::ControlState::Normal);
      b->addTarget(weak, [weak] { if (auto s = weak.lock()) s->slideRightBtnAction(); },
                   pf::ControlEvent::TouchUpInside);
      break;
    // Any other tag gets a bare button with no frame, image or target.
    default:
      break;
  }
  toolBar_->addSubview(b);
  return b;
}

// Signed-in layout: a fixed 320 x 57 bar. The side button's image is cleared, so the prompt icon
// stays off until refreshNotification runs.
void MainControl::setToolBarForLogin() {
  if (!toolBar_) return;
  toolBar_->setFrame(pf::Rect(0, view()->bounds().height() - 57, 320, 57));
  toolBar_->setPatternImage(AppImages::named("bg_down_bar.png"));
  auto side = ensureButton(MenuBarTagSideMenu);
  side->setImage(nullptr, pf::ControlState::Normal);
  ensureButton(MenuBarTagCamera);
  // The camera sits in the middle of the taller bar.
  if (auto cam = toolBarButton(MenuBarTagCamera)) cam->setCenter({160, 57 / 2.0 - 1});
  // The sign-in button is only hidden, so logging out later reuses it.
  if (auto in = toolBarButton(MenuBarTagSignIn)) in->setHidden(true);
  ensureButton(MenuBarTagShake);
}

void MainControl::setToolBarForLoginout() {
  if (!toolBar_) return;
  toolBar_->setFrame(pf::Rect(0, view()->bounds().height() - 47, 320, 47));
  toolBar_->setPatternImage(AppImages::named("zq_button_down_signin_nomal.png"));
  if (auto side = toolBarButton(MenuBarTagSideMenu)) side->setHidden(true);
  // The camera is removed rather than hidden, so toolBarButton can no longer find it and the next
  // login makes a fresh one.
  if (auto cam = toolBarButton(MenuBarTagCamera)) cam->removeFromSuperview();
  auto in = ensureButton(MenuBarTagSignIn);
  // A reused sign-in button may keep an old frame, so it is fitted again to the 47-high bounds.
  in->setFrame(toolBar_->bounds());
  if (auto shake = toolBarButton(MenuBarTagShake)) shake->setHidden(true);
}

void MainControl::showPromptIcon(bool show) {
  auto side = toolBarButton(MenuBarTagSideMenu);
  if (!side) return;
  if (show) {
    // The icon is set as the side button's image, on top of its background images; clearing it
    // leaves only the background.
    side->setImage(AppImages::named("icon_Prompt.png"), pf::ControlState::Normal);
    side->setImageEdgeInsets(pf::EdgeInsets{-10, 0, 0, -18});
  } else {
    side->setImage(nullptr, pf::ControlState::Normal);
  }
}

void MainControl::refreshNotification(const std::shared_ptr<NotificationEntity>& counters) {
  if (!counters) return;
  // For a person whose sex value reads true, the rose counter is zeroed in the passed entity
  // itself, so the caller sees the change too. A person info must be present here.
  if (EntityText::boolValue(LoginManage::instance()->getPersonInfo()->sex)) counters->notify_rose = "0";
  bool any = false;
  // The icon shows if any of these ten counters reads 1 or more; for example replyCount "0" and
  // kissCount "2" turn it on.
  for (const std::string* f : {&counters->replyCount, &counters->kissCount, &counters->followedCount,
                               &counters->privateMsgCount, &counters->notify_rose, &counters->notify_diamond,
                               &counters->notify_necklace, &counters->notify_crown, &counters->notify_car,
                               &counters->notify_villa})
    if (EntityText::intValue(*f) >= 1) any = true;
  showPromptIcon(any);
}

bool MainControl::swipeAttached() const {
  auto host = swipeHost_.lock();
  auto current = currentController_.lock();
  // True only while the swipe's host is the current screen's loaded view. isViewLoaded is checked
  // first, so this query never loads a view.
  return host && current && current->isViewLoaded() && host == current->view();
}

void MainControl::attachSwipe(const std::shared_ptr<pf::ViewController>& screen) {
  // Detaching first keeps the swipe on at most one view; a null screen or a missing gesture leaves
  // it detached.
  detachSwipe();
  if (!screen || !swipeGes_) return;
  auto v = screen->view();
  v->addGestureRecognizer(swipeGes_);
  swipeHost_ = v;
}

void MainControl::detachSwipe() {
  // If the host view is already gone, there is nothing to remove and only the handle is cleared.
  if (auto host = swipeHost_.lock()) host->removeGestureRecognizer(swipeGes_);
  swipeHost_.reset();
}

void MainControl::refreshSwipeGesture(bool attach) {
  if (attach)
    attachSwipe(currentController_.lock());
  else
    detachSwipe();
}

// Same as backToLeftItemFromButton except for the event label, "FromGesture".
void MainControl::backToLeftItem() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto root = app->rootController()) root->slideCard_animated(CardIdLeft, true);
  logEvent("Enter_SideView", "FromGesture");
}

void MainControl::backToLeftItemFromButton() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto root = app->rootController()) root->slideCard_animated(CardIdLeft, true);
  logEvent("Enter_SideView", "FromBtn");
}

void MainControl::slideRightBtnAction() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  // Voice playback is stopped first. Without a key window or root controller the shake screen is
  // not shown, but the event is still logged.
  auto shake = KLNavigationController::initWithRootViewController(ShakeViewController::init());
  // Presented by the window's root controller, as the sign-in is.
  auto window = pf::Application::shared().keyWindow();
  auto presenter = window ? window->rootViewController() : nullptr;
  if (presenter) presenter->presentViewController(shake, true);
  logEvent("Enter_Shake", "");
}

void MainControl::takePhotos() {
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
  auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypePost);
  auto wrap = pf::NavigationController::create(camera);
  // Presented by the window's root controller, as the sign-in is.
  if (auto window = pf::Application::shared().keyWindow())
    if (auto presenter = window->rootViewController()) presenter->presentViewController(wrap, true);
  std::string label;
  auto current = currentController_.lock();
  int index = -1;
  // Finds the current tab by comparing pointers across all seven slots; it stays -1 if none
  // matches.
  for (int i = 0; i < 7; ++i)
    if (controllers_[i] == current) index = i;
  // On home, the label depends on whether the home page's current item is its picture button or
  // its rank button. Attention, star and invite give "" and log nothing, yet still reset
  // lastCaptureLabel_.
  if (index == MainTabHome) {
    auto home = homePage();
    auto item = home->currentItem();
    if (item && item == home->btnPicture()) label = "Hall";
    else if (item && item == home->btnRank()) label = "Rank";
  } else if (index == MainTabProfile) {
    label = "Profile";
  } else if (index == MainTabFollow) {
    label = "MsgCenter";
  } else if (index == MainTabSettings) {
    label = "Setting";
  }
  lastCaptureLabel_ = label;
  if (!label.empty()) logEvent("Action_Capture", label);
}

void MainControl::loginButtonAction() {
  auto session = LoginManage::instance();
  // Does nothing when already signed in; the toolbar changes later, when the login notification
  // calls loginAction.
  if (!session->isLogin()) session->loginAction(selfController());
}

void MainControl::loginAction() {
  setToolBarForLogin();
  auto current = currentController_.lock();
  // Home manages its own swipe, and every other screen gets the shared one.
  if (current == controllers_[MainTabHome])
    homePage()->setRankSwipeGesture();
  else
    attachSwipe(current);
}

// Logout only swaps the toolbar; the swipe stays wherever it was attached.
void MainControl::loginoutAction() { setToolBarForLoginout(); }

void MainControl::selectTagIndex(int index) {
  // Out-of-range indexes and empty slots are ignored.
  if (index < 0 || index > 6 || !controllers_[index]) return;
  // The profile and follow pages are plain screens that load on appearing: the card gives them
  // the appearance calls a navigation controller would.
  auto appearing = [](const std::shared_ptr<pf::ViewController>& c) {
    return std::dynamic_pointer_cast<ProfileViewController>(c) || std::dynamic_pointer_cast<FollowViewController>(c);
  };
  auto screen = controllers_[index];
  if (index == MainTabProfile)
    if (auto profile = std::dynamic_pointer_cast<ProfileViewController>(screen)) profile->setIsNeedRefreshData(true);
  if (index == MainTabFollow)
    if (auto follow = std::dynamic_pointer_cast<FollowViewController>(screen)) follow->setNeedRefresh(true);
  if (auto current = currentController_.lock()) {
    // The leaving calls fire only when switching away to a different screen. Reselecting the same
    // profile or follow screen removes its view and adds it back, and gives it only the appearing
    // calls.
    const bool leave = appearing(current) && current != screen;
    if (leave) current->beginAppearanceTransition(false, false);
    current->view()->removeFromSuperview();
    if (leave) current->endAppearanceTransition();
  }
  currentController_ = screen;
  auto v = view();
  const bool appear = appearing(screen);
  if (appear) {
    (void)screen->view();  // loaded first, so the appearance finds its views
    screen->beginAppearanceTransition(true, false);
  }
  v->addSubview(screen->view());
  if (appear) screen->endAppearanceTransition();
  if (index == MainTabHome) {
    homePage()->setRankSwipeGesture();
  } else {
    if (index == MainTabProfile) logEvent("Enter_ProfileView", "FromSideView");
    attachSwipe(screen);
  }
  // The new screen's view was added last and would cover the toolbar, so the toolbar is brought
  // back to the front.
  if (toolBar_) v->bringSubviewToFront(toolBar_);
  if (index == MainTabSettings)
    if (auto settings = std::dynamic_pointer_cast<SettViewController>(screen)) settings->viewAppearForCard();
  // Brings the main card back into place, which also closes the side menu if it was open.
  if (auto stack = cardStackController()) stack->restoreMainCardWithAnimation(true);
}

void MainControl::beginUpload(const PhotoUploadInfo& post) {
  // Uploads are ignored while signed out.
  if (!LoginManage::instance()->isLogin()) return;
  // While voting, one upload goes to "kVotingUpload" with the post under "object", and the flag is
  // cleared so the next upload goes to home.
  if (isVoting_) {
    isVoting_ = false;
    pf::NotificationCenter::shared().post("kVotingUpload", this, pf::Value::dict({{"object", post}}));
    return;
  }
  // Selects side-menu item 0 and the home tab before handing the post to the home page.
  if (auto app = KalimoraAppDelegate::appDelegate())
    if (auto menu = app->homeController()) menu->switchItem(0);
  selectTagIndex(MainTabHome);
  homePage()->beginUpload(post);
}
