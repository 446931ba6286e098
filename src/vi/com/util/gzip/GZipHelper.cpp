#include "vi/com/util/gzip/GZipHelper.h"

#include <zlib.h>

#include <cstring>
#include <initializer_list>

#include "vi/vos/vbase/VMem.h"

namespace _tolvan_vi {

namespace {

constexpr int kUnit = 1024;
constexpr int kChunk = 4096;

// The output: capacity grows in whole multiples of 1024 bytes, with room for a zero byte.
struct Output {
  unsigned char* data = nullptr;
  int length = 0;
  int capacity = 0;

  bool Init() {
    data = static_cast<unsigned char*>(V_ALLOC(kUnit + 1));
    if (!data) return false;
    std::memset(data, 0, kUnit + 1);
    capacity = kUnit;
    return true;
  }
  bool Append(const unsigned char* bytes, int n) {
    if (n <= 0) return true;
    if (length + n > capacity) {
      // Whole multiples of 1024 with room to spare, at least doubling: growing by the bare need
      // copied the whole output for every 4 KB chunk.
      int newCapacity = ((length + n) / kUnit + 1) * kUnit;
      if (newCapacity < 2 * capacity) newCapacity = 2 * capacity;
      auto* grown = static_cast<unsigned char*>(V_ALLOC(static_cast<std::size_t>(newCapacity) + 1));
      if (!grown) return false;
      std::memset(grown, 0, static_cast<std::size_t>(newCapacity) + 1);
      std::memcpy(grown, data, static_cast<std::size_t>(length));
      VMemFree(data);
      data = grown;
      capacity = newCapacity;
    }
    std::memcpy(data + length, bytes, static_cast<std::size_t>(n));
    length += n;
    return true;
  }
};

enum class Header { Member, NotGzip, End, Error };

// Walks one member header at `pos`; on Member, `pos` is at the deflate data.
Header ReadHeader(const unsigned char* in, int length, int& pos) {
  int left = length - pos;
  if (left == 0) return Header::End;
  if (left < 2 || in[pos] != 0x1F || in[pos + 1] != 0x8B) return Header::NotGzip;
  if (left < 10) return Header::Error;
  int method = in[pos + 2], flags = in[pos + 3];
  if (method != 8 || (flags & 0xE0)) return Header::Error;
  int p = pos + 10;
  if (flags & 0x04) {
    if (length - p < 2) return Header::Error;
    int extra = in[p] | in[p + 1] << 8;
    p += 2;
    if (length - p < extra) return Header::Error;
    p += extra;
  }
  for (int bit : {0x08, 0x10}) {
    if (!(flags & bit)) continue;
    while (p < length && in[p]) ++p;
    if (p >= length) return Header::Error;
    ++p;
  }
  if (flags & 0x02) {
    if (length - p < 2) return Header::Error;
    p += 2;
  }
  pos = p;
  return Header::Member;
}

unsigned Read32(const unsigned char* p) {
  return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 | static_cast<unsigned>(p[2]) << 16 |
         static_cast<unsigned>(p[3]) << 24;
}

// Inflates the member at `pos` and checks its trailer; `pos` ends past the trailer.
bool InflateMember(z_stream& zs, const unsigned char* in, int length, int& pos, Output& out, int& inflated) {
  if (inflateReset(&zs) != Z_OK) return false;
  zs.next_in = const_cast<unsigned char*>(in + pos);
  zs.avail_in = static_cast<uInt>(length - pos);
  unsigned long crc = crc32(0L, Z_NULL, 0);
  unsigned size = 0;
  unsigned char chunk[kChunk];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = kChunk;
    status = inflate(&zs, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return false;  // data error or truncated
    int produced = kChunk - static_cast<int>(zs.avail_out);
    if (produced == 0 && status == Z_OK && zs.avail_in == 0) return false;  // input ended early
    inflated += produced;
    if (inflated > kGZipMaxOutput) return false;
    if (!out.Append(chunk, produced)) return false;
    crc = crc32(crc, chunk, static_cast<uInt>(produced));
    size += static_cast<unsigned>(produced);
  }
  pos = length - static_cast<int>(zs.avail_in);
  if (length - pos < 8) return false;
  if (Read32(in + pos) != static_cast<unsigned>(crc) || Read32(in + pos + 4) != size) return false;
  pos += 8;
  return true;
}

}  // namespace

int GZipDecompress(const unsigned char* data, int length, unsigned char** out, int* outLength) {
  if (!data || length <= 0 || !out || !outLength) return 0;
  Output output;
  if (!output.Init()) return 0;
  int pos = 0;
  Header h = ReadHeader(data, length, pos);
  bool ok = true;
  if (h == Header::NotGzip) {
    ok = output.Append(data, length);
  } else if (h == Header::Error) {
    ok = false;
  } else {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -15) != Z_OK) {
      VMemFree(output.data);
      return 0;
    }
    int inflated = 0;
    while (ok && h == Header::Member) {
      ok = InflateMember(zs, data, length, pos, output, inflated);
      if (ok) h = ReadHeader(data, length, pos);
    }
    inflateEnd(&zs);
    // Bytes after the last member that are not gzip are kept as they are.
    if (ok && h == Header::NotGzip) ok = output.Append(data + pos, length - pos);
    if (ok && h == Header::Error) ok = false;
  }
  if (!ok) {
    VMemFree(output.data);
    return 0;
  }
  *out = output.data;
  *outLength = output.length;
  return 1;
}

}  // namespace _tolvan_vi
