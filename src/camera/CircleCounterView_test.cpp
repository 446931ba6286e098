// The self-timer countdown through its class-level face: counting, ticking, ending, stopping.
#include "camera/CircleCounterView.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "camera/CircleDownCounter.h"
#include "camera/OpenAlPlayer.h"
#include "platform/gfx/image.h"
#include "platform/media/audio_session.h"
#include "platform/media/sound_output.h"
#include "platform/ui/image_view.h"
#include "tests/support/platform_test.h"

namespace {

// Counts how often the class-level delegate hears the end of a count, so tests can check it is
// reported exactly once.
class Finished : public CircleCounterDelegate {
 public:
  void circleCounterFinished() override { ++count; }
  int count = 0;
};

// Each test gets a window holding a 320×480 host view; baseline records how many sound outputs
// were already open, so tests can check that every counter frees its own.
class CircleCounterTest : public apptest::AppTest {
 protected:
  CircleCounterTest() {
    makeWindow()->setBackgroundColor(pf::Color::fromWhite(0.3));
    host = pf::View::create({0, 0, 320, 480});
    window->addSubview(host);
    baseline = pf::SoundOutput::openCount();
  }
  // Drops the shared CircleDownCounter so a delegate set in one test does not carry over into the
  // next.
  ~CircleCounterTest() override { CircleDownCounter::reset(); }
  // Gives -1 rather than a count when the counter has no player or output, as after it has
  // finished and freed its sound.
  int ticks(const std::shared_ptr<CircleCounterView>& c) const {
    return c->player() && c->player()->output() ? c->player()->output()->playCount() : -1;
  }
  std::shared_ptr<pf::View> host;
  std::shared_ptr<Finished> listener = std::make_shared<Finished>();
  int baseline = 0;
};

TEST_F(CircleCounterTest, ANewCounterIsSetUpAsDocumented) {
  auto c = CircleCounterView::initWithFrame({0, 0, 200, 200});
  EXPECT_FLOAT_EQ(c->mTimeInSeconds(), 20);
  EXPECT_FLOAT_EQ(c->mTimeInterval(), 1);
  EXPECT_FLOAT_EQ(c->circleTimeInterval(), 1);
  EXPECT_FALSE(c->mIsRunning());
  EXPECT_EQ(c->mCircleSegs(), 0);
  EXPECT_EQ(c->numberFont(), pf::Font::boldSystem(60));
  EXPECT_EQ(c->timeFormatString(), "%.0f");
  EXPECT_EQ(c->timeCircleView()->center(), (pf::Point{100, 100}));
  ASSERT_NE(c->timeCircleView()->image(), nullptr);
  EXPECT_TRUE(c->needPlaySound());
  ASSERT_NE(c->player(), nullptr);
  ASSERT_NE(c->player()->output(), nullptr);
  EXPECT_DOUBLE_EQ(c->player()->output()->bufferDuration(), 0.06) << "timer.caf read as 16-bit stereo 44100 Hz";
  EXPECT_EQ(c->backgroundColor(), pf::Color::clear());
}

// Traces a 3-second type-2 count: 3 and one tick at once, one tick each at 2 and 1, no tick at 0,
// and the end reported one frame (1/30 s) after zero.
TEST_F(CircleCounterTest, ThreeSecondsShowTicksAndEndWithinAFrame) {
  pf::AudioSession::shared().setActive(true);
  auto c = CircleDownCounter::showCircleDownWithSeconds_onView_withSize_andType_withDelegate(3, host, {200, 200}, 2,
                                                                                          listener);
  // Centred in the host: x = (320 − 200) / 2 = 60, y = (480 − 200) / 2 = 140.
  EXPECT_EQ(c->frame(), (pf::Rect{60, 140, 200, 200}));
  EXPECT_EQ(CircleDownCounter::circleViewInView(host), c);
  EXPECT_EQ(pf::Animation::animationForKey(c->timeCircleView().get(), "rotationAnimation")->userInfo.at("MyAnimationType"),
            "rotationAnimation");
  auto out = c->player()->output();
  EXPECT_EQ(c->text(), "3");
  EXPECT_EQ(ticks(c), 1);
  kltest::keepSnapshot("camera-countdown.png", window->snapshot()->encodePNG());
  run(1);
  EXPECT_EQ(c->text(), "2");
  EXPECT_EQ(ticks(c), 2);
  run(1);
  EXPECT_EQ(c->text(), "1");
  EXPECT_EQ(ticks(c), 3);
  // Splitting the last second at 0.99 s shows that the end is not reported early.
  run(0.99);
  EXPECT_EQ(listener->count, 0);
  run(0.01);
  EXPECT_EQ(c->text(), "0");
  EXPECT_EQ(out->playCount(), 3) << "no tick at zero";
  // A frame after zero the end is reported; by then the view has left its superview, dropped its
  // player, closed its output and deactivated the audio session.
  run(1.0 / 30);
  EXPECT_EQ(listener->count, 1);
  EXPECT_EQ(c->superview(), nullptr);
  EXPECT_EQ(c->player(), nullptr);
  EXPECT_EQ(pf::SoundOutput::openCount(), baseline) << "its sound is freed";
  EXPECT_FALSE(pf::AudioSession::shared().isActive());
  // Five more seconds and still one report: the count neither restarts nor fires twice.
  run(5);
  EXPECT_EQ(listener->count, 1);
}

// Each row gives the text shown right after the show call and when the end should be reported,
// e.g. 2.5 s in whole seconds shows 2 and ends 3 s in.
TEST_F(CircleCounterTest, StartsByTypeAndSeconds) {
  struct Case {
    const char* what;
    float seconds;
    int type;
    const char* shown;      // right after showing
    double endsAfter;       // seconds until the end is reported; 0 for never
  };
  const Case cases[] = {
      {"zero does nothing", 0, 0, "20", 0},
      {"below zero does nothing", -2, 0, "20", 0},
      {"type 5 shows but never starts", 3, 5, "20", 0},
      {"tenths", 1, 1, "1.9", 1.9},
      {"tenths of less than a step", 0.05f, 3, "1.0", 1.045},  // steps of 0.005 s
      {"a count that is no whole number of steps", 2.5f, 0, "2", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto finished = std::make_shared<Finished>();
    auto c = CircleDownCounter::showCircleDownWithSeconds_onView_withSize_andType_withDelegate(k.seconds, host, {200, 200},
                                                                                            k.type, finished);
    EXPECT_EQ(c->text(), k.shown);
    // An end time of zero marks a counter that never runs: after 30 s it shows the same text and
    // has reported nothing.
    if (k.endsAfter == 0) {
      EXPECT_FALSE(c->mIsRunning());
      run(30);
      EXPECT_EQ(c->text(), k.shown);
      EXPECT_EQ(finished->count, 0);
      continue;
    }
    // Checks both sides of the end: nothing 0.02 s before it, and one report once the extra frame
    // plus a millisecond margin has passed.
    run(k.endsAfter - 0.02);
    EXPECT_EQ(finished->count, 0);
    run(0.02 + 1.0 / 30 + 0.001);
    EXPECT_EQ(finished->count, 1) << c->text();
    EXPECT_EQ(c->superview(), nullptr);
    run(5);
    EXPECT_EQ(finished->count, 1);
  }
  // Each show replaces the previous counter in host, so after the loop every counter made here
  // must have closed its sound output.
  EXPECT_EQ(pf::SoundOutput::openCount(), baseline) << "replaced and finished counters free their sound";
}

TEST_F(CircleCounterTest, HalfASecondInWholeSecondsCountsInTwentiethsOfItsLength) {
  auto c = CircleCounterView::initWithFrame({0, 0, 200, 200});
  host->addSubview(c);
  c->startWithSeconds_andInterval(0.5f, 1.0f);
  EXPECT_FLOAT_EQ(c->mTimeInterval(), 0.05f);
  EXPECT_EQ(c->text(), "1");
  auto out = c->player()->output();
  // The text already reads 0 with one 0.05 step left to go; 0.02 s more brings the count to
  // exactly zero.
  run(1.44);
  EXPECT_EQ(c->text(), "0") << "the seconds count from one more, as whole seconds do";
  EXPECT_NEAR(c->mTimeInSeconds(), 0.05, 1e-5);
  run(0.02);
  EXPECT_EQ(c->text(), "0");
  EXPECT_EQ(c->mTimeInSeconds(), 0);
  EXPECT_EQ(out->playCount(), 29) << "one a step, none at the end";
}

// Stops through the class face after one second, by which time two ticks were heard; the output
// closes at once, and afterwards there are no ticks, no end report, and the text stays at 2.
TEST_F(CircleCounterTest, AStoppedCounterStaysSilentAndFreesItsSound) {
  auto c = CircleDownCounter::showCircleDownWithSeconds_onView_center_withDelegate(3, host, {100, 120}, listener);
  // The centre variant places the view by the given centre instead of centring it in the host.
  EXPECT_EQ(c->center(), (pf::Point{100, 120}));
  run(1);
  const int heard = ticks(c);
  EXPECT_EQ(heard, 2);
  auto output = c->player()->output();
  CircleDownCounter::stopCircleViewFromView(host);
  EXPECT_TRUE(output->isClosed());
  EXPECT_EQ(pf::SoundOutput::openCount(), baseline);
  run(10);
  EXPECT_EQ(output->playCount(), heard);
  EXPECT_EQ(listener->count, 0);
  EXPECT_EQ(c->text(), "2");
  EXPECT_EQ(c->superview(), host) << "it stays until removed";
  CircleDownCounter::removeCircleViewFromView(host);
  EXPECT_EQ(CircleDownCounter::circleViewInView(host), nullptr);
}

// Showing a second counter half a second into the first removes the first from host; holding the
// first only weakly lets the test see it destroyed.
TEST_F(CircleCounterTest, ShowingAgainReplacesTheCounterAndItsSound) {
  std::weak_ptr<CircleCounterView> first = CircleDownCounter::showCircleDownWithSeconds_onView(3, host);
  run(0.5);
  auto second = CircleDownCounter::showCircleDownWithSeconds_onView_withSize(5, host, {100, 100});
  EXPECT_EQ(host->subviews().size(), 1u);
  // A 100×100 counter centred in 320×480 sits at x = 110, y = 190.
  EXPECT_EQ(second->frame(), (pf::Rect{110, 190, 100, 100}));
  run(3);
  EXPECT_TRUE(first.expired());
  // Only the second counter's output is still open.
  EXPECT_EQ(pf::SoundOutput::openCount(), baseline + 1);
  EXPECT_EQ(second->text(), "2");
}

// A format with conversions other than a float is not used and the text reads as with the default
// format, while "%.2f s" is applied as given.
TEST_F(CircleCounterTest, AFormatThatWouldReadOtherArgumentsIsNotUsed) {
  auto c = CircleCounterView::initWithFrame({0, 0, 200, 200});
  c->startWithSeconds_andInterval_andTimeFormat(2, 1, "%s%n");
  EXPECT_EQ(c->text(), "2");
  c->startWithSeconds_andInterval_andTimeFormat(2, 1, "%.2f s");
  EXPECT_EQ(c->text(), "2.00 s");
}

}  // namespace
