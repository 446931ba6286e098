/*
 * Tests the Image API end to end: PNG and JPEG round trips, reduced-size decoding, EXIF
 * orientation read and written, refusal of malformed, oversized or over-budget input, scale taken
 * from file names, and the scale, crop, turn, flip and rotate transforms. The helpers build inputs
 * from code rather than fixture files. quadrants gives a picture whose turns can be told apart by
 * corner colours, and busy gives repeatable noise for JPEG size comparisons. crc32 and
 * withExifOrientation patch encoded bytes so that headers can be forged. Comparisons after lossy
 * steps go through near with a per-channel tolerance.
 */
#include "platform/gfx/image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/fixture_server.h"

namespace pf {
namespace {

// A picture whose four quadrants have distinct colours, so turns and flips are visible:
// top-left red, top-right green, bottom-left blue, bottom-right white.
std::shared_ptr<Image> quadrants(int w, int h, double scale = 1) {
  // For odd sizes, the integer halves give the right and bottom quadrants the extra column and
  // row.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Color c = y < h / 2 ? (x < w / 2 ? Color::red() : Color::green()) : (x < w / 2 ? Color::blue() : Color::white());
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = c.red8(); p[1] = c.green8(); p[2] = c.blue8(); p[3] = 255;
    }
  return Image::fromPixels(w, h, std::move(px), scale);
}

// Noise-like content so JPEG sizes respond to quality.
std::shared_ptr<Image> busy(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  // A linear congruential generator with a fixed seed, so every run encodes identical bytes and
  // the size comparisons are repeatable.
  std::uint32_t s = 12345;
  for (std::size_t i = 0; i < px.size(); i += 4) {
    s = s * 1103515245u + 12345u;
    px[i] = static_cast<std::uint8_t>(s >> 16); px[i + 1] = static_cast<std::uint8_t>(s >> 8);
    px[i + 2] = static_cast<std::uint8_t>(s >> 24); px[i + 3] = 255;
  }
  return Image::fromPixels(w, h, std::move(px));
}

std::uint32_t crc32(const std::string& s, std::size_t from, std::size_t n) {
  // Bitwise CRC-32 as PNG chunks use it, over the bytes from `from` to `from + n`.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < from + n; ++i) {
    c ^= static_cast<unsigned char>(s[i]);
    // 0u - (c & 1) is all ones only when the low bit is set, so the polynomial is XORed in without
    // a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

bool near(Color a, Color b, int tol = 12) {
  // Each of the four channels must be within tol; the default of 12 allows for JPEG's lossy
  // coding.
  return std::abs(a.red8() - b.red8()) <= tol && std::abs(a.green8() - b.green8()) <= tol &&
         std::abs(a.blue8() - b.blue8()) <= tol && std::abs(a.alpha8() - b.alpha8()) <= tol;
}

// Inserts an EXIF APP1 segment with the given orientation right after the SOI marker.
std::string withExifOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
  std::string tiff = bigEndian ? std::string("MM\0\x2a\0\0\0\x08", 8) : std::string("II\x2a\0\x08\0\0\0", 8);
  std::string entry = bigEndian ? std::string("\0\x01\x01\x12\0\x03\0\0\0\x01", 10) + char(0) + char(orientation) + std::string(2, '\0')
                                : std::string("\x01\0\x12\x01\x03\0\x01\0\0\0", 10) + char(orientation) + std::string(3, '\0');
  std::string body = std::string("Exif\0\0", 6) + tiff + entry + std::string(4, '\0');
  // A JPEG segment length counts its own two bytes plus the body, written high byte first.
  std::size_t len = body.size() + 2;
  std::string seg = std::string("\xFF\xE1", 2) + char(len >> 8) + char(len & 0xFF) + body;
  // The first two bytes are the SOI marker, so the segment goes in before the rest of the original
  // stream.
  return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

TEST(ImageCodec, PngRoundTripIsExactIncludingAlpha) {
  // The third pixel has colour under zero alpha, so the exact match also shows that straight alpha
  // is stored without premultiplying.
  std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
  auto img = Image::fromPixels(2, 2, px);
  ASSERT_TRUE(img);
  std::string png = img->encodePNG();
  ASSERT_FALSE(png.empty());
  auto back = Image::decode(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 2);
  EXPECT_EQ(back->pixelHeight(), 2);
  EXPECT_EQ(std::vector<std::uint8_t>(back->pixels(), back->pixels() + back->byteCount()), px);
}

// Grey pictures take their own writers (text on a clear ground: runs of zero bytes as copies;
// a grey photo: zlib), and so do coloured ones on a mostly clear ground (a text line with emoji).
// Every run length around the copy limits, runs at row and picture ends, must decode to the very
// pixels.
TEST(ImageCodec, GreyPngRoundTripIsExactForEveryRunOfClear) {
  struct Case {
    const char* name;
    int w, h;
    std::uint32_t inkEvery;  // one inked pixel in this many (0: none); the rest clear
    bool colour;             // inked pixels in colour (written as RGBA) rather than grey
  };
  for (const Case& c : {Case{"all clear", 300, 7, 0, false}, Case{"sparse ink", 520, 82, 97, false},
                        Case{"dense ink", 64, 64, 3, false}, Case{"grey photo", 90, 60, 1, false},
                        Case{"sparse colour", 610, 80, 97, true}, Case{"colour, every run", 300, 40, 9, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w) * c.h * 4, 0);
    std::uint32_t s = 7;
    std::size_t gap = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      s = s * 1103515245u + 12345u;
      // Gaps of every length from 0 to a few hundred pixels between inked ones.
      if (c.inkEvery == 0 || gap++ < (s >> 16) % (2 * c.inkEvery)) continue;
      gap = 0;
      const auto grey = static_cast<std::uint8_t>(s >> 8);
      px[i] = px[i + 1] = px[i + 2] = grey;
      if (c.colour) px[i + 1] = static_cast<std::uint8_t>(s >> 13), px[i + 2] = static_cast<std::uint8_t>(s >> 3);
      // Alpha falls in 1..255, so an inked pixel is never mistaken for clear ground.
      px[i + 3] = static_cast<std::uint8_t>(1 + (s >> 24) % 255);
    }
    auto img = Image::fromPixels(c.w, c.h, px);
    ASSERT_TRUE(img);
    std::string png = img->encodePNG();
    ASSERT_GT(png.size(), 33u);
    // Byte 25 is the IHDR colour type: 8 signature bytes, then the chunk's length and type (4
    // each), width and height (4 each), and bit depth (1).
    EXPECT_EQ(png[25], c.colour ? 6 : 4) << "colour type: grey and alpha, or RGBA";
    auto back = Image::decode(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back->pixels(), back->pixels() + back->byteCount()), px);
  }
}

