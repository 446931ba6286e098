/*
 * Tests the KLCommon helpers against a platform fixture whose clock, UTCSync delta and time zone
 * the tests set. The fixture puts the delta and zone back in its destructor, so no test sees
 * another's settings. Time cases are written as Shanghai wall-clock texts and pin the boundaries
 * of each relative text. The URL tests and the mosaic tests compare the output with the input byte
 * for byte. The animation test drives the main run loop in 4 ms steps and samples the drawn scale
 * and the window's pixels.
 */
#include "common/KLCommon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "net/UTCSync.h"
#include "platform/core/app_home.h"
#include "platform/core/date_format.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "tests/support/platform_test.h"

namespace fs = std::filesystem;

namespace {

// This parses in Shanghai whatever the device zone is. A parse failure is flagged and yields 0.
double shanghai(const char* text) {
  auto t = pf::DateFormatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "Asia/Shanghai").parse(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(0);
}

class KLCommonTest : public kltest::PlatformTest {
 protected:
  // Restores the delta and the zone so that later tests start from the defaults.
  ~KLCommonTest() override {
    UTCSync::instance()->setDeltaTime(0);
    pf::TimeZone::reset();
  }
  // The server's now is `server`; the device's clock runs `deviceBehind` seconds behind it.
  void setServerNow(const char* server, double deviceBehind = 0) {
    // Example: with server 12:00:30 and 7200, the device clock reads 10:00:30, and UTCSync's delta
    // of 7200 brings the corrected now back to 12:00:30.
    clock().set(shanghai(server) - deviceBehind);
    UTCSync::instance()->setDeltaTime(deviceBehind);
  }
};

struct TimeCase {
  const char* time;
  const char* want;
};

TEST_F(KLCommonTest, RelativeTimeAgainstTheServerClock) {
  setServerNow("2024-03-02 12:00:30", 7200);
  // Boundaries: 11:59:31 is 59 s ago, so 0 minutes; 11:59:30 is exactly 60 s. 11:00:30 is exactly
  // one hour, and 2024-03-01 12:00:30 exactly one day.
  const TimeCase cases[] = {
      {"", ""},
      {"not a time", ""},
      {"2024-03-02 12:00:30", "刚刚"},
      {"2024-03-02 12:00:00", "刚刚"},
      {"2024-03-02 11:59:31", "刚刚"},
      {"2024-03-02 11:59:30", "1分钟前"},
      {"2024-03-02 11:59:00", "1分钟前"},
      {"2024-03-02 11:00:31", "59分钟前"},
      {"2024-03-02 11:00:30", "1小时前"},
      {"2024-03-02 10:30:00", "1小时前"},
      {"2024-03-01 12:00:31", "23小时前"},
      {"2024-03-01 12:00:30", "2024-03-01"},
      {"2024-03-01 12:00:00", "2024-03-01"},
      {"2023-03-02 12:00:30", "2023-03-02"},
      // Ahead of now: less than a day reads "just now", more gives the date.
      {"2024-03-02 12:30:00", "刚刚"},
      {"2024-03-02 15:00:00", "刚刚"},
      {"2024-03-04 12:00:00", "2024-03-04"},
  };
  for (const auto& c : cases) EXPECT_EQ(KLCommon::dateTransform_afterCheckingUTC(c.time, true), c.want) << c.time;
  // Without the server correction the device's own clock (two hours behind) is now.
  EXPECT_EQ(KLCommon::dateTransform_afterCheckingUTC("2024-03-02 10:00:00", false), "刚刚");
  EXPECT_EQ(KLCommon::dateTransform_afterCheckingUTC("2024-03-02 09:50:00", false), "10分钟前");
}

TEST_F(KLCommonTest, ServerNowIsTakenInWholeSeconds) {
  // The corrected now truncates to 12:00:59. 12:00:00 is then 59 s ago, and 11:59:59 is exactly 60
  // s ago.
  clock().set(shanghai("2024-03-02 12:01:00") - 0.4);  // 12:00:59.6
  EXPECT_EQ(KLCommon::dateTransform_afterCheckingUTC("2024-03-02 12:00:00", true), "刚刚");
  EXPECT_EQ(KLCommon::dateTransform_afterCheckingUTC("2024-03-02 11:59:59", true), "1分钟前");
}

TEST_F(KLCommonTest, PlainRelativeTimeUsesTheDeviceClockAndHasNoJustNow) {
  // The device's clock reads 13:00:30. 13:00:10 is 20 s ago, which still gives a minute count.
  // 11:00:00 is 2 h 0 m 30 s ago.
  setServerNow("2024-03-02 12:00:30", -3600);  // the device is an hour ahead of the server
  EXPECT_EQ(KLCommon::dateTransform("2024-03-02 13:00:10"), "0分钟前");
  EXPECT_EQ(KLCommon::dateTransform("2024-03-02 12:58:30"), "2分钟前");
  EXPECT_EQ(KLCommon::dateTransform("2024-03-02 11:00:00"), "2小时前");
  EXPECT_EQ(KLCommon::dateTransform("2024-03-01 09:00:00"), "2024-03-01");
  EXPECT_EQ(KLCommon::dateTransform(""), "");
}

TEST_F(KLCommonTest, DayAwareTime) {
  // The corrected now is 09:00:00, which is 32400 s into today.
  setServerNow("2024-03-02 09:00:00", 30);
  // 10:00 today is ahead but still today. Yesterday at 09:00:01 is under a day ago yet before
  // today began, so it reads "昨天". Yesterday at 09:00:00 is a whole day ago, which gives the
  // month-day form. 2023-03-02 09:00:01 is under a year but before this year, which gives the full
  // form.
  const TimeCase cases[] = {
      {"", ""},
      {"2024-03-02 08:00:00", "上午 08:00"},
      {"2024-03-02 00:00:00", "上午 00:00"},
      {"2024-03-02 10:00:00", "上午 10:00"},  // slightly ahead
      {"2024-03-01 23:59:59", "昨天 下午 23:59"},
      {"2024-03-01 23:10:00", "昨天 下午 23:10"},
      {"2024-03-01 11:30:00", "昨天 上午 11:30"},
      {"2024-03-01 09:00:01", "昨天 上午 09:00"},
      {"2024-03-01 09:00:00", "03-01 09:00"},
      {"2024-02-01 15:00:00", "02-01 15:00"},
      {"2024-01-22 09:00:00", "01-22 09:00"},  // 40 days ago
      {"2024-01-01 00:00:00", "01-01 00:00"},
      {"2023-12-31 23:59:00", "2023-12-31 23:59"},
      {"2023-03-02 09:00:01", "2023-03-02 09:00"},
      {"2023-03-02 09:00:00", "2023-03-02"},  // a whole year
      {"2023-03-01 20:00:00", "2023-03-01"},  // a year and 13 hours: not "yesterday"
      {"2023-01-27 09:00:00", "2023-01-27"},  // 400 days ago
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KLCommon::dateTransformByOneDay_afterCheckingUTC(c.time, true), c.want) << c.time;
  }
}

