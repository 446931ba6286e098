/*
 * Converts bytes to base64 text and back with the standard alphabet. Encoding takes three bytes at
 * a time as one 24-bit number cut into four 6-bit digits, then pads a one- or two-byte tail with
 * "=". Decoding feeds 6-bit digits into an accumulator and emits a byte whenever eight bits are
 * ready, skipping whitespace and counting padding.
 */
#include "platform/core/codec.h"

namespace pf::base64 {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string encode(const pf::Bytes& bytes) {
  std::string out;
  // Four characters for every started group of three bytes: 4 bytes reserve (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Full groups only; stopping when fewer than three bytes remain leaves the tail to the code
  // below, so bytes[i + 2] is never read past the end.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // rest is 0, 1 or 2. With 4 bytes: one group of four characters, then rest 1 gives two
  // characters and "==", 8 in all.
  std::size_t rest = bytes.size() - i;
  if (rest) {
    unsigned n = bytes[i] << 16;
    if (rest == 2) n |= bytes[i + 1] << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<pf::Bytes> decode(std::string_view text) {
  pf::Bytes out;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    // Whitespace is skipped anywhere, including between and after padding characters.
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = sextet(c);
    // Once any "=" has been seen, a later data character rejects the whole text.
    if (v < 0 || padding) return std::nullopt;  // junk, or data after padding
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // Three sextets give 18 bits: two bytes come out and 2 bits are left over, which the final
    // check allows; one sextet leaves 6 bits and is rejected.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // A lone sextet cannot carry a byte; more than two pads is not base64.
  if (bits >= 6 || padding > 2) return std::nullopt;
  return out;
}

}  // namespace pf::base64
