/*
 * Fills a FlowEntity from one user object. The base record is read first, then each live-state
 * flag, count and role of a dictionary, and last the tile picture's cache path. Every text field
 * falls back to its default when the value is missing, empty or "<null>".
 */
#include "feeds/FlowEntity.h"

#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/value.h"

namespace {

// The value's text, or nothing when it is missing, empty or "<null>".
std::optional<std::string> given(const pf::Value& d, const char* key) {
  auto text = EntityText::read(d, key);
  if (!text || text->empty() || *text == "<null>") return std::nullopt;
  return text;
}

std::string textOr(const pf::Value& d, const char* key, const char* fallback) {
  return given(d, key).value_or(fallback);
}

// A missing value goes through readOr to boolValue, so a flag absent from the reply gives whatever
// that lenient rule yields for it.
bool flag(const pf::Value& d, const char* key) { return EntityText::boolValue(EntityText::readOr(d, key)); }

}  // namespace

std::shared_ptr<FlowEntity> FlowEntity::init() { return std::shared_ptr<FlowEntity>(new FlowEntity()); }

void FlowEntity::materialization_withSize(const pf::Value& user, const std::string& size) {
  materialization(user);
  // A value that is not a dictionary leaves every live-state field at its default; only the base
  // fields and the path are set.
  if (user.isDict()) {
    isEnale = flag(user, "chat_room_enble");
    online = flag(user, "online");
    isAudio = flag(user, "is_anchor");
    isVideo = flag(user, "is_video_anchor");
    videoOnline = flag(user, "video_online");
    watchCount = textOr(user, "cur_online", "0");
    allWatch = textOr(user, "total_online", "0");
    videoLimit = textOr(user, "limit", "0");
    diamondCount = textOr(user, "received_diamond", "0");
    flowerCount = textOr(user, "received_rose", "0");
    level = textOr(user, "anchor_level", "");
    // Unlike the fields around it, a missing role stays without a value instead of becoming an
    // empty text.
    anchoRole = given(user, "anchor_role");
    roleText = textOr(user, "anchor_title", "");
  }
  // Runs whether or not the value was a dictionary, from head as the record holds it now and the
  // size the caller passes.
  filePath = Command::getFilePathForPhoto_imageSize(head, size);
}
