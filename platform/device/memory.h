// This machine's physical memory in bytes (pages x page size); 1 GiB when unreadable.
#pragma once

#include <cstdint>

namespace pf::device {

std::uint64_t physicalMemory();

}  // namespace pf::device
