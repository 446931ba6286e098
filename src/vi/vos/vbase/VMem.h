// The framework's allocator and its counted blocks. Every allocation of the library goes through
// VMemAlloc with the allocating source file and line.
#pragma once

#include <cstddef>
#include <new>

namespace _tolvan_vi {

void* VMemAlloc(std::size_t size, const char* file, int line);
void VMemFree(void* p);
void* VMemRealloc(void* p, std::size_t size);

#define V_ALLOC(size) ::_tolvan_vi::VMemAlloc((size), __FILE__, __LINE__)

// A counted block: an element count, then the elements; the address handed out is the first
// element's. The header is padded to the strictest alignment so doubles stay aligned.
namespace vmem_detail {
constexpr std::size_t kCountHeader = alignof(std::max_align_t);
inline int& countOf(void* first) {
  return *reinterpret_cast<int*>(static_cast<char*>(first) - kCountHeader);
}
}  // namespace vmem_detail

// Allocates `count` value-initialised elements; null when memory is exhausted.
template <class T>
T* VNew(int count, const char* file, int line) {
  if (count <= 0) return nullptr;
  void* raw = VMemAlloc(vmem_detail::kCountHeader + sizeof(T) * static_cast<std::size_t>(count), file, line);
  if (!raw) return nullptr;
  *static_cast<int*>(raw) = count;
  T* first = reinterpret_cast<T*>(static_cast<char*>(raw) + vmem_detail::kCountHeader);
  for (int i = 0; i < count; ++i) new (first + i) T();
  return first;
}

// A counted block of one element holding a copy of `value`.
template <class T>
T* VNewCopy(const T& value, const char* file, int line) {
  void* raw = VMemAlloc(vmem_detail::kCountHeader + sizeof(T), file, line);
  if (!raw) return nullptr;
  *static_cast<int*>(raw) = 1;
  T* first = reinterpret_cast<T*>(static_cast<char*>(raw) + vmem_detail::kCountHeader);
  new (first) T(value);
  return first;
}

// Destroys every counted element and releases the block from its count word.
template <class T>
void VDelete(T* first) {
  if (!first) return;
  int count = vmem_detail::countOf(first);
  for (int i = 0; i < count; ++i) first[i].~T();
  VMemFree(static_cast<char*>(static_cast<void*>(first)) - vmem_detail::kCountHeader);
}

}  // namespace _tolvan_vi
