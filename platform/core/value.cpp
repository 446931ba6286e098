#include "platform/core/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "platform/core/json.h"

namespace pf {

struct ArrayData {
  std::vector<Value> items;
  ~ArrayData();
};

// Entries in insertion order; look-ups scan small dictionaries and use a hash index once a
// dictionary grows, so a reply with thousands of keys is not quadratic.
struct DictData {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr std::size_t kIndexFrom = 12;

  std::vector<std::pair<std::string, Value>> entries;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;
  bool indexed = false;

  ~DictData();

  std::ptrdiff_t find(std::string_view key) {
    if (entries.size() < kIndexFrom) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == key) return static_cast<std::ptrdiff_t>(i);
      return -1;
    }
    if (!indexed) {
      index.clear();
      index.reserve(entries.size() * 2);
      for (std::size_t i = 0; i < entries.size(); ++i) index.insert_or_assign(entries[i].first, i);
      indexed = true;
    }
    auto it = index.find(key);
    return it == index.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }

  void set(std::string_view key, Value&& v) {
    std::ptrdiff_t at = find(key);
    if (at >= 0) {
      entries[static_cast<std::size_t>(at)].second = std::move(v);
      return;
    }
    entries.emplace_back(std::string(key), std::move(v));
    if (indexed) index.emplace(entries.back().first, entries.size() - 1);
  }

  void remove(std::string_view key) {
    std::ptrdiff_t at = find(key);
    if (at < 0) return;
    entries.erase(entries.begin() + at);
    index.clear();
    indexed = false;
  }
};

// Private access for the helpers below (destruction, copy, equality) that walk trees with an
// explicit stack instead of recursion.
struct ValueInternals {
  static std::shared_ptr<ArrayData>& array(Value& v) { return v.array_; }
  static std::shared_ptr<DictData>& dict(Value& v) { return v.dict_; }
  static const std::shared_ptr<ArrayData>& array(const Value& v) { return v.array_; }
  static const std::shared_ptr<DictData>& dict(const Value& v) { return v.dict_; }
  static const std::string& digits(const Value& v) { return v.s_; }
  static std::int64_t i(const Value& v) { return v.i_; }

  // Moves the children of containers that nobody else holds into `pending`, so that deep trees
  // are torn down one level at a time.
  static void drain(std::vector<Value>& pending) {
    while (!pending.empty()) {
      Value v = std::move(pending.back());
      pending.pop_back();
      if (v.array_ && v.array_.use_count() == 1) {
        for (auto& item : v.array_->items) pending.push_back(std::move(item));
        v.array_->items.clear();
      } else if (v.dict_ && v.dict_.use_count() == 1) {
        for (auto& e : v.dict_->entries) pending.push_back(std::move(e.second));
        v.dict_->entries.clear();
        v.dict_->index.clear();
      }
    }
  }
};

namespace {

// Shallow trees (nearly all of them) are freed by the plain recursive destructors, which cost
// nothing extra; past this depth the rest is taken apart with an explicit stack.
constexpr int kRecursiveFreeDepth = 256;
thread_local int freeDepth = 0;

bool holdsContainer(const Value& v) {
  return (v.isArray() || v.isDict()) && !v.empty();
}

template <class Range, class Get>
void freeChildren(Range& range, Get get) {
  if (freeDepth < kRecursiveFreeDepth) {
    ++freeDepth;
    range.clear();
    --freeDepth;
    return;
  }
  std::vector<Value> pending;
  for (auto& item : range)
    if (holdsContainer(get(item))) pending.push_back(std::move(get(item)));
  ValueInternals::drain(pending);
}

}  // namespace

ArrayData::~ArrayData() {
  freeChildren(items, [](Value& v) -> Value& { return v; });
}

DictData::~DictData() {
  freeChildren(entries, [](std::pair<std::string, Value>& e) -> Value& { return e.second; });
}

namespace {

const std::string kEmptyText;
const Bytes kEmptyBytes;
const std::vector<Value> kEmptyItems;
const std::vector<std::pair<std::string, Value>> kEmptyEntries;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The canonical text of an integer: no plus sign, no leading zeros, no "-0".
// Returns false when `t` is not an optional sign followed by digits only.
bool canonicalInteger(std::string_view t, std::string& out) {
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  for (char c : t)
    if (!isDigit(c)) return false;
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  out.clear();
  if (negative && t != "0") out.push_back('-');
  out.append(t);
  return true;
}

// Saturating conversion of canonical integer text.
std::int64_t saturatingInt(std::string_view canonical) {
  bool negative = !canonical.empty() && canonical[0] == '-';
  if (negative) canonical.remove_prefix(1);
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(kMax) + 1;  // |kMin|
  for (char c : canonical) {
    if (magnitude > kLimit / 10) return negative ? kMin : kMax;  // a further digit passes |kMin|
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > kLimit) return negative ? kMin : kMax;
  }
  if (negative) return magnitude == kLimit ? kMin : -static_cast<std::int64_t>(magnitude);
  return magnitude >= kLimit ? kMax : static_cast<std::int64_t>(magnitude);
}

