/*
 * Keeps one shared wrapper around a player kit and the overlay it lays in the owner's view.
 * playAction_withInfo bumps generation_, observes kit and application notifications, points the
 * kit at the address and starts it through beginPlay. It then rebuilds the tap area with a
 * placeholder, spinner and counter. A prepared report slides the video under the tap area; an
 * error or completion report turns the tap area into a reload panel whose button asks the delegate
 * to play again. Each notification passes through heard, which moves it to the main thread and
 * drops it if observing stopped or generation_ moved on.
 */
#include "liveroom/LumoraPlayer.h"

#include "app/AppImages.h"
#include "platform/core/clock.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"
#include "player/OstravidController.h"
#include "player/OstravidEGLView.h"
#include "stats/LoggerManager.h"
#include "stats/MonitorRecord.h"
#include "stats/RecordManage.h"

namespace {

// Forwards every call to one OstravidController created with the wrapper; controller() lets
// ostravidController reach it.
class OstravidKit final : public LumoraKit {
 public:
  int playbackState() const override { return c_->playbackState(); }
  void setContentURL(const std::string& url) override { c_->setContentURL(url); }
  void setShouldAutoplay(bool on) override { c_->setShouldAutoplay(on); }
  void prepareToPlay() override { c_->prepareToPlay(); }
  void start() override { c_->start(); }
  void pause() override { c_->pause(); }
  void stop() override { c_->stop(); }
  void setScalingMode(int mode) override { c_->setScalingMode(mode); }
  std::shared_ptr<pf::View> view() const override { return c_->view(); }
  const std::shared_ptr<OstravidController>& controller() const { return c_; }

 private:
  std::shared_ptr<OstravidController> c_ = OstravidController::create();
};

// The maker is written by setKitMaker under classLock and read by the constructor, which runs from
// playInstance under the same lock.
std::function<std::unique_ptr<LumoraKit>()>& kitMaker() {
  static std::function<std::unique_ptr<LumoraKit>()> maker;
  return maker;
}

// "%@/%@": a missing count prints as the platform's text for nil.
std::string counterTitle(const std::optional<std::string>& current, const std::optional<std::string>& all) {
  // A count of 120 out of 500 reads 120/500; with no total it reads 120/(null).
  return current.value_or("(null)") + "/" + all.value_or("(null)");
}

}  // namespace

std::mutex& LumoraPlayer::classLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<LumoraPlayer>& LumoraPlayer::shared() {
  static std::shared_ptr<LumoraPlayer> p;
  return p;
}

// The wrapper is created lazily under classLock, so threads asking at once all get the same one.
std::shared_ptr<LumoraPlayer> LumoraPlayer::playInstance() {
  std::lock_guard<std::mutex> lock(classLock());
  auto& p = shared();
  if (!p) p = std::shared_ptr<LumoraPlayer>(new LumoraPlayer());
  return p;
}

void LumoraPlayer::releaseLoginController() {
  // The old wrapper is swapped into a local and released only after the lock is gone, so its
  // destructor runs without holding classLock.
  std::shared_ptr<LumoraPlayer> old;
  {
    std::lock_guard<std::mutex> lock(classLock());
    old.swap(shared());
  }
}

void LumoraPlayer::setKitMaker(std::function<std::unique_ptr<LumoraKit>()> maker) {
  std::lock_guard<std::mutex> lock(classLock());
  kitMaker() = std::move(maker);
}

LumoraPlayer::LumoraPlayer() {
  // An empty maker, or one that returns null, falls back to the real kit.
  player_ = kitMaker() ? kitMaker()() : nullptr;
  if (!player_) player_ = std::make_unique<OstravidKit>();
}

LumoraPlayer::~LumoraPlayer() {
  auto& centre = pf::NotificationCenter::shared();
  // Every observer token is removed so no handler stays registered in the centre after the wrapper
  // goes.
  for (auto& token : tokens_) centre.removeObserver(token);
}

std::shared_ptr<OstravidController> LumoraPlayer::ostravidController() const {
  // Null whenever the kit is a test kit rather than OstravidKit.
  auto* real = dynamic_cast<OstravidKit*>(player_.get());
  return real ? real->controller() : nullptr;
}

std::shared_ptr<PlayerDelegate> LumoraPlayer::delegate() const {
  // Only an owner that also derives from PlayerDelegate gets calls; any other owner yields null.
  return std::dynamic_pointer_cast<PlayerDelegate>(owner_.lock());
}

// ---- Observing.

