// A small XML tokenizer and tree builder over 16-bit text. Malformed input ends the parse at the
// first token that does not fit, keeping what was built.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

struct XmlNode {
  enum { kElement = 0, kText = 1, kAttribute = 2, kComment = 3 };
  int kind = kElement;
  CVString text;  // element or attribute name, text, value or comment
  XmlNode* next = nullptr;
  XmlNode* child = nullptr;  // an element's attributes first, then its content
};

// Token kinds of the scanner.
enum XmlToken { kXmlEnd = 0, kXmlText = 1, kXmlOpen = 2, kXmlClose = 3, kXmlEquals = 4, kXmlName = 5,
                kXmlEmptyClose = 6, kXmlPiClose = 7, kXmlComment = 8 };

class XmlScanner {
 public:
  explicit XmlScanner(const char16_t* text) : m_text(text) {}
  XmlScanner(const XmlScanner&) = delete;
  XmlScanner& operator=(const XmlScanner&) = delete;
  ~XmlScanner();

  int Next();  // one token; its text is Token()
  const char16_t* Token() const { return m_token ? m_token : u""; }
  bool InsideTag() const { return m_inTag; }
  int Lines() const { return m_lines; }
  int LastKind() const { return m_lastKind; }

 private:
  void Put(char16_t c);
  void Clear();
  const char16_t* m_text;
  int m_pos = 0;
  int m_lines = 0;
  bool m_inTag = false;
  int m_lastKind = 0;  // kind of the last token
  char16_t* m_token = nullptr;
  int m_capacity = 0;
  int m_length = 0;
};

XmlNode* XmlParse(const CVString& text);  // the first top-level node, or null
void XmlFree(XmlNode* node);              // the node, its children and its following siblings
bool XmlIsNotElement(const XmlNode* node);

}  // namespace _tolvan_vi
