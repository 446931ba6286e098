/*
 * Backs the library allocator with the C heap; a zero-byte request asks for one byte instead.
 */
#include "vi/vos/vbase/VMem.h"

#include <cstdlib>

namespace _tolvan_vi {

void* VMemAlloc(std::size_t size, const char*, int) { return std::malloc(size ? size : 1); }
void VMemFree(void* p) { std::free(p); }
void* VMemRealloc(void* p, std::size_t size) { return std::realloc(p, size ? size : 1); }

}  // namespace _tolvan_vi
