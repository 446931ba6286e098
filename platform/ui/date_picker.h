// pf::DatePicker: picks a date (seconds since 1970) within optional bounds. pickDate() is what a
// user's spin does (clamped, then ValueChanged); setDate() is the app's (clamped, no event).
// Main thread only.
#pragma once

#include <optional>
#include <string>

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
  // The zone the wheels show their days and times in; "" is the device's zone.
  const std::string& timeZone() const { return timeZone_; }
  void setTimeZone(std::string identifier) { timeZone_ = std::move(identifier); setNeedsDisplay(); }
  void pickDate(double secondsSince1970);
  // A spin of the day wheels: that day in the picker's zone, at the time of day shown (clamped,
  // then ValueChanged). Nothing for a zone the platform does not know.
  void pickDay(int year, int month, int day);
  void draw(Canvas& canvas) override;

 protected:
  explicit DatePicker(const Rect& frame);

 private:
  double clamp(double d) const;
  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  double date_;
  std::optional<double> min_, max_;
  int minuteInterval_ = 1;
  std::string timeZone_;
};

}  // namespace pf
