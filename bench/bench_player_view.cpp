// The video view's work for one picture: upload a 1280 x 720 picture on the play thread through
// its shared context, render it into a 640 x 960 backing on the main thread and read the
// backing back into the layer (what every shown frame costs). A 30 fps stream leaves 33 ms per
// picture. The two threads take turns, as the play thread waits for the main thread's render.
// `page_faults` is the process's minor faults a frame: fresh memory touched every frame costs
// tens of microseconds a page on this virtual machine, whatever the load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/screen.h"
#include "player/OstravidEGLView.h"

namespace {

// A play thread that uploads one picture whenever it is asked to.
class Uploader {
 public:
  Uploader(std::shared_ptr<OstravidEGLView> view, const std::vector<std::uint8_t>& picture, int w, int h)
      : view_(std::move(view)), thread_([this, &picture, w, h] {
          ready_ = view_->setupContextShared();
          std::unique_lock lock(mu_);
          cv_.notify_all();
          while (true) {
            cv_.wait(lock, [&] { return asked_ || quit_; });
            if (quit_) break;
            lock.unlock();
            view_->updateTexture(picture.data(), w, h);
            lock.lock();
            asked_ = false;
            cv_.notify_all();
          }
          view_->closeContextShared();
        }) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return ready_.has_value(); });
  }
  ~Uploader() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
      cv_.notify_all();
    }
    thread_.join();
  }
  bool ready() {
    std::lock_guard lock(mu_);
    return ready_.value_or(false);
  }
  void upload() {
    std::unique_lock lock(mu_);
    asked_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !asked_; });
  }

 private:
  std::shared_ptr<OstravidEGLView> view_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<bool> ready_;
  bool asked_ = false, quit_ = false;
  std::thread thread_;
};

// 0: upload, render and read back; 1: upload only; 2: render and read back only.
void BM_VideoViewUploadRenderReadBack(benchmark::State& state) {
  const int part = static_cast<int>(state.range(0));
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  pf::Screen::setScale(2);
  auto view = OstravidEGLView::initWithFrame({{0, 0}, {320, 480}});
  view->layoutIfNeeded();
  const int w = 1280, h = 720;
  view->setupTexture(w, h);
  auto size = OstravidEGLView::textureSizeFor(w, h);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(size.width) * size.height);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  Uploader uploader(view, picture, w, h);
  if (!view->isReady() || !uploader.ready()) {
    state.SkipWithError("no GLES2 context");
    return;
  }
  uploader.upload();
  view->mainRender();
  auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
  };
  const double faultsBefore = minorFaults();
  for (auto _ : state) {
    if (part != 2) uploader.upload();
    if (part != 1) view->mainRender();
  }
  state.counters["page_faults"] = benchmark::Counter(minorFaults() - faultsBefore, benchmark::Counter::kAvgIterations);
  state.counters["backing_px"] = view->backingWidth() * view->backingHeight();
}
BENCHMARK(BM_VideoViewUploadRenderReadBack)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
