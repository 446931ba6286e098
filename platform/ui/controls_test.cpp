// Controls, scroll views, pickers, the web view, the growing text view and the keyboard, driven
// through synthetic touches and the manual clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/date_format.h"
#include "platform/core/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/growing_text_view.h"
#include "platform/ui/page_control.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/web_view.h"

namespace pf {
namespace {

// Every test starts with a window, which the touch helpers deliver through.
class ControlsTest : public testing::UiTest {
 protected:
  void SetUp() override { makeWindow(); }
};

TEST_F(ControlsTest, ButtonStatesFallBackToNormalAndTouchesSendTheirEvents) {
  auto b = Button::create(ButtonType::Custom, {20, 20, 100, 40});
  window->addSubview(b);
  b->setTitle("go", ControlState::Normal);
  b->setTitle("going", ControlState::Highlighted);
  b->setTitleColor(Color::red(), ControlState::Normal);
  b->setTitleColor(Color::blue(), ControlState::Selected);
  auto img = Image::create(4, 4, 1, Color::green());
  b->setBackgroundImage(img, ControlState::Disabled);

  std::vector<std::string> events;
  b->addTarget([&] { events.push_back("down"); }, ControlEvent::TouchDown);
  b->addTarget([&] { events.push_back("up-inside"); }, ControlEvent::TouchUpInside);
  b->addTarget([&] { events.push_back("up-outside"); }, ControlEvent::TouchUpOutside);

  EXPECT_EQ(b->currentTitle(), "go");
  window->touchDown({70, 40});
  // While the finger is down the button is highlighted, so the Highlighted title shows.
  EXPECT_EQ(b->currentTitle(), "going");
  window->touchUp({70, 40});
  EXPECT_EQ(b->currentTitle(), "go");
  window->touchDown({70, 40});
  // (300, 400) lies far beyond the 70-point slop around the 20..120 by 20..60 frame, so the
  // release sends up-outside.
  window->touchMove({300, 400});
  window->touchUp({300, 400});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside", "down", "up-outside"}));

  b->setSelected(true);
  // Selected has its own colour, but no title of its own, so the title falls back to Normal.
  EXPECT_EQ(b->currentTitleColor(), Color::blue());
  EXPECT_EQ(b->currentTitle(), "go");  // no selected title: the normal one
  b->setSelected(false);
  b->setEnabled(false);
  // Disabled has only a background picture, so its title colour falls back to Normal's red.
  EXPECT_EQ(b->currentBackgroundImage(), img);
  EXPECT_EQ(b->currentTitleColor(), Color::red());
  events.clear();
  window->tap({70, 40});
  // A disabled button returns null from hit testing, so the tap sends nothing.
  EXPECT_TRUE(events.empty());
}

TEST_F(ControlsTest, ButtonPicturesShrinkToTheRoomTheirInsetsLeave) {
  // Third case traced: insets top 2, left 35, bottom 0, right 10 leave a 55x38 room; k =
  // min(55/520, 38/82) = 55/520, so the picture is 55 wide; centred x 22.5 shifted by (35-10)/2
  // gives 35, and y is centred and then moved 1 down.
  struct Case {
    Size picture;
    EdgeInsets insets;
    Rect expected;  // the picture's frame in a 100 x 40 button
  } cases[] = {
      {{20, 10}, {}, {40, 15, 20, 10}},              // small: its own size, centred
      {{50, 50}, {}, {30, 0, 40, 40}},               // too high: shrunk in proportion
      {{520, 82}, {2, 35, 0, 10}, {35, (40 - 82 * 55.0 / 520) / 2 + 1, 55, 82 * 55.0 / 520}},  // wide, in its insets
  };
  for (const auto& c : cases) {
    auto b = Button::create(ButtonType::Custom, {0, 0, 100, 40});
    b->setImageEdgeInsets(c.insets);
    b->setImage(Image::create(static_cast<int>(c.picture.width), static_cast<int>(c.picture.height), 1, Color::green()),
                ControlState::Normal);
    b->layoutIfNeeded();
    EXPECT_NEAR(b->imageView()->frame().x(), c.expected.x(), 1e-9) << c.picture.width;
    EXPECT_NEAR(b->imageView()->frame().y(), c.expected.y(), 1e-9) << c.picture.width;
    EXPECT_NEAR(b->imageView()->frame().width(), c.expected.width(), 1e-9) << c.picture.width;
    EXPECT_NEAR(b->imageView()->frame().height(), c.expected.height(), 1e-9) << c.picture.width;
  }
}

TEST_F(ControlsTest, ValueControlsSendValueChangedOnlyForTheUser) {
  auto sw = Switch::create({10, 10});
  auto seg = SegmentedControl::create({"a", "b", "c"}, {10, 60, 300, 30});
  auto slider = Slider::create({10, 120, 200, 23});
  auto pages = PageControl::create({10, 160, 300, 20});
  for (auto v : std::vector<std::shared_ptr<View>>{sw, seg, slider, pages}) window->addSubview(v);
  int swChanged = 0, segChanged = 0, sliderChanged = 0, pageChanged = 0;
  sw->addTarget([&] { ++swChanged; }, ControlEvent::ValueChanged);
  seg->addTarget([&] { ++segChanged; }, ControlEvent::ValueChanged);
  slider->addTarget([&] { ++sliderChanged; }, ControlEvent::ValueChanged);
  pages->addTarget([&] { ++pageChanged; }, ControlEvent::ValueChanged);

  // Values set by code send no ValueChanged, as the sum of zero below shows.
  sw->setOn(true);
  seg->setSelectedSegmentIndex(1);
  slider->setValue(5);  // clamped to the maximum
  pages->setNumberOfPages(3);
  EXPECT_EQ(swChanged + segChanged + sliderChanged + pageChanged, 0);
  // The slider's maximum is 1 here, so 5 is clamped to 1.
  EXPECT_EQ(slider->value(), 1);

  EXPECT_TRUE(window->tapView(sw));
  EXPECT_FALSE(sw->isOn());
  // x 260 lies 250 into a 300-wide control with three 100-wide segments, so the third segment,
  // index 2, is chosen.
  window->tap({10 + 250, 75});
  EXPECT_EQ(seg->selectedSegmentIndex(), 2);
  // Tapping the segment that is already selected sends no second ValueChanged, which keeps
  // segChanged at 1.
  window->tap({10 + 250, 75});  // the segment already on
  // Dragging from near the right end to the left end brings the value below 0.2.
  window->pan(slider, {190, 11}, {10, 11});
  EXPECT_LT(slider->value(), 0.2);
  // x 300 lies in the right part of the page control, so the current page moves from 0 to 1.
  window->tap({300, 170});
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(swChanged, 1);
  EXPECT_EQ(segChanged, 1);
  // A drag can report several values, so only at least one is required.
  EXPECT_GE(sliderChanged, 1);
  EXPECT_EQ(pageChanged, 1);
}

TEST_F(ControlsTest, PageDotsDrawTheirPicturesWhenGiven) {
  auto pages = PageControl::create({0, 0, 80, 20});
  window->addSubview(pages);
  pages->setNumberOfPages(3);
  pages->setCurrentPage(1);
  pages->setCurrentPageIndicatorImage(Image::create(9, 9, 1.0, Color(0xFFFF0000u)));
  pages->setPageIndicatorImage(Image::create(9, 9, 1.0, Color(0xFF0000FFu)));
  window->setBackgroundColor(Color::black());
  auto shot = window->snapshot(1.0);
  // Dots at 16-point steps, centred: 40 - 41 / 2 + 3.5 is the first dot's centre.
  const int y = 10;
  // The samples lie 16 points apart; the middle one is the current page, which has its own
  // picture.
  EXPECT_EQ(shot->pixel(23, y), Color(0xFF0000FFu));
  EXPECT_EQ(shot->pixel(39, y), Color(0xFFFF0000u));
  EXPECT_EQ(shot->pixel(55, y), Color(0xFF0000FFu));
  pages->setCurrentPageIndicatorImage(nullptr);
  shot = window->snapshot(1.0);
  // Without a current-page picture, the current dot is drawn as the default white disc.
  EXPECT_EQ(shot->pixel(39, y), Color::white()) << "the tinted disc again";
}

// Logs the drag, deceleration and animation callbacks as strings, and counts scroll callbacks
// separately.
class ScrollLog : public ScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin"); }
  void scrollViewDidEndDragging_willDecelerate(ScrollView&, bool d) override {
    calls.push_back(d ? "end-decelerating" : "end");
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("stopped"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("animation-done"); }
  void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
  int scrolls = 0;
};

TEST_F(ControlsTest, ScrollViewPagesAndTellsItsDelegate) {
  auto sv = ScrollView::create({0, 0, 320, 200});
  sv->setContentSize({960, 200});
  sv->setPagingEnabled(true);
  auto log = std::make_shared<ScrollLog>();
  sv->setDelegate(log);
  window->addSubview(sv);

  // A 200-point swipe to the left with paging on settles one page along, at offset 320.
  window->pan(sv, {300, 100}, {100, 100});  // a fast swipe to the left: the next page
  EXPECT_TRUE(sv->isDecelerating());
  run(ScrollView::kSettleDuration);
  EXPECT_EQ(sv->contentOffset(), (Point{320, 0}));
  EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "end-decelerating", "stopped"}));
  EXPECT_GT(log->scrolls, 1);

  log->calls.clear();
  sv->setContentOffset({640, 0}, true);
  // An animated offset is already reported at its target, but the delegate hears of the end only
  // once the clock runs.
  EXPECT_EQ(sv->contentOffset(), (Point{640, 0}));
  EXPECT_TRUE(log->calls.empty());
  run(1);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"animation-done"}));

  // Scrolling switched off: a drag moves nothing.
  sv->setScrollEnabled(false);
  // With scrolling disabled, the offset stays at 640 after the drag.
  window->pan(sv, {100, 100}, {300, 100});
  run(1);
  EXPECT_EQ(sv->contentOffset(), (Point{640, 0}));
}

