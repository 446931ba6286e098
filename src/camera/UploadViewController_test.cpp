// The post screen as a user meets it: from the main card's camera button, hold to record, type a
// caption, post; what the wall then uploads.
#include "camera/UploadViewController.h"

#include <gtest/gtest.h>

#include "account/LoginManage.h"
#include "app/AppLaunchTestFixture.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "app/UIPlaceHolderTextView.h"
#include "camera/CameraTestSupport.h"
#include "camera/CameraViewController.h"
#include "camera/KLPlayButton.h"
#include "camera/RecordingVoiceView.h"
#include "camera/VoicePlayer.h"
#include "common/FileOperation.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "platform/device/device_info.h"
#include "platform/media/audio_recorder.h"
#include "platform/ui/hud.h"
#include "platform/core/notification_center.h"
#include "platform/media/audio_session.h"
#include "platform/media/photo_album.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/platform_test.h"

namespace {

constexpr char kAddPath[] = "/photos/LOGIC/message/add.php";
constexpr char kForcePath[] = "/photos/LOGIC/message/get_force_voice.php";

class UploadScreenTest : public apptest::LaunchTest {
 protected:
  void SetUp() override {
    LoginManage::instance()->setSession("7", "me", "tok", "tolvan");
    server.route("*", kAddPath, apptest::reply(200, R"({"status":0,"data":{"mid":"501"}})"));
    server.route("*", kForcePath, apptest::reply(200, R"({"status":0,"force":"0"})"));
    still = homePath() + "/still.jpg";
    ASSERT_TRUE(pf::files::writeAtomic(still, pf::Image::create(480, 640, 1.0, pf::Color::fromRGBA(0.3, 0.5, 0.7, 1))->encodeJPEG(0.9)).ok());
    CameraViewController::setStillPath(still);
    pf::AudioRecorder::setInput(pf::AudioInput::tone(440, 0.5));
    FileOperation::setUserDefaults_forKey(pf::Value(true), "isFirstUpload");
    app = launch();
    window = app->window();
  }
  void TearDown() override {
    CameraViewController::setStillPath("");
    pf::AlertView::dismissAll();
    pf::device::DeviceProvider::reset();
  }

  // Camera button, shutter, use: the post screen on top of the camera's stack.
  std::shared_ptr<UploadViewController> openPostScreen() {
    app->mainController()->takePhotos();
    run(1);
    auto root = window->rootViewController();
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(root ? root->presentedViewController() : nullptr);
    if (!presented) {
      ADD_FAILURE() << "no camera presented";
      return nullptr;
    }
    auto camera = std::dynamic_pointer_cast<CameraViewController>(presented->topViewController());
    if (!camera) return nullptr;
    // A heads-up message of an earlier step would take the taps.
    pf::Hud::hideAllInView(window, false);
    EXPECT_TRUE(camtest::shoot(*window, camera));
    EXPECT_TRUE(window->tapView(camera->useButton()));
    run(1);
    return std::dynamic_pointer_cast<UploadViewController>(presented->topViewController());
  }
  // Holds the record button for `seconds` and lets the stop come.
  void hold(const std::shared_ptr<UploadViewController>& post, double seconds) {
    // The user waits for a heads-up message to go.
    pf::Hud::hideAllInView(window, false);
    const pf::Point p = post->recordBtn()->convertPointTo({20, 20}, nullptr);
    window->press(p, seconds);
    run(0.3);
  }
  void type(const std::shared_ptr<UploadViewController>& post, const std::string& text) {
    post->textView()->becomeFirstResponder();
    post->textView()->insertText(text);
  }
  static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }

  static std::shared_ptr<pf::AlertView> visibleAlert() {
    auto all = pf::AlertView::visibleAlerts();
    return all.empty() ? nullptr : all.back();
  }

  std::shared_ptr<KalimoraAppDelegate> app;
  std::string still;
};

