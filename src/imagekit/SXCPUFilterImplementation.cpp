/*
 * Builds each preset as a lambda over the picture's packed 32-bit pixels and hands it to
 * CommonFilter::FilterImage_withBlock through run. The lambda edits a working buffer in place, and
 * the result comes back as a new picture. Many recipes chain the same steps: a saturation change,
 * a curve file, then one or two texture layers. Each layer is loaded at the picture's size and
 * blended with a LayerBlend taken from the fixed k* blends or the opacity factories. Resource
 * names ending in .png or .jpg go to the cover loader and all others to the layer loader. The only
 * shared state is the atomic seed counter used by the unseeded Emission overload.
 */
#include "imagekit/SXCPUFilterImplementation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitBlendModes.h"
#include "imagekit/KitNeighbourhood.h"
#include "imagekit/KitPixelCore.h"
#include "imagekit/KitResources.h"

namespace {

using ImagePtr = SXCPUFilterImplementation::ImagePtr;
using LayerBlend = std::function<void(PixelBuffer base, const std::uint32_t* layer, int w, int h)>;

// True when s ends with tail. A tail longer than s gives false instead of an out-of-range compare,
// and an empty tail matches any string.
bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Loads the layer (a name without extension) or cover (".png", ".jpg") at lw x lh, blends it in
// and frees it. A missing resource leaves the buffer as it was (the loader logs it).
void blendResource(PixelBuffer p, int lw, int lh, const std::string& name, const LayerBlend& blend) {
  // The extension decides the loader: "ClassicLomo" goes to loadLayerPixels and
  // "ClassicLomoLayer2.png" to loadCoverPixels. Both are asked for lw x lh pixels, so the blend
  // sees a layer of exactly the size given.
  const bool cover = endsWith(name, ".png") || endsWith(name, ".jpg");
  OwnedPixelBuffer layer = cover ? loadCoverPixels(lw, lh, name) : loadLayerPixels(lw, lh, name);
  // OwnedPixelBuffer releases the layer when it leaves scope, after the blend has returned.
  if (layer) blend(p, layer.get(), lw, lh);
}

// The picture's blend at its own size.
void blendAt(PixelBuffer p, int w, int h, const std::string& name, const LayerBlend& blend) {
  // Passing w and h as the layer size is what lets each blend take a single width and height for
  // both buffers.
  blendResource(p, w, h, name, blend);
}

// The fixed blends wrap the KitBlendModes routines as LayerBlend, so every blend, with or without
// opacity, goes through the same blendAt call.
const LayerBlend kScreen = [](PixelBuffer b, const std::uint32_t* l, int w, int h) { blendScreen(b, l, w, h); };
const LayerBlend kMultiply = [](PixelBuffer b, const std::uint32_t* l, int w, int h) { blendMultiply(b, l, w, h); };
const LayerBlend kSoftLight = [](PixelBuffer b, const std::uint32_t* l, int w, int h) { blendSoftLight(b, l, w, h); };
const LayerBlend kNormal = [](PixelBuffer b, const std::uint32_t* l, int w, int h) { blendNormal(b, l, w, h); };
LayerBlend linearBurn(float op) {
  return [op](PixelBuffer b, const std::uint32_t* l, int w, int h) { blendLinearBurn(b, l, w, h, op); };
}
LayerBlend overlayOpacity(float op) {
  return [op](PixelBuffer b, const std::uint32_t* l, int w, int h) { blendOverlayOpacity(b, l, w, h, op); };
}

// A layer w x trunc(2.5 w) repeated down the picture with the screen blend.
void screenRepeated(PixelBuffer p, int w, int h, const std::string& name) {
  // The layer height is truncated: w = 100 gives 250 and w = 101 gives 252 (from 252.5).
  // blendScreenRepeat receives lh so it can tile the layer down all h rows. The tests check this
  // as row y matching row y + 250 on a 100-wide picture.
  const int lh = static_cast<int>(2.5 * w);
  OwnedPixelBuffer layer = loadLayerPixels(w, lh, name);
  // A missing layer leaves the picture unchanged, as in blendResource.
  if (layer) blendScreenRepeat(p, layer.get(), w, h, lh);
}

// Copy, blur radius 1, sharpen by 1.5 against it, then the curve.
void sharpenedCurve(PixelBuffer p, int w, int h, const char* curve, float saturation, bool withSaturation) {
  // For an empty picture (n == 0) the blur and sharpen are skipped, but saturation and the curve
  // still run with the same w and h.
  const std::size_t n = kitPixelCount(w, h);
  if (n > 0) {
    // The blur runs on a copy because unsharpMix needs the untouched pixels in p and the blurred
    // ones in q at the same time.
    std::vector<std::uint32_t> q(p, p + n);
    boxBlur(q.data(), w, h, 1);
    unsharpMix(p, q.data(), w, h, 1.5);
  }
  // Only WeiMei passes true (with -0.15). HDR and ClassicHDR pass false, so their 0 saturation is
  // never applied.
  if (withSaturation) adjustSaturation(p, w, h, saturation);
  applyCurveFile(p, w, h, curve);
}

// Every preset goes through here, so null input, buffer allocation and conversion back to an image
// are all left to CommonFilter.
ImagePtr run(const ImagePtr& image, const CommonFilter::Block& block) { return CommonFilter::FilterImage_withBlock(image, block); }

// The counter starts at 1 and is incremented atomically, so concurrent unseeded Emission calls
// each take a distinct seed until the unsigned value wraps. Relaxed ordering is used because no
// other data is published through the counter.
std::atomic<unsigned> emissionSeeds{1};

}  // namespace

