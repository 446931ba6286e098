// PelkoError: the message shown for a passport result code.
#pragma once

class PelkoError {
 public:
  // The message of the code; "未知错误" for every code without one. A constant string.
  static const char* getErrorStrWithCode(long code);
};
