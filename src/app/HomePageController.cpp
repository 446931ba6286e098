/*
 * Builds the home page from four lists, made once in viewDidLoad and indexed by HomeTopTab, under
 * a top bar of four title buttons with an underline. A city button is shown only on the hall tab.
 * Taps go through switchTopTab, which swaps the shown list's view, recolours the buttons, resizes
 * the bar and logs the tab. doAnimation then slides the underline, and when it stops,
 * didStopAnimation turns touches back on and sets the main card's swipe gesture. beginUpload
 * forces the hall tab while upload_ is set, then hands the photo to the picture wall.
 */
#include "app/HomePageController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/MainControl.h"
#include "camera/VoicePlayer.h"
#include "feeds/NearbyViewController.h"
#include "feeds/RankViewController.h"
#include "feeds/ShowViewController.h"
#include "model/EntityText.h"
#include "net/UTCSync.h"
#include "platform/ui/animation.h"
#include "stats/LoggerManager.h"

// Examples: "3" gives nearby, "7" gives rank, "0" and "abc" give hall, and "" gives rank.
int HomeTab(const std::string& tagID) {
  switch (EntityText::intValue(tagID)) {
    case 0:
      // No digits at all reads 0 too, but an empty text means "not known": rank.
      return tagID.empty() ? HomeTopTabRank : HomeTopTabHall;
    case 1:
      return HomeTopTabAnchors;
    case 2:
      return HomeTopTabRank;
    case 3:
      return HomeTopTabNearby;
    default:
      return HomeTopTabRank;
  }
}

std::shared_ptr<HomePageController> HomePageController::create() {
  return std::shared_ptr<HomePageController>(new HomePageController());
}

// topTabs_[i] holds the list for HomeTopTab i: 0 rank, 1 hall and 3 nearby, while 2, the anchors
// tab, falls through to ShowViewController.
std::shared_ptr<QRVViewController> HomePageController::makeList(int tab) {
  if (tab == HomeTopTabHall) return PictureWallController::init();
  if (tab == HomeTopTabRank) return RankViewController::init();
  if (tab == HomeTopTabNearby) return NearbyViewController::init();
  return ShowViewController::init();
}

std::shared_ptr<pf::Button> HomePageController::buttonForTab(int tab) const {
  switch (tab) {
    case HomeTopTabRank: return btnRank_;
    case HomeTopTabHall: return btnPicture_;
    case HomeTopTabAnchors: return btnAtten_;
    case HomeTopTabNearby: return btnNearby_;
    default: return nullptr;
  }
}

std::shared_ptr<PictureWallController> HomePageController::pictureWall() const {
  // Null when the hall slot holds no PictureWallController, and before viewDidLoad has filled the
  // array.
  return std::dynamic_pointer_cast<PictureWallController>(topTabs_[HomeTopTabHall]);
}

void HomePageController::viewDidLoad() {
  upload_ = false;
  auto v = view();
  v->setBackgroundColor(pf::Color::white());
  auto b = v->bounds();
  // The view starts at the origin and is made 44 points shorter than its bounds at load.
  v->setFrame(pf::Rect(0, 0, b.width(), b.height() - 44));
  auto self = std::static_pointer_cast<HomePageController>(shared_from_this());
  // All four lists are made here and point back to this page as their home. topTabs_ keeps them
  // alive for the page's whole life.
  for (int i = 0; i < 4; ++i) {
    topTabs_[i] = makeList(i);
    topTabs_[i]->setHomeController(std::static_pointer_cast<QRVHomePage>(self));
  }
  addTopBarItem();
  // Must run after addTopBarItem, because buttonForTab reads the buttons it creates. HomeTab
  // returns only 0 to 3, so a button is always found.
  switchTopTab(buttonForTab(HomeTab(UTCSync::instance()->tagID())));
}

void HomePageController::addTopBarItem() {
  auto v = view();
  topBar_ = pf::ImageView::create(pf::Rect(0, 0, v->bounds().width(), 47));
  topBar_->setUserInteractionEnabled(true);
  topBar_->setImage(AppImages::named("bhometop.png"));
  std::weak_ptr<HomePageController> weak = std::static_pointer_cast<HomePageController>(shared_from_this());
  struct Tab {
    std::shared_ptr<pf::Button>* button;
    const char* title;
    double x;
  };
  // The buttons are 80 points wide and sit side by side at x 0, 80, 160 and 240. Each member is
  // filled through t.button.
  for (const Tab& t : {Tab{&btnRank_, "排行", 0}, Tab{&btnPicture_, "大厅", 80}, Tab{&btnAtten_, "主播", 160},
                       Tab{&btnNearby_, "附近", 240}}) {
    auto button = pf::Button::create(pf::ButtonType::Custom, pf::Rect(t.x, 5, 80, 32));
    button->setFont(pf::Font::boldSystem(16));
    button->setTitle(t.title, pf::ControlState::Normal);
    button->setTitleColor(pf::Color(kTabGrey), pf::ControlState::Normal);
    std::weak_ptr<pf::Button> weakButton = button;
    // Both the page and the button are captured weakly, so the target keeps neither alive.
    button->addTarget(weak, [weak, weakButton] {
      auto s = weak.lock();
      auto bt = weakButton.lock();
      if (s && bt) s->switchTopTab(bt);
    }, pf::ControlEvent::TouchUpInside);
    topBar_->addSubview(button);
    *t.button = button;
  }
  underlineView_ = pf::ImageView::create(pf::Rect(0, 0, 50, 2));
  underlineView_->setImage(AppImages::named("zqtoptab.png"));
  underlineView_->setBackgroundColor(pf::Color(0xFFD63031u));
  // The underline starts under the rank button at kUnderlineY, and switchTopTab then slides it to
  // the chosen tab.
  underlineView_->setCenter({btnRank_->center().x, kUnderlineY});
  topBar_->addSubview(underlineView_);

  // Made once and added to the bar only on the hall tab, by refreshTopBarItem.
  btnCurrentCity_ = pf::Button::create(pf::ButtonType::Custom, pf::Rect(0, 49, 320, 30));
  btnCurrentCity_->setBackgroundImage(AppImages::named("zq_hall_button_city_nomarl.png"), pf::ControlState::Normal);
  btnCurrentCity_->setBackgroundImage(AppImages::named("zq_hall_button_city_click.png"),
                                      pf::ControlState::Highlighted);
  btnCurrentCity_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  btnCurrentCity_->setFont(pf::Font::boldSystem(16));
  std::weak_ptr<pf::Button> weakCity = btnCurrentCity_;
  btnCurrentCity_->addTarget(weak, [weak, weakCity] {
    auto s = weak.lock();
    auto bt = weakCity.lock();
    if (s && bt) s->displayTownList(bt);
  }, pf::ControlEvent::TouchUpInside);
  v->addSubview(topBar_);
}