TEST(ImageCodec, JpegRoundTripKeepsSizeAndColours) {
  auto img = quadrants(64, 48);
  std::string jpg = img->encodeJPEG(0.9);
  ASSERT_GT(jpg.size(), 100u);
  auto back = Image::decode(jpg);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 64);
  EXPECT_EQ(back->pixelHeight(), 48);
  EXPECT_TRUE(back->isOpaque());
  // The samples sit well inside each 32 x 24 quadrant, away from the edges where lossy coding
  // blends neighbouring colours.
  EXPECT_TRUE(near(back->pixel(8, 8), Color::red(), 20));
  EXPECT_TRUE(near(back->pixel(56, 8), Color::green(), 20));
  EXPECT_TRUE(near(back->pixel(8, 40), Color::blue(), 20));
  EXPECT_TRUE(near(back->pixel(56, 40), Color::white(), 20));
}

TEST(ImageCodec, JpegQualityOrdersSizesAndOutOfRangeIsClamped) {
  auto img = busy(96, 96);
  std::size_t high = img->encodeJPEG(0.9).size(), low = img->encodeJPEG(0.1).size();
  EXPECT_GT(high, low);
  // Below 0 is what a lowering loop passes at its end; it encodes like 0.
  EXPECT_EQ(img->encodeJPEG(-0.1), img->encodeJPEG(0.0));
  EXPECT_EQ(img->encodeJPEG(1.7), img->encodeJPEG(1.0));
}

TEST(ImageCodec, JpegOfTransparentPixelsIsBlack) {
  // A white colour with zero alpha comes back black, matching premultiplication, since any channel
  // times zero alpha is 0.
  auto img = Image::create(16, 16, 1, Color(0x00FFFFFF));
  auto back = Image::decode(img->encodeJPEG(1.0));
  ASSERT_TRUE(back);
  EXPECT_TRUE(near(back->pixel(8, 8), Color::black(), 4));
}

