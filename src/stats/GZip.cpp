/*
 * Wraps zlib to compress a buffer into one gzip stream and to inflate either a gzip stream or a
 * length-prefixed zlib stream. Both directions grow the output in fixed steps, trim it to the
 * bytes zlib wrote and succeed only when zlib reports the stream's end.
 */
#include "stats/GZip.h"

#include <zlib.h>

namespace GZip {

std::optional<pf::Bytes> compressGZip(const pf::Bytes& data) {
  if (data.empty()) return std::nullopt;
  z_stream zs{};
  // 15 + 16: the gzip wrapper rather than zlib's.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  pf::Bytes out;
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  // With Z_FINISH, deflate returns Z_OK while it runs out of output space; each turn adds 1024
  // bytes and trims to what was written, until Z_STREAM_END or an error.
  while (rc == Z_OK) {
    std::size_t have = out.size();
    out.resize(have + 1024);
    zs.next_out = out.data() + have;
    zs.avail_out = 1024;
    rc = deflate(&zs, Z_FINISH);
    out.resize(have + 1024 - zs.avail_out);
  }
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

namespace {

std::optional<pf::Bytes> inflateAll(const std::uint8_t* in, std::size_t size, int windowBits, std::size_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) return std::nullopt;
  pf::Bytes out;
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  while (rc == Z_OK) {
    std::size_t have = out.size();
    // Output reaching the limit ends the loop before the stream's end, so the result is nothing; a
    // zero limit fails at once.
    if (have >= limit) break;
    std::size_t step = std::min<std::size_t>(16384, limit - have);
    out.resize(have + step);
    zs.next_out = out.data() + have;
    zs.avail_out = static_cast<uInt>(step);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(have + step - zs.avail_out);
    // The input ran out before the stream ended, so the data is cut short and fails.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::optional<pf::Bytes> decompressGZip(const pf::Bytes& data) {
  if (data.empty()) return std::nullopt;
  if (data.size() < 4 || (data[0] == 0x1f && data[1] == 0x8b)) {
    return inflateAll(data.data(), data.size(), 15 + 16, std::size_t(1) << 30);
  }
  // Read big-endian, e.g. 00 00 01 00 gives 256; the inflated size must match it exactly.
  std::uint32_t length = (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) |
                         (std::uint32_t(data[2]) << 8) | std::uint32_t(data[3]);
  if (length > 1073741823u) return std::nullopt;
  auto out = inflateAll(data.data() + 4, data.size() - 4, 15, length);
  if (!out || out->size() != length) return std::nullopt;
  return out;
}

}  // namespace GZip
