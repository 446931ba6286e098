// The display on a virtual X display: the mouse and keyboard reach the window's views as touches
// and typing, the window shows exactly what the tree draws, and an idle tree is not redrawn.
#include "platform/display/display.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "platform/core/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/window.h"
#include "tests/support/virtual_display.h"

namespace pf {
namespace {

class Returns : public TextFieldDelegate {
 public:
  bool textFieldShouldReturn(TextField&) override {
    ++count;
    return true;
  }
  int count = 0;
};

// Pixels whose red, green or blue differs between what the X server shows and the window's own
// picture.
long differingPixels(const std::vector<std::uint8_t>& grabbed, const Image& picture) {
  const std::uint8_t* p = picture.pixels();
  long differing = 0;
  for (std::size_t i = 0; i + 3 < grabbed.size(); i += 4)
    differing += grabbed[i] != p[i] || grabbed[i + 1] != p[i + 1] || grabbed[i + 2] != p[i + 2];
  return differing;
}

class DisplayTest : public testing::UiTest {
 protected:
  // Runs the loop (the manual clock moving with it, so the display's frame pacing runs) until
  // pred() holds or `seconds` of real time pass: the input comes through the X server in real time.
  bool pump(const std::function<bool()>& pred, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunLoop::main().runFor(0.02);
      RunLoop::main().runUntil(pred, 0.005);
    }
    return true;
  }
};

TEST_F(DisplayTest, MouseAndKeyboardReachTheViewsAndTheWindowShowsTheTree) {
  kltest::VirtualDisplay x;
  if (!x.ok()) GTEST_SKIP() << "no virtual display: " << x.why();
  setenv("DISPLAY", x.name().c_str(), 1);

  auto w = makeWindow();
  w->setBackgroundColor(Color::white());
  auto field = TextField::create({20, 40, 280, 36});
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  auto returns = std::make_shared<Returns>();
  field->setDelegate(returns);
  w->addSubview(field);
  auto button = Button::create(ButtonType::Custom, {20, 100, 120, 44});
  button->setTitle("Tap", ControlState::Normal);
  button->setTitleColor(Color::blue(), ControlState::Normal);
  int taps = 0;
  button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
  w->addSubview(button);
  auto list = ScrollView::create({0, 200, 320, 368});
  list->setContentSize({320, 2000});
  for (int i = 0; i < 20; ++i) {
    auto stripe = View::create({0, i * 100.0, 320, 50});
    stripe->setBackgroundColor(i % 2 ? Color::red() : Color::green());
    list->addSubview(stripe);
  }
  w->addSubview(list);

  std::string why;
  auto display = display::Display::open(w, 2, &why);
  ASSERT_TRUE(display) << why;
  ASSERT_TRUE(pump([&] { return display->frames() >= 1; }));
  ASSERT_TRUE(x.waitForWindow(640, 1136, 20));

  // A click on the field makes it the first responder; typing, Backspace and Return reach it.
  x.click(160 * 2, 58 * 2);
  ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
  x.type("Hello world");
  x.key("BackSpace");
  ASSERT_TRUE(pump([&] { return field->text() == "Hello worl"; })) << field->text();
  x.key("Return");
  ASSERT_TRUE(pump([&] { return returns->count == 1; }));

  // A click is a tap through hit testing; the wheel scrolls the scroll view under the pointer.
  x.click(80 * 2, 122 * 2);
  ASSERT_TRUE(pump([&] { return taps == 1; }));
  x.wheel(160 * 2, 400 * 2, 3);
  ASSERT_TRUE(pump([&] { return list->contentOffset().y == 120; })) << list->contentOffset().y;
  x.wheel(160 * 2, 400 * 2, -5);
  ASSERT_TRUE(pump([&] { return list->contentOffset().y == 0; })) << "stops at the top";

  // Once drawn, the window's pixels are the tree's picture at scale 2.
  ASSERT_TRUE(pump([&] { return !w->needsDisplayInTree(); }));
  long frames = display->frames();
  RunLoop::main().runFor(0.2);
  auto grabbed = x.grab();
  auto picture = w->snapshot(2);
  ASSERT_TRUE(picture);
  ASSERT_EQ(grabbed.size(), picture->byteCount());
  EXPECT_EQ(differingPixels(grabbed, *picture), 0);
  kltest::keepSnapshot("display_window.png", picture->encodePNG());

  // Nothing changed: nothing was drawn again. A change is.
  RunLoop::main().runFor(1);
  EXPECT_EQ(display->frames(), frames);
  field->setText("changed");
  ASSERT_TRUE(pump([&] { return display->frames() > frames; }));
}

TEST(DisplayScale, TheWindowFitsTheScreenAtTheLargestQuarterStepUpToTwo) {
  const Size phone{320, 568};
  struct Case {
    Size room;
    double preferred, scale;
  } cases[] = {
      {{800, 1192}, 2, 2},      // room enough: the phone's own scale
      {{2560, 1392}, 2, 2},     // never more than asked
      {{1280, 976}, 2, 1.5},    // a 1280 x 1024 screen without its title bar: 852 pixels tall
      {{1920, 1032}, 2, 1.75},  // 1080p
      {{1366, 720}, 2, 1.25},   // a small laptop
      {{400, 300}, 2, 0.5},
      {{100, 100}, 2, display::kSmallestScale},  // too small for anything: the smallest
      {{0, 0}, 2, 2},           // unknown: as asked
      {{1280, 976}, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(display::fitScale(phone, c.room, c.preferred), c.scale) << c.room.width << " x " << c.room.height;
}

// On a 1280 x 1024 screen the window opens at 1.5 pixels a point, all of it on the screen; the
// picture is the tree drawn at that scale and the mouse reaches the views where they show.
TEST_F(DisplayTest, OnASmallScreenTheWindowFitsAndClicksLandWhereTheViewsShow) {
  kltest::VirtualDisplay x(1280, 1024);
  if (!x.ok()) GTEST_SKIP() << "no virtual display: " << x.why();
  setenv("DISPLAY", x.name().c_str(), 1);
  auto w = makeWindow();
  w->setBackgroundColor(Color::white());
  auto button = Button::create(ButtonType::Custom, {20, 480, 280, 60});  // near the bottom, as a tab bar
  button->setBackgroundColor(Color::blue());
  int taps = 0;
  button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
  w->addSubview(button);

  std::string why;
  auto display = display::Display::open(w, 0, &why);
  ASSERT_TRUE(display) << why;
  EXPECT_EQ(display->scale(), 1.5);
  EXPECT_EQ(display->screenRoom(), (Size{1280, 1024}));
  ASSERT_TRUE(pump([&] { return display->frames() >= 1; }));
  ASSERT_TRUE(x.waitForWindow(480, 852, 20));
  x.click(static_cast<int>(160 * 1.5), static_cast<int>(510 * 1.5));
  ASSERT_TRUE(pump([&] { return taps == 1; }));

  ASSERT_TRUE(pump([&] { return !w->needsDisplayInTree(); }));
  RunLoop::main().runFor(0.2);
  auto grabbed = x.grab();
  auto picture = w->snapshot(1.5);
  ASSERT_TRUE(picture);
  ASSERT_EQ(grabbed.size(), picture->byteCount());
  EXPECT_EQ(differingPixels(grabbed, *picture), 0);
}

TEST_F(DisplayTest, WithoutADisplayItSaysSo) {
  const char* old = getenv("DISPLAY");
  std::string saved = old ? old : "";
  unsetenv("DISPLAY");
  const char* wl = getenv("WAYLAND_DISPLAY");
  std::string savedWl = wl ? wl : "";
  unsetenv("WAYLAND_DISPLAY");
  std::string why;
  EXPECT_FALSE(display::Display::probe(&why));
  EXPECT_NE(why.find("no display"), std::string::npos) << why;
  EXPECT_FALSE(display::Display::open(makeWindow(), 2, &why));
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  if (!savedWl.empty()) setenv("WAYLAND_DISPLAY", savedWl.c_str(), 1);
}

}  // namespace
}  // namespace pf
