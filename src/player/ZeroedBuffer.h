// Zero-filled memory that is not written when it is made: a large block comes to the process as
// fresh zero pages, so a surface costs no page until something draws into it. A buffer that will
// be written whole at once (a picture) is instead mapped in huge pages and taken in one call:
// a first touch of each small page is dear on a loaded (virtual) machine, and a playback's first
// picture waits for them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ovd {

// Zeroed memory for `bytes`, mapped in huge pages where the system has them, every page taken
// now; none when it cannot be had. Freed by unmapWhole with the same `bytes`.
void* mapWhole(std::size_t bytes);
void unmapWhole(void* p, std::size_t bytes);

template <typename T>
class ZeroedBuffer {
  static_assert(std::is_trivial_v<T>, "zero bytes must be a valid value");

 public:
  ZeroedBuffer() = default;
  ~ZeroedBuffer() { clear(); }
  ZeroedBuffer(const ZeroedBuffer&) = delete;
  ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
  ZeroedBuffer(ZeroedBuffer&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
        mapped_(std::exchange(o.mapped_, false)) {}
  ZeroedBuffer& operator=(ZeroedBuffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(mapped_, o.mapped_);
    return *this;
  }

  // `n` zero elements in place of the old ones; false, and empty, when the memory is not there.
  // `whole` maps all their pages in at once, for a buffer about to be written whole.
  bool reset(std::size_t n, bool whole = false) {
    clear();
    if (n == 0) return true;
    if (whole && n <= static_cast<std::size_t>(-1) / sizeof(T)) {
      data_ = static_cast<T*>(mapWhole(n * sizeof(T)));
      mapped_ = data_ != nullptr;
    }
    if (!data_) data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!data_) return false;
    size_ = n;
    return true;
  }
  void clear() {
    if (mapped_) unmapWhole(data_, size_ * sizeof(T));
    else std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
  }
  void copyFrom(const ZeroedBuffer& o) {
    if (o.size_ == size_ && size_) std::memcpy(data_, o.data_, size_ * sizeof(T));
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
  bool mapped_ = false;
};

}  // namespace ovd
