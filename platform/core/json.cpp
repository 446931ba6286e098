#include "platform/core/json.h"

// Every x86-64 processor has SSE2; with it the reader skips whitespace and copies plain string
// runs sixteen bytes at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define PF_JSON_SIMD_UTF8 1
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/codec.h"
#include "platform/core/tree_arena.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

namespace pf::json {

namespace {

// UTF-8 is checked by the builder instead of with kParseValidateEncodingFlag: the reader's
// byte-at-a-time check took a fifth of the parse time on replies full of Chinese text, and ours
// also catches the surrogates that unpaired \u escapes decode to. Bytes outside strings that
// are not ASCII are syntax errors anyway.
// The text is parsed in place in a private copy: strings are unescaped where they lie instead of
// being copied through the reader's own buffer first.
constexpr unsigned kInPlaceFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
// The reader's recursive mode is a good deal quicker than its iterative one, but nests on the
// call stack: a text nested deeper than this is read again in the iterative mode.
constexpr unsigned kRecursiveFlags = kInPlaceFlags;
constexpr unsigned kIterativeFlags = kInPlaceFlags | rapidjson::kParseIterativeFlag;
constexpr int kMaxRecursiveDepth = 128;

#ifdef PF_JSON_SIMD_UTF8
// UTF-8 checked sixteen bytes at a time with table look-ups on the high and low nibbles of each
// byte and the one before it (the "lookup" method of Keiser and Lemire). Each table entry is a
// set of error classes; a byte pair is wrong when all three look-ups agree on one class, and a
// lead byte's missing or surplus continuations show up against where continuations must be.
// Needs SSSE3 (byte shuffles); callers check the processor first.
namespace utf8simd {

constexpr unsigned char kTooShort = 1 << 0;  // lead byte not followed by a continuation
constexpr unsigned char kTooLong = 1 << 1;   // continuation after ASCII
constexpr unsigned char kOverlong3 = 1 << 2;
constexpr unsigned char kTooLarge = 1 << 3;  // beyond U+10FFFF
constexpr unsigned char kSurrogate = 1 << 4;
constexpr unsigned char kOverlong2 = 1 << 5;
constexpr unsigned char kTooLarge1000 = 1 << 6;
constexpr unsigned char kOverlong4 = 1 << 6;
constexpr unsigned char kTwoConts = 1 << 7;  // continuation after continuation (checked apart)
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoConts;

// By the high nibble of the first byte of a pair.
alignas(16) constexpr unsigned char kByte1High[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By the low nibble of the first byte.
alignas(16) constexpr unsigned char kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};
// By the high nibble of the second byte.
alignas(16) constexpr unsigned char kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort};

// The error classes found in one block, given the block before it.
__attribute__((target("ssse3"))) inline __m128i blockErrors(__m128i input, __m128i previous) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i special = _mm_and_si128(
      _mm_and_si128(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte1High)),
                                     _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                    _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte1Low)),
                                     _mm_and_si128(prev1, nibble))),
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kByte2High)),
                       _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
  // Bytes two and three after a three- or four-byte lead must be continuations.
  const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i mustContinue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(mustContinue, special);
}

__attribute__((target("ssse3"))) bool valid(const unsigned char* p, std::size_t n) {
  __m128i previous = _mm_setzero_si128();
  __m128i error = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    error = _mm_or_si128(error, blockErrors(input, previous));
    previous = input;
  }
  // The last block is padded with NULs (ASCII), so a sequence cut short at the end is an error.
  alignas(16) unsigned char last[16] = {};
  std::memcpy(last, p + i, n - i);
  error = _mm_or_si128(error, blockErrors(_mm_load_si128(reinterpret_cast<const __m128i*>(last)), previous));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

// Read during static start-up it may still be false, which only means the plain check.
const bool kSupported = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

}  // namespace utf8simd
#endif

