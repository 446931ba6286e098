/*
 * Checks that a write answers only after a run-loop turn, that the file decodes back to the
 * picture's width inside the album folder, and that a set failure, and then a null picture, give
 * their error texts.
 */
#include "platform/media/photo_album.h"

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"

namespace {

class PhotoAlbumTest : public kltest::PlatformTest {
 protected:
  // The album is shared across the process, so a failure text left set would break the tests that
  // follow.
  ~PhotoAlbumTest() override { pf::PhotoAlbum::shared().reset(); }
};

TEST_F(PhotoAlbumTest, AnswersOnALaterTurnWithAFileOrTheFailure) {
  auto& album = pf::PhotoAlbum::shared();
  auto picture = pf::Image::create(8, 6, 1.0, pf::Color::white());
  std::vector<std::string> answers;
  album.writeImage(picture, [&](const std::string& error) { answers.push_back(error.empty() ? "ok" : error); });
  // writeImage must not call `done` before returning.
  EXPECT_TRUE(answers.empty());  // never within the call
  pf::RunLoop::main().runFor(0.01);
  ASSERT_EQ(answers, std::vector<std::string>{"ok"});
  ASSERT_EQ(album.savedFiles().size(), 1u);
  auto bytes = pf::files::read(album.savedFiles()[0]);
  ASSERT_TRUE(bytes.ok());
  auto back = pf::Image::decode(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 8);
  // rfind from position 0 checks that the path starts with the album folder.
  EXPECT_EQ(album.savedFiles()[0].rfind(pf::PhotoAlbum::folder(), 0), 0u);

  album.setFailure("disk full");
  album.writeImage(picture, [&](const std::string& error) { answers.push_back(error); });
  // The failure text comes before the null-picture check, so this answer is "disk full" too.
  album.writeImage(nullptr, [&](const std::string& error) { answers.push_back(error); });
  pf::RunLoop::main().runFor(0.01);
  EXPECT_EQ(answers, (std::vector<std::string>{"ok", "disk full", "disk full"}));
  // Failed writes add nothing to savedFiles.
  EXPECT_EQ(album.savedFiles().size(), 1u);
  album.setFailure("");
  album.writeImage(nullptr, [&](const std::string& error) { answers.push_back(error); });
  pf::RunLoop::main().runFor(0.01);
  EXPECT_EQ(answers.back(), "no picture");
}

}  // namespace
