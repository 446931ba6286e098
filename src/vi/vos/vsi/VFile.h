// CVFile: a C stream opened from a UTF-8 path. Modes: low bits 1 read only; 2 or 4 read and
// write an existing file, with 0x1000 create or truncate.
#pragma once

#include <cstdio>

namespace _tolvan_vi {

class CVString;

class CVFile {
 public:
  enum { modeRead = 1, modeReadWrite = 2, modeWrite = 4, modeCreate = 0x1000 };

  CVFile() = default;
  CVFile(const CVFile&) = delete;
  CVFile& operator=(const CVFile&) = delete;
  virtual ~CVFile();

  int Open(const CVString& path, int mode);
  void Close();
  bool IsOpen() const { return m_hHandle != nullptr; }
  int Read(void* buffer, int length);
  int Write(const void* buffer, int length);
  void Flush();
  long Seek(long offset, int origin);
  long SeekToEnd();
  long GetLength();
  static int Remove(const char16_t* path);

 private:
  std::FILE* m_hHandle = nullptr;
  int m_nMode = 0;
};

}  // namespace _tolvan_vi
