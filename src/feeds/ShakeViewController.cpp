/*
 * Runs the shake-to-find screen. A shake, or a tap on the phone picture, vibrates the device,
 * sends one request with the user's uid and last known coordinates, and plays a three-stage
 * animation of the phone opening. The result shows only when both the request and the animation
 * have finished. Each one sets its flag, isRequestFinish_ or isAnimateFinish_, when it ends, and
 * the later one calls findProfile or shows the no-result view. shakeNumber_ numbers each shake so
 * an earlier shake's animation stages stop, and shakes_ stamps the request so replies to an
 * earlier one are dropped.
 */
#include "feeds/ShakeViewController.h"

#include <cmath>
#include <cstdio>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "common/WebCache.h"
#include "common/urlEncode.h"
#include "messages/KLMessageData.h"
#include "model/EntityText.h"
#include "model/PersonInfoEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/device/motion.h"
#include "platform/gfx/text.h"
#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "profile/ProfileViewController.h"
#include "stats/LoggerManager.h"

namespace {

const pf::Color kGreyText = pf::Color::fromRGBA(109 / 255.0, 118 / 255.0, 134 / 255.0, 1);

// Centred, bold grey text; setNumberOfLines(0) lets it wrap over as many lines as the frame
// allows.
std::shared_ptr<pf::Label> greyLabel(pf::Rect frame, const std::string& text, double size) {
  auto l = pf::Label::create(frame);
  l->setText(text);
  l->setTextColor(kGreyText);
  l->setTextAlignment(pf::TextAlignment::Center);
  l->setBackgroundColor(pf::Color::clear());
  l->setNumberOfLines(0);
  l->setFont(pf::Font::boldSystem(size));
  return l;
}

std::shared_ptr<pf::ImageView> picture(const char* name) {
  auto image = AppImages::named(name);
  auto v = pf::ImageView::create(image);
  return v;
}

// Keeps the view's size and centres it across width at top y; for example, a 200-wide view on a
// 320-wide screen goes to x = 60.
void centreX(pf::View& v, double width, double y) {
  const pf::Rect f = v.frame();
  v.setFrame({(width - f.width()) / 2, y, f.width(), f.height()});
}

// Same size, moved down by dy, or up when dy is negative.
pf::Rect offset(const pf::Rect& r, double dy) { return {r.x(), r.y() + dy, r.width(), r.height()}; }

}  // namespace

// Marks the screen as presented, which makes viewWillAppear show the navigation bar's back button.
std::shared_ptr<ShakeViewController> ShakeViewController::init() {
  auto c = std::shared_ptr<ShakeViewController>(new ShakeViewController());
  c->setTitle("摇一摇");
  c->isPresentController_ = true;
  return c;
}

// Stops location updates and detaches the delegate so the manager stops calling back into this
// controller.
ShakeViewController::~ShakeViewController() { stopLocating(); }

std::shared_ptr<ShakeViewController> ShakeViewController::selfShake() {
  return std::static_pointer_cast<ShakeViewController>(shared_from_this());
}

// %f prints six decimals, so 31.2 becomes "31.200000"; the 96-byte buffer holds both values with
// room to spare.
std::string ShakeViewController::shakeURL(const std::string& uid, double latitude, double longitude) {
  char coordinates[96];
  std::snprintf(coordinates, sizeof coordinates, "&latitude=%f&longitude=%f", latitude, longitude);
  // The uid as a query value, as the endpoint catalogues escape it: it cannot add or cut a parameter.
  return std::string(Command::AppServerBase) + kPath + "uid=" + urlEncode::encodeURL(uid) + coordinates;
}

