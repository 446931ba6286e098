#include "platform/core/archive.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/codec.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/value.h"

// File layout: one header line, then the body as JSON.
//   pfarchive <version> <crc32 of the body, 8 hex digits> <body length in bytes>\n<body>
// In the body, kinds that JSON cannot tell apart are tagged with one-key dictionaries
// ({"$bytes": base64}, {"$date": "seconds"}, {"$real": "3"} for reals that would read back as
// integers or are not finite) and records are dictionaries with a "$class" key. A dictionary key
// of the value that starts with "$" is written with one more "$" in front, so tags never clash.

namespace pf::archive {

namespace {

constexpr std::string_view kMagic = "pfarchive";

std::uint32_t crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : data) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::string, Factory>& registry() {
  static std::unordered_map<std::string, Factory> r;
  return r;
}

Factory factoryFor(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto it = registry().find(name);
  return it == registry().end() ? Factory() : it->second;
}

std::string escapeKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

// ---- encoding ----

class Encoder {
 public:
  Value run(const Value& root) {
    Value result = scalarOrOpen(root);
    drain();
    return result;
  }

  Value runObject(const Archivable& object) {
    Value result = openRecord(object);
    drain();
    return result;
  }

 private:
  struct Frame {
    Value src;
    Value out;
    std::size_t next = 0;
  };

  Value openRecord(const Archivable& object) {
    Value keyed = Value::dict();
    object.encode(keyed);
    Value out = Value::dict();
    out.set("$class", object.archiveClassName());
    open_.push_back({keyed, out});
    return out;
  }

  // The encoded form of `v`; containers are returned empty and filled later by drain().
  Value scalarOrOpen(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Array:
      case Value::Kind::Dict: {
        Value out = v.isArray() ? Value::array() : Value::dict();
        open_.push_back({v, out});
        return out;
      }
      case Value::Kind::Real: {
        std::string text = Value::formatReal(v.asReal());
        if (text.find_first_of(".e") != std::string::npos && text.find_first_of("ni") == std::string::npos)
          return v;
        return Value::dict({{"$real", text}});
      }
      case Value::Kind::Bytes: return Value::dict({{"$bytes", base64::encode(v.bytes())}});
      case Value::Kind::Date: return Value::dict({{"$date", Value::formatReal(v.dateSeconds())}});
      case Value::Kind::Object: {
        auto record = v.objectAs<Archivable>();
        return record ? openRecord(*record) : Value();
      }
      default: return v;
    }
  }

  void drain() {
    while (!open_.empty()) {
      Frame& f = open_.back();
      if (f.next == f.src.size()) {
        open_.pop_back();
        continue;
      }
      std::size_t i = f.next++;
      Value out = f.out;  // `f` may move when a child opens
      if (f.src.isArray()) {
        Value child = f.src.items()[i];
        out.push(scalarOrOpen(child));
      } else {
        auto entry = f.src.entries()[i];
        out.set(escapeKey(entry.first), scalarOrOpen(entry.second));
      }
    }
  }

  std::vector<Frame> open_;
};

// ---- decoding ----

class Decoder {
 public:
  // False when the body is not a well-formed encoding.
  bool run(const Value& root, Value& result) {
    result_ = &result;
    if (!visit(root, Value(), 0, {})) return false;
    while (!open_.empty()) {
      Frame& f = open_.back();
      if (f.next == f.src.size()) {
        Frame done = std::move(open_.back());
        open_.pop_back();
        if (!done.className.empty()) {
          Factory factory = factoryFor(done.className);
          std::shared_ptr<Archivable> object = factory ? factory(done.out) : nullptr;
          place(done.parent, done.index, done.key, object ? Value(object) : Value());
        }
        continue;
      }
      std::size_t i = f.next++;
      Value src = f.src, out = f.out;
      bool isRecord = !f.className.empty();
      if (src.isArray()) {
        if (!visit(src.items()[i], out, i, {})) return false;
      } else {
        const auto& [key, child] = src.entries()[i];
        if (isRecord && key == "$class") continue;
        if (!key.empty() && key[0] == '$' && (key.size() < 2 || key[1] != '$')) return false;
        std::string plain = !key.empty() && key[0] == '$' ? key.substr(1) : key;
        if (!visit(child, out, 0, plain)) return false;
      }
    }
    return true;
  }

 private:
  struct Frame {
    Value src;
    Value out;
    std::size_t next = 0;
    std::string className;  // set for a record: built from `out` once its fields are decoded
    Value parent;           // where the record goes: null for the root
    std::size_t index = 0;
    std::string key;
  };

  void place(Value& parent, std::size_t index, const std::string& key, Value v) {
    if (parent.isArray()) {
      parent.set(index, std::move(v));
    } else if (parent.isDict()) {
      parent.set(key, std::move(v));
    } else {
      *result_ = std::move(v);
    }
  }

  static std::optional<std::string> tagText(const Value& tagged, std::string_view tag) {
    Value v = tagged.get(tag);
    if (!v.isText()) return std::nullopt;
    return v.text();
  }