TEST_F(KLCommonTest, DayAwareTimeNamesTheCalendarYearAroundNewYear) {
  // 30 December 2024 lies in the first week of 2025.
  setServerNow("2025-01-10 12:00:00");
  EXPECT_EQ(KLCommon::dateTransformByOneDay_afterCheckingUTC("2024-12-30 08:00:00", true), "2024-12-30 08:00");
  EXPECT_EQ(KLCommon::dateTransformByOneDay_afterCheckingUTC("2024-12-31 23:00:00", true), "2024-12-31 23:00");
}

TEST_F(KLCommonTest, TimesAreReadInTheDeviceZone) {
  ASSERT_TRUE(pf::TimeZone::setCurrent("UTC"));
  // With the zone at UTC, Shanghai 17:00 is 09:00 UTC. The server text 08:00 is read as UTC, so it
  // is one hour ago.
  clock().set(shanghai("2024-03-02 17:00:00"));  // 09:00 UTC
  EXPECT_EQ(KLCommon::dateTransform_afterCheckingUTC("2024-03-02 08:00:00", true), "1小时前");
  EXPECT_EQ(KLCommon::timeIntervalWithOldDateString_newDateString("2024-03-02 08:00:00", "2024-03-02 09:00:00"),
            3600.0);
}

TEST_F(KLCommonTest, StartOfDayAndYearAreFixedInShanghai) {
  EXPECT_EQ(KLCommon::dateBeginWithDate(shanghai("2024-03-02 09:00:00")), shanghai("2024-03-02 00:00:00"));
  EXPECT_EQ(KLCommon::dateBeginWithDate(shanghai("2024-03-02 00:00:00")), shanghai("2024-03-02 00:00:00"));
  EXPECT_EQ(KLCommon::yearBeginWithDate(shanghai("2024-03-02 09:00:00")), shanghai("2024-01-01 00:00:00"));
  // The day is the device's (1 March in UTC), its start Shanghai's midnight.
  ASSERT_TRUE(pf::TimeZone::setCurrent("UTC"));
  // Shanghai 04:00 on 2 March is 20:00 UTC on 1 March. The day is 1 March, and its start is
  // Shanghai's midnight.
  EXPECT_EQ(KLCommon::dateBeginWithDate(shanghai("2024-03-02 04:00:00")), shanghai("2024-03-01 00:00:00"));
}

