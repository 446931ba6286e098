// Picture loading into buttons and image views: cache keys, hits without requests, misses that
// download and fade in, stale answers dropped, the mosaic kind, and the caller's own files.
#include "common/WebCache.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "common/FileOperation.h"
#include "net/PhotoTask.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {

using apptest::pngOf;
using apptest::reply;

// Columns alternating between two colours, so a mosaic shows as equal neighbours.
std::string stripes(int w, int h) {
  // Four bytes per pixel, row after row: red, green, blue, alpha.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Even columns get 0 and odd ones 255 in red, so pixels (0,0) and (1,0) always differ in the
      // plain picture; the mosaic test relies on that.
      std::uint8_t v = x % 2 ? 255 : 0;
      px.insert(px.end(), {v, 0, 0, 255});
    }
  // Encoded as PNG, the bytes that serve() hands out for a route.
  return pf::Image::fromPixels(w, h, std::move(px))->encodePNG();
}

// Each test gets the app fixture's local server and url() plus a placeholder picture to compare
// views against by pointer.
class WebCacheTest : public apptest::AppTest {
 protected:
  WebCacheTest() {
    // The image folder must exist before tests write cache files or their own files into it with
    // writeAtomic.
    FileOperation::creatFolderForImage();
    // 12×12, a size no served picture has, so a view still showing it is told apart by identity or
    // by size.
    placeholder = pf::Image::create(12, 12, 1.0, pf::Color::blue());
  }
  // Registers a 200 image/png reply for GET on path; a positive delay holds the answer back that
  // many seconds so a test can act while the request is in flight.
  void serve(const std::string& path, std::string png, double delay = 0) {
    server.route("GET", path, reply(200, std::move(png), "image/png"));
    if (delay > 0) server.fault("GET", path, kltest::Fault{.delay = delay});
  }
  // True only for a non-null picture of exactly w×h pixels.
  static bool sized(const std::shared_ptr<const pf::Image>& img, int w, int h) {
    return img && img->pixelWidth() == w && img->pixelHeight() == h;
  }
  std::shared_ptr<const pf::Image> placeholder;
};

// The key drops the part that changes per request only when the URL carries "&src"; otherwise the
// whole URL is hashed.
TEST_F(WebCacheTest, CacheKeyIgnoresOnlyTheSignaturePart) {
  const std::string a = "http://imgcomp.example/resize.php?w=100&sec=111&sig=aa&src=http://x/1.jpg";
  const std::string b = "http://imgcomp.example/resize.php?w=100&sec=222&sig=bb&src=http://x/1.jpg";
  const std::string c = "http://imgcomp.example/resize.php?w=100&sec=222&sig=bb";
  const std::string d = "http://imgcomp.example/resize.php?w=100&sec=333&sig=bb";
  // a and b differ only in sec and sig, so they share one key.
  EXPECT_EQ(WebCache::cacheKey(a), WebCache::cacheKey(b));
  EXPECT_NE(WebCache::cacheKey(c), WebCache::cacheKey(d));  // no "&src": the whole URL counts
  // Without "&src" the key is the plain MD5 of the URL.
  EXPECT_EQ(WebCache::cacheKey(c), FileOperation::MD5(c));
  // Cache files live in folder type 2, named by the key.
  EXPECT_EQ(WebCache::cacheFilePath(a), FileOperation::getImagePath_folderType(WebCache::cacheKey(a), 2));
}

