// CircleCounterView: the self-timer's countdown, a turning ring with the remaining seconds in the
// middle. It ticks once a step with a short sound and tells its delegate when it reaches zero,
// then frees its sound and leaves its superview.
//
// Main thread only; its steps are one-shot timers of the main run loop.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/font.h"
#include "platform/ui/animation.h"
#include "platform/ui/view.h"

namespace pf {
class ImageView;
}
class CircleCounterView;
class OpenAlPlayer;

class CircleCounterViewDelegate {
 public:
  virtual ~CircleCounterViewDelegate() = default;
  virtual void counterDownFinished(CircleCounterView& view) { (void)view; }
};

class CircleCounterView : public pf::View, public pf::AnimationDelegate {
 public:
  static std::shared_ptr<CircleCounterView> initWithFrame(const pf::Rect& frame);
  static std::shared_ptr<CircleCounterView> initWithCoder(const pf::Rect& frame) { return initWithFrame(frame); }
  ~CircleCounterView() override;

  void startWithSeconds(float seconds);
  void startWithSeconds_andInterval(float seconds, float interval);
  void startWithSeconds_andInterval_andTimeFormat(float seconds, float interval, const std::string& format);
  // Ends the count where it is, silently; the view stays until removed.
  void stop();
  // The timer targets: the redraw step and the count step.
  void update();
  void updateTime();

  void draw(pf::Canvas& canvas) override;
  // The number as drawn.
  std::string text() const;

  float mTimeInSeconds() const { return mTimeInSeconds_; }
  float mTimeInterval() const { return mTimeInterval_; }
  float circleTimeInterval() const { return circleTimeInterval_; }
  bool mIsRunning() const { return mIsRunning_; }
  int mCircleSegs() const { return mCircleSegs_; }
  const pf::Font& numberFont() const { return numberFont_; }
  void setNumberFont(const pf::Font& f) { numberFont_ = f; }
  const std::string& timeFormatString() const { return timeFormatString_; }
  const std::shared_ptr<pf::ImageView>& timeCircleView() const { return timeCircleView_; }
  bool needPlaySound() const { return needPlaySound_; }
  void setNeedPlaySound(bool on) { needPlaySound_ = on; }
  const std::shared_ptr<OpenAlPlayer>& player() const { return player_; }
  void setDelegate(std::weak_ptr<CircleCounterViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<CircleCounterViewDelegate> delegate() const { return delegate_.lock(); }

 protected:
  explicit CircleCounterView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void setUp();
  void after(double seconds, void (CircleCounterView::*step)());

  float mTimeInSeconds_ = 20;
  float mTimeInterval_ = 1.0f;
  float circleTimeInterval_ = 1.0f;
  bool mIsRunning_ = false;
  int mCircleSegs_ = 0;
  pf::Font numberFont_ = pf::Font::boldSystem(60);
  std::string timeFormatString_ = "%.0f";
  std::shared_ptr<pf::ImageView> timeCircleView_;
  bool needPlaySound_ = true;
  std::shared_ptr<OpenAlPlayer> player_;
  std::weak_ptr<CircleCounterViewDelegate> delegate_;
};
