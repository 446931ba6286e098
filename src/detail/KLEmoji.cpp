#include "detail/KLEmoji.h"

#include <mutex>

#include "model/EntityText.h"
#include "platform/core/app_home.h"
#include "platform/core/plist.h"
#include "platform/core/value.h"

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KLEmoji>& sharedTable() {
  static std::shared_ptr<KLEmoji> s;
  return s;
}

}  // namespace

std::shared_ptr<KLEmoji> KLEmoji::shared() {
  std::lock_guard lock(classMutex());
  auto& s = sharedTable();
  if (!s) {
    s.reset(new KLEmoji());
    s->load();
    EmojiLookup::setShared(s);
  }
  return s;
}

void KLEmoji::releaseShared() {
  std::shared_ptr<KLEmoji> gone;
  std::lock_guard lock(classMutex());
  gone.swap(sharedTable());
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
    e.tid = EntityText::intValue(item["id"].asText());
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
  for (const auto& e : arrayEmoji_)
    if (e.tid == tid) found = e.name;
  return found;
}

std::string KLEmoji::getExpressionImageFromName(std::string_view token) const {
  auto it = expression_.find(token);
  return it == expression_.end() ? std::string() : it->second;
}
