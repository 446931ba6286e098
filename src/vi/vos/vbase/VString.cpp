/*
 * CVString points just past a 4-byte length word into an exact-size heap block of UTF-16 units
 * followed by a zero unit. Assign and Append build a fresh block on each change, so copies are
 * deep. IsEmpty goes by the stored length, so a null pointer and a zero-length block both read as
 * empty. Narrow text passes through MultiByteToUnicode and UnicodeToMultiByte with code page 0.
 * Beside the class sit zero-terminated 16-bit helpers that fold case for ASCII letters only, and
 * clock functions.
 */
#include "vi/vos/vbase/VString.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VMem.h"

namespace _tolvan_vi {

namespace {

// The longest 16-bit source the constructor accepts; a source of 65535 units or more yields an
// empty string.
constexpr int kMaxWideSource = 65534;

// Block: 32-bit length, the units, a zero unit.
char16_t* NewBlock(int length) {
  // Four bytes of length, two per unit and two for the terminator: length 3 takes 4 + 6 + 2 = 12
  // bytes, and the memset supplies the zero unit.
  std::size_t bytes = static_cast<std::size_t>(length) * 2 + 6;
  auto* raw = static_cast<char*>(V_ALLOC(bytes));
  if (!raw) return nullptr;
  std::memset(raw, 0, bytes);
  std::memcpy(raw, &length, 4);
  return reinterpret_cast<char16_t*>(raw + 4);
}

// Any pointer passed here or to BlockLength must come from NewBlock, since both step back four
// bytes to the length word.
void FreeBlock(char16_t* data) {
  if (data) VMemFree(reinterpret_cast<char*>(data) - 4);
}

int BlockLength(const char16_t* data) {
  if (!data) return 0;
  int n;
  std::memcpy(&n, reinterpret_cast<const char*>(data) - 4, 4);
  return n;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

int Sign(int d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

// ---- construction and assignment

CVString::CVString(const CVString& other) { Assign(other.m_data, other.m_data ? BlockLength(other.m_data) : -1); }

// A null or empty source stays null without allocating; otherwise the converted count n, not the
// byte count, sets the length.
CVString::CVString(const char* narrow) {
  if (!narrow || !*narrow) return;
  int bytes = static_cast<int>(std::strlen(narrow));
  auto* work = static_cast<char16_t*>(V_ALLOC(static_cast<std::size_t>(bytes) * 2 + 6));
  if (!work) return;
  int n = MultiByteToUnicode(0, narrow, bytes, work);
  Assign(work, n);
  VMemFree(work);
}

CVString::CVString(const char16_t* wide) {
  if (!wide) return;
  int n = 0;
  while (wide[n] && n <= kMaxWideSource) ++n;
  if (n >= 1 && n <= kMaxWideSource) Assign(wide, n);
}

CVString::~CVString() { FreeBlock(m_data); }

// The copy is built first and the old block leaves with it; if the copy's allocation fails, this
// string ends up empty.
CVString& CVString::operator=(const CVString& other) {
  if (this != &other) {
    CVString copy(other);
    std::swap(m_data, copy.m_data);
  }
  return *this;
}

CVString& CVString::operator=(CVString&& other) noexcept {
  if (this != &other) {
    FreeBlock(m_data);
    m_data = other.m_data;
    other.m_data = nullptr;
  }
  return *this;
}

CVString& CVString::operator=(const char* narrow) { return *this = CVString(narrow); }
CVString& CVString::operator=(const char16_t* wide) {
  if (wide == m_data && wide) return *this;
  return *this = CVString(wide);
}

void CVString::Empty() {
  FreeBlock(m_data);
  m_data = nullptr;
}

// A length of 0 still allocates a block, so the copy constructor passes -1 for a null source to
// keep the result null.
void CVString::Assign(const char16_t* units, int length) {
  FreeBlock(m_data);
  m_data = nullptr;
  if (length < 0) return;
  m_data = NewBlock(length);
  if (m_data && length) std::memcpy(m_data, units, static_cast<std::size_t>(length) * 2);
}

// Each append allocates exactly old + length units and copies both parts, so every append copies
// the whole text.
void CVString::Append(const char16_t* units, int length) {
  if (length <= 0) return;
  int old = GetLength();
  char16_t* block = NewBlock(old + length);
  if (!block) return;  // left unchanged
  if (old) std::memcpy(block, m_data, static_cast<std::size_t>(old) * 2);
  std::memcpy(block + old, units, static_cast<std::size_t>(length) * 2);
  FreeBlock(m_data);
  m_data = block;
}

// ---- queries

int CVString::GetLength() const { return BlockLength(m_data); }
bool CVString::IsEmpty() const { return GetLength() == 0; }
char16_t* CVString::GetBuffer(int index) const { return m_data ? m_data + index : nullptr; }

char16_t CVString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return m_data[index];
}

// An empty string sorts before a non-empty one, and two empty strings are equal; otherwise units
// compare as unsigned values.
int CVString::Compare(const CVString& other) const {
  bool a = IsEmpty(), b = other.IsEmpty();
  if (a || b) return a == b ? 0 : a ? -1 : 1;
  return VWideCompare(m_data, other.m_data);
}

// Unlike the CVString overload, an empty string compared with a non-empty argument gives 1, and a
// null or empty argument equals only an empty string.
int CVString::Compare(const char16_t* wide) const {
  if (!wide || !*wide) return IsEmpty() ? 0 : 1;
  if (IsEmpty()) return 1;
  return VWideCompare(m_data, wide);
}

int CVString::Compare(const char* narrow) const {
  if (!narrow || !*narrow) return IsEmpty() ? 0 : 1;
  if (IsEmpty()) return 1;
  CVString other(narrow);
  return VWideCompare(m_data, other.m_data ? other.m_data : u"");
}

int CVString::CompareNoCase(const CVString& other) const {
  bool a = IsEmpty(), b = other.IsEmpty();
  if (a || b) return a == b ? 0 : a ? -1 : 1;
  return VWideCompareNoCase(m_data, other.m_data);
}

int CVString::Find(char16_t unit, int start) const {
  if (start < 0) start = 0;
  int n = GetLength();
  if (n == 0 || start >= n) return -1;
  for (int i = start; i < n; ++i)
    if (m_data[i] == unit) return i;
  return -1;
}

int CVString::Find(const char16_t* sub, int start) const {
  if (start < 0) start = 0;
  int n = GetLength();
  // start may equal n, but VWideFindString finds nothing in the empty rest, so even "" is not
  // found at the end.
  if (n == 0 || !sub || start > n) return -1;
  const char16_t* hit = VWideFindString(m_data + start, sub);  // nothing is found in an empty rest
  return hit ? static_cast<int>(hit - m_data) : -1;
}

int CVString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  CVString wide(sub);
  return Find(wide.m_data ? wide.m_data : u"", start);
}

int CVString::ReverseFind(char16_t unit) const {
  for (int i = GetLength() - 1; i >= 0; --i)
    if (m_data[i] == unit) return i;
  return -1;
}

CVString CVString::Mid(int start, int count) const {
  CVString r;
  int n = GetLength();
  if (start < 0) start = 0;
  if (n == 0 || start >= n || count <= 0) return r;
  // The count is clamped to what remains: Mid(2, 100) on "abcdef" copies 4 units, "cdef".
  if (count > n - start) count = n - start;
  r.Assign(m_data + start, count);
  return r;
}

CVString CVString::Mid(int start) const {
  if (start < 0) start = 0;
  return Mid(start, GetLength() - start);
}

CVString CVString::Left(int count) const { return Mid(0, count); }

CVString CVString::Right(int count) const {
  int n = GetLength();
  if (count < 0) count = 0;
  // A count of at least the length returns a copy of the whole string; Right(-1) becomes Mid(n,
  // 0), which is empty.
  if (count >= n) return *this;
  return Mid(n - count, count);
}

// ---- modification

CVString& CVString::operator+=(const CVString& other) {
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) return *this = other;
  if (&other == this) {
    CVString copy(other);
    Append(copy.m_data, copy.GetLength());
  } else {
    Append(other.m_data, other.GetLength());
  }
  return *this;
}

CVString& CVString::operator+=(const char* narrow) {
  if (!narrow || !*narrow) return *this;
  return *this += CVString(narrow);
}

CVString& CVString::operator+=(const char16_t* wide) {
  if (!wide || !*wide) return *this;
  return *this += CVString(wide);
}

CVString& CVString::operator+=(char16_t unit) {
  Append(&unit, 1);
  return *this;
}

CVString operator+(const CVString& a, const CVString& b) {
  CVString r(a);
  r += b;
  return r;
}

CVString operator+(const CVString& a, const char* b) {
  CVString r(a);
  r += b;
  return r;
}

void CVString::MakeUpper() {
  for (int i = 0, n = GetLength(); i < n; ++i) m_data[i] = AsciiUpper(m_data[i]);
}

void CVString::MakeLower() {
  for (int i = 0, n = GetLength(); i < n; ++i) m_data[i] = AsciiLower(m_data[i]);
}

int CVString::Replace(char16_t oldUnit, char16_t newUnit) {
  if (oldUnit == newUnit) return 0;
  int count = 0;
  for (int i = 0, n = GetLength(); i < n; ++i) {
    if (m_data[i] == oldUnit) {
      m_data[i] = newUnit;
      ++count;
    }
  }
  return count;
}

// Drops trailing copies of unit: "a//" keeps 1 unit and becomes "a", and a string made only of
// unit becomes empty.
void CVString::TrimRight(char16_t unit) {
  int n = GetLength();
  int keep = n;
  while (keep > 0 && m_data[keep - 1] == unit) --keep;
  if (keep == n) return;
  if (keep == 0) {
    Empty();
    return;
  }
  CVString r = Left(keep);
  *this = std::move(r);
}

void CVString::Format(const char16_t* format, ...) {
  CVString wideFormat(format);
  // The format is converted to narrow text so that vsnprintf can read it; the output is read back
  // as code-page-0 text by the CVString constructor.
  char* narrowFormat = CVStringToNarrow(wideFormat);
  if (!narrowFormat) {
    Empty();
    return;
  }
  // vsnprintf returns the full length needed, so n of 512 or more means the text did not fit; the
  // second pass uses the va_copy because the first pass consumed args. For example, "<%s>" with
  // 3000 bytes gives n = 3002 and a 3003-byte heap buffer.
  char stackBuf[512];
  char* out = stackBuf;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(stackBuf, sizeof stackBuf, narrowFormat, args);
  va_end(args);
  if (n >= static_cast<int>(sizeof stackBuf)) {
    // Longer texts are built in a heap buffer of their exact size rather than cut off.
    out = static_cast<char*>(V_ALLOC(static_cast<std::size_t>(n) + 1));
    if (out) std::vsnprintf(out, static_cast<std::size_t>(n) + 1, narrowFormat, again);
  }
  va_end(again);
  VMemFree(narrowFormat);
  if (n < 0 || !out) {
    Empty();
    return;
  }
  *this = CVString(out);
  if (out != stackBuf) VMemFree(out);
}

// ---- 16-bit C strings

int VWideLength(const char16_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

char16_t* VWideCopy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

char16_t* VWideAppend(char16_t* dst, const char16_t* src) {
  VWideCopy(dst + VWideLength(dst), src);
  return dst;
}

int VWideCompare(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return Sign(static_cast<int>(static_cast<std::uint16_t>(*a)) - static_cast<int>(static_cast<std::uint16_t>(*b)));
}

// Returns the raw difference, not its sign: 'a' against '[' is not folded, because '[' is not a
// letter, and gives 'a' - '['.
int VWideCompareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t ca = *a, cb = *b;
    if (IsAsciiLetter(ca) && IsAsciiLetter(cb)) ca = AsciiLower(ca), cb = AsciiLower(cb);
    int d = static_cast<int>(ca) - static_cast<int>(cb);
    if (d || !ca) return d;
  }
}

