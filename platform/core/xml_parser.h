// An event-driven XML parser over expat: the document's start and end, each element's start (with
// its attributes, in document order) and end, CDATA sections (each delivered whole, as one
// block) and the character data outside them, and a parse error. Element names are as written
// (no namespace processing). External entities are never loaded.
//
// One parse() a parser, on the calling thread; the delegate is called from inside parse().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace pf {

class XmlParser;

class XmlParserDelegate {
 public:
  virtual ~XmlParserDelegate() = default;
  virtual void parserDidStartDocument(XmlParser&) {}
  // Only after the whole input was read without an error.
  virtual void parserDidEndDocument(XmlParser&) {}
  virtual void parser_didStartElement(XmlParser&, const std::string& name,
                                      const std::vector<std::pair<std::string, std::string>>& attributes) {
    (void)name, (void)attributes;
  }
  virtual void parser_didEndElement(XmlParser&, const std::string& name) { (void)name; }
  // The bytes of one CDATA section (UTF-8, as expat hands them on).
  virtual void parser_foundCDATA(XmlParser&, const std::string& block) { (void)block; }
  // Character data outside CDATA sections; one run may arrive in several pieces.
  virtual void parser_foundCharacters(XmlParser&, const std::string& text) { (void)text; }
  // The input is not well-formed XML; nothing more is delivered.
  virtual void parser_parseErrorOccurred(XmlParser&, const Error& error) { (void)error; }
};

class XmlParser {
 public:
  explicit XmlParser(std::string data) : data_(std::move(data)) {}

  void setDelegate(std::weak_ptr<XmlParserDelegate> delegate) { delegate_ = std::move(delegate); }
  // Runs over the whole input: true when it was well formed (the document end was delivered),
  // false after a parse error (also in error()). A second call does nothing and answers false.
  bool parse();
  // Stops a running parse from inside a delegate call; parse() then answers false, and the
  // document end is not delivered.
  void abortParsing() { aborted_ = true; }
  const Error& error() const { return error_; }

 private:
  struct Events;
  friend struct Events;
  std::string data_;
  std::weak_ptr<XmlParserDelegate> delegate_;
  bool used_ = false;
  bool aborted_ = false;
  bool inCDATA_ = false;
  std::string cdata_;
  Error error_;
};

}  // namespace pf