// The leading number of a text, as the phone's lenient text-to-number reads did.
double leadingReal(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  char* end = nullptr;
  double d = std::strtod(p, &end);
  if (end == p) return 0;
  return d;
}

std::int64_t leadingInt(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  std::size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::string canonical;
  if (!canonicalInteger(std::string_view(s).substr(start, i - start), canonical)) return 0;
  return saturatingInt(canonical);
}

std::int64_t saturatingFromReal(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return kMax;
  if (d < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(d);
}

}  // namespace

// ---- construction ----

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : kind_(Kind::Bool), b_(b) {}
Value::Value(int i) : kind_(Kind::Integer), i_(i) {}
Value::Value(long i) : kind_(Kind::Integer), i_(i) {}
Value::Value(long long i) : kind_(Kind::Integer), i_(i) {}
Value::Value(unsigned i) : kind_(Kind::Integer), i_(i) {}
Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
Value::Value(unsigned long long i) : kind_(Kind::Integer) {
  if (i <= static_cast<unsigned long long>(kMax)) {
    i_ = static_cast<std::int64_t>(i);
  } else {
    i_ = kMax;
    s_ = std::to_string(i);
  }
}
Value::Value(double d) : kind_(Kind::Real), d_(d) {}
Value::Value(const char* s) {
  if (s) {
    kind_ = Kind::Text;
    s_ = s;
  }
}
Value::Value(std::string s) : kind_(Kind::Text), s_(std::move(s)) {}
Value::Value(std::string_view s) : kind_(Kind::Text), s_(s) {}
Value::Value(pf::Bytes b) : kind_(Kind::Bytes), bytes_(std::make_shared<pf::Bytes>(std::move(b))) {}
Value::Value(std::shared_ptr<pf::Object> o) {
  if (o) {
    kind_ = Kind::Object;
    object_ = std::move(o);
  }
}

Value Value::array() {
  Value v;
  v.kind_ = Kind::Array;
  v.array_ = std::make_shared<ArrayData>();
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v = array();
  v.array_->items = std::move(items);
  return v;
}

Value Value::dict() {
  Value v;
  v.kind_ = Kind::Dict;
  v.dict_ = std::make_shared<DictData>();
  return v;
}

Value Value::dict(std::vector<std::pair<std::string, Value>> entries) {
  Value v = dict();
  v.dict_->entries.reserve(entries.size());
  for (auto& e : entries) v.dict_->set(e.first, std::move(e.second));
  return v;
}

Value Value::date(double secondsSince1970) {
  Value v;
  v.kind_ = Kind::Date;
  v.d_ = secondsSince1970;
  return v;
}

Value Value::number(std::string_view text) {
  Value v;
  std::string canonical;
  if (canonicalInteger(text, canonical)) {
    v.kind_ = Kind::Integer;
    v.i_ = saturatingInt(canonical);
    v.s_ = std::move(canonical);
    return v;
  }
  v.kind_ = Kind::Real;
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc::result_out_of_range) {
    d = std::strtod(std::string(text).c_str(), nullptr);  // ±HUGE_VAL or a tiny value
  } else if (ec != std::errc()) {
    d = leadingReal(std::string(text));
  }
  (void)end;
  v.d_ = d;
  return v;
}

// ---- reading ----

bool Value::asBool() const {
  switch (kind_) {
    case Kind::Bool: return b_;
    case Kind::Integer: return i_ != 0;
    case Kind::Real: return d_ != 0 && !std::isnan(d_);
    case Kind::Text: {
      // As the phone read text flags: "Y", "y", "T", "t" or a non-zero digit after optional
      // blanks, a sign and zeros.
      std::size_t i = 0;
      while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\n')) ++i;
      if (i < s_.size() && (s_[i] == 'Y' || s_[i] == 'y' || s_[i] == 'T' || s_[i] == 't')) return true;
      if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) ++i;
      while (i < s_.size() && s_[i] == '0') ++i;
      return i < s_.size() && s_[i] >= '1' && s_[i] <= '9';
    }
    default: return false;
  }
}

