/*
 * Runs one expat parse over the stored data and forwards element, text and CDATA events to a
 * weakly held delegate. parse() works once per parser: it announces the start of the document,
 * feeds the whole input in one call, then reports either an Error or the end of the document.
 * Character data inside a CDATA section is gathered in cdata_ and handed over as one block when
 * the section ends. Each callback locks the delegate again, so a delegate that is gone or a set
 * aborted_ flag silences the remaining events.
 */
#include "platform/core/xml_parser.h"

#include <expat.h>

#include <climits>

namespace pf {

// expat's callbacks, forwarded to the delegate. A delegate may abort the parse or let go of the
// parser's owner; the parse stops at the next event then.
struct XmlParser::Events {
  static XmlParser& self(void* user) { return *static_cast<XmlParser*>(user); }

  static void start(void* user, const XML_Char* name, const XML_Char** atts) {
    auto& p = self(user);
    auto d = p.delegate_.lock();
    if (!d || p.aborted_) return;
    std::vector<std::pair<std::string, std::string>> attributes;
    // expat passes attributes as a null-terminated array of alternating names and values; they are
    // collected in document order.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) attributes.emplace_back(atts[i], atts[i + 1]);
    d->parser_didStartElement(p, name, attributes);
  }
  static void end(void* user, const XML_Char* name) {
    auto& p = self(user);
    auto d = p.delegate_.lock();
    if (d && !p.aborted_) d->parser_didEndElement(p, name);
  }
  static void characters(void* user, const XML_Char* text, int length) {
    auto& p = self(user);
    if (p.inCDATA_) {
      p.cdata_.append(text, static_cast<std::size_t>(length));
      return;
    }
    auto d = p.delegate_.lock();
    if (d && !p.aborted_) d->parser_foundCharacters(p, std::string(text, static_cast<std::size_t>(length)));
  }
  static void startCDATA(void* user) {
    auto& p = self(user);
    p.inCDATA_ = true;
    p.cdata_.clear();
  }
  static void endCDATA(void* user) {
    auto& p = self(user);
    p.inCDATA_ = false;
    std::string block;
    // Swapping hands the block over and leaves cdata_ empty before the delegate runs.
    block.swap(p.cdata_);
    auto d = p.delegate_.lock();
    if (d && !p.aborted_) d->parser_foundCDATA(p, block);
  }
};

bool XmlParser::parse() {
  if (used_) return false;
  used_ = true;
  // XML_Parse takes an int length, so larger input is refused before a parser is created.
  if (data_.size() > static_cast<std::size_t>(INT_MAX)) {
    error_ = Error{XML_ERROR_NO_MEMORY, "input too large"};
    if (auto d = delegate_.lock()) d->parser_parseErrorOccurred(*this, error_);
    return false;
  }
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) {
    error_ = Error{XML_ERROR_NO_MEMORY, "out of memory"};
    if (auto d = delegate_.lock()) d->parser_parseErrorOccurred(*this, error_);
    return false;
  }
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, &Events::start, &Events::end);
  XML_SetCharacterDataHandler(parser, &Events::characters);
  XML_SetCdataSectionHandler(parser, &Events::startCDATA, &Events::endCDATA);
  if (auto d = delegate_.lock()) d->parserDidStartDocument(*this);
  // A delegate may set aborted_ in parserDidStartDocument, and then the input is never fed.
  const bool ok = !aborted_ && XML_Parse(parser, data_.data(), static_cast<int>(data_.size()), 1) == XML_STATUS_OK;
  if (!ok && !aborted_) {
    const XML_Error code = XML_GetErrorCode(parser);
    error_ = Error{static_cast<int>(code), XML_ErrorString(code), static_cast<std::size_t>(XML_GetCurrentByteIndex(parser))};
  }
  XML_ParserFree(parser);
  if (aborted_) {
    // An abort keeps any error already set and, unlike a parse error, is not reported to the
    // delegate.
    if (error_.code == 0) error_ = Error{XML_ERROR_ABORTED, "parsing aborted"};
    return false;
  }
  auto d = delegate_.lock();
  if (!ok) {
    if (d) d->parser_parseErrorOccurred(*this, error_);
    return false;
  }
  if (d) d->parserDidEndDocument(*this);
  return true;
}

}  // namespace pf