TEST_F(WebCacheTest, MissDownloadsFadesInAndFillsTheCacheThenHitsWithoutRequest) {
  serve("/p/a.png", pngOf(40, 30, pf::Color::red()));
  auto button = pf::Button::create();
  // Miss: nothing is cached for this URL yet.
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(button, url("/p/a.png"), placeholder, false);
  // The placeholder is set within the call, before any answer.
  EXPECT_EQ(button->imageForState(pf::ControlState::Normal), placeholder);
  // Cleared here so the log holds only the animations of the fade after the download.
  pf::Animation::clearLog();
  ASSERT_TRUE(kltest::runUntil([&] { return sized(button->imageForState(0), 40, 30); }));
  // Faded: down to 0.1 and back up, half a second each.
  ASSERT_EQ(pf::Animation::log().size(), 2u);
  EXPECT_DOUBLE_EQ(pf::Animation::log()[0].duration, 0.5);
  // The fade ends fully opaque.
  EXPECT_DOUBLE_EQ(button->alpha(), 1.0);
  // The download was written to the cache file.
  EXPECT_TRUE(pf::files::exists(WebCache::cacheFilePath(url("/p/a.png"))));

  // Another view of the same URL is served from the file, at once and without fading.
  auto view = pf::ImageView::create();
  pf::Animation::clearLog();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url("/p/a.png"), placeholder, false);
  // Hit: the picture is already set when the call returns, with no wait.
  EXPECT_TRUE(sized(view->image(), 40, 30));
  EXPECT_TRUE(pf::Animation::log().empty());
  // Lets any pending work finish so the count below is final.
  settle();
  // Only the first load reached the server.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebCacheTest, APictureShownAgainIsNeitherFetchedNorDecodedAgainWhileItsFileStands) {
  serve("/p/a.png", pngOf(40, 30, pf::Color::red()));
  // The cache file the first download writes; the background load below names it as its own file.
  const std::string file = WebCache::cacheFilePath(url("/p/a.png"));
  auto first = pf::ImageView::create();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(first, url("/p/a.png"), placeholder, false);
  ASSERT_TRUE(kltest::runUntil([&] { return sized(first->image(), 40, 30); }));
  // The downloaded picture itself serves the next views, whichever load they use.
  auto again = pf::ImageView::create();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(again, url("/p/a.png"), placeholder, false);
  // The same object, not an equal copy: the decoded picture is kept and shared.
  EXPECT_EQ(again->image(), first->image());
  auto button = pf::Button::create();
  // Threaded (last argument true) and for a background image; drain() runs it to its end.
  WebCache::setBackgroundImage_acesce_filePath_thread(button, url("/p/a.png"), placeholder, file, true);
  drain();
  EXPECT_EQ(button->backgroundImageForState(0), first->image());

  // A picture read from a file is decoded once.
  const std::string own = FileOperation::getImagePath_folderType("own_kept", 2);
  ASSERT_TRUE(pf::files::writeAtomic(own, pngOf(20, 10, pf::Color::green())).ok());
  auto a = pf::Button::create(), b = pf::Button::create();
  WebCache::setImage_acesce_filePath_thread(a, url("/p/own.png"), placeholder, own, false);
  WebCache::setImage_acesce_filePath_thread(b, url("/p/own.png"), placeholder, own, false);
  // Unthreaded: read and decoded within the call.
  ASSERT_TRUE(sized(a->imageForState(0), 20, 10));
  // The second load reuses the first one's decoded picture.
  EXPECT_EQ(b->imageForState(0), a->imageForState(0));
  settle();
  // The one request is still the first a.png download; own files need none.
  EXPECT_EQ(server.requestCount(), 1u);

  // A memory warning lets the decoded pictures go: the file is read and decoded anew.
  auto kept = a->imageForState(0);
  pf::NotificationCenter::shared().post(pf::kApplicationDidReceiveMemoryWarningNotification);
  WebCache::setImage_acesce_filePath_thread(b, url("/p/own.png"), placeholder, own, false);
  EXPECT_TRUE(sized(b->imageForState(0), 20, 10));
  // A different object, so the memory copy was let go and the file decoded again.
  EXPECT_NE(b->imageForState(0), kept);

  // A file rewritten since shows its new picture; a file gone is fetched again.
  ASSERT_TRUE(pf::files::writeAtomic(own, pngOf(24, 12, pf::Color::green())).ok());
  WebCache::setImage_acesce_filePath_thread(b, url("/p/own.png"), placeholder, own, false);
  EXPECT_TRUE(sized(b->imageForState(0), 24, 12));
  // With the cache file gone the kept picture is not used and the load counts as a miss.
  ASSERT_TRUE(pf::files::remove(file));
  auto gone = pf::ImageView::create();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(gone, url("/p/a.png"), placeholder, false);
  // Placeholder first, as for any miss.
  EXPECT_EQ(gone->image(), placeholder);
  // The second request to reach the server.
  EXPECT_TRUE(server.waitForRequests(2));
  ASSERT_TRUE(kltest::runUntil([&] { return sized(gone->image(), 40, 30); }));
}

