/*
 * Time-zone lookup and date formatting, parsing and calendar arithmetic, all built on ICU. The
 * current zone name is process-wide under a mutex; an empty zone identifier everywhere means that
 * current zone. secondsFromGMT keeps per-thread caches of zone objects and of the last two spans
 * between a zone's transitions, so runs of nearby times skip ICU. DateFormatter wraps a strict
 * SimpleDateFormat whose calendar has the chosen zone; for the server pattern, parse reads the
 * text itself and subtracts an offset it caches until the next transition, falling back to ICU
 * near a change of offset.
 */
#include "platform/core/date_format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

namespace pf {

namespace {

std::mutex& zoneMutex() {
  static std::mutex m;
  return m;
}

// Starts as TimeZone::kDefault and is read and written only under zoneMutex.
std::string& zoneName() {
  static std::string name = TimeZone::kDefault;
  return name;
}

icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// nullptr for an identifier the database does not know (ICU would silently give "Etc/Unknown").
std::unique_ptr<icu::TimeZone> makeZone(std::string_view identifier) {
  // An empty identifier stands for the current zone, read at call time.
  std::string id = identifier.empty() ? TimeZone::current() : std::string(identifier);
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(id)));
  if (!zone) return nullptr;
  icu::UnicodeString got;
  zone->getID(got);
  // Only a zone that resolved to a real identifier is returned, so callers can tell an unknown
  // name from a known one.
  if (got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
  return zone;
}

std::unique_ptr<icu::Calendar> makeCalendar(std::string_view identifier) {
  auto zone = makeZone(identifier);
  if (!zone) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone, hence release(); the root locale keeps week rules
  // independent of the user's locale.
  auto cal = std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return nullptr;
  return cal;
}

constexpr double kMillis = 1000.0;

}  // namespace

std::string TimeZone::current() {
  std::lock_guard<std::mutex> lock(zoneMutex());
  return zoneName();
}

bool TimeZone::setCurrent(std::string_view identifier) {
  // Validated before the lock is taken, so the time-zone database lookup never runs while holding
  // it.
  if (!isKnown(identifier)) return false;
  std::lock_guard<std::mutex> lock(zoneMutex());
  zoneName() = std::string(identifier);
  return true;
}

void TimeZone::reset() {
  std::lock_guard<std::mutex> lock(zoneMutex());
  zoneName() = kDefault;
}

bool TimeZone::isKnown(std::string_view identifier) {
  return !identifier.empty() && makeZone(identifier) != nullptr;
}

namespace {

// Record after record asks for a time near the one before it (or for now): each thread keeps
// the last two spans between a zone's transitions with their offsets.
struct Span {
  const icu::TimeZone* zone = nullptr;
  double after = 0;  // the offset holds strictly between these transitions (milliseconds)
  double before = 0;
  int offset = 0;
};
thread_local Span zoneSpans[2];

// Making a zone reads the time-zone database, far dearer than asking it for an offset: each
// thread keeps the zones it asked for (a zone object serves one thread at a time).
const icu::TimeZone* threadZone(std::string_view identifier) {
  // A small list searched by name; at most kKeep zones per thread, the oldest dropped first.
  thread_local std::vector<std::pair<std::string, std::unique_ptr<icu::TimeZone>>> zones;
  std::string id = identifier.empty() ? TimeZone::current() : std::string(identifier);
  for (const auto& [name, zone] : zones)
    if (name == id) return zone.get();
  constexpr std::size_t kKeep = 8;
  // Eviction clears both spans, since a span is matched by zone address alone and a freed address
  // could be reused by the next zone.
  if (zones.size() == kKeep) {
    zones.erase(zones.begin());
    for (Span& span : zoneSpans) span = Span{};  // a new zone may take the old one's address
  }
  auto zone = makeZone(id);
  // An unknown name is kept too, with a null zone, so repeated asks for it skip the database and
  // secondsFromGMT returns 0.
  zones.emplace_back(std::move(id), std::move(zone));
  return zones.back().second.get();
}

}  // namespace

int TimeZone::secondsFromGMT(double secondsSince1970, std::string_view identifier) {
  const icu::TimeZone* zone = threadZone(identifier);
  if (!zone) return 0;
  // The cache of the two most recent spans for this thread, searched before asking ICU.
  Span (&spans)[2] = zoneSpans;
  const double at = secondsSince1970 * kMillis;
  // Strict bounds: a time exactly on a transition is never answered from the cache.
  for (const Span& span : spans)
    if (span.zone == zone && span.after < at && at < span.before) return span.offset;
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // false means the time is read as UTC; the raw and daylight offsets come back in milliseconds.
  zone->getOffset(at, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  // Milliseconds to whole seconds, truncated: 3600000 gives 3600.
  const int offset = (raw + dst) / 1000;
  // Only a BasicTimeZone can report transitions, and a non-finite time has no span, so either case
  // returns the offset without caching it.
  if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone); basic && std::isfinite(at)) {
    icu::TimeZoneTransition next, previous;
    Span span{zone, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), offset};
    if (basic->getNextTransition(at, false, next)) span.before = next.getTime();
    // The next transition is searched strictly after the time and the previous one including it; a
    // missing transition leaves that bound infinite.
    if (basic->getPreviousTransition(at, true, previous)) span.after = previous.getTime();
    // The new span goes first and the older one moves to the second slot, so the two most recent
    // spans are kept.
    spans[1] = spans[0];
    spans[0] = span;
  }
  return offset;
}

