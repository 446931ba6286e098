// LumoraPlayer: the app-wide wrapper of a video anchor's live stream over the player kit. The
// live room hands it a PlayerDetails record; it lays a tap area over the place of the video (the
// placeholder picture, a spinner and the audience counter), slides the kit's video view under the
// tap area once the stream is prepared, turns the tap area into a reload panel when the stream
// fails or ends, and pauses and resumes with the application.
//
// playInstance() and releaseLoginController() may be called from any thread (a lock on the
// class); everything else belongs to the main thread. The kit reports from its own threads: a
// report is handled on the main thread, and only while the play that heard it is still observed
// (a pauseAction, stopAction or newer playAction_withInfo drops what is still on its way).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class ActivityIndicator;
class Button;
class View;
class ViewController;
}  // namespace pf

// What the owner fills before each play.
struct PlayerDetails {
  float videoX = 0, videoY = 0;
  float videoWeight = 320, videoHeight = 210;
  std::string playUrl;  // nothing is played without it
  // Shown as given, current before total; a missing count reads "(null)".
  std::optional<std::string> currentOnline, allOnline;
  int scalingMode = 0;  // the owner's wish; the wrapper always fills (mode 2)
};

class LumoraPlayer;
class OstravidController;

// The owner's side; a view controller that is not one is never told.
class PlayerDelegate {
 public:
  virtual ~PlayerDelegate() = default;
  // The video was tapped.
  virtual void singleClickAction(LumoraPlayer& player) = 0;
  // Reload was tapped on the error panel: the owner asks for the address again and plays it.
  virtual void playSuspend(LumoraPlayer& player) = 0;
};

// The part of the player kit the wrapper drives. The real one is the kit's OstravidController;
// tests put in their own with setKitMaker().
class LumoraKit {
 public:
  virtual ~LumoraKit() = default;
  virtual int playbackState() const = 0;  // OstravidPlaybackState
  virtual void setContentURL(const std::string& url) = 0;
  virtual void setShouldAutoplay(bool on) = 0;
  virtual void prepareToPlay() = 0;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setScalingMode(int mode) = 0;
  virtual std::shared_ptr<pf::View> view() const = 0;
};

class LumoraPlayer : public std::enable_shared_from_this<LumoraPlayer> {
 public:
  static constexpr int kScalingModeAspectFill = 2;
  static constexpr char kPlaceholderImage[] = "zq_show_bg.png";
  static constexpr char kCounterImage[] = "zq_bg_xiuchang_online.png";
  static constexpr char kReloadIcon[] = "icon_refresh_vedio.png";
  static constexpr char kReloadBackground[] = "zq_button_reload";
  static constexpr char kReloadTitle[] = " 点击刷新，看看主播回来了吗";
  static constexpr char kCannotPlayEvent[] = "Action_Video_CannotPlay";
  static constexpr char kCannotPlayLabel[] = "视频无法播放";

  static std::shared_ptr<LumoraPlayer> playInstance();
  // Drops the shared wrapper (and its kit player); the next playInstance() makes a new one.
  static void releaseLoginController();
  // Tests: how the next wrapper makes its kit player (nullptr: the real kit).
  static void setKitMaker(std::function<std::unique_ptr<LumoraKit>()> maker);

  ~LumoraPlayer();

  // Plays details.playUrl for `owner` (nothing without an owner or an address) and rebuilds the
  // overlay in the owner's view. A stream already playing, prepared or preparing goes on as it is.
  void playAction_withInfo(const std::shared_ptr<pf::ViewController>& owner, const PlayerDetails& details);
  // Acts on the kit's state: stopped or failed prepares with autoplay, paused starts, else nothing.
  void beginPlay();
  // Observes again and resumes (the room reappears over a paused stream).
  void againPlay();
  // Pauses and stops observing (a voice clip starts).
  void pauseAction();
  // Stops the kit player only (a video room left below another).
  void stopPlay();
  // Stops the stream, takes the counter, reload button, spinner and video off the screen and
  // stops observing; the tap area stays. Safe when nothing plays.
  void stopAction();
  void refreshOnline_allOnline(const std::optional<std::string>& current, const std::optional<std::string>& all);
  // The reload button's action.
  void refreshPlay();

  // The kit's reports, on the main thread.
  void loadDidPrepared();
  void setPlayerMode();
  void playerError();

  // ---- State (read by the room, tests and the tour).
  LumoraKit& player() const { return *player_; }
  int playbackState() const { return player_->playbackState(); }
  // The kit's controller behind the wrapper; null under a stand-in kit.
  std::shared_ptr<OstravidController> ostravidController() const;
  const PlayerDetails& playDetails() const { return playDetails_; }
  bool isObserving() const { return observing_; }
  const std::shared_ptr<pf::Button>& btnClick() const { return btnClick_; }
  const std::shared_ptr<pf::Button>& btnCurrent() const { return btnCurrent_; }
  const std::shared_ptr<pf::Button>& btnRefresh() const { return btnRefresh_; }
  const std::shared_ptr<pf::ActivityIndicator>& activityView() const { return activityView_; }

 protected:
  LumoraPlayer();

 private:
  static std::mutex& classLock();
  static std::shared_ptr<LumoraPlayer>& shared();

  void refreshNotification(bool on);
  // A kit report heard on any thread: handled on the main thread while its play is observed.
  void heard(void (LumoraPlayer::*handler)());
  void clickAction();
  void willResignActive();
  void becomeActivety();
  void addSpinner();
  void removeSpinner();
  std::shared_ptr<PlayerDelegate> delegate() const;

  std::unique_ptr<LumoraKit> player_;
  std::weak_ptr<pf::ViewController> owner_;
  PlayerDetails playDetails_;
  std::shared_ptr<pf::Button> btnClick_, btnCurrent_, btnRefresh_;
  std::shared_ptr<pf::ActivityIndicator> activityView_;
  bool observing_ = false;
  std::vector<std::uint64_t> tokens_;  // the centre's observer tokens
  // Moves on with every play, pause and stop: a report that waited for the main thread across
  // one of them belongs to a play no longer shown.
  std::atomic<std::uint64_t> generation_{0};
};