// Keys and most values are plain ASCII: that is checked a word at a time before anything else.
bool validUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  if (i == n) return true;
  // Everything before the word that holds the first non-ASCII byte is ASCII, a clean start.
  i &= ~static_cast<std::size_t>(7);
#ifdef PF_JSON_SIMD_UTF8
  if (utf8simd::kSupported) return utf8simd::valid(p + i, n - i);
#endif
  return firstInvalidUtf8(text.substr(i)) == std::string_view::npos;
}

// Builds the Value tree as the reader reports events. Values and keys wait on two stacks until
// their container closes; the reader gives the count, so each container is made once at its
// final size, in the tree's arena (no growth, no heap block of its own). The builder keeps no
// call stack of its own; maxDepth stops a recursive read before it nests too deep.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  Builder(rapidjson::InsituStringStream& stream, int maxDepth, std::size_t textSize)
      : stream_(stream), values_(scratch().values), keys_(scratch().keys), maxDepth_(maxDepth), arena_(textSize) {}
  ~Builder() {
    values_.clear();
    keys_.clear();
    // Keep the stacks' storage for the next parse on this thread, unless a huge reply grew them.
    if (values_.capacity() > kKeepCapacity) std::vector<Value>().swap(values_);
    if (keys_.capacity() > kKeepCapacity) std::vector<std::string>().swap(keys_);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  bool Null() {
    values_.emplace_back();
    return true;
  }
  bool Bool(bool b) {
    values_.emplace_back(b);
    return true;
  }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    Value v = Value::number(std::string_view(s, length));
    if (v.isReal() && std::isinf(v.asReal())) return fail(kNumberRange, "number out of range");
    values_.push_back(std::move(v));
    return true;
  }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    std::string_view text(s, length);
    if (!validText(text)) return false;
    values_.emplace_back(text);
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    std::string_view text(s, length);
    if (!validText(text)) return false;
    keys_.emplace_back(text);
    return true;
  }
  bool StartObject() { return open(); }
  bool StartArray() { return open(); }
  bool EndObject(rapidjson::SizeType count) {
    --depth_;
    auto key = keys_.end() - count;
    auto value = values_.end() - count;
    // dict() keeps the last of duplicate keys at the first one's position.
    Value dict = arena_.dict(std::to_address(key), std::to_address(value), count);
    keys_.erase(key, keys_.end());
    values_.erase(value, values_.end());
    values_.push_back(std::move(dict));
    return true;
  }
  bool EndArray(rapidjson::SizeType count) {
    --depth_;
    auto first = values_.end() - count;
    Value array = arena_.array(std::to_address(first), count);
    values_.erase(first, values_.end());
    values_.push_back(std::move(array));
    return true;
  }

  Value root() { return values_.size() == 1 ? std::move(values_.back()) : Value(); }
  const Error& error() const { return error_; }
  bool failed() const { return error_.code != 0; }
  bool tooDeep() const { return tooDeep_; }

 private:
  struct Scratch {
    std::vector<Value> values;
    std::vector<std::string> keys;
  };
  static constexpr std::size_t kKeepCapacity = 1 << 16;
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }

  bool open() {
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }
  bool validText(std::string_view text) {
    if (validUtf8(text)) return true;
    return fail(kEncoding, "invalid UTF-8 or unpaired surrogate in a string");
  }
  bool fail(int code, const char* message) {
    error_ = Error{code, message, stream_.Tell()};
    return false;
  }

  rapidjson::InsituStringStream& stream_;
  std::vector<Value>& values_;
  std::vector<std::string>& keys_;
  int depth_ = 0;
  int maxDepth_;
  bool tooDeep_ = false;
  Error error_;
  // Destroyed after the destructor has emptied the stacks: it then counts in what it made.
  TreeArena arena_;
};

// ---- writing ----

