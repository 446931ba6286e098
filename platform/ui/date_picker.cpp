/*
 * Keeps the picker's date within the optional minimum and maximum by sending every write through
 * clamp. setDate and the bound setters only store the value, while pickDate and pickDay also send
 * ValueChanged. pickDay and draw both read the date as calendar parts in the picker's zone.
 */
#include "platform/ui/date_picker.h"

#include <cstdio>

#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<DatePicker> DatePicker::create(Rect frame) { return std::shared_ptr<DatePicker>(new DatePicker(frame)); }

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(now()) {}

// The minimum is applied before the maximum, so when min exceeds max the maximum wins: with min
// 100 and max 50, a date of 10 becomes 100 and then 50.
double DatePicker::clamp(double d) const {
  if (min_ && d < *min_) d = *min_;
  if (max_ && d > *max_) d = *max_;
  return d;
}

void DatePicker::setDate(double d, bool) { date_ = clamp(d); }

void DatePicker::setMinimumDate(std::optional<double> d) {
  min_ = d;
  // Re-clamps so the held date never stays outside a bound that has just been narrowed, and sends
  // no event.
  date_ = clamp(date_);
}

void DatePicker::setMaximumDate(std::optional<double> d) {
  max_ = d;
  date_ = clamp(date_);
}

void DatePicker::pickDate(double d) {
  date_ = clamp(d);
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void DatePicker::pickDay(int year, int month, int day) {
  DateComponents c = dateComponents(date_, timeZone_);
  c.year = year;
  c.month = month;
  c.day = day;
  // The hour and minute are kept from the current date, and only the day changes. If the parts
  // cannot be turned back into a date, the date stays the same and no event is sent.
  if (auto d = dateFromComponents(c, timeZone_)) pickDate(*d);
}

void DatePicker::draw(Canvas& canvas) {
  Rect b = bounds();
  canvas.setFillColor(Color(0xFFF0F0F0u));
  canvas.fillRect(b);
  const DateComponents c = dateComponents(date_, timeZone_);
  char text[64];
  if (mode_ == DatePickerMode::Date)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  else if (mode_ == DatePickerMode::Time)
    std::snprintf(text, sizeof text, "%02d:%02d", c.hour, c.minute);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
  ParagraphStyle style;
  style.alignment = TextAlignment::Center;
  canvas.drawText(text, {0, b.midY() - 12, b.width(), 24}, Font::boldSystem(20), Color::black(), style);
}

}  // namespace pf
