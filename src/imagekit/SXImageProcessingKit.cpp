#include "imagekit/SXImageProcessingKit.h"

#include "imagekit/SXCPUFilterImplementation.h"

std::shared_ptr<pf::Image> SXImageProcessingKit::filterImage_filterType(const std::shared_ptr<pf::Image>& image,
                                                                        int filterType) {
  using F = SXCPUFilterImplementation;
  using Preset = std::shared_ptr<pf::Image> (*)(const std::shared_ptr<pf::Image>&);
  static const Preset kPresets[41] = {
      F::filterWeiMei,         F::filterBluetone,    F::filterQingXin,     F::filterSweety,     F::filterSunny,
      F::filterEmission,       F::filterSketch,      F::filterClassicLomo, F::filterXuanCaiLomo, F::filterBanBo,
      F::filterJiuShiGuang,    F::filterrouguang,    F::filterLaoZhaoPian, F::filterXuanGuang,  F::filterXueHua,
      F::filterNiHong,         F::filterStrongConstract, F::filterYouHua,  F::filterPopStyle,   F::filterYellow,
      F::filterSCRed,          F::filterSCPurple,    F::filterXinGuang,    F::filterSpoondrift, F::filterOldWithFrame,
      F::filterEtoc,           F::filterSCYellow,    F::filterSCGreen,     F::filterSCCyan,     F::filterSCBlue,
      F::filterGray,           F::filterAutumn,      F::filterHDR,         F::filterClassicHDR, F::filterDiana,
      F::filterNashville,      F::filterMemory,      F::filterLake,        F::filterAmaro,      F::filterLightLeak,
      F::filterAnsel,
  };
  if (filterType < 0 || filterType > 40) return nullptr;
  return kPresets[filterType](image);
}