TEST_F(UploadScreenTest, PressesShorterThanASecondGiveNoClipLongerOnesStopAtTheLimit) {
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  EXPECT_NEAR(std::stod(post->fileName()), pf::now(), 3);
  EXPECT_EQ(post->recordBtn()->titleForState(pf::ControlState::Normal), "按住说话");
  EXPECT_TRUE(post->playBtn()->isHidden());

  // 0.7 s held records about 0.9 s: too short.
  hold(post, 0.7);
  EXPECT_EQ(hudText(), "录音时间太短");
  EXPECT_EQ(post->duration(), 0);
  EXPECT_TRUE(post->playBtn()->isHidden());
  EXPECT_FALSE(post->recordBtn()->isHidden());
  EXPECT_FALSE(post->recordingVoiceView()->superview());
  run(1);

  // 0.8 s held: a 1-second clip with its play button.
  hold(post, 0.8);
  EXPECT_EQ(post->duration(), 1);
  EXPECT_FALSE(post->playBtn()->isHidden());
  EXPECT_FALSE(post->clearVoiceBtn()->isHidden());
  EXPECT_EQ(post->playBtn()->currentTitle(), "1\"");
  EXPECT_EQ(post->playBtn()->audioID(), post->fileName() + ".m4a");
  EXPECT_EQ(post->playBtn()->valueArcWidth(), 3.5) << "the interface-file button";
  EXPECT_TRUE(pf::files::exists(post->voicePath()));

  // Removing it brings the record button back; held for 125 s the clip stops at 120.
  ASSERT_TRUE(window->tapView(post->clearVoiceBtn()));
  EXPECT_TRUE(post->playBtn()->isHidden());
  EXPECT_EQ(post->duration(), 0);
  run(1);
  const pf::Point p = post->recordBtn()->convertPointTo({20, 20}, nullptr);
  window->touchDown(p, 1);
  run(60);
  // Mid-recording: the overlay shows level and time, and the screen is locked.
  EXPECT_TRUE(post->recordingVoiceView()->superview());
  EXPECT_NEAR(post->recordingVoiceView()->currentTime(), 60, 0.06);
  EXPECT_EQ(post->recordingVoiceView()->voiceVolumeView()->image(), post->recordingVoiceView()->voiceLevelImageList()[3]);
  EXPECT_FALSE(post->textView()->isEditable());
  kltest::keepSnapshot("post_recording.png", window->snapshot()->encodePNG());
  run(65);
  window->touchUp(p, 1);
  run(0.3);
  EXPECT_EQ(post->duration(), 120);
  EXPECT_EQ(post->playBtn()->currentTitle(), "120\"");
  EXPECT_TRUE(post->textView()->isEditable());

  // Played back from the cache, with no download.
  ASSERT_TRUE(window->tapView(post->playBtn()));
  EXPECT_TRUE(VoicePlayer::instance()->isPlaying());
  run(30);
  kltest::keepSnapshot("post_with_clip.png", window->snapshot()->encodePNG());
}

TEST_F(UploadScreenTest, OnSystemSevenAMutedMicrophoneNeverPassesTheSizeCheck) {
  pf::device::DeviceFacts facts;
  facts.systemVersion = "7.0";
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
  pf::AudioRecorder::setInput(pf::AudioInput::silence());
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  hold(post, 30);
  EXPECT_EQ(post->duration(), 30);
  auto alert = visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "录音失败");
  EXPECT_EQ(alert->message(), "录音时间太短，或者您关闭了麦克风");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确 定");
  alert->tapButtonAtIndex(0);
  run(1);
  EXPECT_EQ(post->duration(), 0);
  EXPECT_TRUE(post->playBtn()->isHidden());

  // A tone passes from 5 seconds on (AAC spends little on a pure tone); 4 seconds do not.
  pf::AudioRecorder::setInput(pf::AudioInput::tone(440, 0.5));
  hold(post, 3.8);
  EXPECT_EQ(post->duration(), 4);
  ASSERT_TRUE(visibleAlert());
  visibleAlert()->tapButtonAtIndex(0);
  run(1);
  hold(post, 4.8);
  EXPECT_EQ(post->duration(), 5);
  EXPECT_FALSE(visibleAlert());
  EXPECT_GE(pf::files::stamp(post->voicePath())->size, UploadViewController::kMinClipBytes);
}

