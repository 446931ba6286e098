/*
 * Extends the platform's navigation controller so that every screen pushed on a non-empty stack
 * gets a new back button wired to backPush and a fresh white bold title label, and every presented
 * screen gets one wired to backPresented. After each push or presentation, canBack2LiveRoom
 * decides whether the return-to-live-room bar is shown, and as a side effect it records
 * curLiveRoomCtrl_. Pops ignore their animated flag, run cleanUpPopped on each removed screen and
 * then checkVisibleScreen for the new top. The bar button and its animated marker are made once
 * and reused. Button actions hold the controller only weakly.
 */
#include "app/KLNavigationController.h"

#include "app/AppImages.h"
#include "camera/VoicePlayer.h"
#include "common/Hex.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "liveroom/LumoraPlayer.h"
#include "net/HTTPConnection.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/control.h"

namespace {

// Gives null both for a null screen and for any screen that is not a live room.
std::shared_ptr<KLLiveRoomViewController> asLiveRoom(const std::shared_ptr<pf::ViewController>& screen) {
  return std::dynamic_pointer_cast<KLLiveRoomViewController>(screen);
}

// False for a null room or a room with no anchor, so such rooms take the voice path in
// cleanUpPopped.
bool isVideoRoom(const std::shared_ptr<KLLiveRoomViewController>& room) {
  return room && room->anchorEntity() && room->anchorEntity()->isVideoAnchor;
}

}  // namespace

std::shared_ptr<KLNavigationController> KLNavigationController::initWithRootViewController(
    std::shared_ptr<pf::ViewController> root) {
  // The constructor is protected, so the object is built with new rather than make_shared.
  auto nav = std::shared_ptr<KLNavigationController>(new KLNavigationController());
  // The root gets no back button and no title label.
  if (root) nav->pf::NavigationController::pushViewController(root, false);
  // The same colour goes on the controller's view and on the root's view; a null root only skips
  // the second.
  auto background = Hex::colorWithHex(kBackgroundHex);
  nav->view()->setBackgroundColor(background);
  if (root) root->view()->setBackgroundColor(background);
  auto bar = nav->navigationBar();
  bar->setBackgroundColor(pf::Color::clear());
  bar->setBackgroundImage(AppImages::named(kBarImage), pf::BarMetrics::Default);
  // The root's label is kept in lTitle_ for setTitle but is set on no navigation item, so nothing
  // shows it.
  nav->initTitleViewWithString(root ? root->title() : "");
  return nav;
}

std::shared_ptr<KLNavigationController> KLNavigationController::selfNav() {
  // Needs the controller to be owned by a shared_ptr already, as initWithRootViewController makes
  // it.
  return std::static_pointer_cast<KLNavigationController>(shared_from_this());
}

std::shared_ptr<pf::Label> KLNavigationController::makeTitleLabel(const std::string& text) {
  auto label = pf::Label::create({0, 0, 200, 44});
  label->setBackgroundColor(pf::Color::clear());
  label->setFont(pf::Font::boldSystem(18));
  label->setContentMode(pf::ViewContentMode::Center);
  label->setTextAlignment(pf::TextAlignment::Center);
  label->setTextColor(pf::Color::white());
  label->setText(text);
  return label;
}

// The action is a member pointer, so one builder serves both backPush and backPresented.
std::shared_ptr<pf::Button> KLNavigationController::makeBackButton(void (KLNavigationController::*action)()) {
  auto button = pf::Button::create(pf::ButtonType::Custom, {8, 8, 48, 29});
  button->setAdjustsImageWhenHighlighted(false);
  button->setExclusiveTouch(true);
  auto image = AppImages::named("zq_icon_back");
  button->setImage(image, pf::ControlState::Normal);
  button->setImage(image, pf::ControlState::Highlighted);
  // The button keeps only a weak reference, so it does not keep the controller alive; a tap after
  // the controller is gone does nothing.
  std::weak_ptr<KLNavigationController> weak = selfNav();
  button->addTarget(
      weak,
      [weak, action] {
        if (auto nav = weak.lock()) ((*nav).*action)();
      },
      pf::ControlEvent::TouchUpInside);
  return button;
}

// Only replaces lTitle_; the new label is set on no navigation item.
void KLNavigationController::initTitleViewWithString(const std::string& text) { lTitle_ = makeTitleLabel(text); }

void KLNavigationController::setTitle(std::string text) {
  // Renames only the most recently made label, and does nothing before any label exists. It does
  // not call the base setTitle.
  if (lTitle_) lTitle_->setText(std::move(text));
}

