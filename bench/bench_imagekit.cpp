// The image kit's pixel routines on one core, at 640 x 480 (a camera preview) and 3000 x 4000
// (a 12-megapixel photo), in megapixels per second: each curve, colour and blend routine alone,
// and whole FilterImage passes (the conversions in and out around a block). Where OpenCV has the
// same operation it runs beside the routine on the same buffers, single-threaded: cv::LUT for
// curves and tables, cv::transform for the colour matrix, cv::cvtColor to YCrCb, cv::multiply,
// cv::max and cv::min, cv::cvtColor back from YCrCb; the box blurs beside cv::blur, the selective
// blur beside cv::blur and its mask and mix done with OpenCV calls, gaussianSmooth beside
// cv::GaussianBlur, sketchLuma and emissionStreaks beside their steps done with OpenCV calls. Then the camera's ten presets and skin
// smoothing at 640 x 480 and on a 110-pixel thumbnail, one after another and ten at once.
// Run on one core with repetitions, for example
//   taskset -c 2 build/release/bench/bench_imagekit --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// the program ends with each routine's ratio to its OpenCV reference (medians), marked when above
// 1.5, and the whole empty pass's cost a pixel on the large picture against the small one's. Built without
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

// The selective blur's steps in OpenCV calls: the box blur, closeness (every colour channel
// within the threshold of the blurred one), the weight n / 5 from the pixel's own, upper and left
// closeness, and the mix p + n / 5 (blurred - p).
void cvSelectiveBlur(cv::Mat& p, int radius, int threshold) {
  static thread_local cv::Mat blurred, diff, close, n, weight, weight4, delta;
  cv::blur(p, blurred, cv::Size(2 * radius + 1, 2 * radius + 1));
  cv::absdiff(p, blurred, diff);
  cv::inRange(diff, cv::Scalar(0, 0, 0, 0), cv::Scalar(threshold - 1, threshold - 1, threshold - 1, 255), close);
  cv::threshold(close, close, 0, 1, cv::THRESH_BINARY);
  close.convertTo(n, CV_32F, 1, 2);
  const int w = p.cols, h = p.rows;
  n(cv::Rect(0, 1, w, h - 1)) += close(cv::Rect(0, 0, w, h - 1));
  n.row(0) += 1;
  n(cv::Rect(1, 0, w - 1, h)) += close(cv::Rect(0, 0, w - 1, h));
  n.col(0) += 1;
  n.convertTo(weight, CV_32F, 0.2);
  cv::Mat planes[4] = {weight, weight, weight, cv::Mat::zeros(h, w, CV_32F)};
  cv::merge(planes, 4, weight4);
  cv::subtract(blurred, p, delta, cv::noArray(), CV_32F);
  cv::multiply(delta, weight4, delta);
  cv::add(p, delta, p, cv::noArray(), CV_8U);
}

// sketchLuma's steps: grey, the 5 x 5 maximum, grey x 245 / (maximum + 1), back to four channels.
void cvSketch(cv::Mat& p) {
  static thread_local cv::Mat grey, top, grey16, top16, ratio;
  static const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
  cv::cvtColor(p, grey, cv::COLOR_BGRA2GRAY);
  cv::dilate(grey, top, square);
  grey.convertTo(grey16, CV_16U, 245);
  top.convertTo(top16, CV_16U, 1, 1);
  cv::divide(grey16, top16, ratio, 1, CV_8U);
  cv::cvtColor(ratio, p, cv::COLOR_GRAY2BGRA);
}