void LumoraPlayer::refreshNotification(bool on) {
  // Old registrations go first, so turning observing on twice never doubles the handlers.
  auto& centre = pf::NotificationCenter::shared();
  for (auto& token : tokens_) centre.removeObserver(token);
  tokens_.clear();
  observing_ = on;
  if (!on) return;
  std::weak_ptr<LumoraPlayer> weak = weak_from_this();
  // Each closure holds the wrapper weakly and names its handler by member pointer, so late
  // notifications after the wrapper is gone do nothing.
  auto observe = [&](const char* name, void (LumoraPlayer::*handler)()) {
    tokens_.push_back(centre.addObserver(name, [weak, handler](const pf::Notification&) {
      if (auto s = weak.lock()) s->heard(handler);
    }));
  };
  observe(kOVDOnPrepared, &LumoraPlayer::loadDidPrepared);
  observe(kOVDOnError, &LumoraPlayer::playerError);
  // Completion runs the same handler as an error, so a stream that ends shows the reload panel.
  observe(kOVDOnCompletion, &LumoraPlayer::playerError);
  observe(pf::kApplicationWillResignActiveNotification, &LumoraPlayer::willResignActive);
  observe(pf::kApplicationDidBecomeActiveNotification, &LumoraPlayer::becomeActivety);
}

void LumoraPlayer::heard(void (LumoraPlayer::*handler)()) {
  // The generation is read where the report was heard, before the hop.
  const std::uint64_t generation = generation_.load();
  std::weak_ptr<LumoraPlayer> weak = weak_from_this();
  auto handle = [weak, generation, handler] {
    auto s = weak.lock();
    // A report heard at generation 4 and still queued when a stop raises it to 5 is dropped here,
    // as is any report arriving while observing is off.
    if (!s || !s->observing_ || s->generation_.load() != generation) return;
    ((*s).*handler)();
  };
  if (pf::isMainThread()) handle();
  else pf::onMain(std::move(handle));
}

// ---- Playing.

void LumoraPlayer::playAction_withInfo(const std::shared_ptr<pf::ViewController>& owner, const PlayerDetails& details) {
  // Without an owner or address nothing changes, not even generation_.
  if (!owner || details.playUrl.empty()) return;
  // Raised before the observers are replaced, so reports still queued from the last play fail the
  // generation check.
  ++generation_;
  owner_ = owner;
  playDetails_ = details;
  refreshNotification(true);
  auto video = player_->view();
  video->setFrame({details.videoX, details.videoY, details.videoWeight, details.videoHeight});
  player_->setContentURL(details.playUrl);
  beginPlay();

  // Old overlay pieces and the video leave the screen; the video returns only when setPlayerMode
  // slides it under the tap area.
  if (btnRefresh_) btnRefresh_->removeFromSuperview();
  removeSpinner();
  if (btnCurrent_) btnCurrent_->removeFromSuperview();
  if (btnClick_) btnClick_->removeFromSuperview();
  video->removeFromSuperview();

  // The overlay is sized from the video view's bounds as set from the details above, 320 by 210 by
  // default.
  const pf::Rect area = video->bounds();
  btnClick_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, area.width(), area.height()});
  btnClick_->setAdjustsImageWhenHighlighted(false);
  btnClick_->setBackgroundImage(AppImages::named(kPlaceholderImage), pf::ControlState::Normal);
  std::weak_ptr<LumoraPlayer> weak = weak_from_this();
  btnClick_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->clickAction();
  }, pf::ControlEvent::TouchUpInside);
  owner->view()->addSubview(btnClick_);
  addSpinner();

  // With a 320 by 210 area the counter spans x 210 to 300 and y 183 to 205, near the bottom-right
  // corner.
  btnCurrent_ = pf::Button::create(pf::ButtonType::Custom, {area.width() - 110, area.height() - 27, 90, 22});
  btnCurrent_->setUserInteractionEnabled(false);
  btnCurrent_->setTitle(counterTitle(details.currentOnline, details.allOnline), pf::ControlState::Normal);
  btnCurrent_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnCurrent_->setFont(pf::Font::boldSystem(16));
  btnCurrent_->setBackgroundImage(AppImages::named(kCounterImage), pf::ControlState::Normal);
  btnClick_->addSubview(btnCurrent_);
}

void LumoraPlayer::beginPlay() {
  switch (player_->playbackState()) {
    case OstravidPlaybackStateStopped:
    case OstravidPlaybackStateError:
      // Autoplay lets the kit start by itself once preparing is done.
      player_->setShouldAutoplay(true);
      player_->prepareToPlay();
      break;
    case OstravidPlaybackStatePaused:
      player_->start();
      break;
    default:  // playing, prepared or preparing: the stream is on its way
      break;
  }
}

void LumoraPlayer::againPlay() {
  // Raised like a new play, so reports queued from before the pause are not acted on.
  ++generation_;
  refreshNotification(true);
  beginPlay();
}

void LumoraPlayer::pauseAction() {
  // Once observing stops, becoming active no longer resumes the stream; only againPlay or a new
  // play does.
  ++generation_;
  player_->pause();
  refreshNotification(false);
}

