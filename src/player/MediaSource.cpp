/*
 * Connects a kit ByteSource to libavformat through a custom AVIOContext whose read and seek
 * callbacks forward to the source, with an abort flag the read checks before each call. A
 * process-wide resolver, replaced under a mutex, decides which URLs get such a source, and the
 * kit's own sources answer when none is set. The rest decides what libavformat may open for a URL,
 * whether seeks go by indexed bytes, and how failed opens and their retries map to exit codes.
 */
#include "player/MediaSource.h"

#include <mutex>
#include <string_view>
#include <strings.h>

#include "player/OstravidEvents.h"
#include "player/proto/KitSources.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace ovd {

namespace {

std::mutex gResolverMutex;
ByteSourceResolver gResolver;

struct SourceIO {
  ByteSource* source;
  const std::atomic<int>* abort;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* io = static_cast<SourceIO*>(opaque);
  // Checked before the read, so an abort set between reads ends the read without entering the
  // source.
  if (io->abort->load()) return AVERROR_EXIT;
  int n = io->source->read(buffer, size, *io->abort);
  // A read of 0 bytes is reported as the end of the stream.
  return n == 0 ? AVERROR_EOF : n;
}

std::int64_t seekSource(void* opaque, std::int64_t offset, int whence) {
  auto* io = static_cast<SourceIO*>(opaque);
  return io->source->seek(offset, whence);
}

constexpr int kIOBufferBytes = 32768;

}  // namespace

void setByteSourceResolver(ByteSourceResolver resolver) {
  std::lock_guard lock(gResolverMutex);
  gResolver = std::move(resolver);
}

std::unique_ptr<ByteSource> resolveByteSource(const std::string& url) {
  ByteSourceResolver r;
  {
    std::lock_guard lock(gResolverMutex);
    // Copied under the lock and called outside it, so a slow resolver does not hold the mutex and
    // a concurrent setByteSourceResolver cannot change it mid-call.
    r = gResolver;
  }
  return r ? r(url) : proto::kitByteSource(url);
}

AVIOContext* makeSourceIO(ByteSource* source, const std::atomic<int>* abort) {
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferBytes));
  if (!buffer) return nullptr;
  auto* opaque = new SourceIO{source, abort};
  // Write flag 0 and no write callback make the context read-only; the av_malloc buffer is handed
  // over to it.
  AVIOContext* io =
      avio_alloc_context(buffer, kIOBufferBytes, 0, opaque, readPacket, nullptr, seekSource);
  if (!io) {
    av_free(buffer);
    delete opaque;
  }
  return io;
}

void freeSourceIO(AVIOContext** io) {
  if (!io || !*io) return;
  delete static_cast<SourceIO*>((*io)->opaque);
  // Frees the context's current buffer rather than the one makeSourceIO allocated, since
  // libavformat may have replaced it.
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

namespace {
bool startsNoCase(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && strncasecmp(s.c_str(), prefix.data(), prefix.size()) == 0;
}
}  // namespace

const char* protocolWhitelist(const std::string& url, bool kitSource) {
  // An empty list allows nothing: the kit's bytes reach the demuxer through its own I/O.
  if (kitSource) return "";
  if (startsNoCase(url, "rtsp://")) return "rtsp,rtp,udp,tcp";
  // mmsh carries its stream over HTTP: that connection is libavformat's own.
  if (startsNoCase(url, "mmsh://")) return "mmsh,http,tcp";
  return "file";
}

const char* demuxerWhitelist() {
  // Built once on first use; the static keeps the returned pointer valid for the rest of the
  // program.
  static const std::string list = [] {
    std::string out;
    void* it = nullptr;
    while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
      if (std::string_view(f->name) == "hls") continue;
      if (!out.empty()) out += ',';
      out += f->name;
    }
    return out;
  }();
  return list.c_str();
}

bool seeksByIndexedBytes(const std::string& url) {
  return startsNoCase(url, "p2p://") && url.find('|') == std::string::npos;
}

int openFailureCode(int error) {
  // For example -600 gives 512 + 600 / 256 = 514.
  if (error <= -512 && error >= -767) return 512 + (-error) / 256;
  return kExitOpenFailed;
}

OpenOutcome openWithTries(const std::string& url, bool cachingEnabled,
                          const std::function<bool()>& aborted, const std::function<int()>& tryOpen,
                          const std::function<void()>& waitBeforeRetry) {
  OpenOutcome out;
  bool p2p = url.size() >= 6 && strncasecmp(url.c_str(), "p2p://", 6) == 0;
  int maxTries = cachingEnabled ? 3 : 1;
  for (int i = 0; i < maxTries; ++i) {
    if (aborted()) {
      out.exitCode = kExitNormal;
      return out;
    }
    ++out.tries;
    out.result = tryOpen();
    if (out.result >= 0) return out;
    if (out.result < -500 || !p2p || i + 1 == maxTries) break;
    waitBeforeRetry();
  }
  out.exitCode = openFailureCode(out.result);
  return out;
}

}  // namespace ovd
