// MD5 as 32 lower-case hexadecimal characters.
#pragma once

namespace _tolvan_vi {

class MD5 {
 public:
  virtual ~MD5() = default;
  // Writes 32 characters and a zero byte into `out` (33 bytes); nothing for null or empty data.
  static void GetHexDigest(char* out, const void* data, unsigned length);
};

}  // namespace _tolvan_vi
