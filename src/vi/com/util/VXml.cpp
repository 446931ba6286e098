/*
 * Turns 16-bit XML text into a linked tree of XmlNode. XmlScanner yields one token per Next call
 * and tracks whether it is inside a tag. XmlParse reads tokens in order and hands nodes to a
 * TreeBuilder, which keeps a stack of open elements so that each new node joins the innermost one.
 * An attribute node hangs under its element, and its value hangs under the attribute. The first
 * token that does not fit ends the parse, and whatever was built is returned; XmlFree releases it
 * without recursion.
 */
#include "vi/com/util/VXml.h"

#include <new>

#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VMem.h"

namespace _tolvan_vi {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

bool IsNameUnit(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'.' || c == u':' || c == u'_';
}

}  // namespace

XmlScanner::~XmlScanner() { VMemFree(m_token); }

void XmlScanner::Clear() {
  m_length = 0;
  // Leaves Token() empty for punctuation tokens, which never call Put.
  if (m_token) m_token[0] = 0;
}

// Capacity 10 at first, doubled when the length reaches capacity - 2; always terminated.
void XmlScanner::Put(char16_t c) {
  // Trace: 8 units fit in the first 10; the 9th grows the buffer to 20.
  if (!m_token || m_length >= m_capacity - 2) {
    int capacity = m_token ? m_capacity * 2 : 10;
    auto* grown = static_cast<char16_t*>(VMemRealloc(m_token, sizeof(char16_t) * static_cast<std::size_t>(capacity)));
    if (!grown) return;  // the unit is lost; the token stays terminated
    m_token = grown;
    m_capacity = capacity;
  }
  m_token[m_length++] = c;
  m_token[m_length] = 0;
}

int XmlScanner::Next() {
  Clear();
  const char16_t* t = m_text;
  // Blanks are skipped before every token, so a text token never starts with a blank but keeps its
  // trailing ones, as in "t  ".
  while (IsBlank(t[m_pos])) {
    if (t[m_pos] == u'\n') ++m_lines;
    ++m_pos;
  }
  char16_t c = t[m_pos];
  int kind;
  if (c == 0) {
    kind = kXmlEnd;
  } else if (c == u'<' && t[m_pos + 1] == u'!') {
    if (t[m_pos + 2] == u'-' && t[m_pos + 3] == u'-') {
      m_pos += 4;
      while (t[m_pos] && !(t[m_pos] == u'-' && t[m_pos + 1] == u'-' && t[m_pos + 2] == u'>')) Put(t[m_pos++]);
      if (t[m_pos]) m_pos += 3;
    } else {
      m_pos += 2;
      while (t[m_pos] && t[m_pos] != u'>') Put(t[m_pos++]);
      if (t[m_pos]) ++m_pos;
    }
    kind = kXmlComment;
  } else if (c == u'<' && !m_inTag) {
    m_inTag = true;
    ++m_pos;
    kind = kXmlOpen;
  } else if (m_inTag && c == u'/' && t[m_pos + 1] == u'>') {
    m_pos += 2;
    m_inTag = false;
    kind = kXmlEmptyClose;
  } else if (m_inTag && c == u'?' && t[m_pos + 1] == u'>') {
    m_pos += 2;
    m_inTag = false;
    kind = kXmlPiClose;
  } else if (m_inTag && c == u'=') {
    ++m_pos;
    kind = kXmlEquals;
  } else if (m_inTag && c == u'>') {
    ++m_pos;
    m_inTag = false;
    kind = kXmlClose;
  } else if (m_inTag && (c == u'"' || c == u'\'')) {
    ++m_pos;
    while (t[m_pos] && t[m_pos] != c) Put(t[m_pos++]);
    if (t[m_pos]) {
      ++m_pos;
      kind = kXmlText;
    } else {
      kind = kXmlEnd;
    }
  } else if (m_inTag) {
    // The first unit is taken whatever it is, so "/x" and "?xml" come out as names; XmlParse
    // relies on this to spot closing tags and processing instructions.
    Put(t[m_pos++]);
    while (IsNameUnit(t[m_pos])) Put(t[m_pos++]);
    kind = kXmlName;
  } else {
    Put(t[m_pos++]);
    while (t[m_pos] && t[m_pos] != u'<') Put(t[m_pos++]);
    kind = kXmlText;
  }
  m_lastKind = kind;
  return kind;
}

namespace {

// An open element together with its last child, so appending a child need not walk the sibling
// list.
struct Open {
  XmlNode* node;
  XmlNode* lastChild;
};

class TreeBuilder {
 public:
  XmlNode* first = nullptr;
  CVArray<Open, const Open&> stack;

