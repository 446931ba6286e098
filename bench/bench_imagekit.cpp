// The image kit's pixel routines on one core, at 640 x 480 (a camera preview) and 3000 x 4000
// (a 12-megapixel photo), in megapixels per second: each curve, colour and blend routine alone,
// and whole FilterImage passes (the conversions in and out around a block). Where OpenCV has the
// same operation it runs beside the routine on the same buffers, single-threaded: cv::LUT for
// curves and tables, cv::transform for the colour matrix, cv::cvtColor to YCrCb, cv::multiply,
// cv::max and cv::min; the box blurs beside cv::blur. Then the camera's ten presets and skin
// smoothing at 640 x 480 and on a 110-pixel thumbnail, one after another and ten at once.
// Run on one core with repetitions, for example
//   taskset -c 2 build/release/bench/bench_imagekit --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// the program ends with each routine's ratio to its OpenCV reference (medians). Built without
// OpenCV it runs the kit's own routines only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/median_times.h"
#include "imagekit/CommonFilter.h"
#include "imagekit/KitBlendModes.h"
#include "imagekit/KitNeighbourhood.h"
#include "imagekit/KitPixelCore.h"
#include "imagekit/SXImageProcessingKit.h"
#include "platform/gfx/image.h"

#ifdef KL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Size {
  int w, h;
  const char* label;
};
const Size kSizes[] = {{640, 480, "640x480"}, {3000, 4000, "3000x4000"}};

// A photo-like picture (smooth colour with grain) and an opaque texture layer, as words.
std::vector<std::uint32_t> makeWords(int w, int h, std::uint32_t seed, bool texture) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * h);
  std::uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      const int grain = static_cast<int>((s >> 24) & 31) - 16;
      int r = x * 255 / w + grain, g = y * 255 / h + grain, b = texture ? 128 + grain * 3 : (x + y) * 255 / (w + h) + grain;
      r = r < 0 ? 0 : (r > 255 ? 255 : r);
      g = g < 0 ? 0 : (g > 255 ? 255 : g);
      b = b < 0 ? 0 : (b > 255 ? 255 : b);
      v[static_cast<std::size_t>(y) * w + x] = kitWord(255, r, g, b);
    }
  return v;
}

struct Buffers {
  std::vector<std::uint32_t> source, layer, work;
};

Buffers& buffers(const Size& size) {
  static std::map<int, Buffers> all;
  Buffers& b = all[size.w];
  if (b.source.empty()) {
    b.source = makeWords(size.w, size.h, 7, false);
    b.layer = makeWords(size.w, size.h, 11, true);
    b.work = b.source;
  }
  return b;
}

void countPixels(benchmark::State& state, const Size& size) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(size.w) * size.h / 1e6 * state.iterations(),
                                               benchmark::Counter::kIsRate);
}

using Routine = std::function<void(std::uint32_t* base, const std::uint32_t* layer, int w, int h)>;

// Each iteration starts from the same picture (copied outside the timing), so a routine never
// runs on its own earlier output.
void runRoutine(benchmark::State& state, const Size& size, const Routine& routine) {
  Buffers& b = buffers(size);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(b.work.data(), b.source.data(), b.work.size() * 4);
    state.ResumeTiming();
    routine(b.work.data(), b.layer.data(), size.w, size.h);
    benchmark::ClobberMemory();
  }
  countPixels(state, size);
}

