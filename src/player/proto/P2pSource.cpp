#include "player/proto/P2pSource.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "player/proto/ProtoSettings.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace ovd::proto {

namespace {
// Guards gEngine. p2pEngine returns a copy of the shared_ptr, so a source keeps its engine alive
// even after another is installed.
std::mutex gEngineMutex;
std::shared_ptr<P2pEngine> gEngine;
}  // namespace

// The size is bytes 8 to 15 of the record in host byte order. memcpy is used because the words are
// only 4-byte aligned.
std::int64_t P2pContentInfo::totalSize() const {
  std::int64_t v;
  std::memcpy(&v, &words[2], sizeof v);
  return v;
}

void P2pContentInfo::setTotalSize(std::int64_t size) { std::memcpy(&words[2], &size, sizeof size); }

void setP2pEngine(std::shared_ptr<P2pEngine> engine) {
  std::lock_guard lock(gEngineMutex);
  gEngine = std::move(engine);
}

std::shared_ptr<P2pEngine> p2pEngine() {
  std::lock_guard lock(gEngineMutex);
  return gEngine;
}

bool parseP2pUrl(const std::string& url, P2pUrl* out) {
  if (url.size() < 6 || strncasecmp(url.c_str(), "p2p://", 6) != 0) return false;
  P2pUrl p;
  std::size_t bar = url.find('|', 6);
  std::string digits = url.substr(6, bar == std::string::npos ? std::string::npos : bar - 6);
  if (digits.empty() || digits.size() > 19) return false;
  unsigned long long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');  // 19 digits cannot overflow 64 bits
  }
  if (bar != std::string::npos) {
    // For example, "9999999999999999999|x" fits 64 unsigned bits but not int64, so it is refused.
    if (v > static_cast<unsigned long long>(INT64_MAX)) return false;
    p.extra = true;
    p.contentSize = static_cast<std::int64_t>(v);
    p.extraText = url.substr(bar + 1, 256);
  } else {
    if (v > static_cast<unsigned long long>(~0UL)) return false;
    p.contentId = static_cast<unsigned long>(v);
  }
  *out = p;
  return true;
}

P2pSource::P2pSource(std::string url) : url_(std::move(url)) {}

int P2pSource::open(const std::atomic<int>& abort) {
  position_ = 0;
  size_ = 0;
  chunk_.clear();
  if (!parseP2pUrl(url_, &parsed_)) return AVERROR(EINVAL);
  engine_ = p2pEngine();
  // Without an engine nothing could ever arrive: fail now rather than poll until the user leaves.
  if (!engine_) return -1;
  engine_->start();
  if (parsed_.extra) {
    size_ = parsed_.contentSize;
  } else {
    for (;;) {
      if (abort.load()) return AVERROR_EXIT;
      P2pContentInfo info;
      if (engine_->contentInfo(parsed_.contentId, &info) == 0 && info.totalSize() > 0) {
        size_ = info.totalSize();
        break;
      }
      waitMs(kP2pPollMs);
    }
  }
  chunk_.assign(kP2pChunkBytes, 0);
  chunkStart_ = 0;
  chunkFill_ = 0;
  return 0;
}

int P2pSource::copyFromChunk(std::uint8_t* buffer, int size) {
  // Returns 0 when the position is outside [chunkStart_, chunkStart_ + chunkFill_). Example: start
  // 0, fill 131072, position 1000 and size 100 copy 100 bytes from offset 1000, leaving position
  // at 1100.
  if (chunkFill_ <= 0 || position_ < chunkStart_ || position_ >= chunkStart_ + chunkFill_) return 0;
  int n = static_cast<int>(std::min<std::int64_t>(size, chunkStart_ + chunkFill_ - position_));
  std::memcpy(buffer, chunk_.data() + (position_ - chunkStart_), static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

// Refills the chunk at position_ until the request is met or the size is reached. In extra mode an
// engine failure returns what was copied, without waiting. In normal mode "none yet" waits and
// asks again. A stop returns what was copied and zeroes size_ while the engine still knows the
// content, so later reads return 0.
int P2pSource::read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) {
  if (!engine_ || size <= 0) return 0;
  int copied = copyFromChunk(buffer, size);
  while (copied < size && position_ < size_) {
    if (abort.load()) return AVERROR_EXIT;
    // For example, size_ 1048576 and position 1044480 ask for only 4096 bytes.
    std::int64_t want = std::min<std::int64_t>(size_ - position_, kP2pChunkBytes);
    std::int64_t got;
    if (parsed_.extra) {
      got = engine_->readExtra(parsed_.extraText, size_, position_, chunk_.data(), want);
      if (got <= 0) return copied;
    } else {
      got = engine_->read(parsed_.contentId, position_, chunk_.data(), want, 1);
      if (got == kP2pStopReading) {
        P2pContentInfo info;
        if (engine_->contentInfo(parsed_.contentId, &info) == 0) size_ = 0;
        return copied;
      }
      if (got <= 0) {
        waitMs(kP2pPollMs);
        continue;
      }
    }
    // An engine that claims more than it was asked for is held to the request.
    chunkStart_ = position_;
    chunkFill_ = static_cast<int>(std::min(got, want));
    copied += copyFromChunk(buffer + copied, size - copied);
  }
  return copied;
}

// AVSEEK_SIZE asks the engine again in normal mode rather than using size_. The position is
// clamped at 0 only, and the chunk is kept, so a later read inside it is served without an engine
// call.
std::int64_t P2pSource::seek(std::int64_t offset, int whence) {
  whence &= ~AVSEEK_FORCE;
  auto engineSize = [&]() -> std::int64_t {
    if (parsed_.extra) return size_;
    P2pContentInfo info;
    if (!engine_ || engine_->contentInfo(parsed_.contentId, &info) != 0) return -1;
    return info.totalSize();
  };
  switch (whence) {
    case AVSEEK_SIZE: return engineSize();
    case SEEK_SET: position_ = offset; break;
    case SEEK_CUR: position_ += offset; break;
    case SEEK_END: {
      std::int64_t s = engineSize();
      if (s < 0) return -1;
      position_ = s + offset;
      break;
    }
    default: return -1;
  }
  if (position_ < 0) position_ = 0;
  return position_;
}

}  // namespace ovd::proto
