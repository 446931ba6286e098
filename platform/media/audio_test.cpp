/*
 * Tests the recorder, the player and the session against the harness's manual clock: recording and
 * playback move only while the main run loop runs, delegate reports arrive on a later turn, and
 * the session relays events to its listeners. Each test writes clips under the test home folder.
 * The input, the forced encode failure and the session are process-wide, so the fixture's
 * destructor puts all three back to their defaults for the next test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/audio_session.h"
#include "tests/support/platform_test.h"

namespace {

// Keeps each finish result and encode error in arrival order, so a test can check both how many
// came and what they said.
struct RecorderEvents : pf::AudioRecorderDelegate {
  void audioRecorderDidFinishRecording(pf::AudioRecorder&, bool ok) override { finished.push_back(ok); }
  void audioRecorderEncodeErrorDidOccur(pf::AudioRecorder&, const std::string& e) override { errors.push_back(e); }
  std::vector<bool> finished;
  std::vector<std::string> errors;
};

struct PlayerEvents : pf::AudioPlayerDelegate {
  void audioPlayerDidFinishPlaying(pf::AudioPlayer&, bool ok) override { ends.push_back(ok); }
  std::vector<bool> ends;
};

class AudioTest : public kltest::PlatformTest {
 protected:
  ~AudioTest() override {
    pf::AudioRecorder::setInput(pf::AudioInput::silence());
    pf::AudioRecorder::setEncodeFailure("");
    pf::AudioSession::shared().reset();
  }
  // Advances the main run loop by s seconds of clock time; samples are taken and playback moves
  // only inside these calls.
  void run(double s) { pf::RunLoop::main().runFor(s); }

  // Records `seconds` of clock time from `input` into `name`; returns the path.
  std::string record(const pf::AudioInput& input, double seconds, const std::string& name) {
    pf::AudioRecorder::setInput(input);
    const std::string path = homePath() + "/clips/" + name;
    // Default settings are 8000 Hz mono, which is why the tests decode at 8000 to count seconds.
    auto recorder = pf::AudioRecorder::create(path, {});
    EXPECT_TRUE(recorder);
    // EXPECT rather than ASSERT lets the helper still return a path; the caller's own checks on
    // that file then fail.
    if (!recorder) return path;
    EXPECT_TRUE(recorder->record());
    run(seconds);
    // Callers decode the file right after this call, so the file is complete once stop returns,
    // before any delegate report.
    recorder->stop();
    return path;
  }
};

TEST_F(AudioTest, RecordsAacInAnM4aAsTheClockAdvancesAndMeters) {
  pf::AudioRecorder::setInput(pf::AudioInput::tone(440, 0.5));
  const std::string path = homePath() + "/audio/a.m4a";
  auto recorder = pf::AudioRecorder::create(path, {});
  ASSERT_TRUE(recorder);
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  recorder->setMeteringEnabled(true);
  ASSERT_TRUE(recorder->record());
  // No clock time has passed since record(), so no samples have been taken yet.
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 0);
  run(1.5);
  EXPECT_NEAR(recorder->currentTime(), 1.5, 1e-3);
  recorder->updateMeters();
  // A sine of half full scale: RMS 0.354, about -9 dB; its peak about -6 dB.
  EXPECT_NEAR(recorder->averagePowerForChannel(0), -9.03, 0.2);
  EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.02, 0.2);
  recorder->pause();
  run(5);  // paused time records nothing
  ASSERT_TRUE(recorder->record());
  run(1.5);
  // 1.5 s before the pause plus 1.5 s after it gives 3.0; the 5 paused seconds add nothing.
  EXPECT_NEAR(recorder->currentTime(), 3.0, 1e-3);
  recorder->stop();
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(events->finished.empty()) << "reported on a later turn";
  run(0.01);
  // Exactly one successful finish, delivered by the next turn of the run loop.
  EXPECT_EQ(events->finished, std::vector<bool>{true});

  auto bytes = pf::files::read(path);
  ASSERT_TRUE(bytes.ok());
  // The M4A brand in the file type box and the mp4a sample entry show an MPEG-4 file holding AAC.
  EXPECT_NE(bytes->find("ftypM4A"), std::string::npos);
  EXPECT_NE(bytes->find("mp4a"), std::string::npos);
  std::vector<float> back;
  ASSERT_TRUE(pf::decodeAudioFile(path, 8000, &back, nullptr));
  // 3 seconds at 8000 Hz is about 24000 decoded samples; the 0.2 s tolerance allows 1600 either
  // way.
  EXPECT_NEAR(back.size() / 8000.0, 3.0, 0.2);

  // Silence meters as nothing at all.
  pf::AudioRecorder::setInput(pf::AudioInput::silence());
  auto quiet = pf::AudioRecorder::create(homePath() + "/audio/q.m4a", {});
  quiet->setMeteringEnabled(true);
  quiet->record();
  run(0.5);
  quiet->updateMeters();
  // -160 is the floor the header names for silence.
  EXPECT_EQ(quiet->averagePowerForChannel(0), -160.0f);
  quiet->stop();
}

TEST_F(AudioTest, AFileInputAndFailuresReachTheDelegate) {
  const std::string tone = record(pf::AudioInput::tone(300), 2, "tone.m4a");
  // The file input loops the sound of another file.
  const std::string copy = record(pf::AudioInput::file(tone), 4, "copy.m4a");
  std::vector<float> samples;
  ASSERT_TRUE(pf::decodeAudioFile(copy, 8000, &samples, nullptr));
  // The 2-second clip loops, so 4 seconds of recording hold it twice over.
  EXPECT_NEAR(samples.size() / 8000.0, 4.0, 0.2);
  float top = 0;
  for (float s : samples) top = std::max(top, std::fabs(s));
  // A peak above 0.3 shows that the tone (default amplitude 0.5) came through rather than silence.
  EXPECT_GT(top, 0.3f);

  pf::AudioRecorder::setEncodeFailure("disk full");
  auto recorder = pf::AudioRecorder::create(homePath() + "/f.m4a", {});
  auto events = std::make_shared<RecorderEvents>();
  recorder->setDelegate(events);
  recorder->record();
  run(0.5);
  // The forced failure shows up once samples are taken, here through updateMeters; recording stops
  // at once and the error reaches the delegate on a later turn.
  recorder->updateMeters();
  EXPECT_FALSE(recorder->isRecording());
  run(0.01);
  EXPECT_EQ(events->errors, std::vector<std::string>{"disk full"});

  // A folder that cannot be made: nothing starts.
  pf::AudioRecorder::setEncodeFailure("");
  // A plain file named "file" makes the folder for a.m4a impossible to create, so create still
  // succeeds with valid settings and only record fails.
  ASSERT_TRUE(pf::files::writeAtomic(homePath() + "/file", "x").ok());
  auto blocked = pf::AudioRecorder::create(homePath() + "/file/a.m4a", {});
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(blocked->record());
  EXPECT_EQ(pf::AudioInput::parse("tone:300").frequency, 300);
  EXPECT_EQ(pf::AudioInput::parse("file:/x").path, "/x");
  // "mic" is none of the forms parse knows, so it falls back to silence.
  EXPECT_EQ(pf::AudioInput::parse("mic").kind, pf::AudioInput::Kind::Silence);
}

TEST_F(AudioTest, PlaysOnTheClockThroughTheDummyDeviceAndRefusesNonAudio) {
  const std::string clip = record(pf::AudioInput::tone(), 3, "c.m4a");
  auto player = pf::AudioPlayer::create(clip);
  ASSERT_TRUE(player);
  auto events = std::make_shared<PlayerEvents>();
  player->setDelegate(events);
  EXPECT_NEAR(player->duration(), 3.0, 0.2);
  ASSERT_TRUE(player->play());
  EXPECT_TRUE(player->outputOpened()) << "SDL's dummy driver opens a device";
  run(1);
  // Player time follows the clock exactly, hence the 1e-6 tolerance.
  EXPECT_NEAR(player->currentTime(), 1.0, 1e-6);
  player->pause();
  run(10);
  EXPECT_NEAR(player->currentTime(), 1.0, 1e-6);
  EXPECT_TRUE(events->ends.empty());
  ASSERT_TRUE(player->play());
  // Resumed at 1 s, running to 0.01 s before the end leaves it playing; 0.02 s more passes the
  // end, so it stops, closes its output and reports one successful finish.
  run(player->duration() - 1 - 0.01);
  EXPECT_TRUE(player->isPlaying());
  run(0.02);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(player->outputOpened());
  EXPECT_EQ(events->ends, std::vector<bool>{true});

  // Bytes that are no sound make no player, and neither does a missing file.
  for (const std::string& bytes : {std::string("<html>not found</html>"), std::string(5000, '\x5a'), std::string()}) {
    ASSERT_TRUE(pf::files::writeAtomic(homePath() + "/bad.m4a", bytes).ok());
    std::string error;
    EXPECT_FALSE(pf::AudioPlayer::create(homePath() + "/bad.m4a", &error)) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(pf::AudioPlayer::create(homePath() + "/none.m4a"));

  // Without a device the clip still plays, silently, on the same clock.
  pf::AudioPlayer::setOutputEnabled(false);
  auto silent = pf::AudioPlayer::create(clip);
  pf::AudioPlayer::setOutputEnabled(true);
  ASSERT_TRUE(silent->play());
  EXPECT_FALSE(silent->outputOpened());
  run(silent->duration() + 0.01);
  EXPECT_FALSE(silent->isPlaying());
}

TEST_F(AudioTest, TheSessionPassesRouteChangesAndInterruptionsOn) {
  auto& session = pf::AudioSession::shared();
  session.setCategory(pf::AudioSession::Category::PlayAndRecord);
  // PlayAndRecord, with no override and no headphones, routes to the receiver.
  EXPECT_STREQ(session.currentRoute(), "Receiver");
  session.overrideOutputToSpeaker(true);
  EXPECT_STREQ(session.currentRoute(), "Speaker");
  std::vector<int> reasons;
  std::vector<pf::AudioSession::Interruption> interruptions;
  const int r = session.addRouteChangeListener([&](int why) { reasons.push_back(why); });
  session.addInterruptionListener([&](pf::AudioSession::Interruption i) { interruptions.push_back(i); });
  session.setHeadphonesPlugged(true);
  EXPECT_STREQ(session.currentRoute(), "Headphones");
  session.setHeadphonesPlugged(true);  // no change, no report
  session.setHeadphonesPlugged(false);
  // 1 and 2 are kRouteChangeNewDeviceAvailable and kRouteChangeOldDeviceUnavailable; the repeated
  // plug-in added nothing.
  EXPECT_EQ(reasons, (std::vector<int>{1, 2}));
  session.removeRouteChangeListener(r);
  session.raiseRouteChange(2);
  // The removed listener is no longer called.
  EXPECT_EQ(reasons.size(), 2u);
  session.raiseInterruption(pf::AudioSession::Interruption::Began);
  // The interruption listener stays registered until the fixture's session reset clears it.
  EXPECT_EQ(interruptions.size(), 1u);
}

}  // namespace