// Below 1000 the distance is in metres: 850 gives "850米". Below 10000, and not a whole thousand,
// it takes one decimal in kilometres: 2500 gives "2.5千米". Otherwise it is whole kilometres by
// integer division: 3000 gives "3千米" and 12345 gives "12千米".
std::string ShakeViewController::distanceText(const std::string& distance) {
  const int d = EntityText::intValue(distance);
  char out[32];
  if (d < 1000) std::snprintf(out, sizeof out, "%d米", d);
  else if (d < 10000 && d % 1000 != 0) std::snprintf(out, sizeof out, "%.1f千米", d / 1000.0);
  else std::snprintf(out, sizeof out, "%d千米", d / 1000);
  return out;
}

// A 568-point-tall screen puts the phone picture at y = 100, and any other height at 75;
// shakeAction derives the heart's open position from this.
double ShakeViewController::topY() const { return pf::Screen::bounds().height() == 568 ? 100 : 75; }

void ShakeViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // Starts at 0, 0, so a shake before the first fix sends those coordinates.
  latitude_ = longitude_ = 0;
  locationManager_ = pf::device::LocationManager::create();
  // The delegate stops updates after the first fix or a failure, so that one reading serves every
  // later shake on this screen.
  locationManager_->setDistanceFilter(500);
  locationManager_->setDelegate(std::static_pointer_cast<pf::device::LocationManagerDelegate>(selfShake()));
  locationManager_->startUpdatingLocation();
  initBackImageView();
}

