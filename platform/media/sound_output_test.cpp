/*
 * Tests for the short-sound classes and the CAF reader, timed by the main run loop: an output
 * plays its buffer on the platform clock and frees itself when closed or dropped, bad buffers are
 * refused, CAF files built here byte by byte are read back, and system sounds recorded to a file
 * are played and forgotten by id.
 */
#include "platform/media/sound_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/media/audio_recorder.h"
#include "tests/support/platform_test.h"

namespace {

class SoundTest : public kltest::PlatformTest {
 protected:
  // Each test resets the registered system sounds and the recorder input, so no sound id or tone
  // carries over into the next test.
  ~SoundTest() override {
    pf::SystemSound::reset();
    pf::AudioRecorder::setInput(pf::AudioInput::silence());
  }
  void run(double s) { pf::RunLoop::main().runFor(s); }

  // `frames` stereo frames of a quiet tone, as 16-bit samples.
  static std::vector<std::uint8_t> pcm(int frames) {
    // A stereo frame here is two 16-bit samples, 4 bytes, so 4410 frames at 44100 Hz last 0.1 s.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i) {
      // The same sample goes to both channels, copied in the machine's byte order as setBuffer
      // expects.
      auto v = static_cast<std::int16_t>(3000 * std::sin(i * 0.2));
      std::memcpy(&out[static_cast<std::size_t>(i) * 4], &v, 2);
      std::memcpy(&out[static_cast<std::size_t>(i) * 4 + 2], &v, 2);
    }
    return out;
  }

  // A CAF file: the header, a description and a data chunk of `data` (size -1 when `open`).
  std::string caf(const std::vector<std::uint8_t>& data, bool open = false, bool described = true) {
    std::string b = "caff";
    // Appends `v` as `n` big-endian bytes, the byte order of every CAF field written below.
    auto be = [&b](std::uint64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The file header after the type: a 2-byte version of 1 and 2-byte flags of 0.
    be(1, 2);
    be(0, 2);
    if (described) {
      b += "desc";
      // The desc chunk holds 32 bytes: the 8-byte rate (22050, stored as its double bits), a
      // 4-byte format id and five 4-byte fields.
      be(32, 8);
      double rate = 22050;
      std::uint64_t bits;
      std::memcpy(&bits, &rate, 8);
      be(bits, 8);
      b += "lpcm";
      be(2, 4);
      be(4, 4);
      be(1, 4);
      // The last two desc fields are the channel count (2) and bits per channel (16) that the test
      // expects back.
      be(2, 4);
      be(16, 4);
    }
    // A 3-byte chunk of another type that the reader has to skip to reach the data chunk.
    b += "free";
    be(3, 8);
    b += "xyz";
    b += "data";
    // The data size counts the 4-byte edit count written next plus the samples; all ones marks a
    // chunk that runs to the end of the file.
    be(open ? ~0ull : data.size() + 4, 8);
    be(0, 4);
    b.append(data.begin(), data.end());
    // Each call writes a new numbered file, so several CAF files can live side by side in one
    // test.
    const std::string path = homePath() + "/t" + std::to_string(++files_) + ".caf";
    EXPECT_TRUE(pf::files::writeAtomic(path, b).ok());
    return path;
  }
  int files_ = 0;
};

TEST_F(SoundTest, AnOutputPlaysItsBufferFromTheStartOnTheClock) {
  const int before = pf::SoundOutput::openCount();
  auto out = pf::SoundOutput::open();
  EXPECT_EQ(pf::SoundOutput::openCount(), before + 1);
  EXPECT_FALSE(out->play()) << "nothing to play yet";
  ASSERT_TRUE(out->setBuffer(pcm(4410), 2, 44100));
  EXPECT_DOUBLE_EQ(out->bufferDuration(), 0.1);
  EXPECT_TRUE(out->play());
  EXPECT_TRUE(out->deviceOpened()) << "SDL's dummy driver takes it";
  // The buffer lasts 0.1 s, so at 0.06 s it is still playing.
  run(0.06);
  EXPECT_TRUE(out->isPlaying());
  // Playing again restarts the 0.1 s from here: it plays until about 0.16 s, so it is still
  // playing at 0.12 s and has stopped by 0.17 s.
  EXPECT_TRUE(out->play()) << "again from the start";
  run(0.06);
  EXPECT_TRUE(out->isPlaying());
  run(0.05);
  EXPECT_FALSE(out->isPlaying());
  EXPECT_EQ(out->playCount(), 2);
  out->close();
  EXPECT_TRUE(out->isClosed());
  EXPECT_FALSE(out->deviceOpened());
  EXPECT_FALSE(out->play());
  EXPECT_EQ(pf::SoundOutput::openCount(), before);
  { auto dropped = pf::SoundOutput::open(); }
  EXPECT_EQ(pf::SoundOutput::openCount(), before) << "an output let go is closed";
}

TEST_F(SoundTest, BadBuffersAreRefusedAndKeepNothing) {
  auto out = pf::SoundOutput::open();
  EXPECT_FALSE(out->setBuffer({}, 2, 44100));
  // Three bytes are less than one 4-byte stereo frame.
  EXPECT_FALSE(out->setBuffer({1, 2, 3}, 2, 44100)) << "a partial frame";
  EXPECT_FALSE(out->setBuffer(pcm(10), 0, 44100));
  EXPECT_FALSE(out->setBuffer(pcm(10), 2, 0));
  EXPECT_DOUBLE_EQ(out->bufferDuration(), 0);
  EXPECT_FALSE(out->play());
}

TEST_F(SoundTest, CafFilesGiveTheirDataChunk) {
  const auto data = pcm(100);
  pf::CafAudio a;
  std::string error;
  ASSERT_TRUE(pf::readCafFile(caf(data), &a, &error)) << error;
  EXPECT_EQ(a.data, data);
  EXPECT_EQ(a.sampleRate, 22050);
  EXPECT_EQ(a.formatId, 0x6C70636Du);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.bitsPerChannel, 16);
  // With an open size, the reader takes everything after the edit count up to the end of the file,
  // so the same samples come back.
  ASSERT_TRUE(pf::readCafFile(caf(data, true), &a, &error)) << "a data chunk open to the end";
  EXPECT_EQ(a.data, data);

