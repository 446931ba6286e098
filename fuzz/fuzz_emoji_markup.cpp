// Any bytes as a message text: the emoji markup parser keeps every character but the listed tokens
// (and "[?]"), each record names its own placeholder, and the laid-out result measures, finds
// characters on its lines and finds links without crashing. The first byte picks the width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "detail/KLEmoji.h"
#include "detail/RQASMarkupParser.h"
#include "detail/RichTextSizing.h"
#include "platform/core/app_home.h"
#include "platform/core/link_detector.h"
#include "platform/core/regex.h"
#include "platform/core/utf16.h"

namespace {

// The text without the pieces the parser turns into pictures or drops.
std::u16string withoutTokens(const std::string& text, const KLEmoji& table) {
  std::u16string units = pf::toUtf16(text);
  std::u16string out;
  std::size_t at = 0;
  for (const auto& m : emojiTokenRegex().findAll(text)) {
    if (!table.emojiPNGWithName(m.text) && m.text != "[?]") continue;
    out.append(units, at, m.location - at);
    at = m.location + m.length;
  }
  out.append(units, at, std::u16string::npos);
  // Text drawing carries a NUL as U+FFFD, in its place.
  for (char16_t& c : out)
    if (c == u'\0') c = u'\uFFFD';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    pf::AppHome::setResources(KL_RESOURCES_DIR);
    return !KLEmoji::shared()->arrayEmoji().empty();
  }();
  if (!ready || size == 0 || size > 4096) return 0;
  const double width = 10 + data[0] * 2;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  RQASMarkupParser parser;
  pf::AttributedText out = parser.attributeStringFromEmojiString(text);
  std::u16string shown = pf::toUtf16(out.string());
  const auto& records = parser.images();
  const auto& boxes = out.attachmentRuns();
  if (records.size() != boxes.size()) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].location != boxes[i].range.location || shown.at(records[i].location) != u'*') std::abort();
    if (i > 0 && records[i].location <= records[i - 1].location) std::abort();
  }
  // Placeholders out, nothing else missing.
  for (auto it = records.rbegin(); it != records.rend(); ++it) shown.erase(it->location, 1);
  if (shown != withoutTokens(text, *KLEmoji::shared())) std::abort();

  pf::AttributedText row = RichTextSizing::commentText(text, pf::Font::system(14));
  auto layout = pf::TextLayout::create(row, width);
  const pf::Size fit = RichTextSizing::fittingSize(row, {width, 0});
  if (!(fit.width >= 1 && fit.height >= 1) || fit.height < layout->size().height) std::abort();
  for (int i = 0; i < layout->lineCount(); ++i) {
    auto index = layout->characterIndexOnLine(i, width / 2);
    if (!index || *index > row.length()) std::abort();
  }
  static const auto detector = pf::LinkDetector::create(pf::LinkDetector::kLink | pf::LinkDetector::kPhoneNumber);
  for (const auto& link : detector->detect(row.string()))
    if (link.end() > row.length() || link.length == 0) std::abort();
  return 0;
}
