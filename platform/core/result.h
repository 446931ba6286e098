// Failures as values: a Result holds either a value or an Error. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace pf {

struct Error {
  int code = 0;            // a domain-specific number; 0 only for "no error"
  std::string message;     // short English text for logs and tests
  std::size_t offset = 0;  // position in the input where the fault was found, when it applies
};

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  const T& operator*() const { return *value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace pf