// An interruption mid-press ends the recording as a release does; so does the app becoming
// active, which also stops a clip playing.
TEST_F(UploadScreenTest, AnInterruptionOrBecomingActiveEndsTheRecordingAndThePlayback) {
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  pf::Hud::hideAllInView(window, false);
  const pf::Point p = post->recordBtn()->convertPointTo({20, 20}, nullptr);
  // The app comes back to the front mid-press: the recording ends.
  window->touchDown(p, 1);
  run(2);
  ASSERT_TRUE(post->isRecording());
  pf::NotificationCenter::shared().post(pf::kApplicationDidBecomeActiveNotification);
  EXPECT_FALSE(post->isRecording());
  window->touchUp(p, 1);
  run(0.3);
  EXPECT_EQ(post->duration(), 2);

  // The clip plays; the app comes back to the front: the playback stops too.
  ASSERT_TRUE(window->tapView(post->playBtn()));
  ASSERT_TRUE(VoicePlayer::instance()->isPlaying());
  pf::NotificationCenter::shared().post(pf::kApplicationDidBecomeActiveNotification);
  EXPECT_FALSE(VoicePlayer::instance()->isPlaying());

  // An interruption mid-press ends the recording as a release does.
  ASSERT_TRUE(window->tapView(post->clearVoiceBtn()));
  run(2);
  pf::Hud::hideAllInView(window, false);
  window->touchDown(p, 2);
  run(3);
  ASSERT_TRUE(post->isRecording());
  pf::AudioSession::shared().raiseInterruption(pf::AudioSession::Interruption::Began);
  EXPECT_FALSE(post->isRecording());
  EXPECT_FALSE(pf::AudioSession::shared().isActive());
  EXPECT_FALSE(post->recordingVoiceView()->superview());
  EXPECT_TRUE(post->textView()->isEditable()) << "the screen takes touches again";
  EXPECT_EQ(post->duration(), 3);
  run(2);
  window->touchUp(p, 2);
  run(0.3);
  EXPECT_EQ(post->duration(), 3) << "the release finds nothing to stop";
  EXPECT_FALSE(post->playBtn()->isHidden());
}

// On system 7 the size check runs for every recording, a too-short one too.
TEST_F(UploadScreenTest, OnSystemSevenATooShortPressAlsoFailsTheSizeCheck) {
  pf::device::DeviceFacts facts;
  facts.systemVersion = "7.0";
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  hold(post, 0.5);
  EXPECT_EQ(post->duration(), 0);
  auto alert = visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "录音失败");
}