ImagePtr SXCPUFilterImplementation::filterWeiMei(const ImagePtr& image) {
  // WeiMei is the one sharpenedCurve caller that also lowers saturation, by 0.15, between the
  // sharpen and the curve.
  return run(image, [](PixelBuffer p, int w, int h) { sharpenedCurve(p, w, h, "jingdianHDR.hhsl", -0.15f, true); });
}

ImagePtr SXCPUFilterImplementation::filterBluetone(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { applyCurveFile(p, w, h, "bluetone.curve"); });
}

ImagePtr SXCPUFilterImplementation::filterQingXin(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.3f);
    applyCurveFile(p, w, h, "qingxin.hhsl");
  });
}

ImagePtr SXCPUFilterImplementation::filterSweety(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    // The curve is applied while the pixels are in the kit's YCC form, so its tables act on the
    // converted channels. The pixels are converted back afterwards; dropping either conversion
    // would change the colours.
    rgbToKitYcc(p, w, h);
    applyCurveFile(p, w, h, "dreamy.curve");
    kitYccToRgb(p, w, h);
  });
}

ImagePtr SXCPUFilterImplementation::filterSunny(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    // The sun layer is a square on the shorter side, so a 300 x 400 picture gets a 300 x 300
    // layer. blendScreenClamped receives both sizes, and the tests show that rows past the layer
    // repeat its last row.
    const int m = std::min(w, h);
    OwnedPixelBuffer sun = loadCoverPixels(m, m, "sunny.jpg");
    if (sun) blendScreenClamped(p, sun.get(), w, h, m, m);
    // The frame is blended after the sun so it sits on top, and the curve runs last over both
    // layers.
    blendAt(p, w, h, "texture_frame.png", kNormal);
    applyCurveFile(p, w, h, "sunny.amp");
  });
}

ImagePtr SXCPUFilterImplementation::filterEmission(const ImagePtr& image) {
  // Each unseeded call takes the next counter value, so two calls on the same picture normally
  // give different streaks. The tests use the seeded overload to get repeatable output.
  return filterEmission(image, emissionSeeds.fetch_add(1, std::memory_order_relaxed));
}

ImagePtr SXCPUFilterImplementation::filterEmission(const ImagePtr& image, unsigned seed) {
  // The seed is captured by value, so the same seed on the same picture gives the same bytes.
  return run(image, [seed](PixelBuffer p, int w, int h) { emissionStreaks(p, w, h, seed); });
}

ImagePtr SXCPUFilterImplementation::filterSketch(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { sketchLuma(p, w, h); });
}

