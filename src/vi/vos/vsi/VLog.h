// CVLog: messages of level 2 (info) and above go to standard output as formatted, with no prefix
// and no line end added; levels 0 (verbose) and 1 (debug) are dropped.
#pragma once

#include <type_traits>

namespace _tolvan_vi {

class CVString;

class CVLog {
 public:
  enum { LEVEL_VERBOSE = 0, LEVEL_DEBUG = 1, LEVEL_INFO = 2, LEVEL_WARN = 3, LEVEL_ERROR = 4 };
  static void Log(int level, const char* format, ...);
  // The 16-bit format is converted to code page 0 first.
  template <class S, class... Args>
    requires std::is_same_v<S, CVString>
  static void Log(int level, const S& format, Args... args) {
    char* narrow = NarrowFormat(level, format);
    if (!narrow) return;
    Log(level, static_cast<const char*>(narrow), args...);
    FreeFormat(narrow);
  }

 private:
  static char* NarrowFormat(int level, const CVString& format);  // null when nothing prints
  static void FreeFormat(char* narrow);
};

}  // namespace _tolvan_vi