TEST_F(WebCacheTest, ACachedFileThatDoesNotDecodeIsDroppedAndFetchedAgain) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"picture bomb", kltest::FixtureServer::pictureBomb(10000, 10000)},
      {"cut short", pngOf(40, 30, pf::Color::red()).substr(0, 60)},
  };
  for (const auto& c : cases) {
    // "picture bomb" maps to /p/bomb.png, "cut short" to /p/cut.png.
    std::string path = std::string("/p/") + (c.name[0] == 'p' ? "bomb" : "cut") + ".png";
    std::string file = WebCache::cacheFilePath(url(path));
    // Planted straight at the cache path, as if an earlier download had written it.
    ASSERT_TRUE(pf::files::writeAtomic(file, c.bytes).ok());
    auto view = pf::ImageView::create();
    WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url(path), placeholder, false);
    // The bad file gives no picture, so the view keeps the placeholder.
    EXPECT_EQ(view->image(), placeholder) << c.name;
    // The file that failed to decode is deleted.
    EXPECT_FALSE(pf::files::exists(file)) << c.name;
    // The URL is requested anew; no route is registered for it yet.
    EXPECT_TRUE(server.waitForRequests(1)) << c.name << ": fetched again";
    settle();
    // Cleared so the next case's waitForRequests(1) counts only its own request.
    server.clearRequests();
  }
  // The next load downloads the picture and keeps the good file.
  serve("/p/bomb.png", pngOf(40, 30, pf::Color::red()));
  auto view = pf::ImageView::create();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url("/p/bomb.png"), placeholder, false);
  ASSERT_TRUE(kltest::runUntil([&] { return sized(view->image(), 40, 30); }));
  // Read back from disk: the cache file now holds the good 40×30 picture.
  EXPECT_TRUE(sized(pf::Image::load(WebCache::cacheFilePath(url("/p/bomb.png"))), 40, 30));
}

TEST_F(WebCacheTest, NoURLLeavesTheViewAlone) {
  auto button = pf::Button::create();
  auto current = pf::Image::create(20, 20);
  button->setImage(current, 0);
  // Empty URL: neither loader touches the view or the network.
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(button, "", placeholder, false);
  // Empty URL with a file path given: still nothing happens.
  WebCache::setImage_acesce_filePath_thread(button, "", placeholder, "/tmp/x", false);
  EXPECT_EQ(button->imageForState(0), current);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebCacheTest, ALaterURLTakesTheViewOver) {
  // Held 0.3 s so it is still in flight when the second URL is set.
  serve("/p/slow.png", pngOf(40, 30, pf::Color::red()), 0.3);
  serve("/p/b.png", pngOf(50, 20, pf::Color::green()));
  auto view = pf::ImageView::create();
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url("/p/slow.png"), placeholder, false);
  // Same view, new URL: the slow load for this view is dropped.
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url("/p/b.png"), placeholder, false);
  settle();
  // After settling, the view shows b's 50×20 picture, not the slow one.
  EXPECT_TRUE(sized(view->image(), 50, 20));
  EXPECT_FALSE(pf::files::exists(WebCache::cacheFilePath(url("/p/slow.png"))));  // cancelled
}

TEST_F(WebCacheTest, ALateAnswerNeverCoversACachedPicture) {
  // B is in the cache; A's answer arrives after B was shown from it (a reused cell).
  ASSERT_TRUE(pf::files::writeAtomic(WebCache::cacheFilePath(url("/p/b.png")), pngOf(50, 20, pf::Color::green())).ok());
  auto button = pf::Button::create();
  auto view = pf::ImageView::create();
  // A is held 0.2 s, so both its loads are still pending when B takes over.
  serve("/p/a.png", pngOf(40, 30, pf::Color::red()), 0.2);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(button, url("/p/a.png"), placeholder, false);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url("/p/a.png"), placeholder, false);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(button, url("/p/b.png"), placeholder, false);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(view, url("/p/b.png"), placeholder, false);
  // A success reply for A built by hand, so the test decides when it lands: after B is shown.
  RequestInfo late = pf::Value::dict({{"url", url("/p/a.png")}, {"place", "front"}});
  late.set("data", pf::Value(std::make_shared<PhotoImage>(pf::Image::create(40, 30))));
  // Delivered straight to each view's callback, bypassing the server.
  WebCache::callbackOf(button)->requestSucces(late);
  WebCache::callbackOf(view)->requestSucces(late);
  // The late answer names A, no longer the wanted URL, so B stays.
  EXPECT_TRUE(sized(button->imageForState(0), 50, 20));
  EXPECT_TRUE(sized(view->image(), 50, 20));
  EXPECT_EQ(WebCache::wantedURL(button.get()), url("/p/b.png"));
}

