/*
 * Checks the shipped bundle and the loaders. Every preset curve file must be exactly 1,024 bytes
 * with rising tables, every layer must fail to decode until restored and then give opaque pixels,
 * covers must decode with transparency only in the listed frames, and the two JPEG covers must
 * start with the JPEG marker. It also round-trips the layer XOR and feeds the loaders missing,
 * tiny, junk, truncated and wrongly prepared files in a TempBundle, expecting nullptr and a log
 * line naming each.
 */
#include "imagekit/KitResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imagekit/KitTestSupport.h"
#include "platform/gfx/image.h"

namespace {

using imagekit_test::LogCapture;
using imagekit_test::TempBundle;

// What the presets read from the bundle.
const char* const kCurves[] = {
    "jingdianHDR.hhsl", "bluetone.curve",   "qingxin.hhsl",    "dreamy.curve",       "sunny.amp",
    "ClassicLomo.hhsl", "xuancaiLOMO.hhsl", "banbo.hhsl",      "jiushiguang.hhsl",   "laozhaopian.hhsl",
    "xuanguang.hhsl",   "xuehua.hhsl",      "nihong.hhsl",     "strong_constract.amp", "youhua.hhsl",
    "E_yellow.amp",     "xinguang.hhsl",    "old_with_frame.amp", "autumn.curve",    "HDR.hhsl",
    "mofangjingdianHDR.hhsl", "shiguang.hhsl", "nashiv.hhsl",  "Memory.hhsl",        "Lake.hhsl",
    "amaro.hhsl",       "lightleak.hhsl",   "Ansel.hhsl",      "menglong.hhsl",      "lomopath.hhsl",
    "Castle.hhsl",      "Gothic.hhsl"};
// Layer names have no extension, and loadLayerPixels restores their bytes before decoding.
const char* const kLayers[] = {
    "ClassicLomo",      "xuancailayer",   "xuancailayer2",  "banbolayer",     "banbolayer2",   "jiushiguanglayer",
    "laozhaopianlayer1", "xuanguanglayer", "xuehualayer",   "nihonglayer",    "youhualayer1",  "xinguanglayer",
    "shiguanglayer1",   "shiguanglayer2", "memorylayer1",   "Lakelayer",      "amarolayer",    "ansellayer",
    "lomopathlayer",    "castlelayer1",   "gothiclayer"};
const char* const kCovers[] = {"sunny.jpg",       "texture_frame.png",         "ClassicLomoLayer2.png", "jiushiguanglayer2.png",
                               "laozhaopianlayercover.png", "youhualayercover.png", "e_yellow.jpg", "spoondrift.png",
                               "old_with_frame.png", "amarolayer2.png", "lightleaklayer.png", "menglong.png", "castlelayer2.png"};
// The covers laid over with the normal blend: frames with a clear middle.
const char* const kFrames[] = {"texture_frame.png", "laozhaopianlayercover.png", "youhualayercover.png", "old_with_frame.png"};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(KitBundle, HoldsEveryCurveOfTheRightSize) {
  EXPECT_EQ(std::size(kCurves), 32u);
  for (const char* name : kCurves) {
    // file_size checks the exact length, since loadCurveFile also accepts longer files.
    EXPECT_EQ(std::filesystem::file_size(kitResourcePath(name)), 1024u) << name;
    auto curve = loadCurveFile(name);
    ASSERT_TRUE(curve) << name;
    // A curve that turns the picture inside out would be a broken file.
    for (int t = 0; t < 4; ++t) EXPECT_LT(curve->tables[t][0], curve->tables[t][255]) << name << " table " << t;
  }
}

TEST(KitBundle, LayersAreScrambledOpaquePictures) {
  EXPECT_EQ(std::size(kLayers), 21u);
  for (const char* name : kLayers) {
    const std::string raw = readAll(kitResourcePath(name));
    ASSERT_GT(raw.size(), kLayerScrambledBytes) << name;
    // The raw bytes must not decode, which shows the restore step is what makes a layer readable.
    EXPECT_EQ(pf::Image::decode(raw), nullptr) << name << " should not decode before it is restored";
    OwnedPixelBuffer px = loadLayerPixels(24, 60, name);
    ASSERT_TRUE(px) << name;
    // px[i] >> 24 is the alpha byte of 0xAARRGGBB.
    for (int i = 0; i < 24 * 60; ++i) ASSERT_EQ(px[i] >> 24, 255u) << name << " pixel " << i;
  }
}

TEST(KitBundle, CoversDecodeAndOnlyTheFramesCarryTransparency) {
  EXPECT_EQ(std::size(kCovers), 13u);
  for (const char* name : kCovers) {
    OwnedPixelBuffer px = loadCoverPixels(40, 30, name);
    ASSERT_TRUE(px) << name;
    const bool frame = std::find_if(std::begin(kFrames), std::end(kFrames),
                                    [&](const char* f) { return std::strcmp(f, name) == 0; }) != std::end(kFrames);
    int clear = 0, opaque = 0;
    for (int i = 0; i < 40 * 30; ++i) {
      clear += (px[i] >> 24) == 0;
      opaque += (px[i] >> 24) == 255;
    }
    if (frame) {
      EXPECT_GT(px[0] >> 24, 200u) << name << ": the corner is frame";
      // Index 15 * 40 + 20 is the centre of the 40 x 30 buffer. A clear pixel must be all zero,
      // because colour is premultiplied by alpha.
      EXPECT_EQ(px[15 * 40 + 20], 0u) << name << ": the middle is clear";
      EXPECT_GT(clear, 40 * 30 / 2) << name;
    } else {
      EXPECT_EQ(opaque, 40 * 30) << name;
    }
  }
}

TEST(KitBundle, TheJpegCoversAreJpegs) {
  for (const char* name : {"sunny.jpg", "e_yellow.jpg"}) {
    const std::string raw = readAll(kitResourcePath(name));
    ASSERT_GE(raw.size(), 3u);
    // FF D8 FF is the JPEG start-of-image marker followed by the first segment's marker byte.
    EXPECT_EQ(raw.substr(0, 3), std::string("\xFF\xD8\xFF")) << name;
  }
}

TEST(KitLayerScheme, RoundTripsAndHidesTheSignature) {
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const auto original = bytes;
  scrambleLayerBytes(bytes.data(), bytes.size());
  // Only the first 30 bytes change; the rest must match the original.
  EXPECT_NE(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 30),
            std::vector<std::uint8_t>(original.begin(), original.begin() + 30));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 30, bytes.end()),
            std::vector<std::uint8_t>(original.begin() + 30, original.end()));
  restoreLayerBytes(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, original);
  // Shorter than 30 bytes: only what is there is touched.
  std::vector<std::uint8_t> few = {1, 2, 3};
  scrambleLayerBytes(few.data(), few.size());
  restoreLayerBytes(few.data(), few.size());
  EXPECT_EQ(few, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(KitLoaders, MissingShortOrUndecodableFilesGiveNothingAndAreLogged) {
  TempBundle bundle;
  // A 4 x 4 black PNG is stored once XORed as a proper layer and once plain as a cover.
  std::string png = pf::Image::create(4, 4, 1, pf::Color::black())->encodePNG();
  std::string scrambled = png;
  scrambleLayerBytes(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
  bundle.write("goodlayer", scrambled);
  bundle.write("plain.png", png);
  bundle.write("tiny", "0123456789");
  bundle.write("junk", std::string(200, 'x'));
  // 40 bytes is past the 30-byte span, so the restore runs, but it is too little for the decoder.
  bundle.write("cut", scrambled.substr(0, 40));
  // A plain PNG loaded as a layer is XORed on load and so no longer decodes.
  bundle.write("unscrambled", png);
  for (const char* name : {"absent", "tiny", "junk", "cut", "unscrambled"}) {
    LogCapture log;
    EXPECT_EQ(loadLayerPixels(8, 8, name), nullptr) << name;
    EXPECT_TRUE(log.contains(name)) << name;
  }
  // A correctly prepared layer loaded as a cover is not restored, so it fails to decode.
  for (const char* name : {"absent.png", "junk", "goodlayer"}) {
    LogCapture log;
    EXPECT_EQ(loadCoverPixels(8, 8, name), nullptr) << name;
    EXPECT_TRUE(log.contains(name)) << name;
  }
  OwnedPixelBuffer layer = loadLayerPixels(8, 8, "goodlayer");
  ASSERT_TRUE(layer);
  // Redrawn to 8 x 8, the last pixel, index 63, is opaque black.
  EXPECT_EQ(layer[63], 0xFF000000u);
  // Both sides non-zero: redrawn to that size; a zero side: the picture's own size.
  OwnedPixelBuffer own = loadCoverPixels(0, 8, "plain.png");
  ASSERT_TRUE(own);
  // Width 0 keeps the picture's own 4 x 4 size, so index 15 is its last pixel.
  EXPECT_EQ(own[15], 0xFF000000u);
  // A size beyond what a picture may have is refused, not allocated.
  LogCapture log;
  // (1 << 20) squared pixels is beyond the limit, so kitPixelCount gives 0 and no resize is tried.
  EXPECT_EQ(loadCoverPixels(1 << 20, 1 << 20, "plain.png"), nullptr);
}

}  // namespace