TEST_F(ControlsTest, ScrollViewWithoutBounceStaysInRange) {
  auto sv = ScrollView::create({0, 0, 320, 200});
  sv->setContentSize({320, 400});
  sv->setBounces(false);
  window->addSubview(sv);
  window->pan(sv, {100, 50}, {100, 190});  // pulling down at the top
  // Without bounce, pulling down at the top leaves the offset at 0.
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
  window->pan(sv, {100, 190}, {100, 10}, 10, 2);  // slowly up, further than the content goes
  run(1);
  // The furthest offset is the content height minus the view height: 400 - 200 = 200.
  EXPECT_EQ(sv->contentOffset(), (Point{0, 200}));
}

// Two components of 3 and 10 rows; titles are "component:row", and each selection by the user is
// logged as a (component, row) pair.
class Columns : public PickerViewDataSource, public PickerViewDelegate {
 public:
  int numberOfComponentsInPickerView(PickerView&) override { return 2; }
  int pickerView_numberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? 3 : 10; }
  std::optional<std::string> pickerView_titleForRow_forComponent(PickerView&, int row, int c) override {
    return std::to_string(c) + ":" + std::to_string(row);
  }
  void pickerView_didSelectRow_inComponent(PickerView&, int row, int c) override { picked.push_back({c, row}); }
  std::vector<std::pair<int, int>> picked;
};