const std::pair<const char*, Routine> kRoutines[] = {
    {"applyCurveFile", [](auto* p, auto*, int w, int h) { applyCurveFile(p, w, h, "banbo.hhsl"); }},
    {"applyCurveFileChannelFirst", [](auto* p, auto*, int w, int h) { applyCurveFileChannelFirst(p, w, h, "Lake.hhsl"); }},
    {"applyLookupTable", [](auto* p, auto*, int w, int h) {
       static const auto table = [] {
         std::vector<int> t(256);
         for (int i = 0; i < 256; ++i) t[i] = 255 - i;
         return t;
       }();
       applyLookupTable(p, w, h, table.data());
     }},
    {"toneCurve", [](auto* p, auto*, int w, int h) { toneCurve(p, w, h, 40); }},
    {"sigmoidCurve", [](auto* p, auto*, int w, int h) { sigmoidCurve(p, w, h, 90); }},
    {"crossProcess", [](auto* p, auto*, int w, int h) { crossProcess(p, w, h); }},
    {"adjustSaturation", [](auto* p, auto*, int w, int h) { adjustSaturation(p, w, h, -0.3f); }},
    {"saturationBoost", [](auto* p, auto*, int w, int h) { saturationBoost(p, w, h); }},
    {"colorMatrix", [](auto* p, auto*, int w, int h) { colorMatrix(p, w, h, kitGreyMatrix); }},
    {"selectiveColor", [](auto* p, auto*, int w, int h) { selectiveColor(p, w, h, kitGreyMatrix, 1, 0, 0, 0.25f, 0.35f); }},
    {"rgbToKitYcc", [](auto* p, auto*, int w, int h) { rgbToKitYcc(p, w, h); }},
    {"kitYccToRgb", [](auto* p, auto*, int w, int h) { kitYccToRgb(p, w, h); }},
    {"sketchLuma", [](auto* p, auto*, int w, int h) { sketchLuma(p, w, h); }},
    {"twoToneThreshold", [](auto* p, auto*, int w, int h) { twoToneThreshold(p, w, h); }},
    {"emissionStreaks", [](auto* p, auto*, int w, int h) { emissionStreaks(p, w, h, 7); }},
    {"blendDarken", [](auto* p, auto* l, int w, int h) { blendDarken(p, l, w, h); }},
    {"blendLighten", [](auto* p, auto* l, int w, int h) { blendLighten(p, l, w, h); }},
    {"blendMultiply", [](auto* p, auto* l, int w, int h) { blendMultiply(p, l, w, h); }},
    {"blendColorBurn", [](auto* p, auto* l, int w, int h) { blendColorBurn(p, l, w, h, 0.6f); }},
    {"blendLinearBurn", [](auto* p, auto* l, int w, int h) { blendLinearBurn(p, l, w, h, 0.75f); }},
    {"blendScreen", [](auto* p, auto* l, int w, int h) { blendScreen(p, l, w, h); }},
    {"blendScreenClamped", [](auto* p, auto* l, int w, int h) { blendScreenClamped(p, l, w, h, w, h * 3 / 4); }},
    {"blendScreenRepeat", [](auto* p, auto* l, int w, int h) { blendScreenRepeat(p, l, w, h, h / 3); }},
    {"blendOverlay", [](auto* p, auto* l, int w, int h) { blendOverlay(p, l, w, h); }},
    {"blendOverlayOpacity", [](auto* p, auto* l, int w, int h) { blendOverlayOpacity(p, l, w, h, 0.8f); }},
    {"blendSoftLight", [](auto* p, auto* l, int w, int h) { blendSoftLight(p, l, w, h); }},
    {"blendSoftLightOpacity", [](auto* p, auto* l, int w, int h) { blendSoftLightOpacity(p, l, w, h, 0.8f); }},
    {"blendNormal", [](auto* p, auto* l, int w, int h) { blendNormal(p, l, w, h); }},
    {"blendAddDimmed", [](auto* p, auto* l, int w, int h) { blendAddDimmed(p, l, w, h); }},
    {"boxBlur_r1", [](auto* p, auto*, int w, int h) { boxBlur(p, w, h, 1); }},
    {"boxBlur_r4", [](auto* p, auto*, int w, int h) { boxBlur(p, w, h, 4); }},
    {"boxBlur_r7", [](auto* p, auto*, int w, int h) { boxBlur(p, w, h, 7); }},
    {"boxBlur_r15", [](auto* p, auto*, int w, int h) { boxBlur(p, w, h, 15); }},
    {"selectiveBoxBlur_r1", [](auto* p, auto*, int w, int h) { selectiveBoxBlur(p, w, h, 1, 7); }},
    {"selectiveBoxBlur_r4", [](auto* p, auto*, int w, int h) { selectiveBoxBlur(p, w, h, 4, 7); }},
    {"selectiveBoxBlur_r7", [](auto* p, auto*, int w, int h) { selectiveBoxBlur(p, w, h, 7, 7); }},
    {"selectiveBoxBlur_r15", [](auto* p, auto*, int w, int h) { selectiveBoxBlur(p, w, h, 15, 7); }},
    {"gaussianSmooth", [](auto* p, auto*, int w, int h) { gaussianSmooth(p, w, h); }},
};

// Whole passes: the picture's bytes in, the block, the new picture out.
void runPass(benchmark::State& state, const Size& size, const CommonFilter::Block& block) {
  static std::map<int, std::shared_ptr<pf::Image>> images;
  std::shared_ptr<pf::Image>& image = images[size.w];
  if (!image) {
    const auto& words = buffers(size).source;
    std::vector<std::uint8_t> rgba(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
      rgba[4 * i] = static_cast<std::uint8_t>(kitR(words[i]));
      rgba[4 * i + 1] = static_cast<std::uint8_t>(kitG(words[i]));
      rgba[4 * i + 2] = static_cast<std::uint8_t>(kitB(words[i]));
      rgba[4 * i + 3] = 255;
    }
    image = pf::Image::fromPixels(size.w, size.h, std::move(rgba));
  }
  for (auto _ : state) {
    auto out = CommonFilter::FilterImage_withBlock(image, block);
    if (!out) state.SkipWithError("pass failed");
    benchmark::DoNotOptimize(out);
  }
  countPixels(state, size);
}

