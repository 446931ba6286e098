/*
 * Converts between UTF-16 text and byte encodings: UTF-8, and code page 936 through two range
 * tables held in file-level state. Table index 0 turns byte pairs into units and index 1 turns
 * units into byte pairs. A table must be filled by LoadCodePageTable before code page 936
 * conversion finds anything; while a table is empty, every non-ASCII character is dropped. The
 * public entry points pick a converter by code page number. The UTF-8 buffer helpers count with a
 * null output before writing, and UrlEncode builds on that UTF-8 output.
 */
#include "vi/vos/vbase/VCMMap.h"

#include <cstdint>
#include <cstring>

#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

namespace {

// One contiguous run of keys: key first + k maps to entries[k] for k below count. The entries
// block belongs to the table and is released by FreeTable.
struct CPRange {
  std::uint16_t first;
  std::uint16_t count;
  std::uint16_t* entries;
};

// Header fields copied from a loaded blob, plus its ranges. Lookup expects the ranges sorted by
// first and not overlapping. rangeCount counts only ranges whose entries are allocated.
struct CPTable {
  std::uint16_t magic = 0, version = 0, rangeCount = 0, spare = 0;
  CPRange* ranges = nullptr;
};

// Index 0 is filled by kind 1 and read by FromCp936; index 1 is filled by kind 2 and read by
// ToCp936. Both start empty, so every lookup fails until they are loaded.
CPTable g_tables[2];  // [0] "MM", [1] "WM"

// Little-endian: the bytes 0x34, 0x12 read as 0x1234.
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Frees each range's entries and then the range array, and resets every field, so a later load or
// lookup sees an empty table.
void FreeTable(CPTable& t) {
  if (t.ranges) {
    for (int i = 0; i < t.rangeCount; ++i) VMemFree(t.ranges[i].entries);
    VMemFree(t.ranges);
  }
  t = CPTable{};
}

// 0xFFFF when the key is in no range or has no mapping.
std::uint16_t Lookup(const CPTable& t, unsigned key) {
  int n = t.rangeCount;
  if (n == 0 || !t.ranges) return 0xFFFF;
  const CPRange* r = t.ranges;
  // Keys below the first range or past the end of the last range are rejected before any search.
  if (key < r[0].first || key >= static_cast<unsigned>(r[n - 1].first) + r[n - 1].count) return 0xFFFF;
  auto holds = [key](const CPRange& x) { return key >= x.first && key < static_cast<unsigned>(x.first) + x.count; };
  if (holds(r[0])) return r[0].entries[key - r[0].first];
  if (holds(r[n - 1])) return r[n - 1].entries[key - r[n - 1].first];
  // Binary search over the sorted ranges. With ranges starting at 0, 10 and 20, each of count 5:
  // key 12 hits mid 1 and returns entries[2]. Key 7 ends with low 1, which does not hold it, so
  // the result is 0xFFFF.
  int low = 0, high = n - 1;
  while (low < high) {
    int mid = (low + high) / 2;
    if (key < r[mid].first) {
      high = mid;
    } else if (key >= static_cast<unsigned>(r[mid].first) + r[mid].count) {
      low = mid + 1;
    } else {
      return r[mid].entries[key - r[mid].first];
    }
  }
  return holds(r[low]) ? r[low].entries[key - r[low].first] : 0xFFFF;
}

// With a null output only the count advances, which gives the sizing pass its result.
void PutByte(char* out, int& n, unsigned b) {
  if (out) out[n] = static_cast<char>(b);
  ++n;
}

// Reads up to count units, or up to the first zero unit when count is negative; a zero unit stops
// early either way. Returns the byte count plus one for a terminator it never writes, or 0 when
// nothing was produced.
int ToUtf8(const char16_t* src, int count, char* out) {
  int n = 0;
  for (int i = 0; count < 0 || i < count; ++i) {
    std::uint32_t u = src[i];
    if (!u) break;
    // A high surrogate followed by a low one inside the count joins into one code point. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
    if (u >= 0xD800 && u <= 0xDBFF && (count < 0 || i + 1 < count) && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (src[i + 1] - 0xDC00u);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    // Each code point takes one to four bytes by range; U+00E9 falls under 0x800 and becomes C3
    // A9.
    if (u < 0x80) {
      PutByte(out, n, u);
    } else if (u < 0x800) {
      PutByte(out, n, 0xC0 | u >> 6);
      PutByte(out, n, 0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      PutByte(out, n, 0xE0 | u >> 12);
      PutByte(out, n, 0x80 | (u >> 6 & 0x3F));
      PutByte(out, n, 0x80 | (u & 0x3F));
    } else {
      PutByte(out, n, 0xF0 | u >> 18);
      PutByte(out, n, 0x80 | (u >> 12 & 0x3F));
      PutByte(out, n, 0x80 | (u >> 6 & 0x3F));
      PutByte(out, n, 0x80 | (u & 0x3F));
    }
  }
  return n ? n + 1 : 0;
}

// Looks up each unit above 0x7F in the index 1 table. The value keeps the lead byte in its low
// eight bits, so the low byte is written first. Unlike ToUtf8, the count includes no terminator.
// Surrogates are looked up one unit at a time, so a pair never finds a value.
int ToCp936(const char16_t* src, int count, char* out) {
  int n = 0;
  for (int i = 0; count < 0 || i < count; ++i) {
    char16_t u = src[i];
    if (!u) break;
    if (u < 0x80) {
      PutByte(out, n, u);
      continue;
    }
    std::uint16_t v = Lookup(g_tables[1], u);
    if (v == 0xFFFF || v < 0x100) continue;  // no two-byte code: dropped
    PutByte(out, n, v & 0xFF);
    PutByte(out, n, v >> 8);
  }
  return n;
}

// Each input byte yields at most one unit, so an output of `length` units is always large enough.
int FromCp936(const unsigned char* s, int length, char16_t* out) {
  int n = 0;
  for (int i = 0; i < length && s[i];) {
    unsigned b = s[i];
    if (b < 0x80) {
      out[n++] = static_cast<char16_t>(b);
      ++i;
    } else if (b == 0x80) {
      out[n++] = u'\u20AC';
      ++i;
    } else if (b == 0xFF) {
      ++i;
    } else {
      if (i + 1 >= length || !s[i + 1]) break;  // a lead byte without its trail ends the text
      // The pair is looked up as lead * 256 + trail in the index 0 table. An unmapped pair is
      // dropped but still consumes both bytes.
      std::uint16_t v = Lookup(g_tables[0], b << 8 | s[i + 1]);
      if (v != 0xFFFF) out[n++] = v;
      i += 2;
    }
  }
  return n;
}

// Well-formed UTF-8 (RFC 3629); every malformed or truncated sequence gives one U+FFFD.
int FromUtf8(const unsigned char* s, int length, char16_t* out) {
  int n = 0;
  int i = 0;
  while (i < length && s[i]) {
    unsigned b = s[i];
    if (b < 0x80) {
      out[n++] = static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // Lead bytes C2–DF, E0–EF and F0–F4 announce 1, 2 or 3 continuation bytes. C0, C1, F5–FF and
    // stray continuation bytes get -1, so they fail at once with used = 1.
    int more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    std::uint32_t u = more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
    int used = 1;
    bool ok = more > 0;
    for (int k = 1; ok && k <= more; ++k) {
      // The sequence ends at a zero byte, at the end of input, or at a byte that is not a
      // continuation. Because used counts only the bytes consumed so far, the offending byte is
      // read again as a new start: E4 B8 61 gives one U+FFFD and then 'a'.
      if (i + k >= length || (s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      if (k == 1) {  // shortest form, no surrogates, nothing past U+10FFFF
        unsigned c = s[i + 1];
        // ED A0 80 fails on A0, so that byte and the next are each read as stray continuations,
        // giving three U+FFFD in all.
        if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F)) {
          ok = false;
          break;
        }
      }
      u = u << 6 | (s[i + k] & 0x3F);
      used = k + 1;
    }
    if (!ok) {
      out[n++] = u'\uFFFD';
      i += used;
      continue;
    }
    i += used;
    // Code points above U+FFFF are written as a surrogate pair, so four input bytes give two
    // units.
    if (u >= 0x10000) {
      u -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (u >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (u & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(u);
    }
  }
  return n;
}

// Appends %XX with uppercase hex digits.
void AppendHex(CVString& r, unsigned b) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  r += u'%';
  r += kHex[b >> 4];
  r += kHex[b & 0xF];
}

}  // namespace

// Code page 0 selects code page 936; every other number selects UTF-8.
int UnicodeToMultiByte(unsigned codePage, const char16_t* src, int count, char* out) {
  if (!src) return 0;
  return codePage == 0 ? ToCp936(src, count, out) : ToUtf8(src, count, out);
}

// An output buffer is required here, and a length below 1 gives 0.
int MultiByteToUnicode(unsigned codePage, const char* src, int length, char16_t* out) {
  if (!src || !out || length < 1) return 0;
  auto* s = reinterpret_cast<const unsigned char*>(src);
  return codePage == 0 ? FromCp936(s, length, out) : FromUtf8(s, length, out);
}

// Counts with a null output first. A null buffer or a size below 1 returns that count; a buffer
// too short returns 0 and is left untouched. Otherwise the whole buffer is zero-filled first,
// which supplies the terminator the converter never writes.
int ToUtf8Buffer(const char16_t* src, int count, char* buf, int size) {
  if (!src || count == 0 || !*src) return 0;
  int need = UnicodeToMultiByte(kVCodePageUtf8, src, count, nullptr);
  if (!buf || size < 1) return need;
  if (size < need) return 0;
  std::memset(buf, 0, static_cast<std::size_t>(size));
  UnicodeToMultiByte(kVCodePageUtf8, src, count, buf);
  return need;
}

int ToUtf8Buffer(const CVString& s, char* buf, int size) {
  return ToUtf8Buffer(s.GetBuffer(0), s.GetLength(), buf, size);
}

// n includes the terminator, so n ≤ 1 means there is nothing to convert. The string is sized n for
// the write and then trimmed by one.
std::string ToUtf8String(const CVString& s) {
  int n = ToUtf8Buffer(s, nullptr, 0);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ToUtf8Buffer(s, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Blob layout: four 16-bit header fields (magic, version, range count, spare), then one (first,
// count) pair per range, then every range's entries back to back in range order. A null blob or a
// kind other than 1 or 2 returns 0. The old table is freed first, so a failed load leaves that
// table empty.
int LoadCodePageTable(const unsigned char* blob, int kind) {
  if (!blob || (kind != 1 && kind != 2)) return 0;
  CPTable& t = g_tables[kind - 1];
  FreeTable(t);
  t.magic = Read16(blob);
  t.version = Read16(blob + 2);
  int n = Read16(blob + 4);
  t.spare = Read16(blob + 6);
  // At least one element is requested, even for zero ranges.
  t.ranges = static_cast<CPRange*>(V_ALLOC(sizeof(CPRange) * static_cast<std::size_t>(n ? n : 1)));
  if (!t.ranges) return 0;
  const unsigned char* entries = blob + 8 + 4 * n;
  for (int i = 0; i < n; ++i) {
    CPRange& r = t.ranges[i];
    r.first = Read16(blob + 8 + 4 * i);
    r.count = Read16(blob + 10 + 4 * i);
    r.entries = static_cast<std::uint16_t*>(V_ALLOC(sizeof(std::uint16_t) * (r.count ? r.count : 1)));
    if (!r.entries) {
      // Only the i ranges whose entries were already allocated are freed.
      t.rangeCount = static_cast<std::uint16_t>(i);
      FreeTable(t);
      return 0;
    }
    for (int k = 0; k < r.count; ++k) r.entries[k] = Read16(entries + 2 * k);
    entries += 2 * r.count;
  }
  // rangeCount is set only after every range is filled, so Lookup never walks a half-built range
  // array.
  t.rangeCount = static_cast<std::uint16_t>(n);
  return 1;
}

void FreeCodePageTables() {
  FreeTable(g_tables[0]);
  FreeTable(g_tables[1]);
}

// Percent-encodes the UTF-8 form. Only ASCII letters and digits pass through, so even '-', '_',
// '.' and '~' are encoded.
CVString UrlEncode(const CVString& s) {
  CVString r;
  int size = ToUtf8Buffer(s, nullptr, 0);
  if (size <= 0) return r;
  auto* buf = static_cast<unsigned char*>(V_ALLOC(static_cast<std::size_t>(size)));
  if (!buf) return r;
  ToUtf8Buffer(s, reinterpret_cast<char*>(buf), size);
  int bytes = size - 1;
  for (int i = 0; i < bytes; ++i) {
    unsigned b = buf[i];
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      r += static_cast<char16_t>(b);
      continue;
    }
    AppendHex(r, b);
    // Bytes after a lead byte of the old double-byte range are encoded too; peers expect it.
    if (b >= 0x82 && b <= 0xFD && i + 1 < bytes && buf[i + 1] >= 0x42) {
      // U+4E2D then 'B' is E4 B8 AD 42: E4 takes B8 as its pair, then AD takes 0x42, giving
      // %E4%B8%AD%42. With 'A' (0x41) the letter stays as it is.
      AppendHex(r, buf[i + 1]);
      ++i;
    }
  }
  VMemFree(buf);
  return r;
}

}  // namespace _tolvan_vi
