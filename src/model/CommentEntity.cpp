/*
 * Builds CommentEntity records from server reply dictionaries and archives them. The three public
 * factories each call fill() with one Way bit, and kFields decides which reply keys that kind
 * reads and which rule later cleans each field. fill() reads raw texts, composes and measures the
 * content from them, and only then normalises the fields. Archiving uses its own key table, and
 * the decoder is registered once.
 */
#include "model/CommentEntity.h"

#include <mutex>

#include "model/EntityLayout.h"
#include "model/EntityText.h"

namespace {

// Bit flags for the record kind. A field row is read when its ways share a bit with fill()'s Way,
// so kCommentLive (3) covers comments and live-room messages but not likes.
enum Way : unsigned { kComment = 1, kLive = 2, kLike = 4, kAll = 7, kCommentLive = 3 };
enum class Rule { Int, Float, Text, Raw };

// One reply key read into one string member, with its rule applied after the content is built. A
// key may appear twice, as "head" and "image_contsign" do, to keep both a cleaned and a raw copy.
struct ReplyField {
  std::string CommentEntity::*field;
  const char* key;
  Rule rule;
  unsigned ways;
};

// "content" is composed separately.
const ReplyField kFields[] = {
    {&CommentEntity::uid, "uid", Rule::Int, kAll},
    {&CommentEntity::toUid, "touid", Rule::Raw, kCommentLive},
    {&CommentEntity::mid, "mid", Rule::Int, kAll},
    {&CommentEntity::rid, "rid", Rule::Int, kAll},
    {&CommentEntity::role, "role", Rule::Int, kAll},
    {&CommentEntity::nickname, "nick_name", Rule::Text, kAll},
    {&CommentEntity::toNickname, "to_nick_name", Rule::Raw, kCommentLive},
    {&CommentEntity::addtime, "create_time", Rule::Text, kAll},
    {&CommentEntity::portraitId, "head", Rule::Text, kAll},
    {&CommentEntity::portraitUrl, "head", Rule::Raw, kAll},
    {&CommentEntity::portraitTitle, "title", Rule::Text, kAll},
    {&CommentEntity::targetId, "image_contsign", Rule::Text, kAll},
    {&CommentEntity::targetUrl, "image_contsign", Rule::Raw, kAll},
    {&CommentEntity::targetWidth, "width", Rule::Float, kAll},
    {&CommentEntity::targetHeight, "height", Rule::Float, kAll},
    {&CommentEntity::pid, "pid", Rule::Int, kComment},
    {&CommentEntity::classType, "class", Rule::Int, kComment},
    {&CommentEntity::lmid, "lmid", Rule::Int, kCommentLive},
    {&CommentEntity::voiceLength, "voice_dur", Rule::Int, kCommentLive},
    {&CommentEntity::voiceId, "voice_contsign", Rule::Text, kCommentLive},
    {&CommentEntity::type, "type", Rule::Int, kCommentLive},
};

void normalise(std::string& text, Rule rule) {
  switch (rule) {
    case Rule::Int: text = EntityText::intRule(text); break;
    case Rule::Float: text = EntityText::floatRule(text); break;
    case Rule::Text: text = EntityText::textRule(text); break;
    case Rule::Raw: break;
  }
}

std::shared_ptr<CommentEntity> fill(const pf::Value& reply, Way way, double fontSize, double widthLimit) {
  auto e = CommentEntity::create();
  // A non-dictionary reply yields a record holding only member defaults, never nullptr.
  if (!reply.isDict()) return e;
  for (const auto& f : kFields)
    if (f.ways & way) (*e).*f.field = EntityText::readOr(reply, f.key);
  e->isRealName = EntityText::boolValue(EntityText::readOr(reply, "is_realname"));
  // Likes keep the default deleteFlag and lstatus.
  if (way != kLike) {
    e->deleteFlag = EntityText::boolValue(EntityText::readOr(reply, "del_flag"));
    e->lstatus = EntityText::intValue(EntityText::readOr(reply, "lstatus"));
  }

  // The names are cleaned before they are put into the text, so "<null>" never shows inside it.
  std::string text = EntityText::textRule(EntityText::readOr(reply, "content"));
  // Live-room text becomes one line with every CRLF, LF and CR removed; likes drop only LF, so a
  // lone CR stays.
  if (way == kLive) {
    text = EntityText::removeAll(std::move(text), "\r\n");
    text = EntityText::removeAll(std::move(text), "\n");
    text = EntityText::removeAll(std::move(text), "\r");
  } else if (way == kLike) {
    text = EntityText::removeAll(std::move(text), "\n");
  }
  // Example: touid 5, to_nick_name "Ann" and content "hi" give "回复 Ann: hi". A touid of 0, or a
  // name that textRule empties, leaves the text without the prefix.
  if (way != kLike) {
    std::string answered = EntityText::textRule(e->toNickname);
    if (EntityText::intValue(e->toUid) >= 1 && !answered.empty()) text = "回复 " + answered + ": " + text;
  }
  e->content = EntityText::textRule(text);

  if (way == kComment) {
    std::int32_t cls = EntityText::intValue(e->classType);
    e->isPhoto = cls >= 1 && cls <= 4;
    // uid is still in its raw text form here, because the Int rule is applied only in the loop
    // below.
    if (e->uid != "-1") e->attLabelSize = EntityLayout::sizeDictionary(e->content, fontSize, widthLimit);
  }
  // Normalising last lets the prefix check and the size measurement see the reply's own values.
  for (const auto& f : kFields)
    if (f.ways & way) normalise((*e).*f.field, f.rule);
  return e;
}

// Registers the archive decoder during static initialisation; create() names this constant so
// building a record refers to it.
const bool kRegistered = (CommentEntity::registerArchiving(), true);

}  // namespace

