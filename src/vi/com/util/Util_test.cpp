/*
 * Unit tests for the MD5 hex helper and for the XML scanner and parser. Each parse result is
 * turned into one line of text by Dump, so a case's expected string shows exactly which nodes the
 * parser kept before it stopped.
 */
#include <gtest/gtest.h>

#include <string>

#include "vi/com/util/MD5.h"
#include "vi/com/util/VXml.h"

using namespace _tolvan_vi;

namespace {

TEST(MD5, HexDigest) {
  char out[33];
  MD5::GetHexDigest(out, "abc", 3);
  EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
  char untouched[33] = "unchanged";
  // A zero length and a null data pointer must both return before writing, so the buffer keeps its
  // old text.
  MD5::GetHexDigest(untouched, "abc", 0);
  MD5::GetHexDigest(untouched, nullptr, 3);
  EXPECT_STREQ(untouched, "unchanged");
  // Only checks that a null output pointer returns without crashing.
  MD5::GetHexDigest(nullptr, "abc", 3);
}

// The tree as text: element name(children), @attribute=value, "text", <!comment>.
std::u16string Dump(const XmlNode* n) {
  std::u16string s;
  for (; n; n = n->next) {
    if (!s.empty()) s += u" ";
    // An empty CVString becomes an empty string before its buffer is read.
    std::u16string text = n->text.IsEmpty() ? u"" : n->text.GetBuffer(0);
    switch (n->kind) {
      case XmlNode::kElement: s += text + u"(" + Dump(n->child) + u")"; break;
      // An attribute's value is its child node, so an attribute whose value never arrived prints
      // nothing after the equals sign.
      case XmlNode::kAttribute: s += u"@" + text + u"=" + Dump(n->child); break;
      case XmlNode::kText: s += u"\"" + text + u"\""; break;
      default: s += u"<!" + text + u">"; break;
    }
  }
  return s;
}

TEST(XmlParse, Examples) {
  struct Case {
    const char16_t* xml;
    const char16_t* tree;
  } cases[] = {
      {u"<a b=\"1\"><c/>x</a>", u"a(@b=\"1\" c() \"x\")"},
      {u"<A><b></B></a>", u"A(b())"},                              // closing tags ignore letter case
      {u"<a><b></c>tail</a>", u"a(b())"},                          // a mismatched close ends the parse
      {u"<!-- note --><r/>", u"<! note > r()"},                    // a comment before the root
      {u"<?xml version='1.0'?><r k=v>t  </r>", u"?xml(@version=\"1.0\") r(@k=\"v\" \"t  \")"},
      {u"<!DOCTYPE r><r/>", u"<!DOCTYPE r> r()"},
      {u"<a><b>unclosed", u"a(b(\"unclosed\"))"},
      {u"<a x=\"open", u"a(@x=)"},                                 // a broken quoted value stops
      {u"text only", u"\"text only\""},
      {u"</x>", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    XmlNode* root = XmlParse(CVString(c.xml));
    EXPECT_EQ(Dump(root), std::u16string(c.tree)) << std::string(c.xml, c.xml + std::char_traits<char16_t>::length(c.xml));
    EXPECT_EQ(XmlIsNotElement(root), root && root->kind != XmlNode::kElement);
    XmlFree(root);
  }
}

TEST(XmlParse, DeepNestingFreesWithoutRecursion) {
  std::u16string deep;
  // 5000 opening tags without closes nest 5000 deep, and the parse reaches the end of the text
  // with every element still open.
  for (int i = 0; i < 5000; ++i) deep += u"<a>";
  XmlNode* root = XmlParse(CVString(deep.c_str()));
  int depth = 0;
  for (XmlNode* n = root; n; n = n->child) ++depth;
  EXPECT_EQ(depth, 5000);
  XmlFree(root);
}

TEST(XmlScanner, TokenKindsAndLines) {
  XmlScanner s(u"<a\nk='v'/>\n<?x?>");
  std::u16string kinds;
  for (int k; (k = s.Next()) != kXmlEnd;) kinds += static_cast<char16_t>(u'0' + k);
  // Lines counts only the newlines skipped as blanks before a token; both newlines here lie
  // between tokens.
  EXPECT_EQ(kinds, u"255416257");  // <, a, k, =, 'v', />, <, ?x, ?>
  EXPECT_EQ(s.Lines(), 2);
}

}  // namespace
