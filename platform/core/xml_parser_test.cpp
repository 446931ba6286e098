/*
 * Tests the parser by recording every delegate event as one text line and comparing whole
 * sequences: the order of elements, attributes, text and CDATA; errors ending the events; entity
 * limits and external entities; and aborting from inside a callback. Every case goes through
 * run(), which also checks that a used parser refuses a second parse.
 */
#include "platform/core/xml_parser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Writes every event as one line.
struct Recorder : pf::XmlParserDelegate {
  std::vector<std::string> events;
  std::string abortAt;
  void parserDidStartDocument(pf::XmlParser&) override { events.push_back("start"); }
  void parserDidEndDocument(pf::XmlParser&) override { events.push_back("end"); }
  void parser_didStartElement(pf::XmlParser& p, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& atts) override {
    std::string line = "<" + name;
    for (const auto& [k, v] : atts) line += " " + k + "=" + v;
    events.push_back(line + ">");
    // Aborting here means nothing after this start tag is recorded, which the abort test relies
    // on.
    if (name == abortAt) p.abortParsing();
  }
  void parser_didEndElement(pf::XmlParser&, const std::string& name) override { events.push_back("</" + name + ">"); }
  void parser_foundCDATA(pf::XmlParser&, const std::string& block) override { events.push_back("cdata:" + block); }
  void parser_foundCharacters(pf::XmlParser&, const std::string& text) override { events.push_back("text:" + text); }
  void parser_parseErrorOccurred(pf::XmlParser&, const pf::Error& e) override {
    events.push_back("error:" + std::to_string(e.code));
  }
};

std::vector<std::string> run(const std::string& xml, const std::string& abortAt = "", bool* ok = nullptr) {
  // Held by a shared_ptr because the parser keeps only a weak_ptr; rec outlives the parse, so
  // every event reaches it.
  auto rec = std::make_shared<Recorder>();
  rec->abortAt = abortAt;
  pf::XmlParser parser(xml);
  parser.setDelegate(rec);
  bool result = parser.parse();
  if (ok) *ok = result;
  // A used parser answers false, so the returned list holds the events of the first parse alone.
  EXPECT_FALSE(parser.parse());  // one parse a parser
  return rec->events;
}

TEST(XmlParser, DeliversElementsCDATAAsOneBlockAndTextInDocumentOrder) {
  bool ok = false;
  auto events = run("<?xml version=\"1.0\"?><page v=\"2\" w=\"&amp;\"><fid><![CDATA[12<3>]]></fid>"
                    "<fname>吧<![CDATA[中文]]></fname></page>",
                    "", &ok);
  EXPECT_TRUE(ok);
  // "&amp;" arrives expanded as "&", the CDATA "12<3>" is one event despite its "<", and in fname
  // the text before the CDATA is its own event; with no whitespace between tags, no other text
  // events appear.
  std::vector<std::string> expected = {"start", "<page v=2 w=&>", "<fid>", "cdata:12<3>", "</fid>", "<fname>",
                                       "text:吧", "cdata:中文", "</fname>", "</page>", "end"};
  EXPECT_EQ(events, expected);
}

TEST(XmlParser, AnErrorEndsTheEventsWithoutADocumentEnd) {
  // A mismatched end tag, empty input, plain text, a byte not valid in UTF-8, and an unclosed
  // CDATA section.
  for (const std::string bad : {"<a><b></a>", "", "not xml", "<a>\xff</a>", "<a><![CDATA[open</a>"}) {
    bool ok = true;
    auto events = run(bad, "", &ok);
    EXPECT_FALSE(ok) << bad;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "start");
    EXPECT_EQ(events.back().rfind("error:", 0), 0u) << bad;
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 0) << bad;
  }
}

TEST(XmlParser, EntityExpansionBombsAndExternalEntitiesAreRefusedOrIgnored) {
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
  std::string prev = "a";
  for (int i = 0; i < 12; ++i) {
    std::string name = "e" + std::to_string(i);
    bomb += "<!ENTITY " + name + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&" + prev + ";";
    bomb += "\">";
    prev = name;
  }
  // a is 10 characters and each of the 12 levels repeats the one before 10 times, so full
  // expansion would be 10 × 10^12 = 10^13 characters.
  bomb += "]><l>&" + prev + ";</l>";
  bool ok = true;
  run(bomb, "", &ok);
  EXPECT_FALSE(ok);
  // An external entity is not fetched: its text never appears.
  auto events = run("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>", "", &ok);
  for (const auto& e : events) EXPECT_EQ(e.find("text:"), std::string::npos) << e;
}

TEST(XmlParser, AbortingFromTheDelegateStopsTheEvents) {
  bool ok = true;
  auto events = run("<a><b>x</b><c/></a>", "b", &ok);
  EXPECT_FALSE(ok);
  std::vector<std::string> expected = {"start", "<a>", "<b>"};
  EXPECT_EQ(events, expected);
}

}  // namespace
