#include "platform/ui/date_picker.h"

#include <cstdio>
#include <ctime>

#include "platform/core/clock.h"
#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<DatePicker> DatePicker::create(Rect frame) { return std::shared_ptr<DatePicker>(new DatePicker(frame)); }

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(now()) {}

double DatePicker::clamp(double d) const {
  if (min_ && d < *min_) d = *min_;
  if (max_ && d > *max_) d = *max_;
  return d;
}

void DatePicker::setDate(double d, bool) { date_ = clamp(d); }

void DatePicker::setMinimumDate(std::optional<double> d) {
  min_ = d;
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

void DatePicker::draw(Canvas& canvas) {
  Rect b = bounds();
  canvas.setFillColor(Color(0xFFF0F0F0u));
  canvas.fillRect(b);
  std::time_t t = static_cast<std::time_t>(date_);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  ParagraphStyle style;
  style.alignment = TextAlignment::Center;
  canvas.drawText(text, {0, b.midY() - 12, b.width(), 24}, Font::boldSystem(20), Color::black(), style);
}

}  // namespace pf
