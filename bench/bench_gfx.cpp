// Picture work on a 12-megapixel photo (4000 x 3000): JPEG decode at full size and at 1/4
// (reduced DCT decoding), scaling to 640 px wide, and JPEG encoding at quality 0.8.
// Throughput is reported as megapixels per second of the source picture.
// Scaling and encoding each have a reference beside them: cairo scaling a ready premultiplied
// surface, and libjpeg fed the RGBX rows as they are. Run with
//   --benchmark_filter='Scale|Encode' --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// the program ends with each one's ratio to its reference (medians of the repetitions).
// Also PNG encoding of a small text label (260 x 41 points at scale 2, as the app renders by the
// thousand on its network thread), reported as pictures per second and encoded bytes.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "bench/median_times.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// Smooth gradients with some grain, so the JPEG is photo-like rather than flat.
const std::shared_ptr<pf::Image>& photo() {
  static const std::shared_ptr<pf::Image> img = [] {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 4);
    std::uint32_t s = 7;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        s = s * 1664525u + 1013904223u;
        int grain = static_cast<int>((s >> 24) & 15) - 8;
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
        p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kW + grain, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kH + grain, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(60 * std::sin(x / 90.0 + y / 70.0)) + grain, 0, 255));
        p[3] = 255;
      }
    return pf::Image::fromPixels(kW, kH, std::move(px));
  }();
  return img;
}

const std::string& photoJpeg() {
  static const std::string bytes = photo()->encodeJPEG(0.9);
  return bytes;
}

void report(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kW) * kH / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void BM_DecodeFull(benchmark::State& state) {
  const std::string& jpg = photoJpeg();
  for (auto _ : state) {
    auto img = pf::Image::decode(jpg);
    if (!img) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
  report(state);
}

void BM_DecodeQuarter(benchmark::State& state) {
  const std::string& jpg = photoJpeg();
  pf::DecodeOptions o;
  o.maxPixelSize = kW / 4;
  for (auto _ : state) {
    auto img = pf::Image::decode(jpg, o);
    if (!img || img->pixelWidth() != kW / 4) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
  report(state);
}

void BM_ScaleTo640(benchmark::State& state) {
  const auto& img = photo();
  for (auto _ : state) {
    auto small = img->scaled(640, 480, pf::ContentMode::AspectFit);
    benchmark::DoNotOptimize(small);
  }
  report(state);
}

// The reference: the same drawing on a premultiplied surface made once, outside the timing.
void BM_ScaleTo640Reference(benchmark::State& state) {
  const auto& img = photo();
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_surface_flush(src);
  unsigned char* data = cairo_image_surface_get_data(src);
  const int stride = cairo_image_surface_get_stride(src);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* p = img->pixels() + (static_cast<std::size_t>(y) * kW + x) * 4;
      reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x] =
          0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
  cairo_surface_mark_dirty(src);
  const double f = std::min(640.0 / kW, 480.0 / kH);
  for (auto _ : state) {
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 480);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, f, f);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, kW, kH);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(dst));
    cairo_surface_destroy(dst);
  }
  cairo_surface_destroy(src);
  report(state);
}

void BM_EncodeJpeg08(benchmark::State& state) {
  const auto& img = photo();
  for (auto _ : state) {
    std::string bytes = img->encodeJPEG(0.8);
    benchmark::DoNotOptimize(bytes);
  }
  report(state);
}

// The reference: libjpeg with the same settings, reading the RGBA rows in place as RGBX.
void BM_EncodeJpeg08Reference(benchmark::State& state) {
  const auto& img = photo();
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = kW;
    cinfo.image_height = kH;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(img->pixels() + static_cast<std::size_t>(cinfo.next_scanline) * kW * 4);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(mem), size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    benchmark::DoNotOptimize(bytes);
  }
  report(state);
}

// Antialiased text on a transparent background over a soft panel, like the rendered labels.
const std::shared_ptr<pf::Image>& label() {
  static const std::shared_ptr<pf::Image> img = [] {
    pf::Canvas c(pf::Size{260, 41}, 2.0);
    c.setFillColor(pf::Color::fromWhite(0.95, 0.9));
    c.fillRect(pf::Rect{0, 0, 260, 41});
    c.drawText("Sunset over the harbour, 14 photos", pf::Rect{6, 2, 250, 20}, pf::Font::boldSystem(14),
               pf::Color::fromRGBA(0.1, 0.1, 0.15));
    c.drawText("Liked by 238 people \xC2\xB7 3 hours ago", pf::Rect{6, 22, 250, 18}, pf::Font::system(12),
               pf::Color::fromRGBA(0.45, 0.45, 0.5));
    return c.makeImage();
  }();
  return img;
}

void BM_EncodePngLabel(benchmark::State& state) {
  const auto& img = label();
  if (!img || img->pixelWidth() != 520 || img->pixelHeight() != 82) {
    state.SkipWithError("label not drawn");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bytes = img->encodePNG();
    if (bytes.empty()) state.SkipWithError("encode failed");
    size = bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleTo640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleTo640Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg08)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg08Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  klbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_ScaleTo640", "BM_EncodeJpeg08"}) {
    double own = reporter.seconds(name), ref = reporter.seconds(std::string(name) + "Reference");
    if (own > 0 && ref > 0)
      std::printf("%s: %.2fx its reference (%.1f ms against %.1f ms, medians)\n", name, own / ref, own * 1e3, ref * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