// Builds every view once, most of them hidden, with later views added on top of earlier ones. The
// idle state shows the phone and backLabel, and a shake swaps in the heart and the two phone
// halves. The result then shows either the no-result picture and text, or the profile card with
// reShakeLabel.
void ShakeViewController::initBackImageView() {
  auto v = view();
  const double W = v->bounds().width();
  const double T = topY();
  auto back = pf::ImageView::create(v->bounds());
  if (auto image = AppImages::named("zq_yaobg.png")) back->setImage(image->withCapInsets({100, 50, 100, 50}));
  back->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  v->addSubview(back);

  backImageView = picture("zq_yao_pic.png");
  centreX(*backImageView, W, T);
  backImageView->setUserInteractionEnabled(true);
  // A clear button over the phone picture makes it tappable; the picture enables user interaction
  // so the button can receive the touch.
  shakeButton = pf::Button::create(pf::ButtonType::Custom, backImageView->bounds());
  shakeButton->setBackgroundColor(pf::Color::clear());
  std::weak_ptr<ShakeViewController> weak = selfShake();
  shakeButton->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->shakeAction();
  }, pf::ControlEvent::TouchUpInside);
  backImageView->addSubview(shakeButton);
  v->addSubview(backImageView);
  const double phoneBottom = backImageView->frame().y() + backImageView->frame().height();

  backLabel = greyLabel({90, phoneBottom + 30, W - 180, 50}, kIdleText, 21);
  v->addSubview(backLabel);

  noneResultImageView = picture("zq_yao_pic_no.png");
  centreX(*noneResultImageView, W, T - 15);
  noneResultImageView->setHidden(true);
  v->addSubview(noneResultImageView);
  const pf::Rect none = noneResultImageView->frame();
  noneResultLabel = greyLabel({70, none.y() + none.height() + 20, W - 140, 50}, kNoResultText, 21);
  noneResultLabel->setHidden(true);
  v->addSubview(noneResultLabel);

  activityIndicator = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::White);
  // Sits 80 points from the left, centred on backLabel's line, beside the searching text.
  activityIndicator->setFrame({80 - 14, backLabel->center().y - 14, 28, 28});
  activityIndicator->setHidesWhenStopped(true);
  v->addSubview(activityIndicator);

  // Created empty and sized only when its image loads, at 160 tall, the closed height that
  // shakeAction's last stage restores.
  heartBackImageView = pf::ImageView::create(pf::Rect{});
  if (auto image = AppImages::named("zq_yao_pic_1.png")) {
    heartBackImageView->setImage(image->withCapInsets({20, 100, 20, 100}));
    heartBackImageView->setFrame({(W - image->size().width) / 2, T, image->size().width, 160});
  }
  heartBackImageView->setHidden(true);
  v->addSubview(heartBackImageView);
  heartImageView = picture("icon_like.png");
  centreX(*heartImageView, W, T + 53);
  heartImageView->setHidden(true);
  v->addSubview(heartImageView);

  topImageView = picture("zq_yao_pic_a.png");
  // The two halves start where the phone picture is: the top half at its y, the bottom half right
  // under it.
  centreX(*topImageView, W, backImageView->frame().y());
  topImageView->setHidden(true);
  v->addSubview(topImageView);
  bottomImageView = picture("zq_yao_pic_b.png");
  centreX(*bottomImageView, W, topImageView->frame().y() + topImageView->frame().height());
  bottomImageView->setHidden(true);
  v->addSubview(bottomImageView);

  profileButton = pf::Button::create(pf::ButtonType::Custom);
  if (auto card = AppImages::named("zq_yao_bg_newone.png")) {
    profileButton->setBackgroundImage(card, pf::ControlState::Normal);
    // The card takes its image's size, centred, at the same height as backLabel.
    profileButton->setFrame({(W - card->size().width) / 2, phoneBottom + 30, card->size().width, card->size().height});
  }
  profileButton->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->profileButtonAction();
  }, pf::ControlEvent::TouchUpInside);
  profileButton->setHidden(true);
  v->addSubview(profileButton);
  profileImageView = pf::ImageView::create(pf::Rect{10, 10, 50, 50});
  profileButton->addSubview(profileImageView);
  nameLabel = pf::Label::create({68, 11, 90, 30});
  nameLabel->setTextColor(pf::Color::white());
  nameLabel->setFont(pf::Font::boldSystem(16));
  nameLabel->setBackgroundColor(pf::Color::clear());
  profileButton->addSubview(nameLabel);
  signatureLabel = pf::Label::create({68, 34, 145, 20});
  signatureLabel->setTextColor(pf::Color::white());
  signatureLabel->setFont(pf::Font::system(13));
  signatureLabel->setNumberOfLines(0);
  signatureLabel->setBackgroundColor(pf::Color::clear());
  profileButton->addSubview(signatureLabel);
  // Placed at x = 0 until findProfile moves the distance icon and text to follow the name.
  positionImageView = pf::ImageView::create(pf::Rect{0, 20, 8, 11});
  positionImageView->setImage(AppImages::named("zq_hall_icon_Position.png"));
  positionImageView->setHidden(true);
  profileButton->addSubview(positionImageView);
  positionLabel = pf::Label::create({0, 16, 47, 20});
  positionLabel->setTextColor(pf::Color::white());
  positionLabel->setFont(pf::Font::boldSystem(13));
  positionLabel->setBackgroundColor(pf::Color::clear());
  positionLabel->setHidden(true);
  profileButton->addSubview(positionLabel);
  const pf::Rect card = profileButton->frame();
  reShakeLabel = greyLabel({60, card.y() + card.height() + 15, W - 120, 30}, "继续摇一摇找另一个TA", 18);
  reShakeLabel->setHidden(true);
  v->addSubview(reShakeLabel);
}

// Shows the back button only for a presented screen, then shows the navigation bar, animated, with
// the screen's title.
void ShakeViewController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController());
  if (!nav) return;
  if (isPresentController_) nav->hideBackButton(false);
  nav->setNavigationBarHidden(false, true);
  nav->setTitle_viewController("摇一摇", selfShake());
}

void ShakeViewController::viewDidAppear(bool animated) {
  pf::ViewController::viewDidAppear(animated);
  // Becoming first responder here, and resigning in viewWillDisappear, is what lets motionBegan
  // receive shakes while the screen is shown.
  becomeFirstResponder();
  LoggerManager::sharedLoggerManager()->qtnPageviewStartWithName("ViewShake");
}

