// Decoding a gzip body held in memory (RFC 1952, any number of members).
#pragma once

namespace _tolvan_vi {

// Largest output GZipDecompress produces; a body that inflates beyond it fails.
constexpr int kGZipMaxOutput = 8 * 1024 * 1024;

// 1 with the decoded bytes handed over (free them with VMemFree; a zero byte follows the last),
// 0 on a null or empty argument, a damaged stream (bad header, method or flags, bad CRC or length,
// truncated data) or output beyond kGZipMaxOutput. Input that is not gzip is handed back as it is.
int GZipDecompress(const unsigned char* data, int length, unsigned char** out, int* outLength);

}  // namespace _tolvan_vi
