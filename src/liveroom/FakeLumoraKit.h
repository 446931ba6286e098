// A stand-in for the player kit behind LumoraPlayer, for tests: it keeps the state the test sets,
// records the calls it gets, and plays nothing. The kit's reports are posted by the test itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "liveroom/LumoraPlayer.h"
#include "platform/ui/view.h"

struct FakeLumoraKitLog {
  int state = 0;  // OstravidPlaybackState, as the test sets it
  std::vector<std::string> calls;
  std::string url;
  bool autoplay = false;
  int scalingMode = -1;
  std::shared_ptr<pf::View> view = pf::View::create();
};

class FakeLumoraKit final : public LumoraKit {
 public:
  explicit FakeLumoraKit(std::shared_ptr<FakeLumoraKitLog> log) : log_(std::move(log)) {}
  // The next wrapper gets a fake kit writing to the returned log.
  static std::shared_ptr<FakeLumoraKitLog> install() {
    auto log = std::make_shared<FakeLumoraKitLog>();
    LumoraPlayer::setKitMaker([log] { return std::make_unique<FakeLumoraKit>(log); });
    LumoraPlayer::releaseLoginController();
    return log;
  }

  int playbackState() const override { return log_->state; }
  void setContentURL(const std::string& url) override { log_->url = url; }
  void setShouldAutoplay(bool on) override { log_->autoplay = on; }
  void prepareToPlay() override { log_->calls.push_back("prepareToPlay"); }
  void start() override { log_->calls.push_back("start"); }
  void pause() override { log_->calls.push_back("pause"); }
  void stop() override { log_->calls.push_back("stop"); }
  void setScalingMode(int mode) override { log_->scalingMode = mode; }
  std::shared_ptr<pf::View> view() const override { return log_->view; }

 private:
  std::shared_ptr<FakeLumoraKitLog> log_;
};