  XmlNode* Append(int kind, const char16_t* text) {
    auto* n = new (std::nothrow) XmlNode;
    if (!n) return nullptr;
    n->kind = kind;
    n->text = CVString(text);
    if (stack.GetSize()) {
      Open& top = stack[stack.GetSize() - 1];
      (top.lastChild ? top.lastChild->next : top.node->child) = n;
      top.lastChild = n;
    } else {
      (lastTop ? lastTop->next : first) = n;
      lastTop = n;
    }
    return n;
  }
  XmlNode* Current() const { return stack.GetSize() ? stack[stack.GetSize() - 1].node : nullptr; }
  bool Push(XmlNode* n) {
    int before = stack.GetSize();
    // When the stack is full this sets the grow-by to 10 before Add. Push detects failure by
    // comparing sizes, because Add returns an index even when nothing was stored.
    if (stack.GetSize() == stack.GetCapacity()) stack.SetSize(before, 10);  // grows by 10 entries
    stack.Add(Open{n, nullptr});
    return stack.GetSize() > before;
  }
  bool Pop() {
    if (!stack.GetSize()) return false;
    stack.SetSize(stack.GetSize() - 1);
    return true;
  }

 private:
  XmlNode* lastTop = nullptr;
};

}  // namespace

XmlNode* XmlParse(const CVString& text) {
  if (text.IsEmpty()) return nullptr;
  XmlScanner scan(text.GetBuffer(0));
  TreeBuilder tree;
  for (bool going = true; going;) {
    switch (scan.Next()) {
      case kXmlText:
        // A quoted string that the attribute branch did not consume leaves InsideTag true and
        // stops the parse; an allocation failure also stops it.
        going = !scan.InsideTag() && tree.Append(XmlNode::kText, scan.Token());
        break;
      case kXmlOpen: {
        if (scan.Next() != kXmlName) {
          going = false;
          break;
        }
        const char16_t* name = scan.Token();
        // A name starting with '/' is a closing tag. It must match the innermost open element,
        // ignoring letter case, and be followed by '>', or the parse stops, as in "<a><b></c>".
        if (name[0] != u'/') {
          XmlNode* n = tree.Append(XmlNode::kElement, name);
          going = n && tree.Push(n);
          break;
        }
        XmlNode* cur = tree.Current();
        going = cur && cur->text.CompareNoCase(CVString(name + 1)) == 0 && scan.Next() == kXmlClose && tree.Pop();
        break;
      }
      case kXmlClose:
        // The '>' that ends an opening tag is accepted only while an element is open.
        going = tree.Current() != nullptr;
        break;
      case kXmlName: {
        XmlNode* attr = tree.Append(XmlNode::kAttribute, scan.Token());
        if (!attr || scan.Next() != kXmlEquals) {
          going = false;
          break;
        }
        int k = scan.Next();
        // An unquoted value scans as a name, so k=v is accepted just like k="v".
        if (k != kXmlText && k != kXmlName) {
          going = false;
          break;
        }
        auto* value = new (std::nothrow) XmlNode;
        if (!value) {
          going = false;
          break;
        }
        value->kind = XmlNode::kText;
        value->text = CVString(scan.Token());
        attr->child = value;
        break;
      }
      case kXmlEmptyClose:
        going = tree.Pop();
        break;
      case kXmlPiClose: {
        XmlNode* cur = tree.Current();
        // "?>" closes only an open element whose name starts with '?', such as "?xml".
        going = cur && cur->text.GetAt(0) == u'?' && tree.Pop();
        break;
      }
      case kXmlComment:
        going = tree.Append(XmlNode::kComment, scan.Token()) != nullptr;
        break;
      default:
        going = false;
        break;
    }
  }
  return tree.first;
}

// Iterative, so a deeply nested document cannot exhaust the stack.
void XmlFree(XmlNode* node) {
  while (node) {
    if (node->child) {
      // Splice the children in front of the following siblings, then free this node.
      XmlNode* last = node->child;
      while (last->next) last = last->next;
      // Trace: a, with children b and c and next sibling d, becomes the chain a, b, c, d with a's
      // child cleared; a is freed and the walk goes on at b.
      last->next = node->next;
      node->next = node->child;
      node->child = nullptr;
    }
    XmlNode* next = node->next;
    delete node;
    node = next;
  }
}

bool XmlIsNotElement(const XmlNode* node) { return node && node->kind != XmlNode::kElement; }

}  // namespace _tolvan_vi
