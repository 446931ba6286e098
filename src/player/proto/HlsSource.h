// An http(s) input that turns into the kit's HLS reader when its first bytes are a playlist:
// the segments of one variant are fetched through the kit's HTTP client (AES-128 decrypted)
// and handed on as one byte stream; live playlists are reloaded at their own pace. Any other
// content passes straight through.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/MediaSource.h"
#include "player/proto/HlsPlaylist.h"

namespace ovd::proto {

class HttpSource;

inline constexpr int kHlsMaxPlaylistBytes = 4 << 20;
inline constexpr int kHlsReloadStepMs = 100;
// Live mode 2: the maker's own playlist hosts, whose playlists are read from their first
// segment and reloaded after every interval.
inline constexpr const char* kHlsOwnHostPrefixes[] = {"http://live.ostravid.example/",
                                                      "http://hls.ostravid.example/"};

// A segment as handed on: the stream offset its first byte has in the reader's output, and the
// segment as it was when it was opened (its sequence mark and correction moved in).
struct HlsSpan {
  std::int64_t from = 0;
  HlsSegment segment;
  bool ended = false;  // read to its end (or cut short), not left by a seek
};

class HlsSource : public ByteSource {
 public:
  HlsSource(std::string url, bool videoSite);
  ~HlsSource() override;

  int open(const std::atomic<int>& abort) override;
  int read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) override;
  // Byte seeks are not possible in a segment stream (AVERROR(ENOSYS)); a pass-through input
  // seeks as its HTTP source does.
  std::int64_t seek(std::int64_t offset, int whence) override;
  // A playlist is read through the kit's HLS demuxer.
  std::unique_ptr<KitDemuxer> makeDemuxer() override;

  // The segments handed on since the last restart, oldest first; the demuxer drops those it is
  // done with.
  std::deque<HlsSpan>& spans() { return spans_; }
  HlsPlaylist& playlist() { return playlist_; }
  // Reading goes on at `sequence` with a fresh segment; output offsets start at 0 again.
  void restartAt(std::int64_t sequence);
  // Told when a segment has been read to its end; false reads the same segment again.
  std::function<bool(HlsSpan&)> onSegmentEnd;

  bool isPlaylist() const { return hls_; }
  int liveMode() const { return liveMode_; }
  // The "BANDWIDTH" of the variant read; 0 for a playlist without variants.
  std::int64_t variantBandwidth() const { return variantBandwidth_; }
  std::int64_t currentSequence() const { return sequence_; }
  int reloads() const { return reloads_; }
  std::vector<std::int64_t> skippedSegments() const { return skipped_; }

 private:
  int fetchPlaylist(const std::string& url, HlsPlaylist* out, std::string* location);
  int reload();
  int openSegment(const HlsSegment& s);
  int readSegment(std::uint8_t* buffer, int size);
  int fetchKey(const std::string& url, std::uint8_t key[16]);
  void closeSegment();

  std::string url_;
  bool videoSite_;
  const std::atomic<int>* abort_ = nullptr;
  std::unique_ptr<HttpSource> http_;  // the input, or the current segment
  std::string head_;                  // pass-through bytes read while probing
  std::size_t headPos_ = 0;
  bool hls_ = false;
  std::string mediaUrl_;
  HlsPlaylist playlist_;
  int liveMode_ = 0;
  std::int64_t variantBandwidth_ = 0;
  std::int64_t sequence_ = 0;
  // The playlist's number the reader counts as 0 since a live playlist's numbering jumped.
  std::int64_t sequenceBase_ = 0;
  std::int64_t loadedAtUs_ = 0;  // the kit clock at the last playlist load
  std::int64_t reloadUs_ = 0;
  int reloads_ = 0;
  bool segmentOpen_ = false;
  void* cipher_ = nullptr;
  std::string plain_;
  std::size_t plainPos_ = 0;
  bool cipherDone_ = false;
  static constexpr std::size_t kKeysKept = 16;
  std::map<std::string, std::string> keys_;
  std::vector<std::int64_t> skipped_;
  std::deque<HlsSpan> spans_;
  std::int64_t offset_ = 0;  // bytes handed on since the last restart
};

}  // namespace ovd::proto
