// pf::DatePicker: picks a date (seconds since 1970) within optional bounds. pickDate() is what a
// user's spin does (clamped, then ValueChanged); setDate() is the app's (clamped, no event).
// Main thread only.
#pragma once

#include <optional>

#include "platform/ui/control.h"

namespace pf {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
 public:
  static std::shared_ptr<DatePicker> create(Rect frame = {0, 0, 320, 216});
  DatePickerMode mode() const { return mode_; }
  void setMode(DatePickerMode m) { mode_ = m; }
  double date() const { return date_; }
  void setDate(double secondsSince1970, bool animated = false);
  std::optional<double> minimumDate() const { return min_; }
  void setMinimumDate(std::optional<double> d);
  std::optional<double> maximumDate() const { return max_; }
  void setMaximumDate(std::optional<double> d);
  int minuteInterval() const { return minuteInterval_; }
  void setMinuteInterval(int m) { minuteInterval_ = m > 0 ? m : 1; }
  void pickDate(double secondsSince1970);
  void draw(Canvas& canvas) override;

 protected:
  explicit DatePicker(const Rect& frame);

 private:
  double clamp(double d) const;
  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  double date_;
  std::optional<double> min_, max_;
  int minuteInterval_ = 1;
};

}  // namespace pf
