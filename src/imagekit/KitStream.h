// Copies that bypass the cache, for blocks too large to stay in it: an ordinary store first reads
// the line it writes, so filling a 48 MB block moves 96 MB. Highway picks the widest vectors the
// CPU has when first called; where there are no such stores they are plain copies.
#pragma once

#include <cstddef>
#include <cstdint>

// dst[0..n) = src[0..n); the two must not overlap. Not ordered with later stores until
// kitStreamFence().
void kitStreamWords(const std::uint32_t* src, std::uint32_t* dst, std::size_t n);
// Makes the streamed words visible before anything stored after it (another thread may take
// the block through a lock).
void kitStreamFence();