// Opaque rows go to the encoder as they are and the others premultiplied; one picture with both.
TEST(ImageCodec, JpegPremultipliesOnlyTheTranslucentRows) {
  std::vector<std::uint8_t> px(32 * 32 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    bool top = i < px.size() / 2;
    px[i] = 255; px[i + 1] = top ? 0 : 255; px[i + 2] = top ? 0 : 255; px[i + 3] = top ? 255 : 128;
  }
  auto back = Image::decode(Image::fromPixels(32, 32, std::move(px))->encodeJPEG(1.0));
  ASSERT_TRUE(back);
  EXPECT_TRUE(near(back->pixel(16, 4), Color::red(), 4));
  // Translucent white at alpha 128 premultiplies to 255 * 128 / 255 = 128, so the decoded pixel is
  // opaque 0x80 grey. The opaque red rows stay red.
  EXPECT_TRUE(near(back->pixel(16, 28), Color(0xFF808080), 4));
}

TEST(ImageCodec, ReducedSizeDecodeStaysWithinTheLimit) {
  std::string jpg = quadrants(800, 600)->encodeJPEG(0.8);
  // A limit of 200 gives 200 x 150, keeping the 4:3 aspect. A limit of 1000, above the picture
  // size, and a limit of 0 both leave it at 800 x 600, since nothing is enlarged.
  struct Case { int maxSize; int w; int h; } cases[] = {{200, 200, 150}, {100, 100, 75}, {1000, 800, 600}, {0, 800, 600}};
  for (const auto& c : cases) {
    DecodeOptions o;
    o.maxPixelSize = c.maxSize;
    auto img = Image::decode(jpg, o);
    ASSERT_TRUE(img) << c.maxSize;
    EXPECT_EQ(img->pixelWidth(), c.w) << c.maxSize;
    EXPECT_EQ(img->pixelHeight(), c.h) << c.maxSize;
    EXPECT_TRUE(near(img->pixel(img->pixelWidth() / 4, img->pixelHeight() / 4), Color::red(), 24));
  }
  DecodeOptions o;
  o.maxPixelSize = 50;
  auto png = Image::decode(quadrants(200, 100)->encodePNG(), o);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixelWidth(), 50);
  // PNG is reduced too: the 200 x 100 picture limited to 50 keeps its 2:1 aspect as 50 x 25.
  EXPECT_EQ(png->pixelHeight(), 25);
}

TEST(ImageCodec, ExifOrientationIsReadAndApplied) {
  std::string jpg = quadrants(40, 20)->encodeJPEG(0.95);
  struct Case { int exif; bool bigEndian; Orientation o; Color topLeft; } cases[] = {
      {1, false, Orientation::Up, Color::red()},
      {3, true, Orientation::Down, Color::white()},
      {6, false, Orientation::Right, Color::blue()},  // turned clockwise for display
      {8, true, Orientation::Left, Color::green()},
      {2, false, Orientation::UpMirrored, Color::green()},
      {5, false, Orientation::LeftMirrored, Color::red()},
  };
  for (const auto& c : cases) {
    auto img = Image::decode(withExifOrientation(jpg, c.exif, c.bigEndian));
    ASSERT_TRUE(img) << c.exif;
    EXPECT_EQ(img->orientation(), c.o) << c.exif;
    // EXIF values 5 to 8 map to quarter-turn orientations, so the displayed size and the upright
    // width swap.
    const bool turned = c.exif >= 5;
    EXPECT_EQ(img->size(), turned ? (Size{20, 40}) : (Size{40, 20})) << c.exif;
    auto up = img->upright();
    EXPECT_EQ(up->orientation(), Orientation::Up);
    EXPECT_EQ(up->pixelWidth(), turned ? 20 : 40);
    // For example, value 6 (Right) turns the 40 x 20 picture clockwise, so the blue bottom-left
    // quadrant reaches the top left. Value 5 (LeftMirrored) transposes the picture and leaves red
    // there.
    EXPECT_TRUE(near(up->pixel(2, 2), c.topLeft, 30)) << c.exif;
    DecodeOptions applied;
    applied.applyOrientation = true;
    auto direct = Image::decode(withExifOrientation(jpg, c.exif, c.bigEndian), applied);
    // With applyOrientation the decoder turns the pixels itself, so the result must match
    // upright() with no orientation left.
    EXPECT_EQ(direct->orientation(), Orientation::Up);
    EXPECT_TRUE(near(direct->pixel(2, 2), c.topLeft, 30)) << c.exif;
  }
}

