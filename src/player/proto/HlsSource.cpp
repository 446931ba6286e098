#include "player/proto/HlsSource.h"

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>

#include "player/proto/HlsDemuxer.h"
#include "player/proto/HttpSource.h"
#include "player/proto/ProtoSettings.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace ovd::proto {

namespace {

constexpr int kProbeBytes = 1024;

// Reads a whole (small) body; AVERROR_INVALIDDATA beyond `limit` bytes.
int readBody(HttpSource& src, const std::atomic<int>& abort, std::string* out, int limit) {
  std::uint8_t buf[8192];
  for (;;) {
    int n = src.read(buf, sizeof buf, abort);
    if (n < 0) return n;
    if (n == 0) return 0;
    out->append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    if (static_cast<int>(out->size()) > limit) return AVERROR_INVALIDDATA;
  }
}

}  // namespace

HlsSource::HlsSource(std::string url, bool videoSite) : url_(std::move(url)), videoSite_(videoSite) {}

HlsSource::~HlsSource() { closeSegment(); }

void HlsSource::closeSegment() {
  if (cipher_) EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(cipher_));
  cipher_ = nullptr;
  plain_.clear();
  plainPos_ = 0;
  cipherDone_ = false;
  segmentOpen_ = false;
  if (hls_) http_.reset();
}

int HlsSource::open(const std::atomic<int>& abort) {
  abort_ = &abort;
  http_ = std::make_unique<HttpSource>(url_, videoSite_);
  if (int r = http_->open(abort)) return r;
  std::uint8_t buf[kProbeBytes];
  while (head_.size() < kProbeBytes) {
    int n = http_->read(buf, kProbeBytes - static_cast<int>(head_.size()), abort);
    if (n < 0) return n;
    if (n == 0) break;
    head_.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
  }
  if (!probeHls(head_)) {
    // Not a playlist: hand the bytes on, from the start again when the source can seek.
    if (http_->seekable() && http_->seek(0, SEEK_SET) == 0) head_.clear();
    return 0;
  }
  hls_ = true;
  std::string text = head_;
  head_.clear();
  if (int r = readBody(*http_, abort, &text, kHlsMaxPlaylistBytes)) return r;
  std::string base = http_->redirectLocation().empty() ? url_ : http_->redirectLocation();
  http_.reset();
  HlsPlaylist top;
  if (int r = parseHlsPlaylist(text, base, &top)) return r;
  mediaUrl_ = base;
  playlist_ = std::move(top);
  if (!playlist_.variants.empty()) {
    // One variant only: the first with the highest bandwidth, else the next that has segments.
    std::vector<HlsVariantRef> variants = playlist_.variants;
    int first = chooseVariant(variants);
    for (std::size_t k = 0; k < variants.size(); ++k) {
      const auto& v = variants[(static_cast<std::size_t>(first) + k) % variants.size()];
      HlsPlaylist media;
      std::string location;
      if (fetchPlaylist(v.url, &media, &location) == 0 && !media.segments.empty()) {
        mediaUrl_ = v.url;
        variantBandwidth_ = v.bandwidth;
        playlist_ = std::move(media);
        break;
      }
    }
  }
  if (playlist_.segments.empty()) {
    av_log(nullptr, AV_LOG_ERROR, "Empty playlist\n");
    return AVERROR_EOF;
  }
  bool ownHost = false;
  for (const char* p : kHlsOwnHostPrefixes) ownHost = ownHost || url_.rfind(p, 0) == 0;
  liveMode_ = playlist_.ended ? 0 : ownHost ? 2 : 1;
  auto count = static_cast<std::int64_t>(playlist_.segments.size());
  sequence_ = playlist_.firstSequence + (liveMode_ == 1 && count > 3 ? count - 3 : 0);
  reloadUs_ = hlsReloadInterval(playlist_, false, true);
  loadedAtUs_ = nowUs();
  return 0;
}

