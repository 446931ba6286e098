/*
 * Hashes a byte range with MD5 through OpenSSL's one-shot EVP_Digest and writes the digest as
 * lower-case hexadecimal text.
 */
#include "vi/com/util/MD5.h"

#include <openssl/evp.h>

namespace _tolvan_vi {

void MD5::GetHexDigest(char* out, const void* data, unsigned length) {
  if (!out || !data || length == 0) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Any digest failure, or a digest that is not 16 bytes long, returns with `out` untouched.
  if (EVP_Digest(data, length, digest, &n, EVP_md5(), nullptr) != 1 || n != 16) return;
  static const char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  out[32] = 0;
}

}  // namespace _tolvan_vi
