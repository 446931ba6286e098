#include "player/proto/ProtoSettings.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace ovd::proto {

namespace {
std::mutex gMutex;
WaitFunction gWait;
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
  if (w) {
    w(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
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
