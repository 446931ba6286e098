// CVString: the library's one string class, a heap block of UTF-16 units, and the functions on
// zero-terminated 16-bit strings beside it. Narrow C strings are read as code page 0 (936).
#pragma once

namespace _tolvan_vi {

class CVString {
 public:
  CVString() = default;
  CVString(const CVString& other);
  CVString(CVString&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
  CVString(const char* narrow);
  CVString(const char16_t* wide);
  virtual ~CVString();

  CVString& operator=(const CVString& other);
  CVString& operator=(CVString&& other) noexcept;
  CVString& operator=(const char* narrow);
  CVString& operator=(const char16_t* wide);
  void Empty();

  int GetLength() const;
  bool IsEmpty() const;
  char16_t* GetBuffer(int index = 0) const;
  char16_t GetAt(int index) const;  // 0 outside the string

  int Compare(const CVString& other) const;
  int Compare(const char* narrow) const;
  int Compare(const char16_t* wide) const;
  int CompareNoCase(const CVString& other) const;

  int Find(char16_t unit, int start = 0) const;
  int Find(const char16_t* sub, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char16_t unit) const;
  CVString Mid(int start, int count) const;
  CVString Mid(int start) const;
  CVString Left(int count) const;
  CVString Right(int count) const;

  CVString& operator+=(const CVString& other);
  CVString& operator+=(const char* narrow);
  CVString& operator+=(const char16_t* wide);
  CVString& operator+=(char16_t unit);
  friend CVString operator+(const CVString& a, const CVString& b);
  friend CVString operator+(const CVString& a, const char* b);

  void MakeUpper();
  void MakeLower();
  int Replace(char16_t oldUnit, char16_t newUnit);
  void TrimRight(char16_t unit);
  // A 16-bit printf format; "%s" takes a narrow code-page-0 string. Any output length.
  void Format(const char16_t* format, ...);

 private:
  void Assign(const char16_t* units, int length);  // exact-size block; empty when length < 0
  void Append(const char16_t* units, int length);
  char16_t* m_data = nullptr;  // past the length word of the block, or null
};

int VWideLength(const char16_t* s);
char16_t* VWideCopy(char16_t* dst, const char16_t* src);
char16_t* VWideAppend(char16_t* dst, const char16_t* src);
int VWideCompare(const char16_t* a, const char16_t* b);
int VWideCompareNoCase(const char16_t* a, const char16_t* b);
int VWideCompareN(const char16_t* a, const char16_t* b, int n);
const char16_t* VWideFindChar(const char16_t* s, char16_t c);
const char16_t* VWideFindLastChar(const char16_t* s, char16_t c);
const char16_t* VWideFindString(const char16_t* haystack, const char16_t* needle);
void VWideUpper(char16_t* s);
void VWideLower(char16_t* s);
int VWideToInt(const char16_t* s);
void VAsciiLower(char* s);

// A new narrow code-page-0 copy; free it with VMemFree. Null when allocation fails.
char* CVStringToNarrow(const CVString& s);

// Packed local time: month bits 0-3, day 4-8, hour 9-13, minute 14-19, second 20-25.
struct VLocalTime {
  int year;
  unsigned month : 4;
  unsigned day : 5;
  unsigned hour : 5;
  unsigned minute : 6;
  unsigned second : 6;
};
unsigned VGetTickCount();
int VGetLocalTime(VLocalTime* out);
unsigned VGetTimeSeconds();

}  // namespace _tolvan_vi
