/*
 * Holds the emoji table: load fills a list of entries in file order and a token-to-picture map,
 * and the token regex drives the text queries over them. shared() builds one table under a
 * class-wide mutex and installs it as the EmojiLookup; releaseShared undoes both. emojiPNGWithName
 * takes the first list entry with a name and emojiNameWithTid the last with an id, while
 * getExpressionImageFromName reads the map, where a later duplicate name replaced an earlier one.
 * Regex matches carry UTF-16 positions, so text is cut with the utf16 helpers.
 */
#include "detail/KLEmoji.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "model/EntityText.h"
#include "platform/core/app_home.h"
#include "platform/core/plist.h"
#include "platform/core/regex.h"
#include "platform/core/utf16.h"
#include "platform/core/value.h"

namespace {

// Function-local statics are initialised once, even when first calls race.
std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KLEmoji>& sharedTable() {
  static std::shared_ptr<KLEmoji> s;
  return s;
}

}  // namespace

const pf::Regex& emojiTokenRegex() {
  static const std::shared_ptr<const pf::Regex> r = pf::Regex::compile("\\[[a-zA-Z0-9\\u4e00-\\u9fa5\\?]+\\]");
  return *r;
}

void EmojiEntity::encode(pf::Value& keyed) const {
  keyed.set("Tid", tid);
  keyed.set("Name", name);
  keyed.set("PNG", png);
  keyed.set("kWidth", static_cast<double>(width));
  keyed.set("kHeight", static_cast<double>(height));
  keyed.set("kLocation", static_cast<double>(location));
}

EmojiEntity EmojiEntity::decode(const pf::Value& keyed) {
  EmojiEntity e;
  // Clamped before narrowing: a stored 5000000000 reads as INT32_MAX.
  e.tid = static_cast<int>(std::clamp<std::int64_t>(keyed["Tid"].asInt(), INT32_MIN, INT32_MAX));
  e.name = keyed["Name"].text();
  e.png = keyed["PNG"].text();
  e.width = static_cast<float>(keyed["kWidth"].asReal());
  e.height = static_cast<float>(keyed["kHeight"].asReal());
  e.location = static_cast<float>(keyed["kLocation"].asReal());
  return e;
}

std::shared_ptr<KLEmoji> KLEmoji::shared() {
  std::lock_guard lock(classMutex());
  auto& s = sharedTable();
  if (!s) {
    s.reset(new KLEmoji());
    // load runs while the lock is held, so a concurrent first caller waits for the filled table
    // instead of seeing an empty one.
    s->load();
    EmojiLookup::setShared(s);
  }
  return s;
}

void KLEmoji::releaseShared() {
  // Declared before the lock guard, so it is destroyed after the lock is released and any teardown
  // of the table runs unlocked.
  std::shared_ptr<KLEmoji> gone;
  std::lock_guard lock(classMutex());
  gone.swap(sharedTable());
  // The lookup is cleared only if it still points at this table.
  if (gone && EmojiLookup::shared() == gone) EmojiLookup::setShared(nullptr);
}

void KLEmoji::load() {
  std::string path = pf::AppHome::pathForResource("emoji", "plist");
  if (path.empty()) return;
  auto root = pf::plist::readFile(path);
  if (!root || !root->isArray()) return;
  for (const auto& item : root->items()) {
    // Entries without a name or picture cannot draw anything; they are left out.
    if (!item.isDict() || !item["name"].isText() || !item["png"].isText()) continue;
    EmojiEntity e;
    e.name = item["name"].text();
    e.png = item["png"].text();
    // Integer and string ids both go through asText; text that is not a number reads 0.
    e.tid = EntityText::intValue(item["id"].asText());
    // A later duplicate name overwrites the map entry, while the list keeps both entries.
    expression_[e.name] = e.png;
    arrayEmoji_.push_back(std::move(e));
  }
}

std::optional<std::string> KLEmoji::emojiPNGWithName(std::string_view name) const {
  for (const auto& e : arrayEmoji_)
    if (e.name == name) return e.png;
  return std::nullopt;
}

std::string KLEmoji::emojiNameWithTid(int tid) const {
  std::string found;
  // No early return: the whole list is scanned, so the last match wins.
  for (const auto& e : arrayEmoji_)
    if (e.tid == tid) found = e.name;
  return found;
}

std::string KLEmoji::getExpressionImageFromName(std::string_view token) const {
  auto it = expression_.find(token);
  return it == expression_.end() ? std::string() : it->second;
}

std::string KLEmoji::emojiStringTransform(std::string_view text) const {
  const std::string whole(text);
  std::string out;
  std::size_t at = 0;
  for (const auto& m : emojiTokenRegex().findAll(text)) {
    auto png = emojiPNGWithName(m.text);
    // An unlisted token is skipped without moving at, so it stays in the copied text.
    if (!png) continue;
    out += pf::utf16Substring(whole, at, m.location - at);
    out += "<img src='" + *png + "' width='20' height='20'>";
    // Example: in "x[笑]y" the token is at 1 with length 3 in UTF-16 units; "x" is copied, then the
    // tag, and at becomes 4 so the tail copies "y".
    at = m.location + m.length;
  }
  out += pf::utf16Substring(whole, at, pf::utf16Length(whole) - at);
  return out;
}

std::vector<EmojiEntity> KLEmoji::arrayEmojiFromEmojiString(std::string_view text) const {
  std::vector<EmojiEntity> out;
  for (const std::string& png : arrayEmojiImagesFromEmojiString(text)) {
    EmojiEntity e;
    e.png = png;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> KLEmoji::arrayEmojiImagesFromEmojiString(std::string_view text) const {
  std::vector<std::string> out;
  for (const auto& m : emojiTokenRegex().findAll(text))
    if (auto png = emojiPNGWithName(m.text)) out.push_back(*png);
  return out;
}

bool KLEmoji::existEmojiString(std::string_view text) { return emojiTokenRegex().matchesAnywhere(text); }