#ifdef KL_HAVE_OPENCV
// The references work on the same words as 8-bit four-channel pictures (B, G, R, A in memory).
void runOpenCv(benchmark::State& state, const Size& size, const std::function<void(cv::Mat&, const cv::Mat&)>& op) {
  Buffers& b = buffers(size);
  cv::Mat work(size.h, size.w, CV_8UC4, b.work.data());
  const cv::Mat layer(size.h, size.w, CV_8UC4, b.layer.data());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(b.work.data(), b.source.data(), b.work.size() * 4);
    state.ResumeTiming();
    op(work, layer);
    benchmark::ClobberMemory();
  }
  countPixels(state, size);
}

cv::Mat lut4() {
  cv::Mat t(1, 256, CV_8UC4);
  for (int i = 0; i < 256; ++i) t.at<cv::Vec4b>(0, i) = cv::Vec4b(255 - i, i / 2, 255 - i / 3, i);
  return t;
}

// Reference name, the kit routines it stands beside, and the operation.
struct Reference {
  const char* name;
  std::vector<const char*> against;
  std::function<void(cv::Mat&, const cv::Mat&)> op;
};

const std::vector<Reference>& references() {
  static const std::vector<Reference> refs = {
      {"cvLUT", {"applyCurveFile", "applyCurveFileChannelFirst", "applyLookupTable", "toneCurve", "sigmoidCurve", "crossProcess"},
       [](cv::Mat& p, const cv::Mat&) {
         static const cv::Mat t = lut4();
         cv::LUT(p, t, p);
       }},
      {"cvTransform", {"colorMatrix"},
       [](cv::Mat& p, const cv::Mat&) {
         // The grey matrix with its constant column, as the kit applies it.
         static const cv::Mat m = (cv::Mat_<float>(4, 5) << 0.11f, 0.59f, 0.3f, 0, 0, 0.11f, 0.59f, 0.3f, 0, 0, 0.11f,
                                   0.59f, 0.3f, 0, 0, 0, 0, 0, 1, 0);
         cv::transform(p, p, m);
       }},
      {"cvCvtColorYCrCb", {"rgbToKitYcc"},
       [](cv::Mat& p, const cv::Mat&) {
         static thread_local cv::Mat out;
         cv::cvtColor(p, out, cv::COLOR_BGR2YCrCb);
       }},
      {"cvMultiply", {"blendMultiply"}, [](cv::Mat& p, const cv::Mat& l) { cv::multiply(p, l, p, 1.0 / 255); }},
      {"cvMax", {"blendLighten"}, [](cv::Mat& p, const cv::Mat& l) { cv::max(p, l, p); }},
      {"cvMin", {"blendDarken"}, [](cv::Mat& p, const cv::Mat& l) { cv::min(p, l, p); }},
      {"cvBlur_r1", {"boxBlur_r1", "selectiveBoxBlur_r1"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(3, 3)); }},
      {"cvBlur_r4", {"boxBlur_r4", "selectiveBoxBlur_r4"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(9, 9)); }},
      {"cvBlur_r7", {"boxBlur_r7", "selectiveBoxBlur_r7"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(15, 15)); }},
      {"cvBlur_r15", {"boxBlur_r15", "selectiveBoxBlur_r15"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(31, 31)); }},
  };
  return refs;
}
#endif

// The camera strip's ten presets and skin smoothing, on a picture of w x h, one after another or
// all ten at once on threads of their own (what the strip does on the global queue).
const int kCameraPresets[10] = {10, 13, 31, 34, 35, 36, 37, 38, 39, 40};

std::shared_ptr<pf::Image> presetPicture(int w, int h) {
  const auto words = makeWords(w, h, 5, false);
  std::vector<std::uint8_t> rgba(words.size() * 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    rgba[4 * i] = static_cast<std::uint8_t>(kitR(words[i]));
    rgba[4 * i + 1] = static_cast<std::uint8_t>(kitG(words[i]));
    rgba[4 * i + 2] = static_cast<std::uint8_t>(kitB(words[i]));
    rgba[4 * i + 3] = 255;
  }
  return pf::Image::fromPixels(w, h, std::move(rgba));
}