TEST(ImageCodec, EncodedExifOrientationReadsBackForEveryTurn) {
  auto img = quadrants(40, 20);
  for (int v = 1; v <= 8; ++v) {
    const Orientation o = orientationFromExif(v);
    // Checks that exifFromOrientation inverts orientationFromExif for every value 1..8.
    EXPECT_EQ(exifFromOrientation(o), v);
    auto back = Image::decode(img->encodeJPEG(0.95, o));
    ASSERT_TRUE(back) << v;
    EXPECT_EQ(back->orientation(), o) << v;
    EXPECT_EQ(back->pixelWidth(), 40) << "the stored bitmap stays as the sensor gave it";
    // Only the tag carries the turn, so the stored top-left pixel matches the source's.
    EXPECT_TRUE(near(back->pixel(2, 2), img->pixel(2, 2), 30)) << v;
  }
  EXPECT_EQ(Image::decode(img->encodeJPEG(0.95))->orientation(), Orientation::Up) << "no block, no turn";
}

TEST(ImageCodec, MalformedBytesGiveNoImage) {
  std::string jpg = quadrants(32, 32)->encodeJPEG(0.8);
  std::string png = quadrants(32, 32)->encodePNG();
  // A well-formed IHDR (valid CRC) claiming 100000 x 100000 pixels.
  std::string hugePng = png;
  for (int i = 0; i < 2; ++i) {
    // Bytes 16 to 23 hold the IHDR width and height, each 4 bytes high byte first, after the
    // 8-byte signature and the chunk's length and type.
    hugePng[16 + 4 * i] = 0; hugePng[17 + 4 * i] = 0x01; hugePng[18 + 4 * i] = char(0x86); hugePng[19 + 4 * i] = char(0xA0);
  }
  // The CRC covers the chunk type and the 13 IHDR data bytes, 17 bytes from offset 12. It is
  // stored right after them, so the forged header stays well-formed.
  std::uint32_t crc = crc32(hugePng, 12, 17);
  for (int i = 0; i < 4; ++i) hugePng[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  // SOF0 dimensions patched to 60000 x 60000.
  std::string hugeJpg = jpg;
  std::size_t sof = hugeJpg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the two marker bytes come the segment length (2 bytes) and the precision (1 byte), then
  // the height and width, each 2 bytes high byte first.
  hugeJpg[sof + 5] = char(0xEA); hugeJpg[sof + 6] = char(0x60); hugeJpg[sof + 7] = char(0xEA); hugeJpg[sof + 8] = char(0x60);
  // The first 20 bytes keep the JPEG signature, so the filler reaches the JPEG decoder instead of
  // being refused by sniffing.
  std::string badJpegBody = jpg.substr(0, 20) + std::string(200, '\x55');
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello, this is not a picture"},
      {"jpeg SOI only", "\xFF\xD8\xFF"},
      {"png signature only", "\x89PNG\r\n\x1a\n"},
      {"truncated jpeg", jpg.substr(0, jpg.size() / 2)},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"jpeg garbage after header", badJpegBody},
      {"huge png", hugePng},
      {"huge jpeg", hugeJpg},
      {"gif", "GIF89a\x01\0\x01\0\0\0\0"},
  };
  // "jpeg SOI only" and "png signature only" pass sniffing, so they exercise each decoder on empty
  // content. The empty input, the text and the GIF are refused before any decoder runs.
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(Image::decode(bytes)) << name;
}