namespace {

constexpr std::string_view kServerPattern = "yyyy-MM-dd HH:mm:ss";
constexpr std::int64_t kDay = 86400;

// Days from 1970-01-01 to a Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so that a leap day falls at the end; era and yoe split the year into
  // 400-year cycles of 146097 days. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "yyyy-MM-dd HH:mm:ss" of a plainly valid modern date as seconds of local time (the wall clock
// read as if it were UTC); nothing for every other text, which ICU then judges.
std::optional<std::int64_t> plainServerTime(std::string_view t) {
  // Exact length and separators first, so only text of the form yyyy-MM-dd HH:mm:ss goes on.
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  bool digits = true;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      // A non-digit clears the flag but still feeds the sum; the value is discarded by the check
      // below.
      if (t[i] < '0' || t[i] > '9') digits = false;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  const int hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  // Years before 1900 and out-of-range fields go to ICU; with the formatter not lenient, ICU
  // decides whether to accept them.
  if (!digits || year < 1900 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gains a day in leap years: 2024-02-29 passes, 2023-02-29 goes to ICU.
  if (day > kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0)) return std::nullopt;
  // The wall clock read as UTC: 2024-01-01 00:00:00 gives 19723 days * 86400 = 1704067200.
  return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay + hour * 3600 +
         minute * 60 + second;
}

}  // namespace

struct DateFormatter::Impl {
  std::unique_ptr<icu::SimpleDateFormat> format;
  // The server's pattern is read without ICU's general parser whenever the local day has no
  // change of offset near it (then the wall time names exactly one instant, as ICU finds too).
  bool serverPattern = false;
  // The offset last found holds strictly between these two transitions of the zone
  // (milliseconds), so every later day whose window lies there has it too.
  double stableAfter = 0;
  double stableBefore = 0;
  std::optional<int> stableOffset;

  // The zone's offset (seconds) throughout local day `day` and a day either side; nothing when
  // it changes there.
  std::optional<int> offsetThroughout(std::int64_t day) {
    // From two days before the local day to two days after it ends, on the wall-clock-as-UTC axis,
    // so the day's real instants lie inside for any offset within two days.
    const double from = static_cast<double>((day - 2) * kDay) * kMillis;
    const double to = static_cast<double>((day + 3) * kDay) * kMillis;
    // The cached offset serves while the whole window lies strictly between the same two
    // transitions.
    if (stableOffset && stableAfter < from && to < stableBefore) return stableOffset;
    const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(&format->getCalendar()->getTimeZone());
    if (!zone) return std::nullopt;
    icu::TimeZoneTransition next;
    double before = std::numeric_limits<double>::infinity();
    // The search includes a transition exactly at the window start; any transition up to its end
    // means the offset may change near the day, so the general parser is used.
    if (zone->getNextTransition(from, true, next)) {
      before = next.getTime();
      if (before <= to) return std::nullopt;
    }
    icu::TimeZoneTransition previous;
    double after = -std::numeric_limits<double>::infinity();
    // With no earlier transition the lower bound stays at minus infinity, so every earlier window
    // also reuses the offset.
    if (zone->getPreviousTransition(from, true, previous)) after = previous.getTime();
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(from, false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    stableAfter = after;
    stableBefore = before;
    // The offset is taken at the window start, which the checks above place in the same span as
    // the whole window.
    stableOffset = (raw + dst) / 1000;
    return stableOffset;
  }
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view locale, std::string_view timeZone)
    : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc(std::string(locale).c_str());
  auto fmt = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), loc, status);
  // On any failure format stays null, so valid() is false and every method returns nothing.
  if (U_FAILURE(status)) return;
  auto cal = makeCalendar(timeZone);
  if (!cal) return;
  fmt->adoptCalendar(cal.release());
  // Strict parsing: fields out of range are refused instead of rolled over.
  fmt->setLenient(false);
  impl_->format = std::move(fmt);
  // Only this exact pattern takes the fast path in parse.
  impl_->serverPattern = pattern == kServerPattern;
}

DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

// Also false for a moved-from formatter, whose impl_ is null.
bool DateFormatter::valid() const { return impl_ && impl_->format; }

namespace {

void setAmPm(icu::SimpleDateFormat& fmt, int index, std::string_view symbol) {
  icu::DateFormatSymbols symbols(*fmt.getDateFormatSymbols());
  int32_t count = 0;
  const icu::UnicodeString* current = symbols.getAmPmStrings(count);
  // ICU's own strings are kept for the symbol not being set; "AM" and "PM" fill in if the locale
  // gave fewer than two.
  icu::UnicodeString both[2] = {count > 0 ? current[0] : icu::UnicodeString("AM"),
                                count > 1 ? current[1] : icu::UnicodeString("PM")};
  both[index] = toUnicode(symbol);
  symbols.setAmPmStrings(both, 2);
  fmt.setDateFormatSymbols(symbols);
}

}  // namespace