std::int64_t Value::asInt() const {
  switch (kind_) {
    case Kind::Bool: return b_ ? 1 : 0;
    case Kind::Integer: return i_;
    case Kind::Real:
    case Kind::Date: return saturatingFromReal(d_);
    case Kind::Text: return leadingInt(s_);
    default: return 0;
  }
}

double Value::asReal() const {
  switch (kind_) {
    case Kind::Bool: return b_ ? 1 : 0;
    case Kind::Integer:
      if ((i_ == kMax || i_ == kMin) && !s_.empty()) return std::strtod(s_.c_str(), nullptr);
      return static_cast<double>(i_);
    case Kind::Real:
    case Kind::Date: return d_;
    case Kind::Text: return leadingReal(s_);
    default: return 0;
  }
}

std::string Value::asText() const {
  if (kind_ == Kind::Text) return s_;
  if (kind_ == Kind::Null) return {};
  return description();
}

const std::string& Value::text() const { return kind_ == Kind::Text ? s_ : kEmptyText; }
const pf::Bytes& Value::bytes() const { return kind_ == Kind::Bytes && bytes_ ? *bytes_ : kEmptyBytes; }
double Value::dateSeconds() const { return kind_ == Kind::Date ? d_ : 0; }
const std::string& Value::numberText() const { return kind_ == Kind::Integer ? s_ : kEmptyText; }
std::shared_ptr<pf::Object> Value::object() const { return kind_ == Kind::Object ? object_ : nullptr; }

std::string Value::formatReal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string Value::description() const {
  switch (kind_) {
    case Kind::Null: return "<null>";
    case Kind::Bool: return b_ ? "1" : "0";
    case Kind::Integer: return s_.empty() ? std::to_string(i_) : s_;
    case Kind::Real:
    case Kind::Date: return formatReal(d_);
    case Kind::Text: return s_;
    case Kind::Bytes: {
      // Hex in groups of four bytes, as the phone printed data.
      static const char* hex = "0123456789abcdef";
      std::string out = "<";
      const Bytes& b = bytes();
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0) out.push_back(' ');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
      }
      out.push_back('>');
      return out;
    }
    case Kind::Array:
    case Kind::Dict: return json::serialize(*this);
    case Kind::Object: return "<object>";
  }
  return {};
}

// ---- arrays ----

std::size_t Value::size() const {
  if (kind_ == Kind::Array) return array_->items.size();
  if (kind_ == Kind::Dict) return dict_->entries.size();
  return 0;
}

Value Value::at(std::size_t i) const {
  if (kind_ != Kind::Array || i >= array_->items.size()) return {};
  return array_->items[i];
}

void Value::push(Value v) {
  if (kind_ == Kind::Array) array_->items.push_back(std::move(v));
}

void Value::insert(std::size_t i, Value v) {
  if (kind_ != Kind::Array) return;
  auto& items = array_->items;
  if (i > items.size()) i = items.size();
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), std::move(v));
}

void Value::set(std::size_t i, Value v) {
  if (kind_ != Kind::Array) return;
  auto& items = array_->items;
  if (i < items.size()) {
    items[i] = std::move(v);
  } else if (i == items.size()) {
    items.push_back(std::move(v));
  }
}

void Value::removeAt(std::size_t i) {
  if (kind_ != Kind::Array || i >= array_->items.size()) return;
  array_->items.erase(array_->items.begin() + static_cast<std::ptrdiff_t>(i));
}

void Value::clear() {
  if (kind_ == Kind::Array) {
    std::vector<Value> old;
    old.swap(array_->items);
    ValueInternals::drain(old);
  } else if (kind_ == Kind::Dict) {
    std::vector<Value> old;
    for (auto& e : dict_->entries) old.push_back(std::move(e.second));
    dict_->entries.clear();
    dict_->index.clear();
    dict_->indexed = false;
    ValueInternals::drain(old);
  }
}

void Value::reserve(std::size_t n) {
  if (kind_ == Kind::Array) {
    array_->items.reserve(n);
  } else if (kind_ == Kind::Dict) {
    dict_->entries.reserve(n);
  }
}

const std::vector<Value>& Value::items() const {
  return kind_ == Kind::Array ? array_->items : kEmptyItems;
}

// ---- dictionaries ----

Value Value::get(std::string_view key) const {
  if (kind_ != Kind::Dict) return {};
  std::ptrdiff_t at = dict_->find(key);
  return at < 0 ? Value() : dict_->entries[static_cast<std::size_t>(at)].second;
}