TEST_F(KLCommonTest, MillisecondsAndIntervals) {
  // 1.2345 × 1000 is a little under 1234.5 in binary, and truncation gives 1234.
  EXPECT_EQ(KLCommon::milliSecondsSince1970WithDate(1.2345), 1234);
  EXPECT_EQ(KLCommon::milliSecondsSince1970WithDate(1700000000.5), 1700000000500);
  EXPECT_EQ(KLCommon::milliSecondsSince1970WithDate(-1.5), -1500);
  EXPECT_EQ(KLCommon::milliSecondsSince1970WithDate(std::nan("")), 0);
  EXPECT_EQ(KLCommon::milliSecondsSince1970WithDate(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(KLCommon::timeIntervalWithOldDateString_newDateString("2024-03-02 09:00:00", "2024-03-02 09:01:30"), 90.0);
  EXPECT_EQ(KLCommon::timeIntervalWithOldDateString_newDateString("2024-03-02 09:01:30", "2024-03-02 09:00:00"), -90.0);
  EXPECT_EQ(KLCommon::timeIntervalWithOldDateString_newDateString("", "2024-03-02 09:00:00"), 0.0);
  EXPECT_EQ(KLCommon::timeIntervalWithOldDateString_newDateString("2024-03-02 09:00:00", "junk"), 0.0);
}

TEST_F(KLCommonTest, StringChecks) {
  for (const char* empty : {"", "<null>", "<N/A>"}) EXPECT_EQ(KLCommon::filterString(empty), "") << empty;
  for (const char* kept : {" ", "null", "<NULL>", "text"}) EXPECT_EQ(KLCommon::filterString(kept), kept);

  struct Case {
    const char* text;
    bool isInt;
    bool isFloat;
  };
  // The ideographic-space case shows that trimming goes beyond ASCII. Full-width digits fail, and
  // the 20-digit case shows there is no range check.
  const Case cases[] = {
      {"12", true, true},         {" 12 ", true, true},     {"\n\t12\r\n", true, true},
      {"\u300012\u3000", true, true}, {"+12", true, true},  {"-12", true, true},
      {"12a", false, false},      {"1.5", false, true},     {"-1.5e3", false, true},
      {".5", false, true},        {"5.", false, true},      {"1e", false, false},
      {"", false, false},         {"   ", false, false},    {"-", false, false},
      {".", false, false},        {"1 2", false, false},    {"１２", false, false},
      {"99999999999999999999", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KLCommon::isPureInt(c.text), c.isInt) << c.text;
    EXPECT_EQ(KLCommon::isPureFloat(c.text), c.isFloat) << c.text;
  }
}

TEST_F(KLCommonTest, CreatesFoldersUnderCachesAndDocuments) {
  // The nested name creates its parent folder as well.
  const std::string path = KLCommon::createFileAtCacheWithDirectoryName("Message/inner");
  EXPECT_EQ(path, pf::AppHome::caches() + "/Message/inner");
  EXPECT_TRUE(fs::is_directory(path));
  // A second call on an existing folder keeps what is in it.
  std::ofstream(path + "/kept") << "x";
  EXPECT_EQ(KLCommon::createFileAtCacheWithDirectoryName("Message/inner"), path);
  EXPECT_TRUE(fs::exists(path + "/kept"));
  EXPECT_TRUE(fs::is_directory(KLCommon::createFileAtDocumentWithDirectoryName("d")));
  // The ".." name yields "", and the next check confirms that no folder was made outside.
  EXPECT_EQ(KLCommon::createFileAtCacheWithDirectoryName("../outside"), "");
  EXPECT_FALSE(fs::exists(pf::AppHome::library() + "/outside"));
}

TEST_F(KLCommonTest, TextSizeInBoldFont) {
  EXPECT_EQ(KLCommon::sizeWithContent_width_fontSize("", 100, 14), pf::Size{});
  auto one = KLCommon::sizeWithContent_width_fontSize("你好", 200, 14);
  EXPECT_GT(one.width, 0);
  EXPECT_GT(one.height, 0);
  // Wrapping within 60 points must stay inside the width and take more than one line.
  auto wrapped = KLCommon::sizeWithContent_width_fontSize("你好 世界 你好 世界 你好 世界 你好 世界", 60, 14);
  EXPECT_LE(wrapped.width, 60);
  EXPECT_GT(wrapped.height, one.height);
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += "word ";
  // 400 words at 30 points wide stop at the 2000-point cap.
  EXPECT_LE(KLCommon::sizeWithContent_width_fontSize(longText, 30, 20).height, 2000);
}

TEST(KLCommonUrl, RemoveDynamicParameter) {
  struct Case {
    const char* url;
    const char* want;
  };
  // The first case cuts "&sec=...&sig=9f3&" up to "&src". The others lack a mark with a leading
  // '&' or have the marks out of order, and stay unchanged.
  const Case cases[] = {
      {"http://r.example/resize?u=abc&w=200&sec=1700000000&sig=9f3&src=pic&h=2",
       "http://r.example/resize?u=abc&w=200&src=pic&h=2"},
      {"http://r.example/a?sec=1&src=2", "http://r.example/a?sec=1&src=2"},  // no "&sec"
      {"http://r.example/a?x=1&sec=1", "http://r.example/a?x=1&sec=1"},
      {"http://r.example/a?x=1&src=2&sec=1", "http://r.example/a?x=1&src=2&sec=1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KLCommon::removeDynamicParameterWithUrl(c.url), c.want) << c.url;
  // The space and the '&' are both escaped.
  EXPECT_EQ(KLCommon::encodeURL("a b&c"), "a%20b%26c");
  EXPECT_EQ(KLCommon::encodeURL(""), "");
}

TEST(KLCommonUrl, QueryParameters) {
  // The double '&' adds no entry, and "d=1=2" is dropped, leaving three keys.
  auto p = KLCommon::dictionaryParametersWithUrlString_encoding("a=1&&b=%20&c&d=1=2");
  EXPECT_EQ(p.keys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(p["a"].text(), "1");
  EXPECT_EQ(p["b"].text(), " ");
  EXPECT_EQ(p["c"].text(), "");

  // Leading and trailing '&' runs, a repeated key, a UTF-8 escape, a literal '+', a bad escape and
  // an escaped key; x, name, plus, bad and A make five entries.
  auto q = KLCommon::dictionaryParametersWithUrlString_encoding("&&x=1&x=2&name=%E4%B8%AD&plus=a+b&bad=%zz&%41=v&&");
  EXPECT_EQ(q["x"].text(), "2");
  EXPECT_EQ(q["name"].text(), "中");
  EXPECT_EQ(q["plus"].text(), "a+b");
  EXPECT_EQ(q["bad"].text(), "%zz");
  EXPECT_EQ(q["A"].text(), "v");
  EXPECT_EQ(q.size(), 5u);
  EXPECT_TRUE(KLCommon::dictionaryParametersWithUrlString_encoding("").empty());
  EXPECT_TRUE(KLCommon::dictionaryParametersWithUrlString_encoding("&&&").empty());
  // In Latin-1 the single byte 0xE9 is "é".
  EXPECT_EQ(KLCommon::dictionaryParametersWithUrlString_encoding("n=%E9", KLCommon::StringEncoding::Latin1)["n"].text(),
            "é");
}

// Each pixel stores x, y and x^y, with alpha alternating 128/129, so neighbouring pixels differ
// and transparency is checked. The sizes used stay under 256, so no value wraps.
std::shared_ptr<pf::Image> gradient(int w, int h, double scale = 1) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = static_cast<std::uint8_t>(128 + (x & 1));
    }
  }
  return pf::Image::fromPixels(w, h, std::move(px), scale);
}

TEST(KLCommonMosaic, RunsAlongRowsAndEveryLevelthRowRepeats) {
  // Level 35 on 70 pixels gives two runs per row, and rows 34 and 69 repeat the row above.
  auto src = gradient(70, 70, 2.0);
  auto out = KLCommon::mosaicWithImage_level(src, 35);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->pixelWidth(), 70);
  EXPECT_EQ(out->pixelHeight(), 70);
  EXPECT_EQ(out->scale(), 2.0);
  for (int y = 0; y < 70; ++y) {
    // The expected pixel comes from the run's first column, x - x%35, and from the row above on
    // the repeated rows.
    int from = (y == 34 || y == 69) ? y - 1 : y;
    for (int x = 0; x < 70; ++x) {
      ASSERT_EQ(out->pixel(x, y), src->pixel(x - x % 35, from)) << x << "," << y;
    }
  }
  // Two runs per row.
  EXPECT_NE(out->pixel(34, 0), out->pixel(35, 0));
}

TEST(KLCommonMosaic, OddSizesAndSmallLevels) {
  auto src = gradient(50, 7);
  auto out = KLCommon::mosaicWithImage_level(src, 4);
  ASSERT_NE(out, nullptr);
  // Column 49 belongs to the two-pixel run that starts at 48. Row 3 repeats row 2 because (3+1) %
  // 4 == 0.
  EXPECT_EQ(out->pixel(49, 0), src->pixel(48, 0));
  EXPECT_EQ(out->pixel(5, 3), out->pixel(5, 2));
  // Levels below 2 must return the bytes unchanged.
  for (int level : {1, 0, -3}) {
    auto same = KLCommon::mosaicWithImage_level(src, level);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(same->pixels(), same->pixels() + same->byteCount()),
              std::vector<std::uint8_t>(src->pixels(), src->pixels() + src->byteCount()));
  }
  EXPECT_EQ(KLCommon::mosaicWithImage_level(nullptr, 35), nullptr);
  // A picture turned for display comes out upright.
  auto turned = src->withOrientation(pf::Orientation::Right);
  auto upright = KLCommon::mosaicWithImage_level(turned, 4);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->pixelWidth(), 7);
  EXPECT_EQ(upright->pixelHeight(), 50);
}

