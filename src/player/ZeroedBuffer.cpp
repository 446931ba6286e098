#include "player/ZeroedBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace ovd {

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;
std::size_t roundUp(std::size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }
}  // namespace

void* mapWhole(std::size_t bytes) {
  if (bytes == 0 || bytes > (std::size_t{1} << 40)) return nullptr;
  std::size_t len = roundUp(bytes);
  // Over-mapped by one huge page, then cut to an aligned run, so huge pages can back it.
  void* raw = mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  auto aligned = (start + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  std::uintptr_t tail = aligned + len, end = start + len + kHuge;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  auto* p = reinterpret_cast<void*>(aligned);
  // Systems without either call map small pages as they are touched.
  madvise(p, len, MADV_HUGEPAGE);
  madvise(p, len, MADV_POPULATE_WRITE);
  return p;
}

void unmapWhole(void* p, std::size_t bytes) {
  if (p) munmap(p, roundUp(bytes));
}

}  // namespace ovd