TEST_F(ControlsTest, PickersSelectWithinRangeAndReportTheUsersChoice) {
  auto picker = PickerView::create();
  auto cols = std::make_shared<Columns>();
  picker->setDataSource(cols);
  picker->setDelegate(cols);
  EXPECT_EQ(picker->numberOfComponents(), 2);
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 10);
  EXPECT_EQ(picker->titleForRow(2, 1), "1:2");
  picker->selectRow(2, 0, false);  // the app's own choice: no delegate call
  EXPECT_EQ(picker->selectedRowInComponent(0), 2);
  EXPECT_TRUE(cols->picked.empty());
  EXPECT_TRUE(picker->pickRow(7, 1));
  // Row 10 is past the last row (9) of component 1, and component 5 does not exist, so both are
  // refused and not logged.
  EXPECT_FALSE(picker->pickRow(10, 1));
  EXPECT_FALSE(picker->pickRow(0, 5));
  EXPECT_EQ(cols->picked, (std::vector<std::pair<int, int>>{{1, 7}}));
  EXPECT_EQ(picker->selectedRowInComponent(1), 7);

  auto dates = DatePicker::create();
  int changed = 0;
  dates->addTarget([&] { ++changed; }, ControlEvent::ValueChanged);
  dates->setMinimumDate(1000);
  dates->setMaximumDate(2000);
  dates->setDate(5000);
  // Dates set by code are clamped to the range without sending ValueChanged; only pickDate below
  // counts.
  EXPECT_EQ(dates->date(), 2000);
  dates->pickDate(500);
  EXPECT_EQ(dates->date(), 1000);
  EXPECT_EQ(changed, 1);

  // The day wheels pick a day of the picker's zone: midnight of 1990-05-01 in GMT is 8 hours
  // after midnight of that day on a Shanghai device.
  auto days = DatePicker::create();
  days->setMode(DatePickerMode::Date);
  days->setTimeZone("GMT");
  days->setDate(0);
  days->pickDay(1990, 5, 1);
  EXPECT_EQ(days->date(), 641520000);
  days->setTimeZone("");
  days->setDate(*dateFromComponents({2000, 5, 1, 0, 0, 0}, ""));
  days->pickDay(2000, 5, 2);
  EXPECT_EQ(days->date(), 957139200 + 86400 - 8 * 3600) << "midnight of 2000-05-02 in Shanghai";
  days->setDate(0);
  days->setMaximumDate(641520000);
  days->pickDay(2030, 1, 1);
  // A picked day after the maximum is clamped to the maximum.
  EXPECT_EQ(days->date(), 641520000) << "a later day stops at the latest date";
}

class WebLog : public WebViewDelegate {
 public:
  std::vector<std::string> calls;
  bool refuse = false;
  bool webView_shouldStartLoadWithRequest_navigationType(WebView&, const std::string& url,
                                                        WebViewNavigationType) override {
    calls.push_back("should " + url);
    return !refuse;
  }
  void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(WebView& wv) override { calls.push_back("finish " + wv.content()); }
  void webView_didFailLoadWithError(WebView&, const Error&) override { calls.push_back("fail"); }
};