void HomePageController::switchTopTab(const std::shared_ptr<pf::Button>& button) {
  if (!button) return;
  auto old = currentItem_.lock();
  // firstClick_ is true when a different tab is chosen and false on a repeated tap of the shown
  // one. During beginUpload it keeps its last value.
  if (!upload_) firstClick_ = button != old;
  if (old) old->setTitleColor(pf::Color(kTabGrey), pf::ControlState::Normal);
  button->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  currentItem_ = button;
  if (auto shown = currentController_.lock()) shown->view()->removeFromSuperview();

  int tab = HomeTopTabRank;
  std::string label;
  // Any button other than rank, hall or anchors selects nearby, which logs no label.
  if (button == btnRank_) {
    refreshTopBarItem(false);
    tab = HomeTopTabRank;
    label = "Label_IndexTabRank";
  } else if (button == btnPicture_) {
    refreshTopBarItem(true);
    tab = HomeTopTabHall;
    label = "Label_IndexTabHall";
  } else if (button == btnAtten_) {
    refreshTopBarItem(false);
    tab = HomeTopTabAnchors;
    label = "Label_IndexTabFollowing";
  } else {
    refreshTopBarItem(false);
    tab = HomeTopTabNearby;
  }
  if (!label.empty()) LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_IndexTab", label);
  auto list = topTabs_[tab];
  currentController_ = list;
  auto v = view();
  v->addSubview(list->view());
  // The list is added and then sent switchTabBar, so it reads the firstClick_ just set.
  list->switchTabBar();

  doAnimation({button->center().x, kUnderlineY});
  // Brings the bar back over the list view just added.
  v->bringSubviewToFront(topBar_);
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
}

void HomePageController::refreshTopBarItem(bool hall) {
  auto f = topBar_->frame();
  if (hall) {
    // The hall bar is 79 points tall so it can hold the city button at y 49, 30 points high. The
    // other tabs use 47.
    topBar_->setFrame(pf::Rect(f.x(), f.y(), f.width(), 79));
    topBar_->setImage(AppImages::named("home_top_bar.png"));
    topBar_->addSubview(btnCurrentCity_);
  } else {
    topBar_->setFrame(pf::Rect(f.x(), f.y(), f.width(), 47));
    topBar_->setImage(AppImages::named("bhometop.png"));
    btnCurrentCity_->removeFromSuperview();
  }
}

void HomePageController::refreshCityName(const std::string& name) {
  btnCurrentCity_->setTitle(name, pf::ControlState::Normal);
}

void HomePageController::displayTownList(const std::shared_ptr<pf::Button>& button) {
  (void)button;
  // The button argument is unused; the town list opens only when the hall slot holds a picture
  // wall.
  if (auto wall = pictureWall()) wall->pushTownList();
}

void HomePageController::doAnimation(pf::Point point) {
  auto c = underlineView_->center();
  // When the underline is already in place there is no animation. Touches are never turned off,
  // and didStopAnimation does not run.
  if (c.x == point.x && c.y == point.y) return;
  view()->setUserInteractionEnabled(false);
  std::weak_ptr<HomePageController> weak = std::static_pointer_cast<HomePageController>(shared_from_this());
  auto line = underlineView_;
  // The animation block holds the underline strongly, and the completion holds the page weakly.
  pf::View::animate(kUnderlineDuration, 0, pf::AnimationOption::CurveLinear, [line, point] { line->setCenter(point); },
                    [weak](bool) {
                      if (auto s = weak.lock()) s->didStopAnimation();
                    });
}

void HomePageController::didStopAnimation() {
  view()->setUserInteractionEnabled(true);
  setRankSwipeGesture();
}

void HomePageController::setRankSwipeGesture() {
  auto main = mainControl_.lock();
  if (!main) return;
  // The rank tab turns the main card's swipe off. Other tabs turn it on only when someone is
  // signed in.
  if (currentItem_.lock() == btnRank_)
    main->refreshSwipeGesture(false);
  else
    main->refreshSwipeGesture(LoginManage::instance()->isLogin());
}

void HomePageController::beginUpload(const PhotoUploadInfo& post) {
  // upload_ is set only around switchTopTab, so firstClick_ keeps its previous value. It is
  // cleared before the picture wall gets the post.
  upload_ = true;
  switchTopTab(btnPicture_);
  upload_ = false;
  if (auto wall = pictureWall()) wall->beginUpload(post);
}
