// KLEmoji: the app-wide emoji table, read once from the bundle resource "emoji.plist" (an array
// of {"name": token text, "png": picture name, "id": number}) and then only read.
//
// shared() may be called from any thread: the first call loads the table under a lock on the
// class and installs it as the records' EmojiLookup. After that every reader runs lock-free on
// any thread (comment lines are rendered on the network thread). A missing or unreadable file
// gives an empty table, in which every token stays text.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/EmojiLookup.h"
#include "platform/core/value_fwd.h"

namespace pf {
class Regex;
}

struct EmojiEntity {
  int tid = 0;
  std::string name;
  std::string png;
  float width = 20.0f;
  float height = 20.0f;
  float location = 0.0f;

  // The keyed form ("Tid", "Name", "PNG", "kWidth", "kHeight", "kLocation"); missing keys read
  // as zero or empty.
  void encode(pf::Value& keyed) const;
  static EmojiEntity decode(const pf::Value& keyed);
};

// An emoji token in text: "[" name "]", the name of ASCII letters, digits, the ideographs
// U+4E00..U+9FA5 and "?" (ICU syntax; compiled once, any thread).
const pf::Regex& emojiTokenRegex();

class KLEmoji : public EmojiLookup {
 public:
  static std::shared_ptr<KLEmoji> shared();
  // For tests: forgets the table (and the installed lookup) so the next shared() reads again.
  static void releaseShared();

  const std::vector<EmojiEntity>& arrayEmoji() const { return arrayEmoji_; }
  const std::map<std::string, std::string, std::less<>>& expression() const { return expression_; }

  // The picture of the first entry named `name`; nothing when none is.
  std::optional<std::string> emojiPNGWithName(std::string_view name) const;
  // The token of the last entry with that id; "" when none has it.
  std::string emojiNameWithTid(int tid) const;
  // The picture stored for the token in `expression` (the last entry of that name); "" when none.
  std::string getExpressionImageFromName(std::string_view token) const override;

  // Token queries over a text; only listed tokens count, except in existEmojiString.
  // Each listed token replaced by an <img> tag of its picture.
  std::string emojiStringTransform(std::string_view text) const;
  // New entries holding only the picture of each listed token, in text order.
  std::vector<EmojiEntity> arrayEmojiFromEmojiString(std::string_view text) const;
  std::vector<std::string> arrayEmojiImagesFromEmojiString(std::string_view text) const;
  // Whether the text holds a token-shaped substring, listed or not.
  static bool existEmojiString(std::string_view text);

 protected:
  KLEmoji() = default;

 private:
  void load();
  std::vector<EmojiEntity> arrayEmoji_;
  std::map<std::string, std::string, std::less<>> expression_;
};
