// pf::Value: the dynamic value of dictionaries, arrays, replies, defaults and archives.
//
// Scalars are values; arrays and dictionaries are references: copying a Value that holds one
// shares it, so a record handed to a callee can be mutated by it (use copy() for a deep copy).
// A Value is not synchronised: share one between threads only when nobody mutates it.
//
// description() gives the text form the app relies on: null "<null>", booleans "1"/"0",
// integers in decimal (exact, whatever their size when read from JSON), reals in the shortest
// form that reads back, text as is, dates as seconds since 1970, arrays and dictionaries as JSON.
//
// Nesting depth is limited only by memory: copying, comparing, printing and destroying deep
// trees never recurse. Cycles (an array that contains itself) are not supported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/value_fwd.h"

namespace pf {

struct ArrayData;
struct DictData;

class Value {
 public:
  enum class Kind { Null, Bool, Integer, Real, Text, Bytes, Date, Array, Dict, Object };

  Value();                               // null
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();
  Value(std::nullptr_t);                 // NOLINT null
  Value(bool b);                         // NOLINT
  Value(int i);                          // NOLINT
  Value(long i);                         // NOLINT
  Value(long long i);                    // NOLINT
  Value(unsigned i);                     // NOLINT
  Value(unsigned long i);                // NOLINT
  Value(unsigned long long i);           // NOLINT
  Value(double d);                       // NOLINT
  Value(const char* s);                  // NOLINT
  Value(std::string s);                  // NOLINT
  Value(std::string_view s);             // NOLINT
  Value(pf::Bytes b);                    // NOLINT
  Value(std::shared_ptr<pf::Object> o);  // NOLINT

  template <class T, class = std::enable_if_t<std::is_base_of_v<pf::Object, T>>>
  Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<pf::Object>(std::move(o))) {}  // NOLINT

  static Value array();                         // a new empty array
  static Value array(std::vector<Value> items);
  static Value dict();                          // a new empty dictionary
  static Value dict(std::vector<std::pair<std::string, Value>> entries);
  static Value date(double secondsSince1970);
  // An integer given by its decimal text, kept exactly (used for JSON numbers of any size).
  // Falls back to a Real when the text is not an integer.
  static Value number(std::string_view decimalText);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isInteger() const { return kind_ == Kind::Integer; }
  bool isReal() const { return kind_ == Kind::Real; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Real || kind_ == Kind::Bool; }
  bool isText() const { return kind_ == Kind::Text; }
  bool isBytes() const { return kind_ == Kind::Bytes; }
  bool isDate() const { return kind_ == Kind::Date; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isDict() const { return kind_ == Kind::Dict; }
  bool isObject() const { return kind_ == Kind::Object; }

  // Conversions are lenient, as the app's dynamic reads were: a number from text parses its
  // leading number, a missing value gives 0/false/"".
  bool asBool() const;
  std::int64_t asInt() const;   // saturates for integers beyond 64 bits
  double asReal() const;        // dates give their seconds
  std::string asText() const;   // text as is, everything else its description(); null gives ""
  const std::string& text() const;    // the text of a Text value, else an empty text
  const pf::Bytes& bytes() const;     // the bytes of a Bytes value, else empty
  double dateSeconds() const;         // the seconds of a Date value, else 0
  const std::string& numberText() const;  // exact decimal text of an Integer from JSON, or ""
  std::shared_ptr<pf::Object> object() const;
  template <class T>
  std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }

  std::string description() const;

  // Arrays. On a value that is not an array these read as empty and writes are ignored.
  std::size_t size() const;  // element count of an array or entry count of a dictionary
  bool empty() const { return size() == 0; }
  Value at(std::size_t i) const;  // null when out of range
  Value operator[](std::size_t i) const { return at(i); }
  void push(Value v);
  void insert(std::size_t i, Value v);
  void set(std::size_t i, Value v);
  void removeAt(std::size_t i);
  void clear();  // arrays and dictionaries
  void reserve(std::size_t n);  // room for n elements or entries, for builders that know the count
  // The elements where they lie; valid until the array changes.
  std::span<const Value> items() const;