void ShakeViewController::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  resignFirstResponder();
  LoggerManager::sharedLoggerManager()->qtnPageviewEndWithName("ViewShake");
}

void ShakeViewController::motionBegan(pf::MotionSubtype motion) {
  if (motion == pf::MotionSubtype::Shake) shakeAction();
}

// ---- Location.

void ShakeViewController::stopLocating() {
  if (!locationManager_) return;
  locationManager_->stopUpdatingLocation();
  locationManager_->setDelegate({});
}

// Takes the first reported location and stops, so the coordinates do not change after it.
void ShakeViewController::locationManager_didUpdateToLocation_fromLocation(
    pf::device::LocationManager& manager, const pf::device::Location& now, const std::optional<pf::device::Location>&) {
  latitude_ = now.coordinate.latitude;
  longitude_ = now.coordinate.longitude;
  manager.stopUpdatingLocation();
}

// On failure the coordinates keep what they had, which is 0, 0 when no fix ever came.
void ShakeViewController::locationManager_didFailWithError(pf::device::LocationManager& manager, const pf::Error&) {
  manager.stopUpdatingLocation();
}

// ---- A shake.

void ShakeViewController::shakeAction() {
  // Each call starts a new shake: the counter rises, both finish flags reset and any held match is
  // dropped before the request goes out.
  pf::device::Motion::shared().vibrate();
  LoggerManager::sharedLoggerManager()->qtnLogEvent_Label("Action_Shake", "");
  const unsigned shake = ++shakeNumber_;
  isRequestFinish_ = false;
  isAnimateFinish_ = false;
  personInfo_.reset();
  auto http = HTTPConnection::sharedInstance();
  auto self = selfShake();
  // The previous stamp is invalidated and the previous request cancelled before the new one, so
  // only this shake's reply passes isCurrent. The uid falls back to "-1" when LoginManage has
  // none.
  shakes_.invalidate();
  http->cancleDataRequest(self);
  http->requestData_withInfo(
      self, shakes_.stamp(pf::Value::dict({{kRequestInfoUrl, shakeURL(LoginManage::instance()->uid().value_or("-1"),
                                                                       latitude_, longitude_)}})));

  activityIndicator->stopAnimating();
  const pf::Rect phone = backImageView->frame();
  // The halves' home frames are rebuilt from the phone picture's current y, top half at its y and
  // bottom half just below. Both halves snap there before the animation starts.
  topHome_ = {topImageView->frame().x(), phone.y(), topImageView->frame().width(), topImageView->frame().height()};
  bottomHome_ = {bottomImageView->frame().x(), phone.y() + topHome_.height(), bottomImageView->frame().width(),
                 bottomImageView->frame().height()};
  topImageView->setFrame(topHome_);
  bottomImageView->setFrame(bottomHome_);
  // Every view of the idle and result states is hidden, and the shake views shown, whatever state
  // the last shake left behind.
  for (auto* v : {static_cast<pf::View*>(backImageView.get()), static_cast<pf::View*>(backLabel.get()),
                  static_cast<pf::View*>(noneResultImageView.get()), static_cast<pf::View*>(noneResultLabel.get()),
                  static_cast<pf::View*>(profileButton.get()), static_cast<pf::View*>(reShakeLabel.get())})
    v->setHidden(true);
  for (auto* v : {static_cast<pf::View*>(heartBackImageView.get()), static_cast<pf::View*>(heartImageView.get()),
                  static_cast<pf::View*>(topImageView.get()), static_cast<pf::View*>(bottomImageView.get())})
    v->setHidden(false);

  const double T = topY();
  // Open position of the heart backdrop: 75 when topY is 100, otherwise 50, which is 25 points
  // above its closed place either way.
  const double openY = T == 100 ? 75 : 50;
  auto top = topImageView, bottom = bottomImageView, heart = heartBackImageView;
  const pf::Rect topHome = topHome_, bottomHome = bottomHome_;
  std::weak_ptr<ShakeViewController> weak = self;
  // Each stage runs whether or not the previous one finished; a stage of an earlier shake stops.
  auto live = [weak, shake] {
    auto s = weak.lock();
    return s && s->shakeNumber_ == shake ? s : nullptr;
  };
  // Stage one (0.3 s) moves the halves 80 points apart each way and grows the heart backdrop to
  // 180. Stage two (0.5 s) moves them only 0.1 further. Stage three (0.3 s) closes them and
  // shrinks the backdrop to 160 at topY. Only the last stage's end calls animationEnded.
  pf::View::animate(0.3, 0, pf::AnimationOption::CurveEaseInOut, [=] {
    top->setFrame(offset(topHome, -80));
    bottom->setFrame(offset(bottomHome, 80));
    const pf::Rect h = heart->frame();
    heart->setFrame({h.x(), openY, h.width(), 180});
  }, [=](bool) {
    if (!live()) return;
    pf::View::animate(0.5, 0, pf::AnimationOption::CurveEaseInOut, [=] {
      top->setFrame(offset(topHome, -80.1));
      bottom->setFrame(offset(bottomHome, 80.1));
    }, [=](bool) {
      if (!live()) return;
      pf::View::animate(0.3, 0, pf::AnimationOption::CurveEaseInOut, [=] {
        top->setFrame(topHome);
        bottom->setFrame(bottomHome);
        const pf::Rect h = heart->frame();
        heart->setFrame({h.x(), T, h.width(), 160});
      }, [=](bool) {
        if (auto s = live()) s->animationEnded(shake);
      });
    });
  });
}

