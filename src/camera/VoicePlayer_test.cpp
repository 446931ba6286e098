// Stopping the app-wide voice player before a screen navigates away.
#include "camera/VoicePlayer.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "tests/support/reply_gate.h"

namespace {

class Finished : public VoicePlayerDelegate {
 public:
  void playerFinished(VoicePlayer&) override {
    ++calls;
    // A delegate that stops again from its own callback must not loop.
    VoicePlayer::instance()->stopPlayingAndCleanBtn();
  }
  int calls = 0;
};

class VoicePlayerTest : public apptest::AppTest {};

TEST_F(VoicePlayerTest, StopCancelsStopsReleasesAndTellsTheDelegateOnce) {
  // The clip is held until the end of the test: only the cancel can empty the queue.
  kltest::ReplyGate gate;
  server.route("GET", "/clip.m4a", gate.holding(apptest::reply(200, "abc", "audio/mp4")));
  auto player = VoicePlayer::instance();
  auto delegate = std::make_shared<Finished>();
  player->setDelegate(delegate);
  player->setDownloading(true);
  HTTPConnection::sharedInstance()->downloadAudio_withInfo(player, pf::Value::dict({{"url", url("/clip.m4a")}}));
  player->playClipAtPath("/tmp/old.m4a");
  auto clip = player->player();
  ASSERT_TRUE(player->isAudioSessionActive());

  player->stopPlayingAndCleanBtn();
  EXPECT_FALSE(player->isDownloading());
  EXPECT_FALSE(clip->isPlaying());
  EXPECT_FALSE(player->isAudioSessionActive());
  EXPECT_EQ(delegate->calls, 1);
  EXPECT_FALSE(player->delegate());
  // The download was cancelled: the queue empties while the server still holds the clip.
  EXPECT_TRUE(kltest::runUntil([] { return HTTPConnection::sharedInstance()->DownloadQueue()->operationCount() == 0; },
                               30));

  // Nothing left to stop: still safe.
  player->stopPlayingAndCleanBtn();
  EXPECT_EQ(delegate->calls, 1);
}

}  // namespace