  bool visit(const Value& src, Value parent, std::size_t index, const std::string& key) {
    if (src.isArray()) {
      Value out = Value::array();
      place(parent, index, key, out);
      open_.push_back({src, out, 0, {}, Value(), 0, {}});
      return true;
    }
    if (!src.isDict()) {
      place(parent, index, key, src);
      return true;
    }
    if (src.has("$class")) {
      Value name = src.get("$class");
      if (!name.isText() || name.text().empty()) return false;
      place(parent, index, key, Value());  // keeps the slot until the record is built
      open_.push_back({src, Value::dict(), 0, name.text(), parent, index, key});
      return true;
    }
    if (src.size() == 1) {
      const std::string& tag = src.entries()[0].first;
      if (tag == "$real" || tag == "$date") {
        auto text = tagText(src, tag);
        if (!text) return false;
        char* end = nullptr;
        double d = std::strtod(text->c_str(), &end);
        if (text->empty() || end != text->c_str() + text->size()) return false;
        place(parent, index, key, tag == "$real" ? Value(d) : Value::date(d));
        return true;
      }
      if (tag == "$bytes") {
        auto text = tagText(src, tag);
        std::optional<Bytes> bytes = text ? base64::decode(*text) : std::nullopt;
        if (!bytes) return false;
        place(parent, index, key, Value(std::move(*bytes)));
        return true;
      }
    }
    Value out = Value::dict();
    place(parent, index, key, out);
    open_.push_back({src, out, 0, {}, Value(), 0, {}});
    return true;
  }

  Value* result_ = nullptr;
  std::vector<Frame> open_;
};

std::string frame(const std::string& body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32(body));
  return std::string(kMagic) + " " + std::to_string(kVersion) + " " + crc + " " + std::to_string(body.size()) +
         "\n" + body;
}

// Reads an unsigned decimal or hex field up to `stop`; false unless it is all digits.
bool field(std::string_view& s, char stop, int base, std::uint64_t& out) {
  std::size_t end = s.find(stop);
  if (end == std::string_view::npos || end == 0 || end > 20) return false;
  out = 0;
  for (char c : s.substr(0, end)) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    out = out * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  s.remove_prefix(end + 1);
  return true;
}

}  // namespace

void registerClass(const std::string& name, Factory factory) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry()[name] = std::move(factory);
}

std::string encode(const Value& root) { return frame(json::serialize(Encoder().run(root))); }

namespace {

// The body of an intact archive of this version, or nothing.
std::optional<std::string_view> bodyOf(std::string_view bytes) {
  std::uint64_t version = 0, crc = 0, length = 0;
  if (bytes.substr(0, kMagic.size() + 1) != std::string(kMagic) + " ") return std::nullopt;
  bytes.remove_prefix(kMagic.size() + 1);
  if (!field(bytes, ' ', 10, version) || version != static_cast<std::uint64_t>(kVersion)) return std::nullopt;
  if (!field(bytes, ' ', 16, crc) || !field(bytes, '\n', 10, length)) return std::nullopt;
  if (length != bytes.size() || crc != crc32(bytes)) return std::nullopt;
  return bytes;
}

// A body whose root is a list, as encode() writes one: "[" elements "]".
bool isListBody(std::string_view body) { return body.size() >= 2 && body.front() == '[' && body.back() == ']'; }

}  // namespace

std::optional<std::string> appendList(std::string_view listBytes, std::string_view moreBytes) {
  std::optional<std::string_view> list = bodyOf(listBytes), more = bodyOf(moreBytes);
  if (!list || !more || !isListBody(*list) || !isListBody(*more)) return std::nullopt;
  // Each element is encoded on its own (records carry their class, tags are per value), so the
  // elements' texts join as they stand.
  auto holdsElements = [](std::string_view b) { return b.find_first_not_of(" \t\r\n", 1) != b.size() - 1; };
  std::string body(list->substr(0, list->size() - 1));
  if (holdsElements(*more)) {
    if (holdsElements(*list)) body += ',';
    body += more->substr(1, more->size() - 2);
  }
  body += ']';
  return frame(body);
}

std::optional<Value> decode(std::string_view bytes) {
  std::optional<std::string_view> framed = bodyOf(bytes);
  if (!framed) return std::nullopt;
  Result<Value> body = json::parse(*framed);
  if (!body) return std::nullopt;
  Value result;
  if (!Decoder().run(body.value(), result)) return std::nullopt;
  return result;
}

Result<bool> write(const std::string& path, const Value& root) { return files::writeAtomic(path, encode(root)); }

Result<bool> writeObject(const std::string& path, const Archivable& object) {
  return files::writeAtomic(path, frame(json::serialize(Encoder().runObject(object))));
}

std::optional<Value> read(const std::string& path) {
  Result<std::string> bytes = files::read(path);
  if (!bytes) return std::nullopt;
  return decode(bytes.value());
}

std::shared_ptr<Archivable> readObject(const std::string& path) {
  std::optional<Value> v = read(path);
  return v ? v->objectAs<Archivable>() : nullptr;
}

}  // namespace pf::archive
