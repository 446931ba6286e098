// Code pages: UTF-8 (any code page number but 0; callers pass 65001) and code page 0, Windows
// code page 936, through the "MM" and "WM" tables that framework start-up loads.
#pragma once

#include <string>

namespace _tolvan_vi {

class CVString;

constexpr unsigned kVCodePageUtf8 = 65001;

// Bytes produced (UTF-8: byte count + 1 for a terminator, 0 for empty input); a null output only
// counts. A negative count reads to the terminator. No terminator is written.
int UnicodeToMultiByte(unsigned codePage, const char16_t* src, int count, char* out);
// Units produced from at most `length` bytes (the output holds `length` units); stops at a zero
// byte. No terminator is written.
int MultiByteToUnicode(unsigned codePage, const char* src, int length, char16_t* out);
// The UTF-8 size including the terminator; writes only when the buffer holds it all.
int ToUtf8Buffer(const CVString& s, char* buf, int size);
int ToUtf8Buffer(const char16_t* src, int count, char* buf, int size);
// The whole text as UTF-8, without a terminator.
std::string ToUtf8String(const CVString& s);
int LoadCodePageTable(const unsigned char* blob, int kind);  // 1 = "MM", 2 = "WM"
void FreeCodePageTables();
CVString UrlEncode(const CVString& s);

// The built-in blobs (generated at build time).
extern const unsigned char kVCodePageMM[];
extern const unsigned char kVCodePageWM[];

}  // namespace _tolvan_vi