TEST(ImageCodec, PicturesBeyondThePixelBudgetAreRefusedFromTheirHeader) {
  using kltest::FixtureServer;
  EXPECT_EQ(kDecodePixelBudget, 4096 * 4096);
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      // Small files whose headers claim huge pictures.
      {"png bomb 10000 x 10000", FixtureServer::pictureBomb(10000, 10000), kPictureTooLarge},
      {"png one row over", FixtureServer::pictureBomb(4096, 4097), kPictureTooLarge},
      {"jpeg bomb 10000 x 10000", FixtureServer::jpegBomb(10000, 10000), kPictureTooLarge},
      // Within the budget, but the data cannot fill the claimed size.
      {"png within budget, data short", FixtureServer::pictureBomb(4096, 4096), kDamagedPicture},
      {"jpeg within budget, data short", FixtureServer::jpegBomb(4000, 4000), kDamagedPicture},
      {"not a picture", "GIF89a", kNotAPicture},
  };
  for (const auto& c : cases) {
    auto decoded = Image::decodeChecked(c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error().code, c.code) << c.name << ": " << decoded.error().message;
    EXPECT_FALSE(Image::decode(c.bytes)) << c.name;
  }
  // A scaled decode does not lift the budget: the full picture would be read.
  EXPECT_EQ(Image::decodeChecked(FixtureServer::jpegBomb(10000, 10000), DecodeOptions{.maxPixelSize = 100}).error().code,
            kPictureTooLarge);

  // The budget counts width x height, for both codecs; a caller may set its own.
  for (const std::string& bytes : {quadrants(32, 32)->encodePNG(), quadrants(32, 32)->encodeJPEG(0.8)}) {
    // An area equal to the budget decodes and one pixel less fails, for both codecs, so the limit
    // is inclusive.
    EXPECT_TRUE(Image::decodeChecked(bytes, DecodeOptions{.pixelBudget = 32 * 32}).ok());
    EXPECT_EQ(Image::decodeChecked(bytes, DecodeOptions{.pixelBudget = 32 * 32 - 1}).error().code, kPictureTooLarge);
  }
  auto wide = busy(4096, 8)->encodePNG();  // a long side is fine while the area fits
  // 4096 x 8 is 32768 pixels, far under the budget although one side reaches 4096.
  EXPECT_TRUE(Image::decode(wide));
}

TEST(ImageLoad, ScaleComesFromTheFileName) {
  // The process id in the directory name keeps concurrent test runs from sharing files.
  auto dir = std::filesystem::temp_directory_path() / ("pf_gfx_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string png = quadrants(40, 20)->encodePNG();
  for (const char* name : {"a.png", "a@2x.png", "a@3x.png"}) std::ofstream(dir / name, std::ios::binary) << png;
  EXPECT_EQ(Image::load((dir / "a.png").string())->size(), (Size{40, 20}));
  // The same 40 x 20 picture at scale 2 is 20 x 10 points.
  EXPECT_EQ(Image::load((dir / "a@2x.png").string())->size(), (Size{20, 10}));
  EXPECT_EQ(Image::load((dir / "a@3x.png").string())->scale(), 3);
  // A missing file fails in files::read, so load gives nullptr.
  EXPECT_FALSE(Image::load((dir / "missing.png").string()));
  std::filesystem::remove_all(dir);
}

TEST(ImageTransform, ScaleModesGiveTheExpectedGeometry) {
  auto img = quadrants(640, 480);
  struct Case { ContentMode mode; int w; int h; int outW; int outH; } cases[] = {
      {ContentMode::ScaleToFill, 100, 100, 100, 100},
      {ContentMode::AspectFit, 100, 100, 100, 75},
      {ContentMode::AspectFill, 100, 100, 100, 100},
      {ContentMode::AspectFit, 1280, 1280, 1280, 960},
  };
  for (const auto& c : cases) {
    auto s = img->scaled(c.w, c.h, c.mode);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pixelWidth(), c.outW);
    EXPECT_EQ(s->pixelHeight(), c.outH);
    EXPECT_TRUE(near(s->pixel(5, 5), Color::red()));
    EXPECT_TRUE(near(s->pixel(c.outW - 5, c.outH - 5), Color::white()));
  }
  // Fill crops the sides of a wide picture: the left edge is well inside the red quadrant.
  auto fill = quadrants(400, 100)->scaled(100, 100, ContentMode::AspectFill);
  EXPECT_TRUE(near(fill->pixel(0, 10), Color::red()));
  EXPECT_TRUE(near(fill->pixel(99, 10), Color::green()));
  // A zero side fails the size check before any work.
  EXPECT_FALSE(img->scaled(0, 10));
}

