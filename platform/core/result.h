// Failures as values: a Result holds either a value or an Error. Any thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace pf {

struct Error {
  int code = 0;            // a domain-specific number; 0 only for "no error"
  std::string message;     // short English text for logs and tests
  std::size_t offset = 0;  // position in the input where the fault was found, when it applies
};

// Reading the value of a failed result is a programming error: it stops the program with the
// error's text rather than reading an empty slot.
[[noreturn]] inline void resultValueOfError(const Error& error) {
  std::fprintf(stderr, "pf::Result: value() of an error (%d: %s)\n", error.code, error.message.c_str());
  std::abort();
}

// [[nodiscard]]: a failure that nobody looks at is a failure reported as success.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return checked(); }
  T& value() & { return checked(); }
  T&& value() && { return std::move(checked()); }
  const T* operator->() const { return &checked(); }
  const T& operator*() const { return checked(); }
  const Error& error() const { return error_; }

 private:
  const T& checked() const {
    if (!value_) resultValueOfError(error_);
    return *value_;
  }
  T& checked() {
    if (!value_) resultValueOfError(error_);
    return *value_;
  }

  std::optional<T> value_;
  Error error_;
};

}  // namespace pf