// Overlay, observers and generation_ are left as they are.
void LumoraPlayer::stopPlay() { player_->stop(); }

void LumoraPlayer::stopAction() {
  ++generation_;
  player_->stop();
  if (btnCurrent_) btnCurrent_->removeFromSuperview();
  if (btnRefresh_) btnRefresh_->removeFromSuperview();
  removeSpinner();
  // The tap area and its placeholder stay in the owner's view.
  player_->view()->removeFromSuperview();
  refreshNotification(false);
}

void LumoraPlayer::refreshOnline_allOnline(const std::optional<std::string>& current,
                                           const std::optional<std::string>& all) {
  // Does nothing until a play has built the counter.
  if (btnCurrent_) btnCurrent_->setTitle(counterTitle(current, all), pf::ControlState::Normal);
}

void LumoraPlayer::clickAction() {
  if (auto d = delegate()) d->singleClickAction(*this);
}

void LumoraPlayer::refreshPlay() {
  // The spinner takes the reload button's place while the delegate fetches the address again; the
  // next playAction_withInfo rebuilds the overlay.
  if (btnRefresh_) btnRefresh_->removeFromSuperview();
  addSpinner();
  if (auto d = delegate()) d->playSuspend(*this);
}

void LumoraPlayer::willResignActive() { player_->pause(); }

// Matches the pause on resign: beginPlay starts a paused stream and prepares a stopped or failed
// one.
void LumoraPlayer::becomeActivety() { beginPlay(); }

void LumoraPlayer::addSpinner() {
  // Any earlier spinner goes first, so only one sits in the tap area's centre; nothing is added
  // before a play has built btnClick_.
  removeSpinner();
  if (!btnClick_) return;
  activityView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::WhiteLarge);
  const pf::Rect area = btnClick_->bounds();
  activityView_->setCenter({area.width() / 2, area.height() / 2});
  activityView_->startAnimating();
  btnClick_->addSubview(activityView_);
}

void LumoraPlayer::removeSpinner() {
  if (!activityView_) return;
  activityView_->stopAnimating();
  activityView_->removeFromSuperview();
  activityView_.reset();
}

// ---- The kit's reports.

void LumoraPlayer::loadDidPrepared() {
  // Closes the time from opening the room to its first prepared stream.
  RecordManage::instance()->finishRecord_withType(pf::now(), MonitorRecordType::kLiveInterval);
  setPlayerMode();
}

void LumoraPlayer::setPlayerMode() {
  auto owner = owner_.lock();
  auto video = player_->view();
  // The video goes just under the tap area, and only while the tap area is still in the owner's
  // view, so taps keep reaching btnClick_.
  if (owner && btnClick_ && btnClick_->superview() == owner->view()) owner->view()->insertSubviewBelow(video, btnClick_);
  // Fill mode is used whatever playDetails_.scalingMode asked for.
  player_->setScalingMode(kScalingModeAspectFill);
  if (btnRefresh_) btnRefresh_->removeFromSuperview();
  // Clearing the placeholder lets the video show through the tap area.
  if (btnClick_) btnClick_->setBackgroundImage(nullptr, pf::ControlState::Normal);
  removeSpinner();
}

void LumoraPlayer::playerError() {
  // The failure is logged even when there is no overlay to update.
  if (auto logger = LoggerManager::sharedLoggerManager()) logger->qtnLogEvent_Label(kCannotPlayEvent, kCannotPlayLabel);
  if (!btnClick_) return;
  btnClick_->setBackgroundImage(AppImages::named(kPlaceholderImage), pf::ControlState::Normal);
  removeSpinner();
  if (btnRefresh_) btnRefresh_->removeFromSuperview();
  const pf::Rect area = btnClick_->bounds();
  // The 220 by 45 reload button is centred: in a 320 by 210 area its origin is 50, 82.5.
  btnRefresh_ = pf::Button::create(pf::ButtonType::Custom, {area.width() / 2 - 110, area.height() / 2 - 22.5, 220, 45});
  btnRefresh_->setImage(AppImages::named(kReloadIcon), pf::ControlState::Normal);
  btnRefresh_->setTitle(std::string(kReloadTitle), pf::ControlState::Normal);
  btnRefresh_->setFont(pf::Font::system(14));
  btnRefresh_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  if (auto back = AppImages::named(kReloadBackground))
    btnRefresh_->setBackgroundImage(back->withCapInsets({20, 30, 20, 30}), pf::ControlState::Normal);
  std::weak_ptr<LumoraPlayer> weak = weak_from_this();
  btnRefresh_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->refreshPlay();
  }, pf::ControlEvent::TouchUpInside);
  btnClick_->addSubview(btnRefresh_);
}