void writeString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    // Copy the longest run that needs no escaping in one go.
    std::size_t run = i;
    while (run < s.size()) {
      auto c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t from = i;
      char32_t cp = nextCodePoint(s, i);
      if (cp == 0xFFFD && i - from == 1) {
        appendUtf8(out, cp);
      } else {
        out.append(s.data() + from, i - from);
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.push_back('"');
}

void writeReal(std::string& out, double d) {
  if (std::isnan(d) || std::isinf(d)) {
    out += "null";
    return;
  }
  // "-0" would read back as the integer 0; keep the sign and the kind.
  out += d == 0 && std::signbit(d) ? "-0.0" : Value::formatReal(d);
}

void writeScalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool: out += v.asBool() ? "true" : "false"; break;
    case Value::Kind::Integer: out += v.description(); break;
    case Value::Kind::Real: writeReal(out, v.asReal()); break;
    case Value::Kind::Date: writeReal(out, v.dateSeconds()); break;
    case Value::Kind::Text: writeString(out, v.text()); break;
    case Value::Kind::Bytes: writeString(out, base64::encode(v.bytes())); break;
    default: out += "null"; break;  // null, objects
  }
}

void newline(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

// Reads `text` through a writable copy in `buffer`: NUL-terminated, and padded so the reader's
// aligned 16-byte loads stay inside it. Sets `tooDeep` instead when the nesting passes maxDepth.
template <unsigned kFlags>
Result<Value> parseCopy(std::string_view text, std::string& buffer, int maxDepth, bool& tooDeep) {
  buffer.assign(text);
  buffer.append(16, '\0');
  rapidjson::InsituStringStream stream(buffer.data());
  Builder builder(stream, maxDepth, text.size());
  rapidjson::Reader reader;
  rapidjson::ParseResult ok = reader.Parse<kFlags>(stream, builder);
  tooDeep = builder.tooDeep();
  if (builder.failed()) return builder.error();
  if (!ok) {
    int code = ok.Code() == rapidjson::kParseErrorNumberTooBig ? kNumberRange : kSyntax;
    return Error{code, rapidjson::GetParseError_En(ok.Code()), ok.Offset()};
  }
  // The reader stops at a NUL byte as if the text ended there; anything after it is garbage.
  if (stream.Tell() != text.size()) {
    return Error{kSyntax, "The document root must not be followed by other values.", stream.Tell()};
  }
  return builder.root();
}

}  // namespace

Result<Value> parse(std::string_view text) {
  std::string buffer;
  buffer.reserve(text.size() + 16);
  bool tooDeep = false;
  Result<Value> result = parseCopy<kRecursiveFlags>(text, buffer, kMaxRecursiveDepth, tooDeep);
  if (!tooDeep) return result;
  return parseCopy<kIterativeFlags>(text, buffer, std::numeric_limits<int>::max(), tooDeep);
}

std::string serialize(const Value& value, bool pretty) {
  std::string out;
  struct Frame {
    const Value* container;
    std::size_t next;
  };
  std::vector<Frame> open;
  // Writes a value; a non-empty container is only opened here and filled by the loop below.
  auto write = [&](const Value& v) {
    if (v.isArray() || v.isDict()) {
      out.push_back(v.isArray() ? '[' : '{');
      if (v.empty()) {
        out.push_back(v.isArray() ? ']' : '}');
      } else {
        open.push_back({&v, 0});
      }
    } else {
      writeScalar(out, v);
    }
  };
  write(value);
  while (!open.empty()) {
    Frame& f = open.back();
    const Value& c = *f.container;
    if (f.next == c.size()) {
      open.pop_back();
      if (pretty) newline(out, open.size());
      out.push_back(c.isArray() ? ']' : '}');
      continue;
    }
    std::size_t i = f.next++;
    if (i) out.push_back(',');
    if (pretty) newline(out, open.size());
    if (c.isArray()) {
      write(c.items()[i]);
    } else {
      const auto& entry = c.entries()[i];
      writeString(out, entry.first);
      out += pretty ? ": " : ":";
      write(entry.second);
    }
  }
  return out;
}

}  // namespace pf::json
