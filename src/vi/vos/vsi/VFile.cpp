/*
 * Provides binary file access over a C stdio stream. Open changes backslashes to slashes, converts
 * the 16-bit path to UTF-8 and picks an fopen mode from the low three bits of the mode; the stream
 * is then kept for Read, Write, Seek and the length queries until Close or destruction. Failures
 * go through VReportError, which records them only while the framework is started, and return 0
 * (Seek gives -1). Remove converts its path the same way and deletes the file without needing an
 * instance.
 */
#include "vi/vos/vsi/VFile.h"

#include <cstring>

#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/VInit.h"

namespace _tolvan_vi {

namespace {
const char kModule[] = "vi/vos/vsi/VFile";
// Room for the UTF-8 path together with its terminator.
constexpr int kPathBytes = 256;

// The path as UTF-8 in `buf`; false when it is empty or does not fit.
bool Utf8Path(const char16_t* path, int count, char (&buf)[kPathBytes]) {
  // Zeroed first, so the buffer holds a terminated empty string even when the conversion writes
  // nothing.
  std::memset(buf, 0, sizeof buf);
  return path && ToUtf8Buffer(path, count, buf, kPathBytes) > 0;
}
}  // namespace

CVFile::~CVFile() { Close(); }

int CVFile::Open(const CVString& path, int mode) {
  // Any stream already open is closed first, so a failed Open leaves the object closed rather than
  // still holding the old file.
  Close();
  CVString p(path);
  p.Replace(u'\\', u'/');
  const char* cmode = nullptr;
  // Only the low three bits pick the stream mode. For example, 0x9002 & 7 is 2 and carries
  // modeCreate, giving "w+b"; 4 alone gives "r+b", which fails on a missing file.
  switch (mode & 7) {
    case 1: cmode = "rb"; break;
    case 2:
    case 4: cmode = (mode & modeCreate) ? "w+b" : "r+b"; break;
    default:
      // An unknown mode must not fall back to truncating the file.
      VReportError(CVString("invalid share mode"), kModule, __FILE__, 86);
      return 0;
  }
  char buf[kPathBytes];
  // fopen runs only when the path converted; otherwise f stays null and the same error is reported
  // as for a failed open.
  std::FILE* f = Utf8Path(p.GetBuffer(0), p.GetLength(), buf) ? std::fopen(buf, cmode) : nullptr;
  if (!f) {
    VReportError(CVString("m_hHandle is invalid"), kModule, __FILE__, 96);
    return 0;
  }
  std::fseek(f, 0, SEEK_SET);
  m_hHandle = f;
  m_nMode = mode;
  return 1;
}

void CVFile::Close() {
  if (m_hHandle) std::fclose(m_hHandle);
  m_hHandle = nullptr;
}

int CVFile::Read(void* buffer, int length) {
  // A zero or negative length, or no open stream, returns 0 without reporting anything; only a
  // null buffer is reported.
  if (length <= 0 || !m_hHandle) return 0;
  if (!buffer) {
    VReportError(CVString("pBuffer is null"), kModule, __FILE__, 146);
    return 0;
  }
  // The count is whatever fread returned, so reading at the end of the file gives 0 and a short
  // read gives fewer bytes than asked.
  return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), m_hHandle));
}

int CVFile::Write(const void* buffer, int length) {
  if (length <= 0 || !m_hHandle) return 0;
  if (!buffer) {
    VReportError(CVString("pBuffer is null"), kModule, __FILE__, 170);
    return 0;
  }
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<std::size_t>(length), m_hHandle));
}

void CVFile::Flush() {
  if (m_hHandle) std::fflush(m_hHandle);
}

long CVFile::Seek(long offset, int origin) {
  if (!m_hHandle) return -1;
  // Origin 1 is relative to the current position, 2 to the end, and anything else to the start;
  // the result is the new position, or -1 when closed or when fseek fails.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  if (std::fseek(m_hHandle, offset, whence) != 0) return -1;
  return std::ftell(m_hHandle);
}

long CVFile::SeekToEnd() {
  // Unlike Seek, a closed file gives 0 here, not -1.
  if (!m_hHandle) return 0;
  std::fseek(m_hHandle, 0, SEEK_END);
  return std::ftell(m_hHandle);
}

long CVFile::GetLength() {
  if (!m_hHandle) return 0;
  // Measures by seeking to the end and back, so the read or write position is unchanged
  // afterwards.
  long here = std::ftell(m_hHandle);
  std::fseek(m_hHandle, 0, SEEK_END);
  long length = std::ftell(m_hHandle);
  std::fseek(m_hHandle, here, SEEK_SET);
  return length;
}

int CVFile::Remove(const char16_t* path) {
  char buf[kPathBytes];
  if (!Utf8Path(path, -1, buf)) return 0;
  // Gives 1 only when remove succeeds; a missing file gives 0.
  return std::remove(buf) == 0 ? 1 : 0;
}

}  // namespace _tolvan_vi