// Opaque pictures are scaled from their own pixels, the others from a premultiplied copy: both
// give the same pixels away from the one that differs, and straight alpha comes back.
TEST(ImageTransform, ScalingOpaqueAndTranslucentPicturesAgrees) {
  auto opaque = quadrants(300, 200);
  std::vector<std::uint8_t> px(opaque->pixels(), opaque->pixels() + opaque->byteCount());
  // One pixel with alpha 254 sends this picture down the premultiplied-copy path, while `opaque`
  // is scaled from its own pixels in place.
  px[3] = 254;  // the top-left pixel
  auto almost = Image::fromPixels(300, 200, std::move(px));
  for (ContentMode mode : {ContentMode::ScaleToFill, ContentMode::AspectFit, ContentMode::AspectFill}) {
    auto a = opaque->withOrientation(Orientation::Right)->scaled(90, 70, mode);
    auto b = almost->withOrientation(Orientation::Right)->scaled(90, 70, mode);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->pixelWidth(), b->pixelWidth());
    int differing = 0;
    for (int y = 0; y < a->pixelHeight(); ++y)
      for (int x = 0; x < a->pixelWidth(); ++x)
        if (a->pixel(x, y) != b->pixel(x, y)) {
          ++differing;
          // The filter spreads the one differing pixel over a few neighbours, so at most four
          // pixels may differ, all within the top-right corner.
          EXPECT_GE(x, a->pixelWidth() - 3) << "turned right, the top-left pixel is at the top right";
          EXPECT_LE(y, 2);
        }
    EXPECT_LE(differing, 4);
    EXPECT_TRUE(near(a->pixel(a->pixelWidth() - 5, 5), Color::red()));
    EXPECT_TRUE(near(a->pixel(4, 4), Color::blue()));
  }
  auto translucent = Image::create(40, 40, 1, Color::fromRGBA(1, 0.5, 0, 0.5))->scaled(10, 10);
  ASSERT_TRUE(translucent);
  // A uniform translucent colour must come back in straight alpha within 2, after premultiplying,
  // scaling and unpremultiplying.
  EXPECT_TRUE(near(translucent->pixel(5, 5), Color::fromRGBA(1, 0.5, 0, 0.5), 2));
}

TEST(ImageTransform, CropTurnAndFlipMoveThePixels) {
  auto img = quadrants(40, 20);
  auto crop = img->cropped(Rect(20, 0, 100, 10));  // clipped to the bitmap
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->pixelWidth(), 20);
  EXPECT_EQ(crop->pixelHeight(), 10);
  // The crop starts at x 20, the first column of the green quadrant.
  EXPECT_EQ(crop->pixel(0, 0), Color::green());
  EXPECT_FALSE(img->cropped(Rect(50, 50, 10, 10)));

  struct Case { int turns; int w; Color topLeft; } turns[] = {
      {1, 20, Color::blue()}, {2, 40, Color::white()}, {3, 20, Color::green()}, {-1, 20, Color::green()}, {4, 40, Color::red()}};
  for (const auto& c : turns) {
    auto t = img->rotatedQuarterTurns(c.turns);
    EXPECT_EQ(t->pixelWidth(), c.w) << c.turns;
    EXPECT_EQ(t->pixel(0, 0), c.topLeft) << c.turns;
  }
  EXPECT_EQ(img->flipped(true)->pixel(0, 0), Color::green());
  EXPECT_EQ(img->flipped(false)->pixel(0, 0), Color::blue());
}

TEST(ImageTransform, RotationByAnAngleGrowsTheBox) {
  auto img = Image::create(40, 20, 1, Color::red());
  auto quarter = img->rotated(M_PI / 2);
  // The rotation's sin and cos leave tiny residues, and without the epsilon in rotated() this side
  // would round up to 21.
  EXPECT_EQ(quarter->pixelWidth(), 20);
  EXPECT_EQ(quarter->pixelHeight(), 40);
  auto r45 = img->rotated(M_PI / 4);
  EXPECT_EQ(r45->pixelWidth(), 43);  // (40 + 20) / sqrt(2) = 42.4
  EXPECT_EQ(r45->pixelHeight(), 43);
  EXPECT_EQ(r45->pixel(21, 21), Color::red());
  // The box corner lies outside the turned picture, so it stays transparent.
  EXPECT_EQ(r45->pixel(0, 0).alpha8(), 0);
}

TEST(ImageTransform, LoweringJpegQualityReachesASizeLimit) {
  // The loop the app runs: start high, step the quality down until the bytes fit.
  auto img = busy(200, 200);
  double q = 1.0;
  std::string data = img->encodeJPEG(q);
  const std::size_t limit = 32768;
  int encodings = 1;
  while (data.size() > limit && q > 0) {
    // Repeated subtraction of 0.2 need not land exactly on 0, so the last pass may hand encodeJPEG
    // a quality below 0, which it clamps.
    q -= 0.2;
    data = img->encodeJPEG(q);
    ++encodings;
  }
  EXPECT_LE(data.size(), limit);
  // At full quality the noise exceeds the 32 KiB limit, so at least one lower-quality pass is
  // required.
  EXPECT_GT(encodings, 1);
  EXPECT_TRUE(Image::decode(data));
}

}  // namespace
}  // namespace pf