void ShakeViewController::animationEnded(unsigned shake) {
  // Checked again so a late call for an older shake changes nothing.
  if (shake != shakeNumber_) return;
  backImageView->setHidden(false);
  for (auto* v : {static_cast<pf::View*>(heartBackImageView.get()), static_cast<pf::View*>(heartImageView.get()),
                  static_cast<pf::View*>(topImageView.get()), static_cast<pf::View*>(bottomImageView.get())})
    v->setHidden(true);
  isAnimateFinish_ = true;
  // If the reply came first, the result shows now. Otherwise the searching text and spinner show
  // until requestSucces or requestWrong arrives.
  if (isRequestFinish_) {
    findProfile();
    return;
  }
  const pf::Rect f = backLabel->frame();
  const double W = view()->bounds().width();
  // Narrows the label to leave room for the spinner on its left; shakeFailed widens it back.
  backLabel->setFrame({100, f.y(), W - 200, f.height()});
  backLabel->setText(kSearchingText);
  backLabel->setHidden(false);
  activityIndicator->startAnimating();
}

// ---- The answer.

void ShakeViewController::requestSucces(RequestInfo info) {
  // Replies stamped by an earlier shake are ignored.
  if (!shakes_.isCurrent(info)) return;
  activityIndicator->stopAnimating();
  isRequestFinish_ = true;
  auto reply = ResponseEnvelope::of(info);
  // An empty reply, one that is not a JSON object, and a refusal all end in the no-result view.
  if (!reply.readable()) return shakeFailed();
  if (!reply.succeeded()) {
    // The signed-in-elsewhere status gets its own message; any other refusal shows the network
    // message for its status.
    if (reply.status() == ResponseEnvelope::kSignedInElsewhere) ResponseEnvelope::showSignedInElsewhere();
    else HTTPConnection::displayNetworkStatus(reply.status());
    return shakeFailed();
  }
  // A match without a uid is no match (the record would read the missing uid as "0").
  if (!EntityText::textRule(EntityText::readOr(reply.object(), "uid")).empty())
    personInfo_ = KLMessageData::shared()->personInfoEntityWithDictionary(reply.object());
  // While the animation still runs, animationEnded makes this call instead.
  if (isAnimateFinish_) findProfile();
}

