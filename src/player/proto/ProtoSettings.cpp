/*
 * Keeps process-wide hooks for waiting and for the monotonic clock, plus an extra CA file path,
 * all guarded by one mutex. waitMs and nowUs copy the hook under the lock and call it outside, so
 * a long wait never holds the mutex.
 */
#include "player/proto/ProtoSettings.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace ovd::proto {

namespace {
std::mutex gMutex;
WaitFunction gWait;
ClockFunction gClock;
std::string gCaFile;
}  // namespace

void setWaitFunction(WaitFunction wait) {
  std::lock_guard lock(gMutex);
  gWait = std::move(wait);
}

void waitMs(int ms) {
  WaitFunction w;
  {
    std::lock_guard lock(gMutex);
    w = gWait;
  }
  // An empty hook falls back to a real sleep; nowUs likewise falls back to the steady clock.
  if (w) {
    w(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void setClockFunction(ClockFunction clock) {
  std::lock_guard lock(gMutex);
  gClock = std::move(clock);
}

std::int64_t nowUs() {
  ClockFunction c;
  {
    std::lock_guard lock(gMutex);
    c = gClock;
  }
  if (c) return c();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void setExtraCaFile(std::string path) {
  std::lock_guard lock(gMutex);
  gCaFile = std::move(path);
}

std::string extraCaFile() {
  std::lock_guard lock(gMutex);
  return gCaFile;
}

bool isVideoSiteUrl(const std::string& url) { return url.rfind(kVideoSitePrefix, 0) == 0; }

}  // namespace ovd::proto