int HlsSource::fetchPlaylist(const std::string& url, HlsPlaylist* out, std::string* location) {
  HttpSource src(url, videoSite_);
  if (int r = src.open(*abort_)) return r;
  std::string text;
  if (int r = readBody(src, *abort_, &text, kHlsMaxPlaylistBytes)) return r;
  *location = src.redirectLocation().empty() ? url : src.redirectLocation();
  return parseHlsPlaylist(text, *location, out);
}

int HlsSource::reload() {
  HlsPlaylist fresh;
  std::string location;
  int r = fetchPlaylist(mediaUrl_, &fresh, &location);
  ++reloads_;
  loadedAtUs_ = nowUs();
  if (r < 0) return r;
  auto count = static_cast<std::int64_t>(fresh.segments.size());
  // A first number over an hour of segments ahead of the reader is a new numbering, counted
  // from 0 here. Later reloads count from the same base (a numbering taken as 0 on every reload
  // would never reach a new segment), and the reader starts again where an open starts.
  // Segment IVs keep the playlist's own numbers.
  std::int64_t first = fresh.firstSequence - sequenceBase_;
  if (hlsSequenceJumped(liveMode_, sequence_, first, fresh.targetDuration)) {
    sequenceBase_ = fresh.firstSequence;
    first = 0;
    sequence_ = count > 3 ? count - 3 : 0;
  }
  fresh.firstSequence = first;
  for (HlsSegment& s : fresh.segments) s.sequence -= sequenceBase_;
  playlist_ = std::move(fresh);
  std::int64_t last = playlist_.firstSequence + count;  // one past the last segment
  // Keep the reader within the playlist: segments that expired are gone for good.
  if (sequence_ < playlist_.firstSequence) sequence_ = playlist_.firstSequence;
  if (liveMode_ == 1 && count > 3 && sequence_ < last - 3) {
    av_log(nullptr, AV_LOG_DEBUG, "[read_data]skipping %lld segments ahead, expired from playlists\n",
           static_cast<long long>(last - 3 - sequence_));
    sequence_ = last - 3;
  }
  if (sequence_ > last) sequence_ = last;
  if (playlist_.ended) liveMode_ = 0;
  reloadUs_ = hlsReloadInterval(playlist_, true, sequence_ < last);
  return 0;
}

int HlsSource::fetchKey(const std::string& url, std::uint8_t key[16]) {
  auto it = keys_.find(url);
  if (it == keys_.end()) {
    HttpSource src(url, videoSite_);
    std::string bytes;
    int r = src.open(*abort_);
    if (r == 0) r = readBody(src, *abort_, &bytes, 64);
    if (r < 0 || bytes.size() != 16) {
      av_log(nullptr, AV_LOG_ERROR, "Unable to read key file %s\n", url.c_str());
      return r == AVERROR_EXIT ? r : AVERROR_INVALIDDATA;
    }
    // A playlist that rotates its key would otherwise grow the cache for as long as it plays.
    if (keys_.size() >= kKeysKept) keys_.clear();
    it = keys_.emplace(url, bytes).first;
  }
  std::memcpy(key, it->second.data(), 16);
  return 0;
}

int HlsSource::openSegment(const HlsSegment& s) {
  std::uint8_t key[16];
  if (s.keyType > 1) return AVERROR(ENOSYS);
  if (s.keyType == 1) {
    if (int r = fetchKey(s.keyUrl, key)) return r;
  }
  http_ = std::make_unique<HttpSource>(s.url, videoSite_);
  if (int r = http_->open(*abort_)) {
    http_.reset();
    return r;
  }
  if (s.keyType == 1) {
    auto* ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, s.iv.data()) != 1) {
      EVP_CIPHER_CTX_free(ctx);
      return AVERROR(ENOMEM);
    }
    cipher_ = ctx;
  }
  segmentOpen_ = true;
  return 0;
}