TEST_F(WebCacheTest, MosaicButtonsShowTheMosaicAndDropTheirLabel) {
  serve("/p/m.png", stripes(40, 40));
  // Tags a label as the picture overlay, the subview that mosaic buttons drop.
  auto addLabel = [](const std::shared_ptr<pf::Button>& b) {
    auto label = pf::Label::create();
    label->setTag(WebCache::kPictureOverlayTag);
    b->addSubview(label);
    return label;
  };
  // Stripes alternate per column, so equal neighbours at (0,0) and (1,0) mean the picture was
  // mosaicked.
  auto isMosaic = [](const std::shared_ptr<const pf::Image>& img) {
    return img && img->pixelWidth() == 40 && img->pixel(0, 0) == img->pixel(1, 0);
  };
  // After a download.
  auto first = pf::Button::create();
  // Kind "1" together with the mosaic flag asks for the mosaic.
  WebCache::setCustomBtnType(first, "1");
  auto label = addLabel(first);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey_shouldMosaic(first, url("/p/m.png"), placeholder, false,
                                                                           true);
  // The label stays while only the placeholder shows.
  EXPECT_TRUE(label->superview());
  ASSERT_TRUE(kltest::runUntil([&] { return first->imageForState(0) != placeholder; }));
  EXPECT_TRUE(isMosaic(first->imageForState(0)));
  // Once the mosaic is shown the label is removed.
  EXPECT_FALSE(label->superview());
  // From the cache.
  auto second = pf::Button::create();
  // The picture is cached by now, so this time the mosaic appears within the call.
  WebCache::setCustomBtnType(second, "1");
  auto label2 = addLabel(second);
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey_shouldMosaic(second, url("/p/m.png"), placeholder, false,
                                                                           true);
  EXPECT_TRUE(isMosaic(second->imageForState(0)));
  EXPECT_FALSE(label2->superview());
  // Without the flag: the plain picture.
  auto sharp = pf::Button::create();
  WebCache::setCustomBtnType(sharp, "1");
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey_shouldMosaic(sharp, url("/p/m.png"), placeholder, false,
                                                                           false);
  EXPECT_FALSE(isMosaic(sharp->imageForState(0)));
  // Other kinds keep their label.
  auto plain = pf::Button::create();
  auto label3 = addLabel(plain);
  // Set through the plain loader, with no setCustomBtnType and no mosaic flag.
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(plain, url("/p/m.png"), placeholder, false);
  EXPECT_TRUE(label3->superview());
}

TEST_F(WebCacheTest, CallersFileReadInTheBackgroundLosesToALaterLoad) {
  // The caller's own file holds a 40×30 picture; b's cache file holds 50×20.
  std::string file = FileOperation::getImagePath_folderType("own_a", 2);
  ASSERT_TRUE(pf::files::writeAtomic(file, pngOf(40, 30, pf::Color::red())).ok());
  ASSERT_TRUE(pf::files::writeAtomic(WebCache::cacheFilePath(url("/p/b.png")), pngOf(50, 20, pf::Color::green())).ok());
  auto button = pf::Button::create();
  // Threaded read of the own file, still pending when the next call runs.
  WebCache::setImage_acesce_filePath_thread(button, url("/p/a.png"), placeholder, file, true);
  // The cached b load sets 50×20 within the call.
  WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(button, url("/p/b.png"), placeholder, false);
  // drain() lets the background read finish; its result must not replace b.
  drain();
  EXPECT_TRUE(sized(button->imageForState(0), 50, 20));

  // Alone, the background read shows the file's picture.
  auto other = pf::Button::create();
  WebCache::setBackgroundImage_acesce_filePath_thread(other, url("/p/a.png"), placeholder, file, true);
  drain();
  EXPECT_TRUE(sized(other->backgroundImageForState(0), 40, 30));
  // Neither load needed the server: both pictures came from files.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebCacheTest, CallersFileMissDownloadsIntoThatFileWithTheCrop) {
  // A square 62×62 picture, so the crop below shows in its height.
  serve("/p/wide.png", pngOf(62, 62, pf::Color::red()));
  serve("/p/front.png", pngOf(30, 30, pf::Color::green()));
  // Neither file exists yet, so both loads miss and download.
  std::string cropFile = FileOperation::getImagePath_folderType("own_crop", 2);
  std::string frontFile = FileOperation::getImagePath_folderType("own_front", 2);
  auto button = pf::Button::create();
  // Kind "0" crops the height to width × 20 / 31.
  WebCache::backgroundImage_acesce_filePath_place(button, url("/p/wide.png"), placeholder, cropFile, "0");
  EXPECT_EQ(button->backgroundImageForState(0), placeholder);
  ASSERT_TRUE(kltest::runUntil([&] { return button->backgroundImageForState(0) != placeholder; }));
  EXPECT_TRUE(sized(button->backgroundImageForState(0), 62, 40));  // kind "0": height = width * 20 / 31
  // The cropped picture, not the raw download, is what lands in the caller's file.
  EXPECT_TRUE(sized(pf::Image::load(cropFile), 62, 40));

  auto front = pf::Button::create();
  // The setImage loader with no crop kind: the picture keeps its 30×30 size.
  WebCache::setImage_acesce_filePath_thread(front, url("/p/front.png"), placeholder, frontFile, false);
  ASSERT_TRUE(kltest::runUntil([&] { return front->imageForState(0) != placeholder; }));
  EXPECT_TRUE(sized(front->imageForState(0), 30, 30));
  // The download is still saved into the caller's file.
  EXPECT_TRUE(pf::files::exists(frontFile));
}

}  // namespace