TEST_F(KLCommonTest, PressAnimationScalesTheButtonOnTheClock) {
  // Clears the log and any running animations, so the size checks below count only this test's
  // work.
  pf::Animation::reset();
  auto window = pf::Window::create();
  window->setBackgroundColor(pf::Color::white());
  auto button = pf::View::create(pf::Rect(80, 80, 40, 40));
  button->setBackgroundColor(pf::Color::red());
  window->addSubview(button);
  // The scale the button is drawn with now.
  auto scale = [&] {
    // The presentation transform applies while an animation runs, and the model transform
    // otherwise; a is the x scale.
    auto t = pf::Animation::presentationTransform(button.get());
    return t ? t->a : button->transform().a;
  };
  // Samples the row through the button's centre, which spans rows 80 to 120.
  auto redAt = [&](int x) { return window->snapshot()->pixel(x, 100) == pf::Color::red(); };

  // The null press must add nothing, so the log holds exactly one record.
  KLCommon::pressAnimationWithButtonView(nullptr);
  KLCommon::pressAnimationWithButtonView(button);
  ASSERT_EQ(pf::Animation::log().size(), 1u);
  const pf::AnimationRecord& r = pf::Animation::log().back();
  EXPECT_EQ(r.keyPath, "transform");
  EXPECT_EQ(r.name, "");
  EXPECT_DOUBLE_EQ(r.duration, 0.8);
  EXPECT_EQ(r.curve, pf::AnimationCurve::EaseInOut);
  EXPECT_EQ(r.values, (std::vector<pf::AffineTransform>{pf::AffineTransform::makeScale(0.3, 0.3),
                                                         pf::AffineTransform::makeScale(1.3, 1.3),
                                                         pf::AffineTransform::makeScale(0.8, 0.8),
                                                         pf::AffineTransform::identity()}));

  // Shrunk at the press (12 points wide about its centre), swelling past its size, back under
  // it, then whole again; sampled every 4 ms.
  EXPECT_NEAR(scale(), 0.3, 1e-9);
  // At scale 0.3 the 40-point button is 12 points wide around x=100, covering 94 to 106, so x=110
  // is background.
  EXPECT_TRUE(redAt(100));
  EXPECT_FALSE(redAt(110));
  std::vector<double> samples;
  bool shownLarge = false;
  // 200 steps of 4 ms cover the full 0.8 s.
  for (int i = 0; i < 200; ++i) {
    samples.push_back(scale());
    if (!shownLarge && samples.back() > 1.25) {
      shownLarge = true;
      // At a scale of 1.25 the button spans 75 to 125, so x=123 is red.
      EXPECT_TRUE(redAt(123)) << "drawn 50 points wide, past its 40";
    }
    EXPECT_TRUE(button->transform().isIdentity()) << "the model value stays";
    pf::RunLoop::main().runFor(0.004);
  }
  EXPECT_TRUE(shownLarge);
  EXPECT_GT(samples[20], 0.3);
  EXPECT_LT(samples[20], 0.4) << "ease-in: slow at first (linear timing gives 0.6 at 80 ms)";
  // 400 ms is half of 0.8 s, and ease-in-out maps half to half. With key times at 0, 0.267, 0.533
  // and 0.8 s, that is the middle of the 1.3→0.8 segment: 1.05.
  EXPECT_NEAR(samples[100], 1.05, 1e-6) << "half the time is half the way: between 1.3 and 0.8";
  auto peak = std::max_element(samples.begin(), samples.end());
  EXPECT_NEAR(*peak, 1.3, 0.03);
  // The low is searched only after the peak, which checks the order: swell first, then dip.
  auto low = std::min_element(peak, samples.end());
  EXPECT_NEAR(*low, 0.8, 0.03);
  EXPECT_LT(peak - samples.begin(), low - samples.begin());
  EXPECT_NEAR(samples.back(), 1.0, 0.01);

  // The extra 10 ms passes the end of the 0.8 s animation.
  pf::RunLoop::main().runFor(0.01);
  EXPECT_EQ(pf::Animation::runningCount(), 0u);
  EXPECT_FALSE(pf::Animation::presentationTransform(button.get())) << "removed on completion";
  // At 40 points the button spans 80 to 120 again, so x=118 is red and x=123 is not.
  EXPECT_TRUE(redAt(118));
  EXPECT_FALSE(redAt(123)) << "back to its own size";

  // Presses pile up: the newest is the one drawn until it ends.
  KLCommon::pressAnimationWithButtonView(button);
  pf::RunLoop::main().runFor(0.4);
  // The second press comes 0.4 s in. It is drawn at once at 0.3 while both animations run.
  KLCommon::pressAnimationWithButtonView(button);
  EXPECT_NEAR(scale(), 0.3, 1e-9);
  EXPECT_EQ(pf::Animation::runningCount(), 2u);
  // After 0.81 s the first press has ended, and the second is 0.41 s in, close to the 1.05
  // midpoint.
  pf::RunLoop::main().runFor(0.41);
  EXPECT_EQ(pf::Animation::runningCount(), 1u);
  EXPECT_NEAR(scale(), 1.05, 0.05);
  pf::RunLoop::main().runFor(0.4);
  EXPECT_EQ(pf::Animation::runningCount(), 0u);
  // Leaves no animation state behind for later tests.
  pf::Animation::reset();
}

}  // namespace