ImagePtr SXCPUFilterImplementation::filterClassicLomo(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    // ClassicLomo, JiuShiGuang, Nashville, Memory, Lake, Amaro, LightLeak, Ansel, LOMOPath, Castle
    // and Gothic call applyCurveFileChannelFirst; the other curve presets call applyCurveFile.
    applyCurveFileChannelFirst(p, w, h, "ClassicLomo.hhsl");
    // Order matters here. The linear-burn layer goes in first at 0.75, then the cover is overlaid
    // at 0.8 on the burned result.
    blendAt(p, w, h, "ClassicLomo", linearBurn(0.75f));
    blendAt(p, w, h, "ClassicLomoLayer2.png", overlayOpacity(0.8f));
  });
}

ImagePtr SXCPUFilterImplementation::filterXuanCaiLomo(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFile(p, w, h, "xuancaiLOMO.hhsl");
    blendAt(p, w, h, "xuancailayer", linearBurn(0.6f));
    blendAt(p, w, h, "xuancailayer2", kSoftLight);
  });
}

ImagePtr SXCPUFilterImplementation::filterBanBo(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.2f);
    applyCurveFile(p, w, h, "banbo.hhsl");
    blendAt(p, w, h, "banbolayer", kSoftLight);
    blendAt(p, w, h, "banbolayer2", kMultiply);
  });
}

ImagePtr SXCPUFilterImplementation::filterJiuShiGuang(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.2f);
    applyCurveFileChannelFirst(p, w, h, "jiushiguang.hhsl");
    blendAt(p, w, h, "jiushiguanglayer", linearBurn(0.75f));
    blendAt(p, w, h, "jiushiguanglayer2.png", overlayOpacity(0.1f));
  });
}

ImagePtr SXCPUFilterImplementation::filterrouguang(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    const std::size_t n = kitPixelCount(w, h);
    // An empty picture returns before the copy is made.
    if (n == 0) return;
    // This copy is kept unblurred and unsaturated. The screen blend at the end lays it back over
    // the blurred, desaturated version.
    std::vector<std::uint32_t> original(p, p + n);
    // The radius steps up with width: 600 gives 2, 601 and 1000 give 3, and 1001 gives 4. The
    // tests check these four boundaries.
    const int r = w > 1000 ? 4 : (w > 600 ? 3 : 2);
    adjustSaturation(p, w, h, -0.1f);
    boxBlur(p, w, h, r);
    blendScreen(p, original.data(), w, h);
  });
}

ImagePtr SXCPUFilterImplementation::filterLaoZhaoPian(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.5f);
    applyCurveFile(p, w, h, "laozhaopian.hhsl");
    blendAt(p, w, h, "laozhaopianlayer1", kScreen);
    blendAt(p, w, h, "laozhaopianlayercover.png", kNormal);
  });
}

ImagePtr SXCPUFilterImplementation::filterXuanGuang(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFile(p, w, h, "xuanguang.hhsl");
    blendAt(p, w, h, "xuanguanglayer", kScreen);
  });
}

ImagePtr SXCPUFilterImplementation::filterXueHua(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.3f);
    applyCurveFile(p, w, h, "xuehua.hhsl");
    // XueHua, NiHong and XinGuang share this recipe and differ only in the saturation amount, the
    // curve file and the layer name.
    screenRepeated(p, w, h, "xuehualayer");
  });
}

ImagePtr SXCPUFilterImplementation::filterNiHong(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.25f);
    applyCurveFile(p, w, h, "nihong.hhsl");
    screenRepeated(p, w, h, "nihonglayer");
  });
}

ImagePtr SXCPUFilterImplementation::filterStrongConstract(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { applyCurveFile(p, w, h, "strong_constract.amp"); });
}

ImagePtr SXCPUFilterImplementation::filterYouHua(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.25f);
    applyCurveFile(p, w, h, "youhua.hhsl");
    blendAt(p, w, h, "youhualayer1", kSoftLight);
    blendAt(p, w, h, "youhualayercover.png", kNormal);
  });
}

ImagePtr SXCPUFilterImplementation::filterPopStyle(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { twoToneThreshold(p, w, h); });
}

ImagePtr SXCPUFilterImplementation::filterYellow(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    blendAt(p, w, h, "e_yellow.jpg", kScreen);
    // The screen layer goes in before the curve, so the curve also reshapes the texture.
    applyCurveFile(p, w, h, "E_yellow.amp");
  });
}

