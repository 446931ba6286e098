#include <gtest/gtest.h>

#include <string>

#include "app/AppImages.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "tests/support/platform_test.h"

namespace {

// 5 x 5 pixels: 100 bytes each.
std::shared_ptr<const pf::Image> tile(pf::Color c) { return pf::Image::create(5, 5, 1, c); }

TEST(PictureMemoryCache, KeepsWithinItsByteLimitLeastRecentlyUsedFirstOut) {
  PictureMemoryCache cache(350);
  auto a = tile(pf::Color::red()), b = tile(pf::Color::green()), c = tile(pf::Color::blue());
  cache.put("a", a);
  cache.put("b", b);
  cache.put("c", c);
  EXPECT_EQ(cache.bytes(), 300u);
  EXPECT_EQ(cache.get("a"), a);  // now the most recent: b is the oldest

  auto d = tile(pf::Color::black());
  cache.put("d", d);
  EXPECT_EQ(cache.get("b"), nullptr);
  EXPECT_EQ(cache.get("a"), a);
  EXPECT_EQ(cache.get("c"), c);
  EXPECT_EQ(cache.get("d"), d);
  EXPECT_EQ(cache.bytes(), 300u);
  EXPECT_EQ(cache.count(), 3u);

  // A key put again holds the new picture only; nullptr forgets it.
  auto wide = pf::Image::create(10, 5, 1, pf::Color::white());  // 200 bytes: two others must go
  cache.put("a", wide);
  EXPECT_EQ(cache.get("a"), wide);
  EXPECT_LE(cache.bytes(), 350u);
  EXPECT_EQ(cache.count(), 2u);
  cache.put("a", nullptr);
  EXPECT_EQ(cache.get("a"), nullptr);
  EXPECT_EQ(cache.bytes(), 100u);

  // A picture beyond the whole limit is not kept and pushes nothing out.
  cache.put("huge", pf::Image::create(20, 20, 1, pf::Color::white()));
  EXPECT_EQ(cache.get("huge"), nullptr);
  EXPECT_EQ(cache.count(), 1u);
}

// A bundle of one picture in the test's home, so the test can take the file away.
class AppImagesTest : public ::testing::Test {
 protected:
  AppImagesTest() {
    bundle_ = pf::files::join(home_.path(), "bundle");
    pf::files::makeDirs(bundle_);
    pf::AppHome::setResources(bundle_);
    picture_ = pf::Image::create(6, 4, 1, pf::Color::fromRGBA(0.2, 0.4, 0.6, 1));
    file_ = pf::files::join(bundle_, "zq_probe.png");
    EXPECT_TRUE(pf::files::writeAtomic(file_, picture_->encodePNG()).ok());
  }
  ~AppImagesTest() override { pf::Application::shared().receiveMemoryWarning(); }

  kltest::TempHome home_;
  std::string bundle_;
  std::string file_;
  std::shared_ptr<pf::Image> picture_;
};

TEST_F(AppImagesTest, BundlePicturesAreReadOnceAndLetGoOnAMemoryWarning) {
  auto first = AppImages::named("zq_probe");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixel(3, 2), picture_->pixel(3, 2));
  EXPECT_GE(AppImages::bundleCache().bytes(), first->byteCount());

  // Asked again, with and without ".png", and the file gone: served from memory.
  ASSERT_TRUE(pf::files::remove(file_));
  EXPECT_EQ(AppImages::named("zq_probe"), first);
  EXPECT_EQ(AppImages::named("zq_probe.png"), first);

  pf::Application::shared().receiveMemoryWarning();
  EXPECT_EQ(AppImages::bundleCache().bytes(), 0u);
  EXPECT_EQ(AppImages::named("zq_probe"), nullptr);  // had to look in the bundle again
  EXPECT_EQ(AppImages::named(""), nullptr);
}

TEST_F(AppImagesTest, TheScreensOwnPictureIsTakenAtTheSameSizeInPoints) {
  // The 2x picture beside the 1x one: twice the pixels, another colour to tell them apart.
  auto twice = pf::Image::create(12, 8, 1, pf::Color::fromRGBA(0.8, 0.1, 0.1, 1));
  ASSERT_TRUE(pf::files::writeAtomic(pf::files::join(bundle_, "zq_probe@2x.png"), twice->encodePNG()).ok());

  pf::Screen::setScale(2);
  auto shown = AppImages::named("zq_probe");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->scale(), 2);
  EXPECT_EQ(shown->pixelWidth(), 12);
  EXPECT_EQ(shown->size(), (pf::Size{6, 4}));
  EXPECT_EQ(shown->pixel(5, 3), twice->pixel(5, 3));
  EXPECT_EQ(AppImages::named("zq_probe.png"), shown);

  // A 1x screen keeps the plain picture, even with the 2x one cached.
  pf::Screen::setScale(1);
  auto plain = AppImages::named("zq_probe");
  pf::Screen::reset();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->scale(), 1);
  EXPECT_EQ(plain->size(), (pf::Size{6, 4}));
  EXPECT_EQ(plain->pixel(3, 2), picture_->pixel(3, 2));
}

TEST_F(AppImagesTest, DrawnFilesAreKeptByPathUntilAMemoryWarning) {
  auto first = AppImages::drawnFile(file_);
  ASSERT_TRUE(first);
  ASSERT_TRUE(pf::files::remove(file_));
  EXPECT_EQ(AppImages::drawnFile(file_), first);

  pf::Application::shared().receiveMemoryWarning();
  EXPECT_EQ(AppImages::drawnCache().count(), 0u);
  EXPECT_EQ(AppImages::drawnFile(file_), nullptr);
  EXPECT_EQ(AppImages::drawnFile(""), nullptr);
}

}  // namespace
