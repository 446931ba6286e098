// Where a playback's bytes come from: FFmpeg's own protocols, or a kit byte source that a
// resolver hands out for a URL (the kit's own network layers, and test sources).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace ovd {

// A demuxer of the kit's own in front of libavformat's (HLS): the core opens, reads and seeks
// through it, and its packets carry the two values of the kit's packet record. All calls come
// from the read thread except duration().
class KitDemuxer {
 public:
  virtual ~KitDemuxer() = default;
  // As avformat_open_input on `*ic`, whose I/O is the source's (not seekable); frees *ic on
  // failure.
  virtual int open(AVFormatContext** ic) = 0;
  // Once the stream information is known.
  virtual void streamsFound() = 0;
  // As av_read_frame.
  virtual int read(AVPacket* packet, int* mediaSequenceChanged, double* timeCorrection) = 0;
  // As avformat_seek_file to `us` microseconds from the start.
  virtual int seek(std::int64_t us, int flags) = 0;
  // Microseconds; 0 while unknown (live streams).
  virtual std::int64_t duration() const = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Connects; 0, or a negative error code of the kit's network layer. Runs before the demuxer
  // sees a byte, so open failures keep their own codes.
  virtual int open(const std::atomic<int>& abort) = 0;
  // Bytes read (above 0), AVERROR_EOF at the end, AVERROR_EXIT once `abort` is set, another
  // negative error. Every wait inside must poll `abort`: the demuxer cannot interrupt it.
  virtual int read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) = 0;
  // As AVIOContext's seek (AVSEEK_SIZE answers the size); negative when not possible.
  virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
  // After a successful open: the kit demuxer that reads this source, or none for libavformat's
  // own probe.
  virtual std::unique_ptr<KitDemuxer> makeDemuxer() { return nullptr; }

  // Called on the reading thread at each step of a wait for data that is not there yet (a live
  // playlist's reload): the reader blocks meanwhile, and its queues may run dry.
  std::function<void()> onWaiting;
};

// Returns a source for the URL, or none to let FFmpeg's protocols open it. Without a resolver
// the kit's own network layers serve http(s) and "p2p://".
using ByteSourceResolver = std::function<std::unique_ptr<ByteSource>(const std::string& url)>;
void setByteSourceResolver(ByteSourceResolver resolver);
std::unique_ptr<ByteSource> resolveByteSource(const std::string& url);

// An I/O context over an opened source; the source must outlive it. Freed with freeSourceIO.
AVIOContext* makeSourceIO(ByteSource* source, const std::atomic<int>* abort);
void freeSourceIO(AVIOContext** io);

// What libavformat may open for an input: the kit's sources (custom I/O) nothing further;
// rtsp and mmsh their transports; anything else local files only. http(s) is never libavformat's
// own, so nothing is fetched behind the kit.
const char* protocolWhitelist(const std::string& url, bool kitSource);
// Every demuxer but libavformat's "hls": playlists are the kit's.
const char* demuxerWhitelist();

// Whether seeks in `url` go by bytes from the stream's index ("p2p://" without '|'): one region
// asked of the engine instead of a search over the content.
bool seeksByIndexedBytes(const std::string& url);

// The exit code of a failed open: the kit's HTTP refusals (-512 to -767) give 512 + magnitude
// / 256, everything else 302.
int openFailureCode(int error);

// The open with its tries: with caching, up to three; abort before a try fails with 300; a
// result below -500 ends the tries; "p2p://" failures wait 20 ms and try again.
struct OpenOutcome {
  int result = 0;    // of the last try (0 success)
  int exitCode = 0;  // 0 on success, else the playback's exit code
  int tries = 0;
};
OpenOutcome openWithTries(const std::string& url, bool cachingEnabled,
                          const std::function<bool()>& aborted, const std::function<int()>& tryOpen,
                          const std::function<void()>& waitBeforeRetry);

}  // namespace ovd
