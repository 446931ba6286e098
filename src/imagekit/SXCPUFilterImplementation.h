// The kit's filter presets: each is one fixed recipe of curves, colour routines, blurs and
// texture blends run in a single CommonFilter pass over the picture. Every method returns a new
// picture of the same size (nullptr for a null one) and leaves its argument alone; presets keep
// no state and may run on any thread, several at once.
#pragma once

#include <memory>

namespace pf {
class Image;
}

class SXCPUFilterImplementation {
 public:
  using ImagePtr = std::shared_ptr<pf::Image>;

  static ImagePtr filterWeiMei(const ImagePtr& image);
  static ImagePtr filterBluetone(const ImagePtr& image);
  static ImagePtr filterQingXin(const ImagePtr& image);
  static ImagePtr filterSweety(const ImagePtr& image);
  static ImagePtr filterSunny(const ImagePtr& image);
  // The streaks come from a generator of the pass's own; without a seed each call takes the next
  // of a process-wide sequence.
  static ImagePtr filterEmission(const ImagePtr& image);
  static ImagePtr filterEmission(const ImagePtr& image, unsigned seed);
  static ImagePtr filterSketch(const ImagePtr& image);
  static ImagePtr filterClassicLomo(const ImagePtr& image);
  static ImagePtr filterXuanCaiLomo(const ImagePtr& image);
  static ImagePtr filterBanBo(const ImagePtr& image);
  static ImagePtr filterJiuShiGuang(const ImagePtr& image);
  static ImagePtr filterrouguang(const ImagePtr& image);
  static ImagePtr filterLaoZhaoPian(const ImagePtr& image);
  static ImagePtr filterXuanGuang(const ImagePtr& image);
  static ImagePtr filterXueHua(const ImagePtr& image);
  static ImagePtr filterNiHong(const ImagePtr& image);
  static ImagePtr filterStrongConstract(const ImagePtr& image);
  static ImagePtr filterYouHua(const ImagePtr& image);
  static ImagePtr filterPopStyle(const ImagePtr& image);
  static ImagePtr filterYellow(const ImagePtr& image);
  static ImagePtr filterSCRed(const ImagePtr& image);
  static ImagePtr filterSCPurple(const ImagePtr& image);
  static ImagePtr filterXinGuang(const ImagePtr& image);
  static ImagePtr filterSpoondrift(const ImagePtr& image);
  static ImagePtr filterOldWithFrame(const ImagePtr& image);
  static ImagePtr filterEtoc(const ImagePtr& image);
  static ImagePtr filterSCYellow(const ImagePtr& image);
  static ImagePtr filterSCGreen(const ImagePtr& image);
  static ImagePtr filterSCCyan(const ImagePtr& image);
  static ImagePtr filterSCBlue(const ImagePtr& image);
  static ImagePtr filterGray(const ImagePtr& image);
  static ImagePtr filterAutumn(const ImagePtr& image);
  static ImagePtr filterHDR(const ImagePtr& image);
  static ImagePtr filterClassicHDR(const ImagePtr& image);
  static ImagePtr filterDiana(const ImagePtr& image);
  static ImagePtr filterNashville(const ImagePtr& image);
  static ImagePtr filterMemory(const ImagePtr& image);
  static ImagePtr filterLake(const ImagePtr& image);
  static ImagePtr filterAmaro(const ImagePtr& image);
  static ImagePtr filterLightLeak(const ImagePtr& image);
  static ImagePtr filterAnsel(const ImagePtr& image);
  // Reached only by name (no FilterType).
  static ImagePtr filterMengLong(const ImagePtr& image);
  static ImagePtr filterPostive(const ImagePtr& image);
  static ImagePtr filterLOMOPath(const ImagePtr& image);
  static ImagePtr filterCastle(const ImagePtr& image);
  static ImagePtr filterGothic(const ImagePtr& image);
};