// emissionStreaks' steps: outside the circle of 0.3 x the shorter side, each pixel's distance
// and angle from the centre, the sample on the circle toward it, the streak table by degree, the
// mix with weight 0.1 - 18 (r0 - r) / (20 r - r0 t); then the centre lifted inside the ellipse.
void cvStreaks(cv::Mat& p, unsigned seed) {
  const int w = p.cols, h = p.rows;
  static thread_local cv::Mat dx, dy, r, angle, mapX, mapY, sample, t, g, mix, outside, pf, sf, e, lift;
  cv::Mat xs(1, w, CV_32F), ys(h, 1, CV_32F);
  for (int x = 0; x < w; ++x) xs.at<float>(0, x) = static_cast<float>(x - w / 2);
  for (int y = 0; y < h; ++y) ys.at<float>(y, 0) = static_cast<float>(y - h / 2);
  cv::repeat(xs, h, 1, dx);
  cv::repeat(ys, 1, w, dy);
  cv::cartToPolar(dx, dy, r, angle, true);
  const float r0 = 0.3f * static_cast<float>(std::min(w, h));
  cv::divide(r0, r, t);
  cv::multiply(dx, t, mapX);
  cv::multiply(dy, t, mapY);
  mapX += static_cast<float>(w / 2);
  mapY += static_cast<float>(h / 2);
  cv::remap(p, sample, mapX, mapY, cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  // The table by whole degrees, as the kit builds it from the seed.
  unsigned next = seed;
  cv::Mat steps(1, 360, CV_32F);
  for (int k = 0; k < 360;) {
    next = next * 1103515245u + 12345u;
    const int run = static_cast<int>((next / 65536u) % 32768u) % 10 + 5;
    next = next * 1103515245u + 12345u;
    const int value = static_cast<int>((next / 65536u) % 32768u) % 10 + 1;
    for (int j = k; j < k + run && j < 360; ++j) steps.at<float>(0, j) = static_cast<float>(value);
    k += run;
  }
  // The table looked up at each angle: a nearest-pixel remap into the 360-entry row.
  static thread_local cv::Mat zero;
  zero = cv::Mat::zeros(h, w, CV_32F);
  cv::remap(steps, t, angle, zero, cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  cv::Mat below = r0 * t, num = r0 - r;
  cv::subtract(20 * r, below, below);
  cv::divide(num, below, g, -18);
  g += 0.1f;
  cv::Mat planes[4] = {g, g, g, cv::Mat::zeros(h, w, CV_32F)};
  cv::merge(planes, 4, g);
  p.convertTo(pf, CV_32F);
  sample.convertTo(sf, CV_32F);
  cv::subtract(sf, pf, sf);
  cv::multiply(sf, g, sf);
  cv::add(pf, sf, mix);
  cv::compare(r, r0, outside, cv::CMP_GT);
  mix.copyTo(pf, outside);
  // The lift: e = 5.56 (dx^2 / w^2 + dy^2 / h^2); inside e < 1 the colour times (1 - e) 0.6 + 1.
  cv::multiply(dx, dx, e, 5.56 / (static_cast<double>(w) * w));
  cv::multiply(dy, dy, lift, 5.56 / (static_cast<double>(h) * h));
  e += lift;
  cv::threshold(e, e, 1, 1, cv::THRESH_TRUNC);
  e.convertTo(lift, CV_32F, -0.6, 1.6);
  cv::Mat lift4[4] = {lift, lift, lift, cv::Mat::ones(h, w, CV_32F)};
  cv::merge(lift4, 4, lift);
  cv::multiply(pf, lift, pf);
  pf.convertTo(p, CV_8U);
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
      {"cvCvtColorFromYCrCb", {"kitYccToRgb"},
       [](cv::Mat& p, const cv::Mat&) {
         // OpenCV converts back from three channels only: the picture's three, made once.
         static thread_local std::map<int, cv::Mat> ycc;
         cv::Mat& three = ycc[p.cols];
         if (three.empty()) cv::cvtColor(p, three, cv::COLOR_BGR2YCrCb);
         static thread_local cv::Mat out;
         cv::cvtColor(three, out, cv::COLOR_YCrCb2BGR, 4);
       }},
      {"cvBlur_r1", {"boxBlur_r1"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(3, 3)); }},
      {"cvBlur_r4", {"boxBlur_r4"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(9, 9)); }},
      {"cvBlur_r7", {"boxBlur_r7"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(15, 15)); }},
      {"cvBlur_r15", {"boxBlur_r15"}, [](cv::Mat& p, const cv::Mat&) { cv::blur(p, p, cv::Size(31, 31)); }},
      {"cvSelectiveBlur_r1", {"selectiveBoxBlur_r1"}, [](cv::Mat& p, const cv::Mat&) { cvSelectiveBlur(p, 1, 7); }},
      {"cvSelectiveBlur_r4", {"selectiveBoxBlur_r4"}, [](cv::Mat& p, const cv::Mat&) { cvSelectiveBlur(p, 4, 7); }},
      {"cvSelectiveBlur_r7", {"selectiveBoxBlur_r7"}, [](cv::Mat& p, const cv::Mat&) { cvSelectiveBlur(p, 7, 7); }},
      {"cvSelectiveBlur_r15", {"selectiveBoxBlur_r15"}, [](cv::Mat& p, const cv::Mat&) { cvSelectiveBlur(p, 15, 7); }},
      // The 5 x 5 kernel over 273 is the usual rounding of the Gaussian of sigma 1.
      {"cvGaussianBlur", {"gaussianSmooth"}, [](cv::Mat& p, const cv::Mat&) { cv::GaussianBlur(p, p, cv::Size(5, 5), 1.0); }},
      {"cvSketch", {"sketchLuma"}, [](cv::Mat& p, const cv::Mat&) { cvSketch(p); }},
      {"cvStreaks", {"emissionStreaks"}, [](cv::Mat& p, const cv::Mat&) { cvStreaks(p, 7); }},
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
      // The goal per routine: 300 Mpx/s, 50 for the box blurs; the effects and the Gaussian are held
      // to their OpenCV references instead.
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
          std::printf("%-28s %-10s %.2fx %s (medians)%s\n", kit, size.label, t / r, ref.name, t / r <= 1.5 ? "" : "  (above 1.5)");
      }
    }
#endif
  }
  // The whole pass costs about the same a pixel on the large picture as on the small one.
  {
    const double small = reporter.seconds("BM_PassEmpty/640x480"), large = reporter.seconds("BM_PassEmpty/3000x4000");
    if (small > 0 && large > 0) {
      const double ratio = (large / (3000.0 * 4000)) / (small / (640.0 * 480));
      std::printf("%-28s %-10s %.2fx 640x480's time a pixel (medians)%s\n", "PassEmpty", "3000x4000", ratio,
                  ratio <= 1.5 ? "" : "  (above 1.5)");
    }
  }
  benchmark::Shutdown();
  return 0;
}