void runPresets(benchmark::State& state, int w, int h, bool together) {
  const auto picture = presetPicture(w, h);
  for (auto _ : state) {
    if (together) {
      std::vector<std::thread> threads;
      for (int type : kCameraPresets)
        threads.emplace_back([&, type] { benchmark::DoNotOptimize(SXImageProcessingKit::filterImage_filterType(picture, type)); });
      for (auto& t : threads) t.join();
    } else {
      for (int type : kCameraPresets) benchmark::DoNotOptimize(SXImageProcessingKit::filterImage_filterType(picture, type));
    }
  }
  state.counters["sets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void runBetterSkin(benchmark::State& state, int w, int h) {
  const auto picture = presetPicture(w, h);
  for (auto _ : state) benchmark::DoNotOptimize(SXImageProcessingKit::BetterSkinImage_ratio(picture, 0.5f));
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef KL_HAVE_OPENCV
  cv::setNumThreads(0);  // one thread: the kit's routines are single-threaded too
#endif
  for (const Size& size : kSizes) {
    for (const auto& [name, routine] : kRoutines)
      benchmark::RegisterBenchmark((std::string("BM_") + name + "/" + size.label).c_str(),
                                   [size, routine = routine](benchmark::State& s) { runRoutine(s, size, routine); })
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_PassEmpty/") + size.label).c_str(),
                                 [size](benchmark::State& s) { runPass(s, size, [](PixelBuffer, int, int) {}); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_PassCurveAndSoftLight/") + size.label).c_str(), [size](benchmark::State& s) {
      const auto* layer = buffers(size).layer.data();
      runPass(s, size, [layer](PixelBuffer p, int w, int h) {
        adjustSaturation(p, w, h, -0.2f);
        applyCurveFile(p, w, h, "banbo.hhsl");
        blendSoftLight(p, layer, w, h);
        blendMultiply(p, layer, w, h);
      });
    })->Unit(benchmark::kMillisecond);
#ifdef KL_HAVE_OPENCV
    for (const Reference& ref : references())
      benchmark::RegisterBenchmark((std::string("BM_") + ref.name + "/" + size.label).c_str(),
                                   [size, op = ref.op](benchmark::State& s) { runOpenCv(s, size, op); })
          ->Unit(benchmark::kMillisecond);
#endif
  }
  for (auto [w, h, label] : {std::tuple{640, 480, "640x480"}, std::tuple{110, 82, "110px"}}) {
    benchmark::RegisterBenchmark((std::string("BM_CameraPresets/") + label).c_str(),
                                 [w = w, h = h](benchmark::State& s) { runPresets(s, w, h, false); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_CameraPresetsTogether/") + label).c_str(),
                                 [w = w, h = h](benchmark::State& s) { runPresets(s, w, h, true); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_BetterSkin/") + label).c_str(),
                                 [w = w, h = h](benchmark::State& s) { runBetterSkin(s, w, h); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  klbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Size& size : kSizes) {
    for (const auto& [name, routine] : kRoutines) {
      const double t = reporter.seconds(std::string("BM_") + name + "/" + size.label);
      // The goal per routine: 300 Mpx/s, 50 for the box blurs; the effects are measured only.
      const std::string n = name;
      const bool measuredOnly = n == "sketchLuma" || n == "twoToneThreshold" || n == "emissionStreaks" || n == "gaussianSmooth";
      const double goal = n.rfind("boxBlur", 0) == 0 || n.rfind("selectiveBoxBlur", 0) == 0 ? 50 : 300;
      const double rate = size.w * size.h / 1e6 / t;
      if (t > 0)
        std::printf("%-28s %-10s %8.0f Mpx/s%s\n", name, size.label, rate,
                    measuredOnly || rate >= goal ? "" : (goal == 50 ? "  (below 50)" : "  (below 300)"));
    }
#ifdef KL_HAVE_OPENCV
    for (const Reference& ref : references()) {
      const double r = reporter.seconds(std::string("BM_") + ref.name + "/" + size.label);
      for (const char* kit : ref.against) {
        const double t = reporter.seconds(std::string("BM_") + kit + "/" + size.label);
        if (t > 0 && r > 0)
          // The 1.5 bound is the pixel routines'; the blurs are compared for information.
          std::printf("%-28s %-10s %.2fx %s (medians)%s\n", kit, size.label, t / r, ref.name,
                      t / r <= 1.5 || std::string(ref.name).rfind("cvBlur", 0) == 0 ? "" : "  (above 1.5)");
      }
    }
#endif
  }
  benchmark::Shutdown();
  return 0;
}