bool KLNavigationController::pushViewController(std::shared_ptr<pf::ViewController> controller, bool animated) {
  // Null screens and screens that already have a parent are refused before anything is changed.
  if (!controller || controller->parentViewController()) return false;
  // On an empty stack the screen becomes the root and gets neither a back button nor a title.
  // buttonBack_ always holds the newest back button.
  if (!viewControllers().empty()) {
    buttonBack_ = makeBackButton(&KLNavigationController::backPush);
    controller->navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(buttonBack_));
    setTitle_viewController(controller->title(), controller);
  }
  if (!pf::NavigationController::pushViewController(controller, animated)) return false;
  // Runs after the base push so the stack is final. For example, with stack [cards, roomA] and b
  // pushed, roomA is found below b and the bar is shown with roomA's nickname.
  if (canBack2LiveRoom(controller)) showBack2LiveRoomBtn(controller);
  else hideBack2LiveRoomBtn(controller);
  return true;
}

bool KLNavigationController::presentViewController(std::shared_ptr<pf::ViewController> controller, bool animated,
                                                   std::function<void()> completion) {
  // Unlike a push, this back button is not kept in buttonBack_. The bar decision runs even when
  // the presentation fails.
  if (!controller) return false;
  auto back = makeBackButton(&KLNavigationController::backPresented);
  controller->navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(back));
  setTitle_viewController(controller->title(), controller);
  bool ok = pf::ViewController::presentViewController(controller, animated, std::move(completion));
  if (canBack2LiveRoom(controller)) showBack2LiveRoomBtn(controller);
  else hideBack2LiveRoomBtn(controller);
  return ok;
}

void KLNavigationController::backPush() {
  navigationBar()->setUserInteractionEnabled(true);
  popViewControllerAnimated(true);
}

void KLNavigationController::backPresented() {
  // After the dismissal the bar is checked again against the top of the stack.
  dismissViewControllerAnimated(true);
  checkVisibleScreen();
}

std::shared_ptr<pf::ViewController> KLNavigationController::popViewControllerAnimated(bool) {
  // The strong reference keeps the controller alive through the clean-up, even if its last outside
  // owner lets go meanwhile.
  auto keep = selfNav();
  auto popped = pf::NavigationController::popViewControllerAnimated(true);
  // With nothing to pop, the base returns null and no clean-up or bar check runs.
  if (!popped) return nullptr;
  cleanUpPopped(popped);
  checkVisibleScreen();
  return popped;
}

std::vector<std::shared_ptr<pf::ViewController>> KLNavigationController::popToViewController(
    const std::shared_ptr<pf::ViewController>& controller, bool animated) {
  auto keep = selfNav();
  auto popped = pf::NavigationController::popToViewController(controller, animated);
  // An empty result (the target is already on top or is not on the stack) skips all clean-up.
  if (popped.empty()) return popped;
  for (const auto& screen : popped) cleanUpPopped(screen);
  checkVisibleScreen();
  return popped;
}

void KLNavigationController::cleanUpPopped(const std::shared_ptr<pf::ViewController>& screen) {
  // Any screen that also receives request callbacks has its pending requests cancelled, so no
  // answer reaches it after the pop.
  if (auto callback = std::dynamic_pointer_cast<RequestCallback>(screen))
    HTTPConnection::sharedInstance()->cancleDataRequest(callback);
  auto room = asLiveRoom(screen);
  if (!room) return;
  // A video room stops the shared video player and takes its top bar off screen. Any other live
  // room stops the voice player's current player, if there is one. Screens that are not rooms stop
  // nothing.
  if (isVideoRoom(room)) {
    LumoraPlayer::playInstance()->stopAction();
    if (auto bar = room->videoAnchorTopBar()) bar->removeFromSuperview();
  } else if (auto player = VoicePlayer::instance()->player()) {
    player->stop();
  }
}

void KLNavigationController::checkVisibleScreen() {
  auto visible = topViewController();
  if (!visible) return;
  // A visible live room hides the bar. Any other screen shows it only if a room lies below. When
  // neither holds, the bar is left as it is.
  if (asLiveRoom(visible)) hideBack2LiveRoomBtn(visible);
  else if (canBack2LiveRoom(visible)) showBack2LiveRoomBtn(visible);
}