bool Value::has(std::string_view key) const {
  return kind_ == Kind::Dict && dict_->find(key) >= 0;
}

void Value::set(std::string_view key, Value v) {
  if (kind_ == Kind::Dict) dict_->set(key, std::move(v));
}

void Value::remove(std::string_view key) {
  if (kind_ == Kind::Dict) dict_->remove(key);
}

std::vector<std::string> Value::keys() const {
  std::vector<std::string> out;
  if (kind_ != Kind::Dict) return out;
  out.reserve(dict_->entries.size());
  for (const auto& e : dict_->entries) out.push_back(e.first);
  return out;
}

const std::vector<std::pair<std::string, Value>>& Value::entries() const {
  return kind_ == Kind::Dict ? dict_->entries : kEmptyEntries;
}

// ---- copy and equality ----

Value Value::copy() const {
  if (kind_ != Kind::Array && kind_ != Kind::Dict) return *this;
  // Each pending pair is (source container, its fresh copy still to be filled).
  std::vector<std::pair<const Value*, Value>> pending;
  auto fresh = [&](const Value& src) {
    Value dst = src.kind_ == Kind::Array ? Value::array() : Value::dict();
    pending.emplace_back(&src, dst);
    return dst;
  };
  Value root = fresh(*this);
  while (!pending.empty()) {
    auto [src, dst] = std::move(pending.back());
    pending.pop_back();
    if (src->kind_ == Kind::Array) {
      auto& out = dst.array_->items;
      out.reserve(src->array_->items.size());
      for (const auto& item : src->array_->items)
        out.push_back(item.isArray() || item.isDict() ? fresh(item) : item);
    } else {
      auto& out = dst.dict_->entries;
      out.reserve(src->dict_->entries.size());
      for (const auto& [key, item] : src->dict_->entries)
        out.emplace_back(key, item.isArray() || item.isDict() ? fresh(item) : item);
    }
  }
  return root;
}

bool Value::sameRef(const Value& other) const {
  if (kind_ == Kind::Array && other.kind_ == Kind::Array) return array_ == other.array_;
  if (kind_ == Kind::Dict && other.kind_ == Kind::Dict) return dict_ == other.dict_;
  return false;
}

namespace {

bool isBigInteger(const Value& v) {
  std::int64_t i = ValueInternals::i(v);
  return !ValueInternals::digits(v).empty() && (i == kMax || i == kMin) &&
         ValueInternals::digits(v) != std::to_string(i);
}

// Equality of two values, containers compared by identity of size only; the caller walks into
// their children.
bool shallowEqual(const Value& a, const Value& b) {
  using K = Value::Kind;
  K ka = a.kind(), kb = b.kind();
  if ((ka == K::Integer || ka == K::Real) && (kb == K::Integer || kb == K::Real)) {
    if (ka == K::Integer && kb == K::Integer) {
      bool bigA = isBigInteger(a), bigB = isBigInteger(b);
      if (bigA || bigB) return bigA && bigB && a.numberText() == b.numberText();
      return a.asInt() == b.asInt();
    }
    if (ka == K::Real && kb == K::Real) return a.asReal() == b.asReal();
    const Value& integer = ka == K::Integer ? a : b;
    const Value& real = ka == K::Integer ? b : a;
    double d = real.asReal();
    if (isBigInteger(integer)) return d == integer.asReal() && std::abs(d) >= 9.2e18;
    if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    return static_cast<std::int64_t>(d) == integer.asInt();
  }
  if (ka != kb) return false;
  switch (ka) {
    case K::Null: return true;
    case K::Bool: return a.asBool() == b.asBool();
    case K::Text: return a.text() == b.text();
    case K::Bytes: return a.bytes() == b.bytes();
    case K::Date: return a.dateSeconds() == b.dateSeconds();
    case K::Object: return a.object() == b.object();
    case K::Array:
    case K::Dict: return a.size() == b.size();
    default: return false;
  }
}

}  // namespace

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (!shallowEqual(*a, *b)) return false;
    if (a->sameRef(*b)) continue;
    if (a->kind_ == Kind::Array) {
      for (std::size_t i = 0; i < a->array_->items.size(); ++i)
        pending.emplace_back(&a->array_->items[i], &b->array_->items[i]);
    } else if (a->kind_ == Kind::Dict) {
      for (const auto& [key, item] : a->dict_->entries) {
        std::ptrdiff_t at = b->dict_->find(key);
        if (at < 0) return false;
        pending.emplace_back(&item, &b->dict_->entries[static_cast<std::size_t>(at)].second);
      }
    }
  }
  return true;
}

}  // namespace pf