  std::string whole = *pf::files::read(caf(data));
  const std::string cut = homePath() + "/cut.caf";
  // Cutting the last 10 bytes leaves a data chunk shorter than its stated size; with no desc
  // chunk, or no file at all, the read fails too.
  ASSERT_TRUE(pf::files::writeAtomic(cut, whole.substr(0, whole.size() - 10)).ok());
  for (const std::string& bad : {cut, caf(data, false, false), homePath() + "/none.caf"}) {
    error.clear();
    EXPECT_FALSE(pf::readCafFile(bad, &a, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(SoundTest, SystemSoundsPlayByIdFromTheirStart) {
  // The recorder writes 0.5 s of a 440 Hz tone to a file that then serves as the system sound.
  pf::AudioRecorder::setInput(pf::AudioInput::tone(440, 0.5));
  const std::string path = homePath() + "/s.m4a";
  auto recorder = pf::AudioRecorder::create(path, {});
  ASSERT_TRUE(recorder && recorder->record());
  run(0.5);
  recorder->stop();
  std::string error;
  unsigned id = pf::SystemSound::create(path, &error);
  ASSERT_NE(id, 0u) << error;
  EXPECT_EQ(pf::SystemSound::create(homePath() + "/missing.m4a", &error), 0u);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(pf::SystemSound::play(id));
  run(0.2);
  EXPECT_TRUE(pf::SystemSound::play(id));
  // An id that was never handed out is unknown; after dispose the real id is unknown as well.
  EXPECT_FALSE(pf::SystemSound::play(id + 7));
  pf::SystemSound::dispose(id);
  EXPECT_FALSE(pf::SystemSound::play(id));
  // Only the two plays that succeeded are recorded; the refused ones leave no trace.
  EXPECT_EQ(pf::SystemSound::played(), (std::vector<unsigned>{id, id}));
}

}  // namespace
