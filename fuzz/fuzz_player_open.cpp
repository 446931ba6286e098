// The player kit's road from opening a stream to its first picture, on arbitrary container
// bytes: the input is a byte source of its own, played (without sound) until it is prepared and
// a picture is queued, or until it ends, then stopped. No crash, no overflow, and a memory limit:
// the process's peak resident size may rise by at most kLimit over one input, so a header that
// claims a huge picture gets no memory before a decoder takes the size.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/MediaSource.h"
#include "player/OstravidEvents.h"
#include "player/PlaybackCore.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kLimit = std::int64_t{768} << 20;

class InputSource : public ovd::ByteSource {
 public:
  explicit InputSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int open(const std::atomic<int>&) override { return 0; }
  int read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) override {
    if (abort) return AVERROR_EXIT;
    if (pos_ >= bytes_.size()) return AVERROR_EOF;
    std::size_t n = std::min(static_cast<std::size_t>(size), bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    auto size = static_cast<std::int64_t>(bytes_.size());
    if (whence == AVSEEK_SIZE) return size;
    std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(pos_) : whence == SEEK_END ? size : 0;
    if (offset > size || offset < -size || base + offset < 0 || base + offset > size) return -1;
    pos_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

struct Run {
  std::mutex mu;
  std::condition_variable cv;
  bool prepared = false, ended = false;

  static void entry(int, int type, void* data) {
    Run* r = type < 20 ? static_cast<Run*>(data) : *static_cast<Run**>(data);
    std::lock_guard lock(r->mu);
    if (type == ovd::NP_PREPARED) r->prepared = true;
    if (type == ovd::NP_COMPLETION || type == ovd::NP_ERROR) r->ended = true;
    r->cv.notify_all();
  }
};

std::int64_t statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  }
  return -1;
}

std::string gInput;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  av_log_set_callback([](void*, int, const char*, va_list) {});
  ovd::setByteSourceResolver([](const std::string& url) -> std::unique_ptr<ovd::ByteSource> {
    if (url.rfind("fuzz://", 0) != 0) return nullptr;
    return std::make_unique<InputSource>(gInput);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gInput.assign(reinterpret_cast<const char*>(data), size);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
  std::int64_t base = statusKb("VmRSS:");

  Run run;
  std::atomic<bool> done{false};
  std::thread play([&] {
    ovd::playthreadRun({"sdl_app", "-cache", "5000", "-an", "-threads", "1", "fuzz://input"}, &Run::entry, &run);
    done = true;
  });
  {
    std::unique_lock lock(run.mu);
    run.cv.wait_for(lock, 10s, [&] { return run.prepared || run.ended; });
  }
  // Prepared means the first picture's slots are there; the video thread queues it while the
  // stream stays paused.
  for (auto until = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < until && !done && ovd::playbackSnapshot().picturesQueued == 0;) {
    std::this_thread::sleep_for(1ms);
  }
  while (!done && !ovd::sendMessage(ovd::FF_STOP, 1)) std::this_thread::sleep_for(1ms);
  play.join();

  std::int64_t rise = (statusKb("VmHWM:") - base) * 1024;
  if (base >= 0 && rise > kLimit) {
    std::fprintf(stderr, "the playback's peak memory rose by %lld MiB\n", static_cast<long long>(rise >> 20));
    std::abort();
  }
  return 0;
}
