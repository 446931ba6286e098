#include "platform/core/json.h"

// Every x86-64 processor has SSE2; with it the reader skips whitespace and copies plain string
// runs sixteen bytes at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/codec.h"
#include "platform/core/utf16.h"

namespace pf::json {

namespace {

// UTF-8 is checked by the builder instead of with kParseValidateEncodingFlag: the reader's
// byte-at-a-time check took a fifth of the parse time on replies full of Chinese text, and ours
// also catches the surrogates that unpaired \u escapes decode to. Bytes outside strings that
// are not ASCII are syntax errors anyway.
// The text is parsed in place in a private copy: strings are unescaped where they lie instead of
// being copied through the reader's own buffer first.
constexpr unsigned kFlags =
    rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag;

// Builds the Value tree as the reader reports events. The open containers live on an explicit
// stack, so nesting costs heap, not call depth. A container is attached to its parent when it
// opens (arrays and dictionaries are shared references), so closing one is cheap.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  explicit Builder(rapidjson::InsituStringStream& stream)
      : stream_(stream), open_(scratch().open), values_(scratch().values), keys_(scratch().keys) {}
  ~Builder() {
    open_.clear();
    values_.clear();
    keys_.clear();
    // Keep the stacks' storage for the next parse on this thread, unless a huge reply grew them.
    if (values_.capacity() > kKeepCapacity) std::vector<Value>().swap(values_);
    if (keys_.capacity() > kKeepCapacity) std::vector<std::string>().swap(keys_);
    if (open_.capacity() > kKeepCapacity) std::vector<Open>().swap(open_);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  bool Null() { return add(Value()); }
  bool Bool(bool b) { return add(Value(b)); }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    Value v = Value::number(std::string_view(s, length));
    if (v.isReal() && std::isinf(v.asReal())) return fail(kNumberRange, "number out of range");
    return add(std::move(v));
  }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    std::string_view text(s, length);
    return validText(text) && add(Value(text));
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    std::string_view text(s, length);
    if (!validText(text)) return false;
    keys_.emplace_back(text);
    return true;
  }
  bool StartObject() { return openContainer(Value::dict()); }
  bool EndObject(rapidjson::SizeType) { return closeContainer(); }
  bool StartArray() { return openContainer(Value::array()); }
  bool EndArray(rapidjson::SizeType) { return closeContainer(); }

  Value& root() { return root_; }
  const Error& error() const { return error_; }
  bool failed() const { return error_.code != 0; }

 private:
  struct Open {
    Value container;
    std::size_t firstValue;
    std::size_t firstKey;
    bool isArray;
  };
  struct Scratch {
    std::vector<Open> open;
    std::vector<Value> values;
    std::vector<std::string> keys;
  };
  static constexpr std::size_t kKeepCapacity = 1 << 16;
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }

  bool validText(std::string_view text) {
    if (firstInvalidUtf8(text) == std::string_view::npos) return true;
    return fail(kEncoding, "invalid UTF-8 or unpaired surrogate in a string");
  }

  bool add(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (open_.back().isArray) {
      open_.back().container.push(std::move(v));
    } else {
      values_.push_back(std::move(v));
    }
    return true;
  }
  bool openContainer(Value v) {
    add(v);
    bool isArray = v.isArray();
    open_.push_back({std::move(v), values_.size(), keys_.size(), isArray});
    return true;
  }
  // Arrays fill as their elements arrive. A dictionary's entries wait on the shared stacks until
  // it closes, so its storage is allocated once at its final size: records have a dozen keys
  // and growing one entry at a time moved them around four times.
  bool closeContainer() {
    Open& o = open_.back();
    if (!o.isArray) {
      std::size_t count = values_.size() - o.firstValue;
      o.container.reserve(count);
      // set() keeps the last of duplicate keys at the first one's position.
      for (std::size_t i = 0; i < count; ++i) o.container.set(keys_[o.firstKey + i], std::move(values_[o.firstValue + i]));
      keys_.resize(o.firstKey);
      values_.resize(o.firstValue);
    }
    open_.pop_back();
    return true;
  }
  bool fail(int code, const char* message) {
    error_ = Error{code, message, stream_.Tell()};
    return false;
  }

  rapidjson::InsituStringStream& stream_;
  std::vector<Open>& open_;
  std::vector<Value>& values_;
  std::vector<std::string>& keys_;
  Value root_;
  Error error_;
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

}  // namespace

Result<Value> parse(std::string_view text) {
  // Writable, NUL-terminated, and padded so the reader's aligned 16-byte loads stay inside it.
  std::string buffer;
  buffer.reserve(text.size() + 16);
  buffer.append(text);
  buffer.append(16, '\0');
  rapidjson::InsituStringStream stream(buffer.data());
  Builder builder(stream);
  rapidjson::Reader reader;
  rapidjson::ParseResult ok = reader.Parse<kFlags>(stream, builder);
  if (builder.failed()) return builder.error();
  if (!ok) {
    int code = ok.Code() == rapidjson::kParseErrorNumberTooBig ? kNumberRange : kSyntax;
    return Error{code, rapidjson::GetParseError_En(ok.Code()), ok.Offset()};
  }
  // The reader stops at a NUL byte as if the text ended there; anything after it is garbage.
  if (stream.Tell() != text.size()) {
    return Error{kSyntax, "The document root must not be followed by other values.", stream.Tell()};
  }
  return std::move(builder.root());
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