TEST_F(UploadScreenTest, CaptionsOfThirtyUnitsPostWithTheClipThirtyOneDoNot) {
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  hold(post, 6.8);
  ASSERT_EQ(post->duration(), 7);
  // 31 characters, one of them outside the basic plane (two units): "-1" in red, refused.
  type(post, repeat("好", 29) + "😀");
  EXPECT_EQ(post->textCountLabel()->text(), "-1");
  EXPECT_EQ(post->textCountLabel()->textColor(), pf::Color::red());
  ASSERT_TRUE(window->tapView(post->sendButton()));
  EXPECT_EQ(hudText(), "文字太长，请保持在30字以内");
  EXPECT_TRUE(requestsTo(kAddPath).empty());
  EXPECT_TRUE(post->lastPost().isNull());

  post->clearText();
  type(post, repeat("好", 29) + "a");
  EXPECT_EQ(post->textCountLabel()->text(), "0");
  EXPECT_EQ(post->textCountLabel()->textColor(), pf::Color(0xff666666u));
  post->textView()->resignFirstResponder();
  pf::Hud::hideAllInView(window, false);
  ASSERT_TRUE(window->tapView(post->sendButton()));
  const PhotoUploadInfo& record = post->lastPost();
  ASSERT_TRUE(record.isDict());
  EXPECT_EQ(record.get("voiceDuration").asInt(), 7);
  EXPECT_EQ(record.get("message").asText(), repeat("好", 29) + "a");
  EXPECT_EQ(record.get("fromGallery").description(), "1") << "a camera picture";
  EXPECT_EQ(record.get("voicePath").asText(),
            FileOperation::getImagePath_folderType(record.get("timeStamp").asText() + ".m4a", FolderTypeAudio));
  EXPECT_EQ(record.get("photoPath").asText(),
            FileOperation::getImagePath_folderType(record.get("timeStamp").asText() + ".jpg", FolderTypeFotRela));
  ASSERT_TRUE(waitForRequests(kAddPath, 1));
  settle();
  const auto add = requestsTo(kAddPath).at(0);
  ASSERT_TRUE(add.part("voice_file"));
  ASSERT_TRUE(add.part("photo_file"));
  EXPECT_EQ(add.part("voice_file")->data, *pf::files::read(record.get("voicePath").asText()));
  EXPECT_EQ(add.part("photo_file")->fileName, record.get("timeStamp").asText() + ".jpg");
  EXPECT_EQ(add.part("voice_dur")->data, "7");
  EXPECT_EQ(add.part("content")->data, repeat("好", 29) + "a");
  // Saved to the album (auto-save is on by default) and the camera closed.
  EXPECT_EQ(pf::PhotoAlbum::shared().savedFiles().size(), 1u);
  run(1);
  EXPECT_FALSE(window->rootViewController()->presentedViewController());
}

TEST_F(UploadScreenTest, PostsOfOneSecondKeepTheirOwnFilesAndAFailedWriteQueuesNothing) {
  auto first = openPostScreen();
  ASSERT_TRUE(first);
  ASSERT_TRUE(window->tapView(first->sendButton()));
  run(1);
  const PhotoUploadInfo one = first->lastPost();
  ASSERT_TRUE(one.isDict());
  EXPECT_EQ(one.get("voiceDuration").asInt(), 0);
  EXPECT_FALSE(one.has("voicePath"));
  EXPECT_EQ(one.get("latitude").description(), "39.9");

  // Same second, second post: the name steps on, the first picture stays.
  const auto firstPicture = pf::files::read(one.get("photoPath").asText());
  auto second = openPostScreen();
  ASSERT_TRUE(second);
  hold(second, 1.8);
  ASSERT_TRUE(window->tapView(second->sendButton()));
  const PhotoUploadInfo two = second->lastPost();
  ASSERT_TRUE(two.isDict());
  EXPECT_NE(two.get("timeStamp").asText(), one.get("timeStamp").asText());
  EXPECT_EQ(*pf::files::read(one.get("photoPath").asText()), *firstPicture);
  EXPECT_TRUE(pf::files::exists(two.get("voicePath").asText()));
  run(1);

  // The picture folder cannot take the file: said so, nothing queued, the screen stays.
  auto third = openPostScreen();
  ASSERT_TRUE(third);
  // The picture folder is a file now: the picture cannot be written.
  const std::string folder = pf::AppHome::caches() + "/" + FileOperation::folderName(FolderTypeFotRela);
  ASSERT_TRUE(pf::files::remove(folder));
  ASSERT_TRUE(pf::files::writeAtomic(folder, "x").ok());
  const std::size_t adds = requestsTo(kAddPath).size();
  EXPECT_FALSE(third->uploadImage());
  EXPECT_TRUE(third->lastPost().isNull());
  EXPECT_EQ(hudText(), "图片保存失败");
  settle();
  EXPECT_EQ(requestsTo(kAddPath).size(), adds);
}

