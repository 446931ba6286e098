#include "detail/RQASMarkupParser.h"

#include <map>
#include <mutex>

#include "detail/KLEmoji.h"
#include "platform/core/regex.h"
#include "platform/core/utf16.h"

namespace {

constexpr std::string_view kEndMarker = "[?]";

// Looking a family up asks fontconfig, far dearer than a row's layout: each name is resolved once.
pf::Font namedFont(const std::string& name) {
  static std::mutex m;
  static std::map<std::string, pf::Font, std::less<>> known;
  std::lock_guard lock(m);
  auto it = known.find(name);
  if (it == known.end()) it = known.emplace(name, pf::Font::named(name, RQASMarkupParser::kFontSize)).first;
  return it->second;
}

}  // namespace

RQASMarkupParser::RQASMarkupParser()
    : resolvedFont_(namedFont(font_)), color_(pf::Color::fromRGBA(1.0 / 3, 1.0 / 3, 1.0 / 3, 1)) {}

void RQASMarkupParser::setFont(std::string name) {
  font_ = std::move(name);
  resolvedFont_ = namedFont(font_);
}

// Every token-shaped text is found on its own, so the text around it is kept whatever it holds:
// line breaks and stray "[" included. (A lazy "text then token" pattern would lose a line that
// ends without a token, and the token after a stray bracket.)
pf::AttributedText RQASMarkupParser::attributeStringFromEmojiString(std::string_view text) {
  pf::AttributedText out;
  std::string whole(text);
  whole += kEndMarker;
  const auto table = KLEmoji::shared();
  auto appendText = [&](const std::string& piece) {
    if (!piece.empty()) out.append(piece, resolvedFont_, color_);
  };
  std::size_t at = 0;
  for (const pf::RegexMatch& token : emojiTokenRegex().findAll(whole)) {
    appendText(pf::utf16Substring(whole, at, token.location - at));
    at = token.location + token.length;
    if (auto png = table->emojiPNGWithName(token.text)) {
      InlineImageRecord record;
      record.fileName = *png;
      record.location = out.length();
      images_.push_back(record);
      pf::TextAttachment box;
      box.size = {kPlaceholderSide, kPlaceholderSide};
      box.descent = 0;
      box.name = *png;
      out.appendAttachment(box, "*");
    } else if (token.text != kEndMarker) {
      appendText(token.text);
    }
  }
  appendText(pf::utf16Substring(whole, at, pf::utf16Length(whole) - at));
  return out;
}
