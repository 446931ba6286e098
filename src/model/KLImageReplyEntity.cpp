/*
 * Builds one reply-comment record from a reply object. Ids pass through intRule and names through
 * textRule before the display line is composed. That line is composed from the cleaned pieces, and
 * its layout size is measured from the final text, so the measurement matches what is shown.
 */
#include "model/KLImageReplyEntity.h"

#include "model/EntityLayout.h"
#include "model/EntityText.h"

std::shared_ptr<KLImageReplyEntity> KLImageReplyEntity::create() {
  return std::shared_ptr<KLImageReplyEntity>(new KLImageReplyEntity());
}

std::shared_ptr<KLImageReplyEntity> KLImageReplyEntity::imageReplyWithDictionary(const pf::Value& reply) {
  using namespace EntityText;
  auto e = create();
  e->uid = intRule(readOr(reply, "uid"));
  e->mid = intRule(readOr(reply, "mid"));
  e->rid = intRule(readOr(reply, "rid"));
  e->role = intRule(readOr(reply, "role"));
  e->nickname = textRule(readOr(reply, "nick_name"));
  e->toNickname = textRule(readOr(reply, "to_nick_name"));
  e->addtime = textRule(readOr(reply, "create_time"));
  e->portraitID = textRule(readOr(reply, "head"));
  e->portraitUrl = readOr(reply, "head");
  e->portraitTitle = textRule(readOr(reply, "title"));
  e->isRealName = boolValue(readOr(reply, "is_realname"));

  // Composed from the cleaned names and text, so "<null>" never shows inside the line.
  std::string text = removeAll(textRule(readOr(reply, "content")), "\n");
  // Examples: "A", "B" and "hi" give "A 回复 B: hi"; with no toNickname, "A : hi". The two forms use
  // different separators.
  std::string composed = e->toNickname.empty() ? e->nickname + " : " + text
                                               : e->nickname + " 回复 " + e->toNickname + ": " + text;
  e->content = textRule(composed);
  // Measured after the last textRule, so the size matches the stored content.
  e->attLabelSize = EntityLayout::sizeDictionary(e->content, 14, 200);
  return e;
}