// A clip that cannot follow its post to a free name is not posted as a path to nothing: the
// screen says so, queues nothing and stays.
TEST_F(UploadScreenTest, AClipThatCannotBeMovedStopsThePost) {
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  hold(post, 1.8);
  ASSERT_GT(post->duration(), 0);
  // Another post took this second's name meanwhile, and the clip is not where it was.
  const std::string photoDir = pf::AppHome::caches() + "/" + FileOperation::folderName(FolderTypeFotRela);
  ASSERT_TRUE(pf::files::writeAtomic(photoDir + "/" + post->fileName() + ".jpg", "another post").ok());
  ASSERT_TRUE(pf::files::remove(post->voicePath()));
  pf::Hud::hideAllInView(window, false);
  ASSERT_TRUE(window->tapView(post->sendButton()));
  EXPECT_EQ(hudText(), UploadViewController::kVoiceSaveFailed);
  EXPECT_TRUE(post->lastPost().isNull());
  settle();
  EXPECT_TRUE(requestsTo(kAddPath).empty());
  EXPECT_TRUE(window->rootViewController()->presentedViewController()) << "the screen stays";
}

TEST_F(UploadScreenTest, TheServerCanRequireAClipForTheNextPost) {
  server.route("*", kForcePath, apptest::reply(200, R"({"status":0,"force":1})"));
  auto post = openPostScreen();
  ASSERT_TRUE(post);
  EXPECT_FALSE(post->isForceRecord()) << "the reply counts from the next screen on";
  ASSERT_TRUE(waitForRequests(kForcePath, 1));
  settle();
  EXPECT_EQ(FileOperation::getUserDefaultsForKey("ForceRecord").asText(), "1");
  post->leftBarButtonAction();
  window->rootViewController()->dismissViewControllerAnimated(false);
  run(1);

  auto forced = openPostScreen();
  ASSERT_TRUE(forced);
  EXPECT_TRUE(forced->isForceRecord());
  EXPECT_FALSE(forced->sendButton()->isEnabled());
  EXPECT_TRUE(forced->textView()->isHidden());
  hold(forced, 1.8);
  run(0.6);
  EXPECT_TRUE(forced->sendButton()->isEnabled());
  EXPECT_FALSE(forced->textView()->isHidden());
  forced->removeVoice();
  EXPECT_FALSE(forced->sendButton()->isEnabled());

  // A failed query or a refused one leaves the flag alone.
  server.route("*", kForcePath, apptest::reply(200, R"({"status":3,"force":"0"})"));
  forced->leftBarButtonAction();
  pf::AlertView::dismissAll();
  window->rootViewController()->dismissViewControllerAnimated(false);
  run(1);
  auto again = openPostScreen();
  ASSERT_TRUE(waitForRequests(kForcePath, 3));
  settle();
  EXPECT_EQ(FileOperation::getUserDefaultsForKey("ForceRecord").asText(), "1");
}

}  // namespace

namespace {

// The level pictures follow the meter: -11.9 dB is the loudest, -12 the next, -45 shows none,
// and from -52 down the last picture stays.
TEST(RecordingVoiceViewTest, TheMeterPicksALevelPictureOrKeepsTheLastOne) {
  kltest::ManualClockScope clock;
  auto view = RecordingVoiceView::initWithFrame({0, 0, 150, 150});
  const auto& pictures = view->voiceLevelImageList();
  ASSERT_EQ(pictures.size(), 4u);
  ASSERT_TRUE(pictures[3] && pictures[2] && pictures[0]);
  struct Row {
    float power;
    std::shared_ptr<const pf::Image> shown;
  } rows[] = {{-11.9f, pictures[3]}, {-12.0f, pictures[2]}, {-32.0f, pictures[0]}, {-45.0f, nullptr},
              {-12.0f, pictures[2]}, {-52.0f, pictures[2]}, {-80.0f, pictures[2]}, {0.0f, pictures[3]},
              {9.0f, pictures[3]}};
  for (const auto& r : rows) {
    view->setVocieVolume_CurrentTime(r.power, 1);
    EXPECT_EQ(view->voiceVolumeView()->image(), r.shown) << r.power;
  }
  view->stopAnimation();
}

}  // namespace
