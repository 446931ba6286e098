// "p2p://" content read through a peer-to-peer download engine. The engine is a separate
// component; this build has none, so the installed engine is empty and every "p2p://" open
// fails at once (the core's tries then end in 302). Tests install a fake.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/MediaSource.h"

namespace ovd::proto {

// The engine's information record: the content's total size is the signed 64-bit number in
// its third and fourth 32-bit words; the rest is the engine's own.
struct P2pContentInfo {
  std::uint32_t words[80] = {};
  std::int64_t totalSize() const;
  void setTotalSize(std::int64_t size);
};

class P2pEngine {
 public:
  virtual ~P2pEngine() = default;
  virtual int start() = 0;
  // 0 when the engine knows the content (and `info` holds its size).
  virtual int contentInfo(unsigned long id, P2pContentInfo* info) = 0;
  // Bytes written from `position` (above 0), -10 to stop reading, 0 or below while none yet.
  virtual std::int64_t read(unsigned long id, std::int64_t position, std::uint8_t* buffer,
                            std::int64_t size, int flag) = 0;
  // Bytes written from `position`; 0 or below when nothing can be read.
  virtual std::int64_t readExtra(const std::string& extra, std::int64_t contentSize,
                                 std::int64_t position, std::uint8_t* buffer, std::int64_t size) = 0;
};

inline constexpr int kP2pChunkBytes = 131072;
inline constexpr int kP2pPollMs = 100;
inline constexpr std::int64_t kP2pStopReading = -10;

// The process's engine; none by default.
void setP2pEngine(std::shared_ptr<P2pEngine> engine);
std::shared_ptr<P2pEngine> p2pEngine();

struct P2pUrl {
  bool extra = false;
  unsigned long contentId = 0;
  std::int64_t contentSize = 0;
  std::string extraText;  // at most 256 characters
};
// Parses "p2p://<id>" or "p2p://<size>|<extra>"; false for anything else (no digits, overflow,
// more than 19 digits, text after the number).
bool parseP2pUrl(const std::string& url, P2pUrl* out);

class P2pSource : public ByteSource {
 public:
  explicit P2pSource(std::string url);
  int open(const std::atomic<int>& abort) override;
  int read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) override;
  std::int64_t seek(std::int64_t offset, int whence) override;

  std::int64_t contentSize() const { return size_; }
  std::int64_t position() const { return position_; }

 private:
  int copyFromChunk(std::uint8_t* buffer, int size);
  std::string url_;
  P2pUrl parsed_;
  std::shared_ptr<P2pEngine> engine_;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> chunk_;
  std::int64_t chunkStart_ = 0;
  int chunkFill_ = 0;
};

}  // namespace ovd::proto