// Stops after n units or at a terminator in a, so n = 0 gives 0.
int VWideCompareN(const char16_t* a, const char16_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (d || !a[i]) return d;
  }
  return 0;
}

const char16_t* VWideFindChar(const char16_t* s, char16_t c) {
  for (; *s; ++s)
    if (*s == c) return s;
  return nullptr;
}

const char16_t* VWideFindLastChar(const char16_t* s, char16_t c) {
  const char16_t* last = nullptr;
  for (; *s; ++s)
    if (*s == c) last = s;
  return last;
}

// An empty haystack matches nothing, not even an empty needle; an empty needle matches the first
// unit of any other haystack.
const char16_t* VWideFindString(const char16_t* haystack, const char16_t* needle) {
  if (!*haystack) return nullptr;
  int n = VWideLength(needle);
  for (; *haystack; ++haystack)
    if (VWideCompareN(haystack, needle, n) == 0) return haystack;
  return nullptr;
}

void VWideUpper(char16_t* s) {
  for (; *s; ++s) *s = AsciiUpper(*s);
}

void VWideLower(char16_t* s) {
  for (; *s; ++s) *s = AsciiLower(*s);
}

// Reads an optional '-' and then digits only, so a leading space or '+' gives 0. Twenty nines
// clamp to 0xFFFFFFFF, which reads as -1 as an int.
int VWideToInt(const char16_t* s) {
  bool negative = *s == u'-';
  if (negative) ++s;
  long long v = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    v = v * 10 + (*s - u'0');
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;  // wraps like the 32-bit original, but never overflows
  }
  auto u = static_cast<std::uint32_t>(v);
  if (negative) u = 0u - u;
  return static_cast<int>(u);
}