  // Dictionaries keep insertion order. Setting an existing key keeps its position.
  Value get(std::string_view key) const;  // null when absent
  Value operator[](std::string_view key) const { return get(key); }
  Value operator[](const char* key) const { return get(key); }
  bool has(std::string_view key) const;
  // The value at `key` where it lies (no copy), or nullptr; valid until the dictionary changes.
  const Value* find(std::string_view key) const;
  void set(std::string_view key, Value v);
  void remove(std::string_view key);
  std::vector<std::string> keys() const;
  // The entries where they lie, in order; valid until the dictionary changes.
  std::span<const std::pair<std::string, Value>> entries() const;

  Value copy() const;  // deep copy of arrays and dictionaries; objects stay shared
  bool sameRef(const Value& other) const;  // same shared array or dictionary

  // Deep equality; Integer 1 == Real 1.0; dictionaries compare their entries in any order.
  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  // The shortest decimal text that reads back as the same double ("0.1", "3", "1e+21").
  static std::string formatReal(double d);

 private:
  friend struct ValueInternals;
  friend struct ArrayData;
  friend struct DictData;
  friend class TreeArena;

  // Arrays, dictionaries, bytes and objects live in a block that starts with an atomic count:
  // copies of a value that nobody mutates may be made on several threads.
  struct Shared;
  struct BytesData;
  struct ObjectData;
  enum class Holds : unsigned char { Scalar, String, Pointer };

  // Precondition of both: this holds a scalar. take() leaves `other` null.
  void take(Value& other) noexcept;
  void copyFrom(const Value& other);
  void retain() const noexcept;
  void release() noexcept;

  // One kind, one tag and a 32-byte slot: a Value is 40 bytes, and moving one never touches
  // the heap. Booleans and integers share i_.
  Kind kind_ = Kind::Null;
  Holds holds_ = Holds::Scalar;
  union {
    std::int64_t i_;
    double d_;
    std::string s_;  // text, or the exact decimal text of an integer read from JSON
    Shared* p_;
    // A new value starts with the whole slot zeroed, so no compiler sees a later read of the
    // string's bytes as uninitialised.
    std::uint64_t slot_[4] = {};
  };
};

// The copy and move members are inline: the JSON reader and the containers move values a lot.
inline void Value::take(Value& other) noexcept {
  kind_ = other.kind_;
  holds_ = other.holds_;
  if (holds_ == Holds::Scalar) {
    std::memcpy(static_cast<void*>(&i_), &other.i_, sizeof i_);
    return;
  }
  if (holds_ == Holds::String) {
    ::new (static_cast<void*>(&s_)) std::string(std::move(other.s_));
    std::destroy_at(&other.s_);
  } else {
    p_ = other.p_;
  }
  other.kind_ = Kind::Null;
  other.holds_ = Holds::Scalar;
  other.i_ = 0;
}

inline void Value::copyFrom(const Value& other) {
  if (other.holds_ == Holds::String) {
    ::new (static_cast<void*>(&s_)) std::string(other.s_);
  } else {
    std::memcpy(static_cast<void*>(&i_), &other.i_, sizeof i_);
  }
  kind_ = other.kind_;
  holds_ = other.holds_;
  if (holds_ == Holds::Pointer) retain();
}

inline Value::Value() {}
inline Value::Value(const Value& other) { copyFrom(other); }
inline Value::Value(Value&& other) noexcept { take(other); }

// The old payload is freed only after the new one is in place: `other` may live inside it.
inline Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value old(std::move(*this));
    copyFrom(other);
  }
  return *this;
}

inline Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value old(std::move(*this));
    take(other);
  }
  return *this;
}

inline Value::~Value() {
  if (holds_ == Holds::String) {
    std::destroy_at(&s_);
  } else if (holds_ == Holds::Pointer) {
    release();
  }
}

}  // namespace pf
