// Zero-filled memory that is not written when it is made: a large block comes to the process as
// fresh zero pages, so a surface costs no page until something draws into it. A buffer that will
// be written whole at once (a picture) can instead take all its pages in one call, far cheaper
// than a fault at each first touch (dear on a loaded machine; a playback's first picture waits
// for them).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ovd {

// Maps the pages of [p, p + bytes) in writable now (as far as the system can).
void prefaultPages(void* p, std::size_t bytes);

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
  // `prefault` maps their pages in at once, for a buffer about to be written whole.
  bool reset(std::size_t n, bool prefault = false) {
    clear();
    if (n == 0) return true;
    data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!data_) return false;
    size_ = n;
    if (prefault) prefaultPages(data_, n * sizeof(T));
    return true;
  }
  void copyFrom(const ZeroedBuffer& o) {
    if (o.size_ == size_ && size_) std::memcpy(data_, o.data_, size_ * sizeof(T));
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
