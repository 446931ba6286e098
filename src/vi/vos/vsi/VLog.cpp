/*
 * Prints formatted messages of info level and above to standard output. The CVString form gets a
 * narrow copy of its format from NarrowFormat, which returns null for low levels or an empty
 * format, prints it through the char form, then releases it with FreeFormat.
 */
#include "vi/vos/vsi/VLog.h"

#include <cstdarg>
#include <cstdio>

#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

void CVLog::Log(int level, const char* format, ...) {
  if (level < LEVEL_INFO || !format || !*format) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

char* CVLog::NarrowFormat(int level, const CVString& format) {
  if (level < LEVEL_INFO || format.IsEmpty()) return nullptr;
  return CVStringToNarrow(format);
}

void CVLog::FreeFormat(char* narrow) { VMemFree(narrow); }

}  // namespace _tolvan_vi