void VAsciiLower(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s + 32);
}

char* CVStringToNarrow(const CVString& s) {
  int n = s.GetLength();
  // The first call, with a null output, only measures the bytes; an empty string yields a 1-byte
  // buffer holding just the terminator.
  int bytes = n ? UnicodeToMultiByte(0, s.GetBuffer(0), n, nullptr) : 0;
  auto* out = static_cast<char*>(V_ALLOC(static_cast<std::size_t>(bytes) + 1));
  if (!out) return nullptr;
  if (bytes) UnicodeToMultiByte(0, s.GetBuffer(0), n, out);
  out[bytes] = 0;
  return out;
}

// ---- clocks

unsigned VGetTickCount() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<unsigned>(static_cast<unsigned long long>(tv.tv_sec) * 1000u + static_cast<unsigned long long>(tv.tv_usec) / 1000u);
}

int VGetLocalTime(VLocalTime* out) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  out->year = tm.tm_year + 1900;
  // Each field is masked to its bit-field width; tm_mon counts from 0, hence the + 1.
  out->month = static_cast<unsigned>(tm.tm_mon + 1) & 0xF;
  out->day = static_cast<unsigned>(tm.tm_mday) & 0x1F;
  out->hour = static_cast<unsigned>(tm.tm_hour) & 0x1F;
  out->minute = static_cast<unsigned>(tm.tm_min) & 0x3F;
  out->second = static_cast<unsigned>(tm.tm_sec) & 0x3F;
  return 1;
}

unsigned VGetTimeSeconds() { return static_cast<unsigned>(std::time(nullptr)); }

}  // namespace _tolvan_vi
