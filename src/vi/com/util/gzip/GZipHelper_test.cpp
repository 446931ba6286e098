/*
 * Tests GZipDecompress on gzip data made by zlib's own deflate. The cases cover single and
 * multi-member streams, pass-through of input that is not gzip, damaged headers, trailers and
 * data, bad arguments, and the output limit.
 */
#include "vi/com/util/gzip/GZipHelper.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "vi/vos/vbase/VMem.h"

using namespace _tolvan_vi;

namespace {

// A gzip member made with zlib's deflate, optionally with a file name.
std::string Gzip(const std::string& data, const char* name = nullptr) {
  z_stream zs{};
  // Window bits of 15 + 16 make zlib wrap the deflate data in a gzip header and trailer.
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header h{};
  if (name) {
    h.name = reinterpret_cast<Bytef*>(const_cast<char*>(name));
    // Setting a name makes zlib write the header with a zero-terminated file name, which the
    // header walk must skip.
    deflateSetHeader(&zs, &h);
  }
  // deflateBound covers the compressed data; the extra 64 bytes plus the name length leave room
  // for the header.
  std::string out(deflateBound(&zs, data.size()) + 64 + (name ? std::strlen(name) : 0), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The result and, on success, the output.
struct Result {
  int ok;
  std::string out;
};

Result Inflate(const std::string& in) {
  unsigned char* out = nullptr;
  int n = -1;
  int ok = GZipDecompress(reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()), &out, &n);
  Result r{ok, ""};
  if (ok) {
    EXPECT_EQ(out[n], 0);  // a zero byte follows the output
    r.out.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    VMemFree(out);
  } else {
    // On failure GZipDecompress never writes *out, so the pointer keeps its starting null.
    EXPECT_EQ(out, nullptr);
  }
  return r;
}

TEST(GZipDecompress, Members) {
  std::string text(5000, 'x');
  // Every seventh character is changed so the data is not one repeated byte.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  std::string plain = Gzip(text);
  std::string badCrc = plain;
  // The first four trailer bytes hold the CRC, so this flips one bit of it.
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badLength = plain;
  // The last byte is the top byte of the little-endian length, so the stored size no longer
  // matches the inflated size.
  badLength[badLength.size() - 1] ^= 1;
  struct Case {
    const char* what;
    std::string in;
    int ok;
    std::string out;
  } cases[] = {
      {"one member", plain, 1, text},
      {"with a file name", Gzip(text, "name.txt"), 1, text},
      {"two members", Gzip("first ") + Gzip("second"), 1, "first second"},
      {"empty member", Gzip(""), 1, ""},
      {"not gzip passes through", "plain", 1, "plain"},
      {"one byte passes through", "\x1f", 1, "\x1f"},
      {"trailing bytes kept", Gzip("a") + "zz", 1, "azz"},
      {"bad CRC", badCrc, 0, ""},
      {"bad length", badLength, 0, ""},
      {"second member bad CRC", Gzip("ok") + badCrc, 0, ""},
      {"truncated data", plain.substr(0, plain.size() / 2), 0, ""},
      {"truncated trailer", plain.substr(0, plain.size() - 3), 0, ""},
      {"method 7", std::string("\x1f\x8b\x07", 3), 0, ""},
      {"method 7 full header", std::string("\x1f\x8b\x07\x00\0\0\0\0\0\x03", 10) + "xx", 0, ""},
      {"reserved flag", std::string("\x1f\x8b\x08\x20\0\0\0\0\0\x03", 10), 0, ""},
      {"name never ends", std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03name", 14), 0, ""},
      {"header then nothing", std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03", 10), 0, ""},
      {"garbage data", std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03\xff\xff\xff\xff", 14), 0, ""},
  };
  // "header then nothing" fails because inflate is given no input and returns an error. "garbage
  // data" fails on inflate's data error.
  for (const auto& c : cases) {
    Result r = Inflate(c.in);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST(GZipDecompress, RefusesBadArguments) {
  unsigned char* out = nullptr;
  int n = 0;
  const unsigned char data[] = {1};
  EXPECT_EQ(GZipDecompress(nullptr, 1, &out, &n), 0);
  EXPECT_EQ(GZipDecompress(data, 0, &out, &n), 0);
  EXPECT_EQ(GZipDecompress(data, 1, nullptr, &n), 0);
  EXPECT_EQ(GZipDecompress(data, 1, &out, nullptr), 0);
}

TEST(GZipDecompress, StopsAtTheOutputLimit) {
  // Zero bytes compress to well under 20000 bytes, so the failure comes from the output count,
  // which is checked after each 4096-byte chunk, not from the input size.
  std::string bomb = Gzip(std::string(static_cast<size_t>(kGZipMaxOutput) + 1, '\0'));
  EXPECT_LT(bomb.size(), 20000u);
  EXPECT_EQ(Inflate(bomb).ok, 0);
  std::string atLimit = Gzip(std::string(static_cast<size_t>(kGZipMaxOutput), 'z'));
  Result r = Inflate(atLimit);
  // Exactly kGZipMaxOutput passes, because the check rejects only a total above the limit.
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.out.size(), static_cast<size_t>(kGZipMaxOutput));
}

}  // namespace
