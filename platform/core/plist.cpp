/*
 * Reads XML property lists into pf::Value and writes Values back as XML. Parsing goes through
 * libplist; output is built with plain string appends. parseChecked checks size, blankness, the
 * binary format and the text of every integer and real before libplist sees the data. convert then
 * walks the libplist tree with an explicit stack, and toXml walks Values with its own stack of
 * frames, so deep nesting does not use the call stack. Both directions share escape and checkKeys:
 * a dictionary whose keys would collide once invalid UTF-8 becomes U+FFFD is refused when written
 * and reported malformed when read.
 */
#include "platform/core/plist.h"

#include <plist/plist.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "platform/core/codec.h"
#include "platform/core/files.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

namespace pf::plist {

namespace {

// Added to property-list seconds on reading and subtracted on writing, to convert between the 2001
// epoch and the Unix epoch.
constexpr double kEpoch2001 = 978307200.0;  // 2001-01-01T00:00:00Z in seconds since 1970

// Deleter for Node, so the libplist tree is freed on every return path of parseChecked.
struct PlistFree {
  void operator()(void* p) const { plist_free(p); }
};
using Node = std::unique_ptr<void, PlistFree>;

// Strips only ASCII space, tab, LF and CR from both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Accepts an optional sign, then either 0x or 0X followed by hex digits, or plain decimal digits.
bool validInteger(std::string_view t) {
  t = trim(t);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Requires size > 2, so a bare "0x" falls through to the decimal check and fails on the 'x'.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
    // After leading zeros are dropped, 16 hex digits is 64 bits; for example
    // "0x00FFFFFFFFFFFFFFFF" passes and "0x10000000000000000" does not.
    if (t.size() > 16) return false;
    for (char c : t)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
  }
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  // Within 64 bits: down to -2^63, up to 2^64 - 1.
  std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  // Once leading zeros are gone, equal-length digit strings compare in numeric order, so a string
  // comparison is enough. For example "18446744073709551616" has the limit's 20 digits and is
  // greater, so it is refused.
  return t.size() < limit.size() || (t.size() == limit.size() && t <= limit);
}

// Anything strtod reads in full passes, for example "1e3" or "inf". "1.5x" stops at the 'x', so
// end falls short of the text's end and the text is refused.
bool validReal(std::string_view t) {
  std::string s(trim(t));
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// The reader turns a malformed <integer> or <real> into 0 and clamps integers that overflow; we
// would rather refuse the file than read a wrong number, so their texts are checked first.
Result<bool> checkNumbers(std::string_view xml) {
  // Each pair is one pass over the raw text. Every match is checked in order, and the search
  // resumes after its closing tag.
  for (auto [open, close, check] : {std::tuple{std::string_view("<integer>"), std::string_view("</integer>"), &validInteger},
                                   std::tuple{std::string_view("<real>"), std::string_view("</real>"), &validReal}}) {
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
      std::size_t start = at + open.size();
      std::size_t end = xml.find(close, start);
      // The error offset points at the opening tag; for a malformed number it points at the
      // number's first character.
      if (end == std::string_view::npos) return Error{kMalformed, "unterminated number", at};
      if (!check(xml.substr(start, end - start))) return Error{kMalformed, "malformed number", start};
      at = end + close.size();
    }
  }
  return true;
}

// libplist hands back every integer as 64 unsigned bits. Values up to INT64_MAX become signed.
// Above that, the node's own XML is the only sign of a minus. For example, -1 reads as 2^64-1; its
// XML holds "<integer>-", so it is cast back to -1. Without a minus it stays unsigned.
Value integerOf(plist_t node) {
  uint64_t u = 0;
  plist_get_uint_val(node, &u);
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Value(static_cast<long long>(u));
  // The node keeps whether it was signed, but only its own XML shows it.
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  // A null result from plist_to_xml counts as not negative.
  bool negative = xml && std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
  if (xml) plist_to_xml_free(xml);
  if (negative) return Value(static_cast<long long>(static_cast<int64_t>(u)));
  return Value(static_cast<unsigned long long>(u));
}

// A scalar node as a Value; containers are handled by the caller.
Value scalarOf(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: return integerOf(node);
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      // UIDs are always returned as unsigned.
      return Value(static_cast<unsigned long long>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      // A null string pointer gives an empty text.
      return s ? Value(std::string_view(s, length)) : Value(std::string());
    }
    case PLIST_DATA: {
      char* data = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &data, &length);
      // The bytes are copied out of libplist's buffer, which is then released with std::free; a
      // null buffer gives empty bytes.
      Bytes bytes(data, data + (data ? length : 0));
      std::free(data);
      return Value(std::move(bytes));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // Microseconds become a fraction of a second. For example sec 10, usec 0 gives 978307210,
      // the Unix time 10 seconds into 2001.
      return Value::date(kEpoch2001 + sec + usec / 1e6);
    }
    // Any other node type gives an empty Value.
    default: return Value();
  }
}