void ShakeViewController::requestWrong(RequestInfo info) {
  if (!shakes_.isCurrent(info)) return;
  activityIndicator->stopAnimating();
  isRequestFinish_ = true;
  // Shows the network message for the transport error, then takes the same failure path as a
  // refused reply.
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
  shakeFailed();
}

void ShakeViewController::shakeFailed() {
  personInfo_.reset();
  // While the animation runs, its end shows the no-result view (nothing is held).
  if (!isAnimateFinish_) return;
  const pf::Rect f = backLabel->frame();
  // Restores the idle width and text that animationEnded narrowed, then shows the no-result view.
  backLabel->setFrame({90, f.y(), view()->bounds().width() - 180, f.height()});
  backLabel->setText(kIdleText);
  showNoResult();
}

void ShakeViewController::showNoResult() {
  backImageView->setHidden(true);
  backLabel->setHidden(true);
  noneResultImageView->setHidden(false);
  noneResultLabel->setHidden(false);
}

void ShakeViewController::findProfile() {
  // With no match, or a match with an empty uid, the no-result view shows instead of the card.
  if (!personInfo_ || personInfo_->uid.empty()) return showNoResult();
  const PersonInfoEntity& p = *personInfo_;
  backLabel->setHidden(true);
  profileButton->setHidden(false);
  reShakeLabel->setHidden(false);
  nameLabel->setText(p.nick_name);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
      profileImageView, Command::getImageUrlWithID_imageSize_isEdit_isHead(p.head, "b100_100", true, false),
      AppImages::named("zq_no head_100px.png"), true);
  signatureLabel->setText(p.signature);

  // The distance shows only with a non-empty nickname and a distance that is neither empty nor
  // "-1". Otherwise the icon and text are hidden and the layout below is skipped.
  const bool tag = !p.nick_name.empty() && !p.distance.empty() && p.distance != "-1";
  positionImageView->setHidden(!tag);
  positionLabel->setHidden(!tag);
  if (!tag) return;
  positionLabel->setText(distanceText(p.distance));
  const pf::Rect name = nameLabel->frame();
  const double W = name.width();
  // Measures the nickname on one line to place the distance after it, with nameLabel 90 wide at x
  // = 68. A 60-point name leaves 30, capped at a 25 gap, so x = 153. An 88-point name leaves 2,
  // raised to 3, so x = 159. A name 90 or wider gives x = 68 + 90 + 3 = 161.
  pf::ParagraphStyle oneLine;
  oneLine.numberOfLines = 1;
  const double w = pf::measureText(p.nick_name, nameLabel->font(), {1000, name.height()}, oneLine).width;
  double x;
  if (w < W) {
    const double room = W - w;
    const double gap = room > 25 ? 25 : room > 3 ? room : 3;
    x = name.x() + w + gap;
  } else {
    x = name.x() + W + 3;
  }
  const pf::Rect icon = positionImageView->frame();
  positionImageView->setFrame({x, icon.y(), icon.width(), icon.height()});
  const pf::Rect label = positionLabel->frame();
  // The distance text follows the icon with a 3-point gap.
  positionLabel->setFrame({x + icon.width() + 3, label.y(), label.width(), label.height()});
}

void ShakeViewController::profileButtonAction() {
  // Does nothing unless a match is held; a new shake clears it.
  if (!personInfo_) return;
  auto profile = ProfileViewController::init();
  profile->setUid(personInfo_->uid);
  // The profile is the user's own when the match's uid equals the signed-in uid, with "-1" used
  // when there is none.
  profile->setProfileType(personInfo_->uid == LoginManage::instance()->uid().value_or("-1") ? ProfileTypeOwn
                                                                                          : ProfileTypeOther);
  // Pushed only when the screen sits in a navigation controller.
  if (auto nav = navigationController()) nav->pushViewController(profile, true);
}