void DateFormatter::setAMSymbol(std::string_view symbol) {
  if (valid()) setAmPm(*impl_->format, 0, symbol);
}

void DateFormatter::setPMSymbol(std::string_view symbol) {
  if (valid()) setAmPm(*impl_->format, 1, symbol);
}

std::string DateFormatter::format(double secondsSince1970) const {
  // Non-finite times format as the empty string rather than reaching ICU.
  if (!valid() || !std::isfinite(secondsSince1970)) return {};
  icu::UnicodeString out;
  impl_->format->format(secondsSince1970 * kMillis, out);
  return toUtf8(out);
}

std::optional<double> DateFormatter::parse(std::string_view text) const {
  if (!valid() || text.empty()) return std::nullopt;
  if (impl_->serverPattern) {
    if (auto local = plainServerTime(text)) {
      // Floor division, so times before 1970 fall on the right day: -1 gives (-1 - 86400 + 1) /
      // 86400 = -1.
      std::int64_t day = *local >= 0 ? *local / kDay : (*local - kDay + 1) / kDay;
      // Local seconds minus the offset give UTC: 1704067200 with an offset of 3600 gives
      // 1704063600.
      if (auto offset = impl_->offsetThroughout(day)) return static_cast<double>(*local - *offset);
    }
  }
  icu::UnicodeString input = toUnicode(text);
  icu::ParsePosition pos(0);
  UDate date = impl_->format->parse(input, pos);
  // The whole text must be consumed; trailing characters after a valid date fail the parse.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
  return date / kMillis;
}

DateComponents calendarDifference(double from, double to, unsigned units, std::string_view timeZone) {
  DateComponents out;
  if (!std::isfinite(from) || !std::isfinite(to)) return out;
  auto cal = makeCalendar(timeZone);
  if (!cal) return out;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(from * kMillis, status);
  const UDate target = to * kMillis;
  // Largest unit first: each fieldDifference moves the calendar on by the whole units it counted.
  struct Step {
    unsigned unit;
    UCalendarDateFields field;
    int DateComponents::*slot;
  };
  // Largest unit first: asking for years, months and days counts whole years, then months in what
  // remains, then days.
  const Step steps[] = {
      {kUnitYear, UCAL_YEAR, &DateComponents::year},       {kUnitMonth, UCAL_MONTH, &DateComponents::month},
      {kUnitDay, UCAL_DATE, &DateComponents::day},         {kUnitHour, UCAL_HOUR_OF_DAY, &DateComponents::hour},
      {kUnitMinute, UCAL_MINUTE, &DateComponents::minute}, {kUnitSecond, UCAL_SECOND, &DateComponents::second},
  };
  for (const auto& s : steps) {
    if ((units & s.unit) == 0) continue;
    status = U_ZERO_ERROR;
    int32_t n = cal->fieldDifference(target, s.field, status);
    // A failure in any unit discards all of them and returns default components.
    if (U_FAILURE(status)) return DateComponents{};
    out.*(s.slot) = n;
  }
  return out;
}

DateComponents dateComponents(double secondsSince1970, std::string_view timeZone) {
  DateComponents out;
  auto cal = makeCalendar(timeZone);
  if (!cal || !std::isfinite(secondsSince1970)) return out;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(secondsSince1970 * kMillis, status);
  // The extended year counts through zero and below, so years before 1 are not folded into an era.
  out.year = cal->get(UCAL_EXTENDED_YEAR, status);
  out.month = cal->get(UCAL_MONTH, status) + 1;
  out.day = cal->get(UCAL_DATE, status);
  out.hour = cal->get(UCAL_HOUR_OF_DAY, status);
  out.minute = cal->get(UCAL_MINUTE, status);
  out.second = cal->get(UCAL_SECOND, status);
  // Errors accumulate across the reads, so one failed field gives default components.
  if (U_FAILURE(status)) return DateComponents{};
  return out;
}

std::optional<double> dateFromComponents(const DateComponents& c, std::string_view timeZone) {
  auto cal = makeCalendar(timeZone);
  if (!cal) return std::nullopt;
  // Clearing drops every field taken from the current time, so fields not set below, such as
  // milliseconds, take their defaults.
  cal->clear();
  // Lenient so out-of-range fields roll over: month 13 of one year becomes January of the next.
  cal->setLenient(true);
  cal->set(UCAL_EXTENDED_YEAR, c.year);
  cal->set(UCAL_MONTH, c.month - 1);
  cal->set(UCAL_DATE, c.day);
  cal->set(UCAL_HOUR_OF_DAY, c.hour);
  cal->set(UCAL_MINUTE, c.minute);
  cal->set(UCAL_SECOND, c.second);
  UErrorCode status = U_ZERO_ERROR;
  UDate when = cal->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return when / kMillis;
}

}  // namespace pf
