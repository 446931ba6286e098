/*
 * Exercises the pf date API end to end: the device zone and its default, UTC offsets on both sides
 * of zone changes, formatting and strict parsing in a given or the device zone, agreement between
 * the quick and general parsers, custom day-part symbols, the invalid formatter an unknown zone
 * gives, and calendar differences and component round trips. Tests that change the device zone
 * rely on the fixture to put it back.
 */
#include "platform/core/date_format.h"

#include <gtest/gtest.h>

namespace {

// 2023-11-14 22:13:20 UTC, 2023-11-15 06:13:20 in Shanghai.
constexpr double kT = 1700000000.0;

class DateFormatTest : public ::testing::Test {
 protected:
  // The destructor runs even after a failed ASSERT ends a test early, so every test starts in
  // Shanghai.
  ~DateFormatTest() override { pf::TimeZone::reset(); }
};

TEST_F(DateFormatTest, DeviceZoneDefaultsToShanghaiAndRefusesUnknownZones) {
  EXPECT_EQ(pf::TimeZone::current(), "Asia/Shanghai");
  // kT is read in the device zone, and Shanghai is 8 × 3600 = 28800 seconds ahead of UTC.
  EXPECT_EQ(pf::TimeZone::secondsFromGMT(kT), 8 * 3600);
  EXPECT_FALSE(pf::TimeZone::setCurrent("Mars/Olympus"));
  // An empty identifier is refused here, though elsewhere an empty zone argument means the
  // device's zone.
  EXPECT_FALSE(pf::TimeZone::setCurrent(""));
  EXPECT_EQ(pf::TimeZone::current(), "Asia/Shanghai");
  EXPECT_TRUE(pf::TimeZone::setCurrent("Europe/Berlin"));
  EXPECT_EQ(pf::TimeZone::secondsFromGMT(kT), 3600);
  EXPECT_EQ(pf::TimeZone::secondsFromGMT(kT - 150 * 86400), 7200);  // summer time
  // The formatter reads the device zone when it is made: Berlin's +1 hour turns 22:13:20 UTC into
  // 23:13:20.
  EXPECT_EQ(pf::DateFormatter("yyyy-MM-dd HH:mm:ss").format(kT), "2023-11-14 23:13:20");
  pf::TimeZone::reset();
  EXPECT_EQ(pf::DateFormatter("yyyy-MM-dd HH:mm:ss").format(kT), "2023-11-15 06:13:20");
}

// Offsets are remembered between a zone's changes; asked in any order across a change (and for
// zones in turn), each instant still gets its own.
TEST_F(DateFormatTest, OffsetsHoldUpToTheSecondOfAChangeInAnyOrder) {
  struct Case {
    const char* zone;
    double change;  // the first second of the new offset
    int before, after;
  };
  const Case cases[] = {
      {"Europe/Berlin", 1711846800, 3600, 7200},          // 2024-03-31 01:00 UTC
      {"America/New_York", 1730613600, -4 * 3600, -5 * 3600},  // 2024-11-03 06:00 UTC
      {"Australia/Lord_Howe", 1712415600, 11 * 3600, 10 * 3600 + 1800},  // 2024-04-06 15:00 UTC
  };
  // Each step is added to the change instant. The mix of signs and the repeated -1 and 0 ask for
  // the same and nearby instants again after jumping across the change, so an offset remembered
  // from one side must not be given for the other.
  const double steps[] = {-86400, 1, -1, 0, -3600, 3599, -2, 40 * 86400, -1, 0, -30 * 86400};
  // The second round asks everything again, when every offset has already been remembered once.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      for (double step : steps) {
        const double t = c.change + step;
        EXPECT_EQ(pf::TimeZone::secondsFromGMT(t, c.zone), t < c.change ? c.before : c.after) << c.zone << " " << step;
      }
    }
  }
  // After three other zones have been asked, Shanghai must still give its own offset.
  EXPECT_EQ(pf::TimeZone::secondsFromGMT(kT, "Asia/Shanghai"), 8 * 3600);
}

TEST_F(DateFormatTest, FormatsAndParsesInTheGivenZone) {
  pf::DateFormatter shanghai("yyyy-MM-dd HH:mm:ss");
  pf::DateFormatter utc("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC");
  EXPECT_EQ(utc.format(kT), "2023-11-14 22:13:20");
  // Comparing an optional with a double passes only when the optional holds a value equal to it.
  EXPECT_EQ(shanghai.parse("2023-11-15 06:13:20"), kT);
  EXPECT_EQ(utc.parse("2023-11-14 22:13:20"), kT);
  // A pattern without a year still formats in the device zone: 06:13 in Shanghai.
  EXPECT_EQ(pf::DateFormatter("MM-dd HH:mm").format(kT), "11-15 06:13");
}

TEST_F(DateFormatTest, ParsingIsStrict) {
  pf::DateFormatter f("yyyy-MM-dd HH:mm:ss");
  // Missing time, trailing text, a nonexistent day, month 13 and hour 25 must all be refused.
  for (const char* bad : {"", "2023-11-15", "2023-11-15 06:13:20 junk", "2024-02-30 10:00:00", "hello",
                          "2023-13-01 00:00:00", "2023-11-15 25:00:00"}) {
    EXPECT_FALSE(f.parse(bad).has_value()) << bad;
  }
  // A real leap day parses, so the refusal of day 30 in that month comes from checking the date.
  EXPECT_TRUE(f.parse("2024-02-29 10:00:00").has_value());
}