// Plain bytes of the open segment: 0 at its end.
int HlsSource::readSegment(std::uint8_t* buffer, int size) {
  if (!cipher_) return http_->read(buffer, size, *abort_);
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(cipher_);
  while (plainPos_ == plain_.size()) {
    if (cipherDone_) return 0;
    plain_.clear();
    plainPos_ = 0;
    std::uint8_t in[16384];
    int n = http_->read(in, sizeof in, *abort_);
    if (n < 0) return n;
    plain_.resize(sizeof in + 32);
    int out = 0;
    int ok = n > 0 ? EVP_DecryptUpdate(ctx, reinterpret_cast<std::uint8_t*>(plain_.data()), &out, in, n)
                   : EVP_DecryptFinal_ex(ctx, reinterpret_cast<std::uint8_t*>(plain_.data()), &out);
    if (n == 0) cipherDone_ = true;
    if (ok != 1) return AVERROR_INVALIDDATA;
    plain_.resize(static_cast<std::size_t>(out));
  }
  int k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size), plain_.size() - plainPos_));
  std::memcpy(buffer, plain_.data() + plainPos_, static_cast<std::size_t>(k));
  plainPos_ += static_cast<std::size_t>(k);
  return k;
}

int HlsSource::read(std::uint8_t* buffer, int size, const std::atomic<int>& abort) {
  abort_ = &abort;
  if (!hls_) {
    if (headPos_ < head_.size()) {
      int k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size), head_.size() - headPos_));
      std::memcpy(buffer, head_.data() + headPos_, static_cast<std::size_t>(k));
      headPos_ += static_cast<std::size_t>(k);
      return k;
    }
    return http_->read(buffer, size, abort);
  }
  for (;;) {
    if (abort.load()) return AVERROR_EXIT;
    if (segmentOpen_) {
      int n = readSegment(buffer, size);
      if (n > 0) {
        offset_ += n;
        return n;
      }
      if (n == AVERROR_EXIT) return n;
      // The end of the segment, or a segment cut short: the next one follows.
      closeSegment();
      bool advance = true;
      if (!spans_.empty()) {
        spans_.back().ended = true;
        if (onSegmentEnd) advance = onSegmentEnd(spans_.back());
      }
      if (advance) ++sequence_;
      continue;
    }
    // Live playlists are reloaded once their interval has passed since the last load, time spent
    // reading segments included.
    auto count = static_cast<std::int64_t>(playlist_.segments.size());
    std::int64_t index = sequence_ - playlist_.firstSequence;
    bool pastEnd = index >= count;
    bool due = nowUs() - loadedAtUs_ >= reloadUs_;
    if (liveMode_ != 0 && due && (liveMode_ == 2 || pastEnd)) {
      if (int r = reload()) return r;
      continue;
    }
    if (index >= 0 && index < count) {
      HlsSegment& segment = playlist_.segments[static_cast<std::size_t>(index)];
      int r = openSegment(segment);
      if (r == AVERROR_EXIT) return r;
      if (r == 0) {
        spans_.push_back(HlsSpan{offset_, segment, false});
        segment.sequenceMark = false;
        segment.correction = 0;
      }
      if (r < 0) {
        // A segment that cannot be had (4xx, 5xx after the retries, its key missing) is skipped.
        skipped_.push_back(sequence_);
        closeSegment();
        ++sequence_;
      }
      continue;
    }
    if (liveMode_ == 0) return 0;
    if (onWaiting) onWaiting();
    waitMs(kHlsReloadStepMs);
  }
}

void HlsSource::restartAt(std::int64_t sequence) {
  closeSegment();
  sequence_ = sequence;
  spans_.clear();
  offset_ = 0;
}

std::unique_ptr<KitDemuxer> HlsSource::makeDemuxer() {
  if (!hls_) return nullptr;
  return std::make_unique<HlsDemuxer>(*this);
}

std::int64_t HlsSource::seek(std::int64_t offset, int whence) {
  if (!hls_) {
    if (!head_.empty()) return (whence & ~AVSEEK_FORCE) == AVSEEK_SIZE ? http_->fileSize() : -1;
    return http_->seek(offset, whence);
  }
  return AVERROR(ENOSYS);
}

}  // namespace ovd::proto
