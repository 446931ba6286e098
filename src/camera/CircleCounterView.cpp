/*
 * Runs a countdown shown as a translucent white disc with the remaining time drawn as a number at
 * its centre, plus a spinning icon. Starting sets the time and step, then runs two
 * self-rescheduling timer chains: updateTime subtracts one step per interval and plays a tick
 * sound, while update advances a 30-slot segment counter and redraws. The two chains share
 * mTimeInSeconds_ and mIsRunning_. Once the time is near zero, update tells the delegate, releases
 * the sound and removes the view. The view must come from initWithFrame, since the timers use
 * shared_from_this.
 */
#include "camera/CircleCounterView.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/AppImages.h"
#include "camera/OpenAlPlayer.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/text.h"
#include "platform/ui/image_view.h"

namespace {

// Within this of zero the count is over.
constexpr float kZero = 0.0001f;

// Whether `format` prints one floating number and nothing else it would read: the caller's
// format must not make snprintf look for arguments that are not there.
bool isNumberFormat(const std::string& format) {
  // Counts conversions after skipping "%%" and any flags, width or precision. "%.1f s" passes,
  // while "%d" and "%f %f" fail, and so does a "%" at the end.
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0123456789.", format[i])) ++i;
    if (i >= format.size() || !std::strchr("fFeEgGaA", format[i])) return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

std::shared_ptr<CircleCounterView> CircleCounterView::initWithFrame(const pf::Rect& frame) {
  // Owned by a shared_ptr from the start, so later shared_from_this calls in start and after have
  // an owner.
  auto v = std::shared_ptr<CircleCounterView>(new CircleCounterView(frame));
  v->setUp();
  return v;
}

CircleCounterView::~CircleCounterView() = default;

void CircleCounterView::setUp() {
  setBackgroundColor(pf::Color::clear());
  setOpaque(false);
  timeCircleView_ = pf::ImageView::create(AppImages::named("icon_rotation_time.png"));
  timeCircleView_->setCenter({100, 100});
  addSubview(timeCircleView_);
  player_ = OpenAlPlayer::init();
}

void CircleCounterView::startWithSeconds_andInterval_andTimeFormat(float seconds, float interval,
                                                                   const std::string& format) {
  // Any other format falls back to whole seconds.
  timeFormatString_ = isNumberFormat(format) ? format : "%.0f";
  startWithSeconds_andInterval(seconds, interval);
}

void CircleCounterView::startWithSeconds_andInterval(float seconds, float interval) {
  // When the total is shorter than the step, the step becomes a tenth of the total: 2 s with a 5 s
  // step ticks every 0.2 s.
  mTimeInterval_ = seconds < interval ? seconds / 10 : interval;
  startWithSeconds(seconds);
}

void CircleCounterView::startWithSeconds(float seconds) {
  if (seconds <= 0) return;
  // The extra second is used up by the updateTime call below, so 5 s with a 1 s step first shows
  // 5.
  mTimeInSeconds_ = seconds + 1;
  mIsRunning_ = true;
  mCircleSegs_ = 0;
  // A counter stopped earlier gave its sound back.
  if (!player_ || !player_->output()) player_ = OpenAlPlayer::init();
  auto spin = pf::LayerAnimation::basic("transform.rotation.z", std::nullopt, 62.831852, 10.0);
  spin.repeatCount = 1;
  // The animation's delegate is this view.
  spin.delegate = std::static_pointer_cast<CircleCounterView>(shared_from_this());
  spin.userInfo["MyAnimationType"] = "rotationAnimation";
  pf::Animation::addAnimation(timeCircleView_, spin, "rotationAnimation");
  update();
  updateTime();
}

void CircleCounterView::stop() {
  mIsRunning_ = false;
  // Silent from now on: the output goes back at once rather than when the view is released.
  if (player_) player_.reset();
}

void CircleCounterView::after(double seconds, void (CircleCounterView::*step)()) {
  // The timer holds only a weak pointer, so it never keeps a released view alive; the step is then
  // skipped.
  std::weak_ptr<CircleCounterView> weak = std::static_pointer_cast<CircleCounterView>(shared_from_this());
  pf::Timer::schedule(seconds, false, [weak, step](pf::Timer&) {
    if (auto self = weak.lock()) (self.get()->*step)();
  });
}

void CircleCounterView::updateTime() {
  if (!mIsRunning_) return;
  mTimeInSeconds_ -= mTimeInterval_;
  // A count that is not a whole number of steps passes zero: it ends there too.
  if (mTimeInSeconds_ < kZero) {
    // Ends only this chain and leaves mIsRunning_ set, so update's next tick does the finishing
    // work.
    mCircleSegs_ = 29;
    mTimeInSeconds_ = 0;
    return;
  }
  after(mTimeInterval_, &CircleCounterView::updateTime);
  if (needPlaySound_ && player_) player_->playSound();
}

void CircleCounterView::update() {
  if (!mIsRunning_) return;
  // Cycles 0 to 29.
  mCircleSegs_ = (mCircleSegs_ + 1) % 30;
  if (mTimeInSeconds_ < kZero) {
    mCircleSegs_ = 29;
    mTimeInSeconds_ = 0;
    mIsRunning_ = false;
    // Holds this view alive through the delegate call and removeFromSuperview, either of which may
    // drop the last other owner.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->counterDownFinished(*this);
    if (player_) {
      player_->cleanUpOpenAL();
      player_.reset();
    }
    removeFromSuperview();
    return;
  }
  // Thirty ticks per circleTimeInterval_.
  after(circleTimeInterval_ / 30, &CircleCounterView::update);
  setNeedsDisplay();
}

std::string CircleCounterView::text() const {
  char buf[64];
  // Safe to pass one double here, because the format was checked by isNumberFormat or is the
  // fallback; longer output is cut to 63 characters.
  std::snprintf(buf, sizeof buf, timeFormatString_.c_str(), static_cast<double>(mTimeInSeconds_));
  return buf;
}

void CircleCounterView::draw(pf::Canvas& canvas) {
  const pf::Rect b = bounds();
  canvas.setFillColor(pf::Color::fromWhite(1, 0.8));
  // A 64-point disc centred in the bounds.
  canvas.fillEllipse({b.midX() - 32, b.midY() - 32, 64, 64});
  const std::string number = text();
  const pf::Size size = pf::measureText(number, numberFont_, {0, 0});
  // The text is centred by its measured size.
  canvas.drawText(number, {b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height}, numberFont_,
                  pf::Color::fromRGBA(154 / 255.0, 125 / 255.0, 124 / 255.0));
}