bool isContainer(plist_t node) {
  plist_type t = plist_get_node_type(node);
  return t == PLIST_ARRAY || t == PLIST_DICT;
}

// Declared here because convert calls it before its definition.
Result<bool> checkKeys(const Value& dict);

// Walks the tree with an explicit stack; property lists can nest deeply.
Result<Value> convert(plist_t root) {
  // A scalar root needs no walk.
  if (!isContainer(root)) return scalarOf(root);
  auto fresh = [](plist_t node) {
    return plist_get_node_type(node) == PLIST_ARRAY ? Value::array() : Value::dict();
  };
  Value top = fresh(root);
  // Each entry pairs a libplist node with the Value to fill. The loop fills the copies held here
  // and returns top, so filling a copy must fill top; the same holds for each child container
  // placed in its parent and queued.
  std::vector<std::pair<plist_t, Value>> pending{{root, top}};
  while (!pending.empty()) {
    // Entries are taken last-in first-out, but each container appends its own children in order,
    // so element and key order are kept.
    auto [node, out] = std::move(pending.back());
    pending.pop_back();
    // A scalar child is converted on the spot. A container child is placed as an empty Value,
    // which fixes its position in the parent, and is queued to be filled later.
    auto place = [&](plist_t child) {
      if (!isContainer(child)) return scalarOf(child);
      Value c = fresh(child);
      pending.emplace_back(child, c);
      return c;
    };
    if (plist_get_node_type(node) == PLIST_ARRAY) {
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        plist_t child = plist_array_get_item(node, i);
        // Null items are skipped rather than stored.
        if (child) out.push(place(child));
      }
    } else {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // Without an iterator the dictionary stays empty.
      if (!it) continue;
      for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        // The end of the dictionary shows as a null child; the key is freed in that case too.
        plist_dict_next_item(node, it, &key, &child);
        if (!child) {
          std::free(key);
          break;
        }
        // A null key is stored as the empty key.
        out.set(key ? key : "", place(child));
        std::free(key);
      }
      std::free(it);
      // Such a file could not be written back whole: it reads as malformed (and a store keeps
      // it aside as damaged) rather than failing every later write.
      if (!checkKeys(out)) return Error{kMalformed, "two keys that differ only in invalid UTF-8"};
    }
  }
  return top;
}

// ---- writing ----

void escape(std::string& out, std::string_view s) {
  // i is advanced inside the loop: by nextCodePoint for non-ASCII bytes and by one for ASCII
  // bytes.
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t from = i;
      char32_t cp = nextCodePoint(s, i);
      // A single byte decoded as U+FFFD is invalid UTF-8 and is written as U+FFFD's three-byte
      // form; valid sequences are copied as they are. So "k\xff" and "k\xef\xbf\xbd" are written
      // alike.
      if (cp == 0xFFFD && i - from == 1) {
        appendUtf8(out, cp);
      } else {
        out.append(s.substr(from, i - from));
      }
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        // Control characters other than tab, LF and CR become numeric references; for example byte
        // 1 becomes "&#1;".
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "&#" + std::to_string(c) + ";";
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

// Keys with invalid UTF-8 are written with U+FFFD in place of the bad bytes, so two keys may
// come out the same and one entry would be lost on reading back: such a dictionary is refused.
Result<bool> checkKeys(const Value& dict) {
  // Escaping maps distinct ASCII strings to distinct outputs, so all-ASCII keys cannot collide and
  // are accepted without building the set.
  bool plain = true;
  for (const auto& entry : dict.entries())
    for (char c : entry.first) plain = plain && static_cast<unsigned char>(c) < 0x80;
  if (plain) return true;
  std::unordered_set<std::string> written;
  for (const auto& entry : dict.entries()) {
    std::string key;
    escape(key, entry.first);
    // A failed insert means two different keys escaped to the same text.
    if (!written.insert(std::move(key)).second)
      return Error{kUnsupported, "two keys that differ only in invalid UTF-8 would read back as one"};
  }
  return true;
}

Result<bool> writeScalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool: out += v.asBool() ? "<true/>" : "<false/>"; return true;
    case Value::Kind::Integer: {
      // When the integer keeps its decimal text, that text is range-checked like validInteger's
      // decimal branch, with -2^63 allowed and -2^63-1 refused.
      const std::string& digits = v.numberText();
      if (!digits.empty()) {
        std::string_view magnitude = digits;
        bool negative = magnitude.front() == '-';
        if (negative) magnitude.remove_prefix(1);
        std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        if (magnitude.size() > limit.size() || (magnitude.size() == limit.size() && magnitude > limit))
          return Error{kUnsupported, "integer beyond 64 bits: " + digits};
      }
      out += "<integer>" + v.description() + "</integer>";
      return true;
    }
    case Value::Kind::Real: out += "<real>" + Value::formatReal(v.asReal()) + "</real>"; return true;
    case Value::Kind::Text:
      // XML has no way to write U+0000, and the reader rejects "&#0;".
      if (v.text().find('\0') != std::string::npos) return Error{kUnsupported, "text with a NUL character"};
      out += "<string>";
      escape(out, v.text());
      out += "</string>";
      return true;
    case Value::Kind::Bytes: out += "<data>" + base64::encode(v.bytes()) + "</data>"; return true;
    case Value::Kind::Date: {
      // Fractions are dropped. The range is the reader's 32-bit seconds since 2001, so
      // Value::date(-1e12) is refused. The negated comparison also refuses NaN.
      double since2001 = std::floor(v.dateSeconds() - kEpoch2001);
      if (!(since2001 >= std::numeric_limits<int32_t>::min() && since2001 <= std::numeric_limits<int32_t>::max()))
        return Error{kUnsupported, "date out of range"};
      // Adds the epoch back to get Unix seconds for gmtime_r.
      std::time_t t = static_cast<std::time_t>(since2001 + kEpoch2001);
      std::tm tm{};
      gmtime_r(&t, &tm);
      char buf[32];
      // Formats as UTC with a Z suffix, the form the reader parses in the tests.
      std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
      out += "<date>";
      out += buf;
      out += "</date>";
      return true;
    }
    case Value::Kind::Null: return Error{kUnsupported, "null has no property-list form"};
    default: return Error{kUnsupported, "objects have no property-list form"};
  }
}

