// GZip: gzip compression of byte buffers (an extension of the data type). Pure functions, any
// thread.
#pragma once

#include <optional>

#include "platform/core/value_fwd.h"

namespace GZip {

// A gzip stream at the highest compression level; nothing for empty data or on failure.
std::optional<pf::Bytes> compressGZip(const pf::Bytes& data);
// Data starting with the gzip marker (or shorter than 4 bytes) is inflated as gzip; any other
// data is a 4-byte big-endian length (at most 1073741823) followed by a zlib stream of that many
// bytes. Nothing for empty data or on any failure.
std::optional<pf::Bytes> decompressGZip(const pf::Bytes& data);

}  // namespace GZip