TEST_F(ControlsTest, WebViewRecordsLoadsAndReportsTheirOutcome) {
  // A stub loader: URLs containing "bad" fail, and any other URL loads as a paragraph holding the
  // URL.
  WebView::setLoader([](const std::string& url, std::function<void(Result<std::string>)> done) {
    if (url.find("bad") != std::string::npos) done(Error{-1, "down", 0});
    else done(std::string("<p>") + url + "</p>");
  });
  auto wv = WebView::create({0, 0, 320, 400});
  auto log = std::make_shared<WebLog>();
  wv->setDelegate(log);
  wv->loadRequest("http://a/");
  // Loading is reported as soon as the request is made; the result arrives only after the clock
  // runs.
  EXPECT_TRUE(wv->isLoading());
  run(0.01);
  wv->loadRequest("http://bad/");
  run(0.01);
  log->refuse = true;
  wv->loadRequest("http://refused/");
  run(0.01);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://a/", "start", "finish <p>http://a/</p>",
                                                  "should http://bad/", "start", "fail", "should http://refused/"}));
  // The refused URL never started loading, so it is not among the requested URLs.
  EXPECT_EQ(wv->requestedURLs(), (std::vector<std::string>{"http://a/", "http://bad/"}));
  EXPECT_FALSE(wv->isLoading());
  // The loader is shared by all web views, so the stub is cleared for the tests that follow.
  WebView::setLoader(nullptr);
}

TEST_F(ControlsTest, KeyboardNotificationsCarryFrameDurationAndCurve) {
  auto field = TextField::create({10, 10, 200, 30});
  window->addSubview(field);
  std::vector<std::string> names;
  Value willShow;
  std::vector<ObserverToken> tokens;
  for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                           kKeyboardDidHideNotification})
    tokens.push_back(NotificationCenter::shared().addObserver(name, [&](const Notification& n) {
      names.push_back(n.name);
      if (n.name == kKeyboardWillShowNotification) willShow = n.userInfo;
    }));
  EXPECT_TRUE(window->tapView(field));
  EXPECT_TRUE(field->isFirstResponder());
  run(Keyboard::kDuration);
  Rect end = Keyboard::rectFromValue(willShow[kKeyboardFrameEndUserInfoKey]);
  // At the end of the animation, the keyboard spans the window's full width along its bottom edge.
  EXPECT_EQ(end, (Rect{0, window->bounds().height() - Keyboard::kHeight, window->bounds().width(), Keyboard::kHeight}));
  EXPECT_EQ(willShow[kKeyboardAnimationDurationUserInfoKey].asReal(), Keyboard::kDuration);
  EXPECT_TRUE(willShow[kKeyboardAnimationCurveUserInfoKey].isNumber());
  EXPECT_TRUE(field->resignFirstResponder());
  run(Keyboard::kDuration);
  EXPECT_EQ(names, (std::vector<std::string>{kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                                             kKeyboardWillHideNotification, kKeyboardDidHideNotification}));
  for (auto t : tokens) NotificationCenter::shared().removeObserver(t);
}

class Growth : public GrowingTextViewDelegate {
 public:
  std::vector<double> heights;
  void growingTextView_willChangeHeight(GrowingTextView&, double h) override { heights.push_back(h); }
};

TEST_F(ControlsTest, GrowingTextViewGrowsUpToItsMaximumLines) {
  auto g = GrowingTextView::create({0, 0, 200, 36});
  g->setMaxNumberOfLines(3);
  // With the animation off, each height change takes effect immediately.
  g->animateHeightChange = false;
  auto growth = std::make_shared<Growth>();
  g->setDelegate(growth);
  window->addSubview(g);
  double one = g->frame().height();
  g->setText("a");
  // A single line keeps the initial height.
  EXPECT_EQ(g->frame().height(), one);
  g->setText("a\nb");
  double two = g->frame().height();
  EXPECT_GT(two, one);
  g->setText("a\nb\nc\nd\ne\nf");
  double many = g->frame().height();
  EXPECT_GT(many, two);
  g->setText("a\nb\nc\nd\ne\nf\ng\nh");
  // The eight-line text is taller than three lines, so the height stays at the capped value.
  EXPECT_EQ(g->frame().height(), many);  // capped at three lines
  g->setText("");
  EXPECT_EQ(g->frame().height(), one);
  // Exactly three changes are reported: one line to two, two to the cap, and the cap back to one;
  // "a" and the eight-line text change nothing.
  EXPECT_EQ(growth->heights.size(), 3u);
}

}  // namespace
}  // namespace pf