namespace {
// The colour weights r0, g0, b0 and the values t1, t2 pass straight to selectiveColor along with
// kitGreyMatrix. The six SC presets differ only in these five numbers.
ImagePtr selective(const ImagePtr& image, float r0, float g0, float b0, float t1, float t2) {
  return run(image, [=](PixelBuffer p, int w, int h) { selectiveColor(p, w, h, kitGreyMatrix, r0, g0, b0, t1, t2); });
}
}  // namespace

// SCRed uses weights (1, 0, 0) with 0.25 and 0.35. The mixed colours split their weight in halves;
// purple, for example, uses (0.5, 0, 0.5).
ImagePtr SXCPUFilterImplementation::filterSCRed(const ImagePtr& image) { return selective(image, 1, 0, 0, 0.25f, 0.35f); }
ImagePtr SXCPUFilterImplementation::filterSCPurple(const ImagePtr& image) { return selective(image, 0.5f, 0, 0.5f, 0.09f, 0.15f); }
ImagePtr SXCPUFilterImplementation::filterSCYellow(const ImagePtr& image) { return selective(image, 0.5f, 0.5f, 0, 0.055f, 0.08f); }
ImagePtr SXCPUFilterImplementation::filterSCGreen(const ImagePtr& image) { return selective(image, 0, 1, 0, 0.45f, 0.55f); }
ImagePtr SXCPUFilterImplementation::filterSCCyan(const ImagePtr& image) { return selective(image, 0, 0.5f, 0.5f, 0.09f, 0.15f); }
ImagePtr SXCPUFilterImplementation::filterSCBlue(const ImagePtr& image) { return selective(image, 0, 0, 1, 0.35f, 0.45f); }

ImagePtr SXCPUFilterImplementation::filterXinGuang(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.3f);
    applyCurveFile(p, w, h, "xinguang.hhsl");
    screenRepeated(p, w, h, "xinguanglayer");
  });
}

ImagePtr SXCPUFilterImplementation::filterSpoondrift(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    // blendAt passes the picture's own w and h in as lw and lh.
    blendAt(p, w, h, "spoondrift.png", [](PixelBuffer b, const std::uint32_t* l, int lw, int lh) { blendAddDimmed(b, l, lw, lh); });
  });
}

ImagePtr SXCPUFilterImplementation::filterOldWithFrame(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFile(p, w, h, "old_with_frame.amp");
    blendAt(p, w, h, "old_with_frame.png", kNormal);
  });
}

ImagePtr SXCPUFilterImplementation::filterEtoc(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { crossProcess(p, w, h); });
}

ImagePtr SXCPUFilterImplementation::filterGray(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    // The grey matrix runs before sigmoidCurve, so the curve sees grey pixels. The frame goes on
    // last and is affected by neither.
    colorMatrix(p, w, h, kitGreyMatrix);
    sigmoidCurve(p, w, h, 90);
    blendAt(p, w, h, "texture_frame.png", kNormal);
  });
}

ImagePtr SXCPUFilterImplementation::filterAutumn(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { applyCurveFile(p, w, h, "autumn.curve"); });
}

ImagePtr SXCPUFilterImplementation::filterHDR(const ImagePtr& image) {
  // HDR and ClassicHDR share sharpenedCurve and differ only in the curve file; their saturation
  // step is off.
  return run(image, [](PixelBuffer p, int w, int h) { sharpenedCurve(p, w, h, "HDR.hhsl", 0, false); });
}

ImagePtr SXCPUFilterImplementation::filterClassicHDR(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { sharpenedCurve(p, w, h, "mofangjingdianHDR.hhsl", 0, false); });
}

ImagePtr SXCPUFilterImplementation::filterDiana(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.2f);
    applyCurveFile(p, w, h, "shiguang.hhsl");
    blendAt(p, w, h, "shiguanglayer1",
            [](PixelBuffer b, const std::uint32_t* l, int lw, int lh) { blendSoftLightOpacity(b, l, lw, lh, 0.8f); });
    blendAt(p, w, h, "shiguanglayer2", [](PixelBuffer b, const std::uint32_t* l, int lw, int lh) { blendDarken(b, l, lw, lh); });
  });
}

