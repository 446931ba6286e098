#include "player/ZeroedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ovd {

void prefaultPages(void* p, std::size_t bytes) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
  // Kernels without the call refuse it: the pages then come as they are touched.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace ovd