// The server's pattern has a quick reader; the same pattern spelt with quotes goes through ICU's
// general parser, and both must name the same instant or refuse alike, across changes of offset.
TEST_F(DateFormatTest, ServerPatternReadsAsTheGeneralParserDoes) {
  const char* texts[] = {
      "2023-11-15 06:13:20", "2024-02-29 23:59:59", "1900-01-01 00:00:00", "1969-12-31 23:59:59",
      "1970-01-01 00:00:00", "2099-12-31 12:00:00", "9999-12-31 23:59:59", "1899-12-31 23:59:59",
      "2024-03-10 02:30:00",  // skipped in New York
      "2024-11-03 01:30:00",  // twice in New York
      "2024-03-31 02:30:00", "2024-10-27 02:30:00", "2024-03-09 02:30:00", "2024-03-12 02:30:00",
      "2024-04-07 01:45:00", "2024-10-06 02:15:00",  // Lord Howe's half-hour changes
      "1991-04-14 02:30:00", "1986-05-04 02:30:00",  // Shanghai's old summer time
      "2023-02-29 10:00:00", "2023-04-31 10:00:00", "2023-00-10 10:00:00", "2023-11-15 24:00:00",
      "2023-11-15 06:60:00", "2023-11-15 06:13:60", "2023-11-15T06:13:20", "2023-11-15 06:13:2x",
      "+023-11-15 06:13:20", "2023-1-15 06:13:200"};
  // UTC has no offset changes, so it compares the two parsers with no skipped or repeated local
  // times.
  for (const char* zone : {"Asia/Shanghai", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
    pf::DateFormatter quick("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", zone);
    pf::DateFormatter general("yyyy'-'MM'-'dd HH:mm:ss", "en_US_POSIX", zone);
    // Two empty optionals also compare equal, so both parsers must refuse the same texts.
    for (const char* t : texts) EXPECT_EQ(quick.parse(t), general.parse(t)) << zone << " " << t;
  }
}

TEST_F(DateFormatTest, CustomDayPartSymbols) {
  pf::DateFormatter f("aa HH:mm", "China");
  f.setAMSymbol("上午");
  f.setPMSymbol("下午");
  // kT is 06:13 in Shanghai and gets the AM text; twelve hours later, 18:13, gets the PM text.
  EXPECT_EQ(f.format(kT), "上午 06:13");
  EXPECT_EQ(f.format(kT + 12 * 3600), "下午 18:13");
}

TEST_F(DateFormatTest, UnknownZoneGivesAnInvalidFormatter) {
  pf::DateFormatter f("yyyy-MM-dd", "en_US_POSIX", "Nowhere/Else");
  // An unknown zone gives the same invalid state as a pattern ICU refuses.
  EXPECT_FALSE(f.valid());
  EXPECT_EQ(f.format(kT), "");
  EXPECT_FALSE(f.parse("2023-11-15").has_value());
}

TEST_F(DateFormatTest, CalendarDifferenceCountsWholeUnitsLargestFirst) {
  const unsigned dhm = pf::kUnitDay | pf::kUnitHour | pf::kUnitMinute;
  const unsigned ydhm = pf::kUnitYear | dhm;
  struct Case {
    double from, to;
    unsigned units;
    pf::DateComponents want;
  };
  // 7199 seconds give 1 hour 59 minutes, since the 59 seconds are not asked. With a year unit, the
  // 400 days lose one year of 366 days, because that year holds a leap day, leaving 34. Going back
  // 90 seconds gives -1 minute, not -2, because each unit truncates towards zero.
  const Case cases[] = {
      {kT, kT + 30, dhm, {0, 0, 0, 0, 0, 0}},
      {kT, kT + 90, dhm, {0, 0, 0, 0, 1, 0}},
      {kT, kT + 3600 + 59 * 60 + 59, dhm, {0, 0, 0, 1, 59, 0}},
      {kT, kT + 400 * 86400.0 + 7200, dhm, {0, 0, 400, 2, 0, 0}},
      {kT, kT + 400 * 86400.0 + 7200, ydhm, {1, 0, 34, 2, 0, 0}},
      {kT + 90, kT, dhm, {0, 0, 0, 0, -1, 0}},
      {kT + 2 * 86400.0 + 60, kT, dhm, {0, 0, -2, 0, -1, 0}},
      {kT, kT + 45, pf::kUnitSecond, {0, 0, 0, 0, 0, 45}},
  };
  for (const auto& c : cases) {
    // On failure the message shows the span in seconds.
    EXPECT_EQ(pf::calendarDifference(c.from, c.to, c.units), c.want) << c.to - c.from;
  }
}

TEST_F(DateFormatTest, ComponentsRoundTripAndRollOver) {
  auto c = pf::dateComponents(kT);
  EXPECT_EQ(c, (pf::DateComponents{2023, 11, 15, 6, 13, 20}));
  EXPECT_EQ(pf::dateFromComponents(c), kT);
  EXPECT_EQ(pf::dateComponents(kT, "UTC"), (pf::DateComponents{2023, 11, 14, 22, 13, 20}));
  // 32 December is 1 January of the next year.
  auto rolled = pf::dateFromComponents({2023, 12, 32, 0, 0, 0});
  // ASSERT stops the test before a missing value would be dereferenced below.
  ASSERT_TRUE(rolled.has_value());
  EXPECT_EQ(pf::dateComponents(*rolled), (pf::DateComponents{2024, 1, 1, 0, 0, 0}));
  // Valid components still give nothing when the zone is unknown.
  EXPECT_FALSE(pf::dateFromComponents(c, "Nowhere/Else").has_value());
}

}  // namespace
