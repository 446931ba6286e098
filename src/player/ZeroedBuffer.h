// Zero-filled memory that is not written when it is made: a large block comes to the process as
// fresh zero pages, so a picture or a surface costs no page until something draws into it (a
// first touch of a page is dear on a loaded machine, and a playback's first picture waits for
// them).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace ovd {

template <typename T>
class ZeroedBuffer {
  static_assert(std::is_trivial_v<T>, "zero bytes must be a valid value");

 public:
  ZeroedBuffer() = default;
  ~ZeroedBuffer() { std::free(data_); }
  ZeroedBuffer(const ZeroedBuffer&) = delete;
  ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
  ZeroedBuffer(ZeroedBuffer&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  ZeroedBuffer& operator=(ZeroedBuffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }

  // `n` zero elements in place of the old ones; false, and empty, when the memory is not there.
  bool reset(std::size_t n) {
    clear();
    if (n == 0) return true;
    data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (data_) size_ = n;
    return data_ != nullptr;
  }
  void clear() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ovd
