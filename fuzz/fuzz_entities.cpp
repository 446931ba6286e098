// Any bytes as a JSON reply fed to every entity reader: the profile, list, picture, message and
// gift records, the live-room messages, the archived forms, and the wall's pictures (whose comment
// lines are rendered into a temporary app home) with the wall header; then to the message store's
// list operations (pages, merges, cursors, time flags), its page adds over archives of any shape,
// and the counter reply as the poller reads it. Nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "feeds/PictureWallEntity.h"
#include "messages/KLMessageData.h"
#include "model/CommentEntity.h"
#include "model/EntityLayout.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/HeadPersonInfo.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "model/NotificationEntity.h"
#include "model/PersonInfoEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "model/VisitorEntity.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/app_home.h"
#include "platform/core/archive.h"
#include "platform/core/json.h"

namespace {

void readOne(const pf::Value& v) {
  auto person = PersonInfoEntity::createWithDictionary(v);
  PersonInfoEntity::createWithStoredDictionary(person->storedDictionary());
  PersonInfoEntity::createWithStoredDictionary(v);
  HeadPersonInfo::create()->InitVaribles(v);
  CommentEntity::commentWithDictionary(v, 14, 180);
  CommentEntity::commentLiveRoomWithDictionary(v);
  CommentEntity::gifWithDictionary(v);
  FansEntity::fansWithDictionary(v);
  VisitorEntity::visitorWithDictionary(v);
  NotificationEntity::createWithDictionary(v);
  KLImageReplyEntity::imageReplyWithDictionary(v);
  PrivateMsgListEntity::privateMsgListEntityWithDictionary(v);
  GiftListEntity::giftWithDictionary(v);
  GiftListEntity::topDonorWithDictionary(v);
  GiftListEntity::liveRoomGiftEntityWithDictionary(v);
  GiftListEntity::arrayGiftListEntitysWithDictionary(v);
  LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(v);
  LiveRoomMsgEntity::liveRoomAnchorMsgEntityWithDictionary(v);
  if (v.isDict()) {
    CommentEntity::initWithCoder(v);
    FansEntity::initWithCoder(v);
    VisitorEntity::initWithCoder(v);
    NotificationEntity::initWithCoder(v);
    ImageDetailEntity::initWithCoder(v);
  }

  auto picture = PictureWallEntity::create();
  picture->materialization(v);
  picture->materializationWithData(v);
  ImageDetailEntity::imageDetailEntityWithPictureWallEntity(*picture);

  // An encoded record reads back as a record of the same class.
  auto comment = CommentEntity::commentWithDictionary(v, 14, 180);
  auto back = pf::archive::decode(pf::archive::encode(pf::Value(std::static_pointer_cast<pf::Object>(comment))));
  if (!back || !back->objectAs<CommentEntity>()) std::abort();
}

// The message store's list operations over one reply.
void storeLists(const pf::Value& reply, std::string_view bytes) {
  auto store = KLMessageData::shared();
  auto comments = store->arrayCommentEntitysWithDictionary(reply);
  KLMessageData::rowAtCommentArray_rid(comments, "1");
  auto conversations = store->arrayPrivateMsgListEntitysWithDictionary(reply);
  KLMessageData::Conversations shownConversations;
  KLMessageData::addPrivateMsgListToArray_fromArray(shownConversations, conversations);
  KLMessageData::addPrivateMsgListToArray_fromArray(shownConversations, conversations);
  if (shownConversations.size() > conversations.size()) std::abort();
  KLMessageData::toUidOfLastPrivateMsgListWithArray(shownConversations);
  auto messages = store->arrayPrivateDetailEntitysWithDictionary(reply);
  if (!messages.empty() && !messages.back()->showTime) std::abort();  // the oldest always shows it
  KLMessageData::ridOfLastPrivateMsgWithArray(messages);
  KLMessageData::ridOfLatestPrivateMsgWithArray(messages);
  auto replies = store->arrayImageReplyEntitysWithDictionary(reply);
  KLMessageData::ridOfLastImageReplyWithArray(replies);
  store->arrayImageVisitorWithDictionary(reply);
  auto anchor = store->arrayAnchorMsgListEntitysWithDictionary(reply);
  auto audience = store->arrayAudienceMsgListEntitysWithDictionary(reply);
  KLMessageData::LiveRoomMsgs shown;
  KLMessageData::addAudienceeMsgListToArray_fromArray(shown, audience);
  KLMessageData::addAnchorMsgListToArray_fromArray(shown, anchor);
  KLMessageData::lmidOfLatestLiveRomMsgWithArray(shown);
  KLMessageData::lmidOfLatestAnchorMsgWithArray(anchor);
  store->arrayGiftListEntitysWithDictionary(reply);

  // The counter reply as the poller takes it: a failure stores nothing.
  auto counters = ResponseEnvelope::read(bytes, ResponseEnvelope::StatusRule::Strict);
  if (counters.succeeded()) NotificationEntity::createWithDictionary(counters.object());

  // Archives that hold whatever the reply was, given a page; then the reply as a page.
  if (reply.isArray() && reply.size() <= 16) {
    static const pf::Value page = pf::json::parse(R"({"data":[{"uid":"2","mid":"1","rid":"1"}]})").value();
    (void)pf::archive::write(store->pathComment(), reply);
    (void)pf::archive::write(store->pathImageVisitor(), reply);
    store->addCommentWithDictionary(page);
    store->addImageVisitorWithDictionary(page);
    auto visitors = store->arrayImageVisitorWithMid("1");
    if (!visitors || visitors->empty()) std::abort();
  }
  store->addCommentWithDictionary(reply);
  store->addGiftWithDictionary(reply);
  store->addImageVisitorWithDictionary(reply);
  store->arrayComment();
  store->arrayImageVisitorWithMid("1");
  store->removeCommentWithMid("1");
  store->resetImageVisitorWithMid("1");
  store->clearMessageData();
}

std::string& homeDir() {
  static std::string dir;
  return dir;
}

}  // namespace

// Comment lines are drawn with real fonts; fontconfig keeps its caches until exit, which the
// leak check at the end of a run would otherwise report as a failure.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/fuzz_entities.XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  homeDir() = dir;
  pf::AppHome::setRoot(dir);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(homeDir(), ec);
  });
  // Plain measuring keeps runs fast; the laid-out sizes are not what is tested here.
  EntityLayout::setSizer([](const std::string& text, double, double) {
    return pf::Size{static_cast<double>(text.size()), 1};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = pf::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok()) return 0;
  const pf::Value& root = parsed.value();
  readOne(root);
  storeLists(root, std::string_view(reinterpret_cast<const char*>(data), size));
  // A wall reply's elements, as the wall parser hands them over.
  const pf::Value items = root.isDict() ? root.get("data") : root;
  std::size_t n = 0;
  for (const pf::Value& item : items.items()) {
    if (++n > 8) break;
    readOne(item);
  }
  std::string text = root.description();
  EntityText::doubleValue(text);
  EntityText::intValue(text);
  EntityText::boolValue(text);
  return 0;
}