ImagePtr SXCPUFilterImplementation::filterNashville(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFileChannelFirst(p, w, h, "nashiv.hhsl");
    // The colour scale, one table per channel (double precision, truncated).
    int r[256], g[256], b[256];
    for (int c = 0; c < 256; ++c) {
      r[c] = static_cast<int>(c * 1.0);
      g[c] = static_cast<int>(c * 0.9059);
      b[c] = static_cast<int>(c * 0.8039);
    }
    const std::size_t n = kitPixelCount(w, h);
    // Alpha is kept, and each colour channel is looked up in its own table, so scaling a pixel
    // costs three array reads.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t v = p[i];
      p[i] = kitWord(kitA(v), r[kitR(v)], g[kitG(v)], b[kitB(v)]);
    }
  });
}

ImagePtr SXCPUFilterImplementation::filterMemory(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.5f);
    applyCurveFileChannelFirst(p, w, h, "Memory.hhsl");
    blendAt(p, w, h, "memorylayer1", kMultiply);
  });
}

ImagePtr SXCPUFilterImplementation::filterLake(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.5f);
    applyCurveFileChannelFirst(p, w, h, "Lake.hhsl");
    blendAt(p, w, h, "Lakelayer", kMultiply);
  });
}

ImagePtr SXCPUFilterImplementation::filterAmaro(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFileChannelFirst(p, w, h, "amaro.hhsl");
    // Amaro's colour burn at 0.6 goes in before the 0.2 overlay cover.
    blendAt(p, w, h, "amarolayer", [](PixelBuffer b, const std::uint32_t* l, int lw, int lh) { blendColorBurn(b, l, lw, lh, 0.6f); });
    blendAt(p, w, h, "amarolayer2.png", overlayOpacity(0.2f));
  });
}

ImagePtr SXCPUFilterImplementation::filterLightLeak(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.5f);
    applyCurveFileChannelFirst(p, w, h, "lightleak.hhsl");
    blendAt(p, w, h, "lightleaklayer.png", [](PixelBuffer b, const std::uint32_t* l, int lw, int lh) { blendLighten(b, l, lw, lh); });
  });
}

ImagePtr SXCPUFilterImplementation::filterAnsel(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    // Saturation -1 comes first. The AnselIsGrey test asserts that every output pixel has equal R,
    // G and B, so the curve and the multiply layer must keep the channels equal.
    adjustSaturation(p, w, h, -1);
    applyCurveFileChannelFirst(p, w, h, "Ansel.hhsl");
    blendAt(p, w, h, "ansellayer", kMultiply);
  });
}

ImagePtr SXCPUFilterImplementation::filterMengLong(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.25f);
    applyCurveFile(p, w, h, "menglong.hhsl");
    blendAt(p, w, h, "menglong.png", kScreen);
  });
}

ImagePtr SXCPUFilterImplementation::filterPostive(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) { saturationBoost(p, w, h); });
}

ImagePtr SXCPUFilterImplementation::filterLOMOPath(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFileChannelFirst(p, w, h, "lomopath.hhsl");
    blendAt(p, w, h, "lomopathlayer", kMultiply);
  });
}

ImagePtr SXCPUFilterImplementation::filterCastle(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    adjustSaturation(p, w, h, -0.5f);
    applyCurveFileChannelFirst(p, w, h, "Castle.hhsl");
    // Saturation is lowered twice, before and after the curve, so the curve's colour shifts are
    // damped as well.
    adjustSaturation(p, w, h, -0.25f);
    blendAt(p, w, h, "castlelayer1", kMultiply);
    // Castle is the only preset that uses the plain overlay blend, without an opacity.
    blendAt(p, w, h, "castlelayer2.png", [](PixelBuffer b, const std::uint32_t* l, int lw, int lh) { blendOverlay(b, l, lw, lh); });
  });
}

ImagePtr SXCPUFilterImplementation::filterGothic(const ImagePtr& image) {
  return run(image, [](PixelBuffer p, int w, int h) {
    applyCurveFileChannelFirst(p, w, h, "Gothic.hhsl");
    blendAt(p, w, h, "gothiclayer", kMultiply);
  });
}