void KLNavigationController::setRightBarButtonItemWithType(int type) {
  auto top = topViewController();
  if (!top) return;
  const char* name = nullptr;
  // Ok and Send share one picture. Any other value, including RightButtonTypeNone, clears the
  // right item.
  switch (type) {
    case RightButtonTypeMore: name = "zq_icon_more"; break;
    case RightButtonTypeOk:
    case RightButtonTypeSend: name = "zq_icon_ok_white"; break;
    default: break;
  }
  if (!name) {
    top->navigationItem().setRightBarButtonItem(nullptr);
    return;
  }
  auto button = pf::Button::create(pf::ButtonType::Custom, {276, 0, 44, 44});
  button->setAdjustsImageWhenHighlighted(false);
  button->setBackgroundColor(pf::Color::clear());
  button->setExclusiveTouch(true);
  button->setImage(AppImages::named(name), pf::ControlState::Normal);
  // The tag carries the kind, so the delegate can tell which button was tapped.
  button->setTag(type);
  std::weak_ptr<KLNavigationController> weak = selfNav();
  // The action holds the button weakly; a strong capture would make the button keep itself alive.
  std::weak_ptr<pf::Button> weakButton = button;
  button->addTarget(
      weak,
      [weak, weakButton] {
        auto nav = weak.lock();
        auto b = weakButton.lock();
        if (nav && b) nav->rightButtonClick(b);
      },
      pf::ControlEvent::TouchUpInside);
  top->navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(button));
}

void KLNavigationController::rightButtonClick(const std::shared_ptr<pf::Button>& button) {
  // The delegate is held weakly; once it is gone, taps are dropped.
  if (auto d = rightButtinDelegate_.lock()) d->rightButtonItemClick(button);
}

// Always overwrites curLiveRoomCtrl_. A live room passed in records itself and returns false.
// Otherwise the stack is scanned and the screen itself skipped, and the last live room found wins:
// for [cards, roomA, x, roomB, y] and screen y, roomB is recorded.
bool KLNavigationController::canBack2LiveRoom(const std::shared_ptr<pf::ViewController>& screen) {
  if (auto room = asLiveRoom(screen)) {
    curLiveRoomCtrl_ = room;
    return false;
  }
  std::shared_ptr<KLLiveRoomViewController> found;
  for (const auto& vc : viewControllers()) {
    if (vc == screen) continue;
    if (auto room = asLiveRoom(vc)) found = room;
  }
  curLiveRoomCtrl_ = found;
  return found != nullptr;
}

void KLNavigationController::showBack2LiveRoomBtn(const std::shared_ptr<pf::ViewController>& screen) {
  if (!screen) return;
  setNavigationBarHidden(true, false);
  std::string nickname;
  if (curLiveRoomCtrl_ && curLiveRoomCtrl_->anchorEntity()) nickname = curLiveRoomCtrl_->anchorEntity()->nickname;
  // With anchor nickname 小美 the text reads "点击回到小美的秀场". With no recorded room or anchor, the
  // nickname part is empty.
  std::string text = "点击回到" + nickname + "的秀场";
  // An empty prompt, unlike std::nullopt, gives the bar its prompt area. hideBack2LiveRoomBtn
  // removes it again.
  screen->navigationItem().setPrompt(std::string());
  auto bar = navigationBar();
  bar->setBackgroundImage(AppImages::named(kPromptBarImage), pf::BarMetrics::Default);
  // Reuse path: after the retitle, a layout pass yields the new title width, and the marker moves
  // to 5 points past the title's right edge, keeping its y and size.
  if (back2LiveRoomBtn_) {
    back2LiveRoomBtn_->setTitle(text, pf::ControlState::Normal);
    back2LiveRoomBtn_->layoutIfNeeded();
    auto title = back2LiveRoomBtn_->titleLabel()->frame();
    animImgView_->stopAnimating();
    auto f = animImgView_->frame();
    animImgView_->setFrame({title.x() + title.width() + 5, f.y(), f.width(), f.height()});
    animImgView_->startAnimating();
    back2LiveRoomBtn_->setHidden(false);
    bar->bringSubviewToFront(back2LiveRoomBtn_);
  } else {
    // First time only: a 320 by 33 button added to the bar itself, with its title shifted 20
    // points left.
    auto button = pf::Button::create(pf::ButtonType::Custom, {0, 0, 320, 33});
    button->setAdjustsImageWhenHighlighted(false);
    button->setBackgroundImage(AppImages::named("zq_back2liveroom_bg"), pf::ControlState::Normal);
    button->setTitle(text, pf::ControlState::Normal);
    button->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
    button->setFont(pf::Font::system(16));
    button->setTitleEdgeInsets({0, -20, 0, 0});
    std::weak_ptr<KLNavigationController> weak = selfNav();
    std::weak_ptr<pf::Button> weakButton = button;
    button->addTarget(
        weak,
        [weak, weakButton] {
          auto nav = weak.lock();
          if (nav) nav->back2LiveRoom(weakButton.lock());
        },
        pf::ControlEvent::TouchUpInside);
    bar->addSubview(button);
    button->layoutIfNeeded();
    auto title = button->titleLabel()->frame();
    auto marker = pf::ImageView::create({title.x() + title.width() + 5, title.y(), 20, 20});
    std::vector<std::shared_ptr<const pf::Image>> frames;
    // Frames online_big1 to online_big6. Pictures that fail to load are skipped, so the animation
    // may have fewer than six.
    for (int i = 1; i <= 6; ++i)
      if (auto img = AppImages::named("online_big" + std::to_string(i))) frames.push_back(img);
    marker->setAnimationImages(std::move(frames));
    marker->setAnimationDuration(1.0);
    marker->setAnimationRepeatCount(-1);
    button->addSubview(marker);
    marker->startAnimating();
    // Both are stored, so later calls reuse this button instead of adding another to the bar.
    back2LiveRoomBtn_ = button;
    animImgView_ = marker;
  }
  setNavigationBarHidden(false, false);
}