std::shared_ptr<CommentEntity> CommentEntity::create() {
  (void)kRegistered;
  return std::shared_ptr<CommentEntity>(new CommentEntity());
}

std::shared_ptr<CommentEntity> CommentEntity::commentWithDictionary(const pf::Value& reply, double fontSize,
                                                                    double widthLimit) {
  return fill(reply, kComment, fontSize, widthLimit);
}

std::shared_ptr<CommentEntity> CommentEntity::commentLiveRoomWithDictionary(const pf::Value& reply) {
  return fill(reply, kLive, 0, 0);
}

std::shared_ptr<CommentEntity> CommentEntity::gifWithDictionary(const pf::Value& reply) {
  return fill(reply, kLike, 0, 0);
}

void CommentEntity::registerArchiving() {
  // call_once registers the decoder only once, even when the static initialiser and explicit calls
  // come from different threads.
  static std::once_flag once;
  std::call_once(once, [] {
    pf::archive::registerClass(kArchiveClassName, [](const pf::Value& keyed) -> std::shared_ptr<pf::Archivable> {
      return initWithCoder(keyed);
    });
  });
}

namespace {

struct ArchivedText {
  std::string CommentEntity::*field;
  const char* key;
};

// Archive keys are the member names, not the reply keys, and include username and content, which
// kFields does not fill.
const ArchivedText kArchivedTexts[] = {
    {&CommentEntity::uid, "uid"},
    {&CommentEntity::toUid, "toUid"},
    {&CommentEntity::mid, "mid"},
    {&CommentEntity::rid, "rid"},
    {&CommentEntity::role, "role"},
    {&CommentEntity::username, "username"},
    {&CommentEntity::nickname, "nickname"},
    {&CommentEntity::toNickname, "toNickname"},
    {&CommentEntity::content, "content"},
    {&CommentEntity::addtime, "addtime"},
    {&CommentEntity::portraitId, "portraitId"},
    {&CommentEntity::portraitUrl, "portraitUrl"},
    {&CommentEntity::portraitTitle, "portraitTitle"},
    {&CommentEntity::targetId, "targetId"},
    {&CommentEntity::targetUrl, "targetUrl"},
    {&CommentEntity::targetWidth, "targetWidth"},
    {&CommentEntity::targetHeight, "targetHeight"},
    {&CommentEntity::pid, "pid"},
    {&CommentEntity::classType, "classType"},
    {&CommentEntity::lmid, "lmid"},
    {&CommentEntity::voiceLength, "voiceLength"},
    {&CommentEntity::voiceId, "voiceId"},
    {&CommentEntity::type, "type"},
};

}  // namespace

// attLabel is never written; a null arrayEmoji or attLabelSize is left out, and initWithCoder
// reads a missing one back as null.
void CommentEntity::encode(pf::Value& keyed) const {
  for (const auto& t : kArchivedTexts) keyed.set(t.key, this->*t.field);
  keyed.set("isPhoto", isPhoto);
  if (!arrayEmoji.isNull()) keyed.set("arrayEmoji", arrayEmoji);
  if (!attLabelSize.isNull()) keyed.set("attLabelSize", attLabelSize);
  keyed.set("showTime", showTime);
  keyed.set("isRealName", isRealName);
  keyed.set("deleteFlag", deleteFlag);
  keyed.set("lstatus", lstatus);
}

std::shared_ptr<CommentEntity> CommentEntity::initWithCoder(const pf::Value& keyed) {
  auto e = create();
  for (const auto& t : kArchivedTexts) (*e).*t.field = EntityText::archivedText(keyed, t.key);
  e->isPhoto = EntityText::archivedBool(keyed, "isPhoto");
  // A stored value of the wrong type becomes null rather than the empty-array default.
  pf::Value emoji = keyed.get("arrayEmoji");
  e->arrayEmoji = emoji.isArray() ? emoji : pf::Value();
  pf::Value size = keyed.get("attLabelSize");
  e->attLabelSize = size.isDict() ? size : pf::Value();
  e->showTime = EntityText::archivedBool(keyed, "showTime");
  e->isRealName = EntityText::archivedBool(keyed, "isRealName");
  e->deleteFlag = EntityText::archivedBool(keyed, "deleteFlag");
  e->lstatus = EntityText::archivedInt32(keyed, "lstatus");
  return e;
}