Result<Value> parseChecked(std::string_view bytes) {
  // The libplist calls below take uint32_t lengths, so larger input is refused before the casts.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return Error{kMalformed, "property list too large"};
  if (trim(bytes).empty()) return Error{kMalformed, "empty property list"};
  // Binary input is refused outright, so only XML reaches plist_from_xml.
  if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())))
    return Error{kMalformed, "binary property lists are not read"};
  Result<bool> numbers = checkNumbers(bytes);
  if (!numbers) return numbers.error();
  plist_t raw = nullptr;
  // raw stays null on failure, so Node's null check catches any parse error.
  plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  Node root(raw);
  if (!root) return Error{kMalformed, "malformed property list"};
  return convert(root.get());
}

}  // namespace

Result<Value> parse(std::string_view bytes) { return parseChecked(bytes); }

Result<std::string> toXml(const Value& value) {
  // The header carries no DOCTYPE line, which the round-trip test checks for.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  // Holds an open container and the index of the next child to write; the pointer stays valid
  // because value is not modified while it is written.
  struct Frame {
    const Value* container;
    std::size_t next;
  };
  std::vector<Frame> open;
  auto indent = [&](std::size_t depth) { out.append(depth, '\t'); };
  // Containers get their opening tag and a frame; an empty one is written self-closed and gets no
  // frame. Scalars are written inline. The caller writes the indentation first.
  auto write = [&](const Value& v) -> Result<bool> {
    if (v.isArray() || v.isDict()) {
      const char* tag = v.isArray() ? "array" : "dict";
      if (v.isDict()) {
        // Keys are checked when the dictionary is reached; on failure the partial output is
        // discarded with the error.
        Result<bool> keys = checkKeys(v);
        if (!keys) return keys;
      }
      if (v.empty()) {
        out += std::string("<") + tag + "/>\n";
      } else {
        out += std::string("<") + tag + ">\n";
        open.push_back({&v, 0});
      }
      return true;
    }
    Result<bool> r = writeScalar(out, v);
    // The newline is appended even when writeScalar fails; the output is dropped in that case
    // anyway.
    out.push_back('\n');
    return r;
  };
  Result<bool> r = write(value);
  if (!r) return r.error();
  while (!open.empty()) {
    // f is not used after write(), because write can push onto open and invalidate this reference.
    Frame& f = open.back();
    const Value& c = *f.container;
    // With all children written, the frame is popped and the closing tag is indented to the
    // parent's depth.
    if (f.next == c.size()) {
      open.pop_back();
      indent(open.size());
      out += c.isArray() ? "</array>\n" : "</dict>\n";
      continue;
    }
    std::size_t i = f.next++;
    // Children are indented one tab deeper than their container's tag: the top dictionary's tag
    // gets no tab and its keys get one.
    std::size_t depth = open.size();
    const Value* child;
    if (c.isArray()) {
      child = &c.items()[i];
    } else {
      const auto& entry = c.entries()[i];
      indent(depth);
      // A key containing NUL has no XML form either, so it is refused.
      if (entry.first.find('\0') != std::string::npos) return Error{kUnsupported, "key with a NUL character"};
      out += "<key>";
      escape(out, entry.first);
      out += "</key>\n";
      child = &entry.second;
    }
    indent(depth);
    r = write(*child);
    if (!r) return r.error();
  }
  out += "</plist>\n";
  return out;
}

// A read error from files::read is passed through unchanged; otherwise the contents are parsed
// like any other input.
Result<Value> readFile(const std::string& path) {
  Result<std::string> bytes = files::read(path);
  if (!bytes) return bytes.error();
  return parse(bytes.value());
}

}  // namespace pf::plist