void KLNavigationController::hideBack2LiveRoomBtn(const std::shared_ptr<pf::ViewController>& screen) {
  if (!screen) return;
  auto room = asLiveRoom(screen);
  // Only a live room without video has the bar hidden and shown again around these changes.
  bool wrap = room && !isVideoRoom(room);
  if (wrap) setNavigationBarHidden(true, false);
  if (back2LiveRoomBtn_) back2LiveRoomBtn_->setHidden(true);
  screen->navigationItem().setPrompt(std::nullopt);
  navigationBar()->setBackgroundImage(AppImages::named(kBarImage), pf::BarMetrics::Default);
  if (wrap) setNavigationBarHidden(false, false);
}

void KLNavigationController::back2LiveRoom(const std::shared_ptr<pf::Button>&) {
  // Nothing happens when no room has been recorded.
  if (!curLiveRoomCtrl_) return;
  // The pop runs canBack2LiveRoom, which reassigns curLiveRoomCtrl_. The local copy keeps the
  // by-reference argument to popToViewController valid.
  auto room = curLiveRoomCtrl_;
  popToViewController(room, true);
}

void KLNavigationController::setTitle_viewController(const std::string& text,
                                                     const std::shared_ptr<pf::ViewController>& screen) {
  // Each call makes a new label and replaces lTitle_, so setTitle afterwards renames only this
  // screen's title.
  lTitle_ = makeTitleLabel(text);
  if (screen) screen->navigationItem().setTitleView(lTitle_);
}

void KLNavigationController::setTitleView_viewController(std::shared_ptr<pf::View> view,
                                                         const std::shared_ptr<pf::ViewController>& screen) {
  // Every *_viewController helper ignores a null screen.
  if (screen) screen->navigationItem().setTitleView(std::move(view));
}

void KLNavigationController::setLeftButton_viewController(std::shared_ptr<pf::View> view,
                                                          const std::shared_ptr<pf::ViewController>& screen) {
  if (screen) screen->navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(std::move(view)));
}

void KLNavigationController::setRightButton_viewController(std::shared_ptr<pf::View> view,
                                                           const std::shared_ptr<pf::ViewController>& screen) {
  if (screen) screen->navigationItem().setRightBarButtonItem(pf::BarButtonItem::create(std::move(view)));
}

void KLNavigationController::setBackgroundColor_viewController(pf::Color color,
                                                               const std::shared_ptr<pf::ViewController>& screen) {
  if (screen) screen->view()->setBackgroundColor(color);
}

void KLNavigationController::hideBackButton_viewController(bool hide,
                                                           const std::shared_ptr<pf::ViewController>& screen) {
  if (!screen) return;
  if (hide) {
    // Hiding clears the left item. Showing builds a new back button that pops, without storing it
    // in buttonBack_ or clearing hidesBackButton.
    screen->navigationItem().setHidesBackButton(true);
    screen->navigationItem().setLeftBarButtonItem(nullptr);
  } else {
    screen->navigationItem().setLeftBarButtonItem(
        pf::BarButtonItem::create(makeBackButton(&KLNavigationController::backPush)));
  }
}

// Hiding marks both the controller's own item and the top screen's item, and disables the top's
// left button instead of removing it. Showing installs a backPresented button on the top screen.
void KLNavigationController::hideBackButton(bool hide) {
  auto top = topViewController();
  if (hide) {
    navigationItem().setHidesBackButton(true);
    if (!top) return;
    top->navigationItem().setHidesBackButton(true);
    if (auto left = top->navigationItem().leftBarButtonItem()) left->setEnabled(false);
  } else if (top) {
    top->navigationItem().setLeftBarButtonItem(
        pf::BarButtonItem::create(makeBackButton(&KLNavigationController::backPresented)));
  }
}
