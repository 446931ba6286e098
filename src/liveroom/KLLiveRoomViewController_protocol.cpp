// The live room's conversation with the app server: first pages, polls, the entry notice, the
// video address, muting, the replies to the user's own messages, and the merge rules.
#include <algorithm>
#include <charconv>

#include "account/LoginManage.h"
#include "common/FileOperation.h"
#include "feeds/FeedSupport.h"
#include "liveroom/KLLiveRoomAnchorCell.h"
#include "liveroom/KLLiveRoomViewController.h"
#include "messages/KLMessageData.h"
#include "model/CommentEntity.h"
#include "model/EntityText.h"
#include "model/GiftListEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "net/UTCSync.h"
#include "platform/core/files.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/device/reachability.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

// Handles the live room's traffic with the app server. Requests are tagged with a code, and each
// successful reply is routed by that code. Parsing runs on a background queue, and the results
// return to the main queue, where they are applied strictly in ticket order. Merges keep the
// anchor and audience columns free of duplicate lmids and trim them at kColumnLimit. They also
// swap pending rows, or rows of muted users, for fresh server copies. After each merge,
// updateLastIds sets the lastid the next poll sends; the repeating poll timers hold only a weak
// reference, so once the room is released each tick does nothing.
struct KLLiveRoomViewController::Parsed {
  // Copy of the server reply; the background parse reads only this, never the room's own state.
  pf::Value reply;
  Rows rows;
  Gifts gifts;
  // The single row carried by a submit or upload reply, or null when it could not be built.
  std::shared_ptr<LiveRoomMsgEntity> row;
  std::vector<std::string> cachedVoiceIds;  // clips of the page already in the audio cache
};

namespace {

// Poll replies fail quietly: no HUD is shown and isSubmiting_ is left untouched for these codes.
bool isPollCode(const std::string& code) {
  return code == KLLiveRoomViewController::kPollAnchor || code == KLLiveRoomViewController::kPollAudience;
}

// Only the two text-submit codes release isSubmiting_ when a reply is rejected.
bool isAddCode(const std::string& code) {
  return code == KLLiveRoomViewController::kAddAnchorData || code == KLLiveRoomViewController::kAddAudienceData;
}

int intAt(const pf::Value& obj, std::string_view key) { return EntityText::intValue(EntityText::readOr(obj, key)); }

// Returns -1 for an empty column, and non-numeric lmids count as 0; for example, rows "12", "7"
// and "x" give 12.
std::int64_t latestLmid(const KLLiveRoomViewController::Rows& rows) {
  std::int64_t latest = -1;
  for (const auto& r : rows) latest = std::max(latest, KLLiveRoomViewController::lmidNumber(r->msgEntity->lmid));
  return latest;
}

// Trims only once the column has reached kColumnLimit, then drops the oldest `appended` rows from
// the front. A column at the limit that just took 3 rows loses its first 3; below the limit
// nothing is removed.
void trimTo(KLLiveRoomViewController::Rows& column, std::size_t appended) {
  if (column.size() < KLLiveRoomViewController::kColumnLimit) return;
  const std::size_t k = std::min(appended, column.size());
  column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(k));
}

}  // namespace

// ---- Merge rules.

std::int64_t KLLiveRoomViewController::lmidNumber(const std::string& lmid) {
  // The whole string must parse as a non-negative decimal. Trailing text, a sign, overflow or an
  // empty string all give 0, so "42" gives 42, while "42a" and "-5" give 0.
  std::int64_t n = 0;
  const char* end = lmid.data() + lmid.size();
  auto [at, ec] = std::from_chars(lmid.data(), end, n);
  return ec == std::errc() && at == end && n >= 0 ? n : 0;
}

bool KLLiveRoomViewController::sameLmid(const std::string& a, const std::string& b) {
  // Numeric ids compare by value, so "007" and "7" match, and a number never matches a non-numeric
  // id.
  const bool na = isNumericLmid(a), nb = isNumericLmid(b);
  // Ids that are not numbers are told apart by their text, never all as 0.
  if (na != nb) return false;
  return na ? lmidNumber(a) == lmidNumber(b) : a == b;
}

bool KLLiveRoomViewController::lmidBefore(const std::string& a, const std::string& b) {
  // Strict ordering for the merge sort: non-numeric ids come first and are ordered as text.
  // Numbers are ordered by value, so "9" comes before "10".
  const bool na = isNumericLmid(a), nb = isNumericLmid(b);
  if (na != nb) return !na;  // what is not a number goes first, as 0 did
  return na ? lmidNumber(a) < lmidNumber(b) : a < b;
}

bool KLLiveRoomViewController::isNumericLmid(const std::string& lmid) {
  // Same parse as lmidNumber, but an empty string is rejected, so "0" is numeric and "" is not.
  std::int64_t n = 0;
  const char* end = lmid.data() + lmid.size();
  auto [at, ec] = std::from_chars(lmid.data(), end, n);
  return !lmid.empty() && ec == std::errc() && at == end && n >= 0;
}

bool KLLiveRoomViewController::isPendingRow(const LiveRoomMsgEntity& row) {
  return KLLiveRoomAnchorCell::isPendingMessage(*row.msgEntity);
}

// Appends, in server order, every row whose lmid the column does not yet hold. Rows pushed earlier
// in the loop count as held, so duplicates inside `rows` are also dropped. There is no sort and no
// trim, and null entries in `rows` are skipped.
void KLLiveRoomViewController::insertLiveRoomMsgEntityToArray_oriArray(Rows& column, const Rows& rows) {
  for (const auto& r : rows) {
    if (!r) continue;
    const std::string& id = r->msgEntity->lmid;
    const bool held = std::any_of(column.begin(), column.end(),
                                  [&](const auto& c) { return sameLmid(c->msgEntity->lmid, id); });
    if (!held) column.push_back(r);
  }
}

// Drops null rows, rows with an empty lmid, and ids already in the column or already picked, then
// appends the rest sorted by lmid and trims. For example, a column holding 5 and 6 that receives
// 8, 6, 7, 7 gains 7 then 8, and the function returns 2.
int KLLiveRoomViewController::compareMergeRows(Rows& column, const Rows& rows) {
  auto heldIn = [](const Rows& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& c) { return sameLmid(c->msgEntity->lmid, id); });
  };
  Rows picked;
  for (const auto& r : rows) {
    if (!r || r->msgEntity->lmid.empty()) continue;
    const std::string& id = r->msgEntity->lmid;
    if (heldIn(column, id) || heldIn(picked, id)) continue;
    picked.push_back(r);
  }
  if (picked.empty()) return 0;
  std::stable_sort(picked.begin(), picked.end(),
                   [](const auto& a, const auto& b) { return lmidBefore(a->msgEntity->lmid, b->msgEntity->lmid); });
  column.insert(column.end(), picked.begin(), picked.end());
  trimTo(column, picked.size());
  return static_cast<int>(picked.size());
}

std::shared_ptr<LiveRoomMsgEntity> KLLiveRoomViewController::liveRoomMsgEntityWithLmid_inArray(const std::string& lmid,
                                                                                              const Rows& rows) {
  for (const auto& r : rows)
    if (r && !r->msgEntity->lmid.empty() && sameLmid(r->msgEntity->lmid, lmid)) return r;
  return nullptr;
}

// Stops at the first pending anchor row that has a non-pending copy in `rows`, so one call swaps
// at most one row.
bool KLLiveRoomViewController::replaceUploadedSuccessDataWithArray(const Rows& rows) {
  for (auto& held : arrayAnchor_) {
    if (!isPendingRow(*held)) continue;
    for (const auto& r : rows) {
      if (r && sameLmid(r->msgEntity->lmid, held->msgEntity->lmid) && !isPendingRow(*r)) {
        held = r;
        return true;
      }
    }
  }
  return false;
}

// Each row of a muted uid is replaced by the row with the same lmid from `rows`, when there is
// one. The list is cleared whether or not anything was replaced.
bool KLLiveRoomViewController::replaceForbidDataWithForbidList_newDat(std::vector<std::string>& forbidList,
                                                                      const Rows& rows) {
  bool replaced = false;
  for (const auto& uid : forbidList) {
    for (auto& held : arrayAudience_) {
      if (held->senderEntity->uid != uid) continue;
      if (auto fresh = liveRoomMsgEntityWithLmid_inArray(held->msgEntity->lmid, rows)) {
        held = fresh;
        replaced = true;
      }
    }
  }
  forbidList.clear();
  return replaced;
}

void KLLiveRoomViewController::updateLastIds() {
  // A pending anchor row, or an empty column, sends lastid -1. Any uid waiting in arrayForbid_
  // does the same for the audience, so the next poll brings back rows that
  // replaceForbidDataWithForbidList_newDat can swap.
  const bool anchorWaits = std::any_of(arrayAnchor_.begin(), arrayAnchor_.end(), [](const auto& r) { return isPendingRow(*r); });
  flagOffsetAnchor_ = arrayAnchor_.empty() || anchorWaits ? -1 : latestLmid(arrayAnchor_);
  flagOffsetAudience_ = arrayAudience_.empty() || !arrayForbid_.empty() ? -1 : latestLmid(arrayAudience_);
}

// ---- Requests.

std::string KLLiveRoomViewController::ownUid() const { return FeedSupport::uidText(); }

void KLLiveRoomViewController::send(const char* code, const std::string& url) { send(code, url, pf::Value::dict()); }

void KLLiveRoomViewController::send(const char* code, const std::string& url, pf::Value extra) {
  // A non-dict `extra` becomes an empty dict, and the code and url overwrite any keys of the same
  // name in it.
  RequestInfo info = extra.isDict() ? extra : pf::Value::dict();
  info.set(kRequestInfoCode, code);
  info.set(kRequestInfoUrl, url);
  HTTPConnection::sharedInstance()->requestData_withInfo(std::static_pointer_cast<RequestCallback>(selfRoom()), info);
}

std::string KLLiveRoomViewController::anchorListUrl() const {
  // The lastid travels as text: a 64-bit lmid must not be cut to 32 bits on the wire.
  std::string url = KLAPI::urlStringAnchorMsgListWithUid_toUid_start_latestid_size(ownUid(), anchorEntity_->uid, -1, -1,
                                                                                   kPageSize);
  // The URL is built with -1, and its trailing "&lastid=-1" is swapped for the offset; an offset
  // of 123 gives "&lastid=123". A URL without that tail is sent as built.
  const std::string tail = "&lastid=-1";
  if (url.size() >= tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0)
    url.replace(url.size() - tail.size(), tail.size(), "&lastid=" + std::to_string(flagOffsetAnchor_));
  return url;
}

std::string KLLiveRoomViewController::audienceListUrl() const {
  std::string url = KLAPI::urlStringAudienceMsgListWithUid_toUid_start_latestid_size_isVideo(
      ownUid(), anchorEntity_->uid, -1, -1, kPageSize, isVideoRoom_);
  const std::string tail = "&lastid=-1";
  if (url.size() >= tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0)
    url.replace(url.size() - tail.size(), tail.size(), "&lastid=" + std::to_string(flagOffsetAudience_));
  return url;
}

void KLLiveRoomViewController::requestAnchorData() {
  // Stays set until requestSucces or requestWrong sees this code, and anchor poll replies are
  // ignored while it is set.
  anchorPageOut_ = true;
  send(kRequestAnchorData, anchorListUrl());
}

void KLLiveRoomViewController::requestAudienceData() { send(kRequestAudienceData, audienceListUrl()); }

void KLLiveRoomViewController::requestEnterLog() {
  const std::string anchor = anchorEntity_->uid;
  // No notice is sent when the anchor is unknown or when the viewer is the anchor.
  if (anchor.empty() || anchor == ownUid()) return;
  const std::string latest = FileOperation::getUserDefaultsForKey(kLatestAnchorId).asText();
  const pf::Value last = FileOperation::getUserDefaultsForKey(kLastEnterLiveRoomTime);
  const double now = UTCSync::getCurrentDate();
  // The stored time may be a date or a number; any other type counts as never entered, so the
  // notice is sent.
  if (latest == anchor && (last.isDate() || last.isNumber())) {
    const double since = now - last.asReal();
    if (since <= kEnterNoticeSeconds) return;
  }
  // Time and anchor are stored before the request goes out, so a request that later fails still
  // starts the kEnterNoticeSeconds wait.
  FileOperation::setUserDefaults_forKey(pf::Value::date(now), kLastEnterLiveRoomTime);
  FileOperation::setUserDefaults_forKey(pf::Value(anchor), kLatestAnchorId);
  send(kEnter, KLAPI::urlStringLiveRoomEnterWithUid_toUid_isVideo(ownUid(), anchor, isVideoRoom_));
}

void KLLiveRoomViewController::requestVideoUrl() {
  if (!isVideoRoom_) return;
  send(kVideoUrl, KLAPI::urlStringLiveRoomVideoUrlWithUid_toUid(ownUid(), anchorEntity_->uid));
}

void KLLiveRoomViewController::pollAnchorRequest() {
  // While offline, each tick is skipped but the timer keeps running.
  if (!pf::device::Reachability::shared().isReachable()) return;
  send(kPollAnchor, anchorListUrl());
}

void KLLiveRoomViewController::pollAudienceRequest() {
  if (!pf::device::Reachability::shared().isReachable()) return;
  send(kPollAudience, audienceListUrl());
}

void KLLiveRoomViewController::pollAnchorAction() {
  // Cancelling first leaves at most one anchor timer, however often this is called. fire() sends
  // the first request at once instead of after timerDuration_.
  cancelPollAnchorAction();
  if (!shouldPollAnchor_) return;
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  timerPollAnchor_ = pf::Timer::schedule(timerDuration_, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->pollAnchorRequest();
  });
  timerPollAnchor_->fire();
}

void KLLiveRoomViewController::pollAudienceAction() {
  cancelPollAudienceAction();
  if (!shouldPollAudience_) return;
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // Keeps the interval the timer was made with, because timerDuration_ can change later from an
  // audience reply.
  audienceTimerInterval_ = timerDuration_;
  timerPollAudience_ = pf::Timer::schedule(timerDuration_, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->pollAudienceRequest();
  });
  timerPollAudience_->fire();
}

// Reports 0 when no audience timer is running.
double KLLiveRoomViewController::audiencePollInterval() const { return timerPollAudience_ ? audienceTimerInterval_ : 0; }

double KLLiveRoomViewController::nextPollTime() const {
  // Latest fire time among the running timers, or 0 when none runs.
  double next = 0;
  for (const auto* t : {&timerPollAnchor_, &timerPollAudience_})
    if (*t) next = std::max(next, (*t)->fireTime());
  return next;
}

void KLLiveRoomViewController::cancelPollAnchorAction() {
  if (timerPollAnchor_) timerPollAnchor_->invalidate();
  timerPollAnchor_.reset();
  // Also asks the connection to drop any poll request of this code still in flight for this room.
  HTTPConnection::sharedInstance()->cancleDataRequest_withCode(std::static_pointer_cast<RequestCallback>(selfRoom()),
                                                              kPollAnchor);
}

void KLLiveRoomViewController::cancelPollAudienceAction() {
  if (timerPollAudience_) timerPollAudience_->invalidate();
  timerPollAudience_.reset();
  HTTPConnection::sharedInstance()->cancleDataRequest_withCode(std::static_pointer_cast<RequestCallback>(selfRoom()),
                                                              kPollAudience);
}

void KLLiveRoomViewController::cancelPollAction() {
  cancelPollAnchorAction();
  cancelPollAudienceAction();
}

// Only clears the flags: running timers continue until cancelled, and the next pollXAction call
// then creates none.
void KLLiveRoomViewController::updatePollStatus() {
  shouldPollAnchor_ = false;
  shouldPollAudience_ = false;
}

void KLLiveRoomViewController::forbidAddActionWithUid(const std::string& uid) {
  send(kForbidAdd, KLAPI::urlStringLiveRoomForbidWithUid_toUid_action_isVideo(ownUid(), uid, "add", isVideoRoom_));
}

void KLLiveRoomViewController::forbidDeleteActionWithUid(const std::string& uid) {
  send(kForbidDelete, KLAPI::urlStringLiveRoomForbidWithUid_toUid_action_isVideo(ownUid(), uid, "delete", isVideoRoom_));
}

// ---- Replies.

void KLLiveRoomViewController::releaseSubmit(const std::string& code) {
  if (isAddCode(code)) isSubmiting_ = false;
}

void KLLiveRoomViewController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Cleared before any check, so anchor polls resume even when the first page is rejected.
  if (code == kRequestAnchorData) anchorPageOut_ = false;
  const auto envelope = ResponseEnvelope::of(info);
  const pf::Value& reply = envelope.object();
  if (!reply.isDict()) {
    if (!isPollCode(code)) FeedSupport::showHud(kBadReplyMessage, true);
    releaseSubmit(code);
    return;
  }
  const int status = envelope.status();
  // Both polls stop before the alert, so they do not keep hitting a session that has been taken
  // over.
  if (status == ResponseEnvelope::kSignedInElsewhere) {
    cancelPollAction();
    showMultiLoginAlert();
    releaseSubmit(code);
    return;
  }
  // A non-zero status goes to the shared error description, and the reply is not parsed.
  if (status != 0) {
    HTTPConnection::networkDescription_errorCode(reply.get("desc"), status);
    releaseSubmit(code);
    return;
  }
  handleReply(code, reply, info);
}

void KLLiveRoomViewController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // The first-page flag is cleared on failure too; otherwise anchor polls would be ignored for
  // good.
  if (code == kRequestAnchorData) anchorPageOut_ = false;
  auto logger = LoggerManager::sharedLoggerManager();
  logger->qtnLogEvent_Label("Action_Load_Failure", "加载失败");
  const int error = requestErrorCode(info);
  // The submit-failure event is logged only while a submit is out, and only for the three listed
  // error codes.
  if (isSubmiting_ && (error == -1001 || error == -1004 || error == -1011))
    logger->qtnLogEvent_Label("Action_PublishComment_Unusual", "发表评论和回复时服务器异常");
  // For any code other than a poll, isSubmiting_ is cleared here, not only for the add codes.
  if (isPollCode(code)) return;
  isSubmiting_ = false;
  HTTPConnection::displayNetworkStatus(error);
}

void KLLiveRoomViewController::parseInBackground(const pf::Value& reply, std::function<void(Parsed&)> parse,
                                                 std::function<void(KLLiveRoomViewController&, Parsed&)> apply) {
  // Tickets are taken on the main thread in reply order, and drainParsed applies them in that same
  // order.
  const std::uint64_t ticket = nextTicket_++;
  std::weak_ptr<KLLiveRoomViewController> weak = selfRoom();
  // The parse runs on the global queue against its own copy of the reply. The apply step hops back
  // to the main queue and is dropped if the room has been released.
  pf::OperationQueue::global().add([weak, reply, parse = std::move(parse), apply = std::move(apply), ticket] {
    auto parsed = std::make_shared<Parsed>();
    parsed->reply = reply;
    parse(*parsed);
    pf::OperationQueue::mainQueue().add([weak, parsed, apply, ticket] {
      auto s = weak.lock();
      if (!s) return;
      // Parked by ticket because parses can finish out of order; drainParsed runs only the run of
      // consecutive tickets that are ready.
      s->parsed_[ticket] = [parsed, apply](KLLiveRoomViewController& room) { apply(room, *parsed); };
      s->drainParsed();
    });
  });
}

void KLLiveRoomViewController::drainParsed() {
  // Replies are applied in the order they arrived, whichever parse finished first.
  for (auto at = parsed_.find(nextApply_); at != parsed_.end(); at = parsed_.find(nextApply_)) {
    // The entry is taken out and the counter advanced before apply runs, so any drain that apply
    // triggers starts at the next ticket.
    auto apply = std::move(at->second);
    parsed_.erase(at);
    ++nextApply_;
    apply(*this);
  }
}

void KLLiveRoomViewController::handleReply(const std::string& code, const pf::Value& reply, const RequestInfo& info) {
  auto data = KLMessageData::shared();
  const pf::Value body = reply.get("data");
  auto anchorRows = [data](Parsed& p) { p.rows = data->arrayAnchorMsgListEntitysWithDictionary(p.reply); };
  auto audienceRows = [data](Parsed& p) {
    // Each list is parsed only when its count is at least 1, so a reply with messages but no gifts
    // leaves gifts empty.
    if (intAt(p.reply.get("data"), "message_return_num") >= 1) p.rows = data->arrayAudienceMsgListEntitysWithDictionary(p.reply);
    if (intAt(p.reply.get("data"), "gift_return_num") >= 1) p.gifts = data->arrayGiftListEntitysWithDictionary(p.reply);
  };
  if (code == kRequestAnchorData) {
    // The anchor status is applied even when the page is empty; only the row parse is skipped when
    // return_num is not positive.
    updateAnchorStatus(reply);
    if (intAt(reply, "return_num") <= 0) return;
    parseInBackground(reply, [anchorRows](Parsed& p) {
      anchorRows(p);
      for (const auto& r : p.rows) {
        const CommentEntity& m = *r->msgEntity;
        // Only voice rows with lstatus 0 and a positive length are checked. Clips whose file
        // exists in the audio folder go to cachedVoiceIds and become audioPlayedArray_.
        if (m.type != LiveRoomMsgType::kVoice || m.lstatus != 0 || EntityText::intValue(m.voiceLength) <= 0) continue;
        const std::string path = FileOperation::getImagePath_folderType(m.voiceId, FolderTypeAudio);
        if (!m.voiceId.empty() && !path.empty() && pf::files::exists(path)) p.cachedVoiceIds.push_back(m.voiceId);
      }
    }, [](KLLiveRoomViewController& s, Parsed& p) { s.mergeFirstAnchorPage(p); });
  } else if (code == kRequestAudienceData) {
    // A missing or non-positive interval keeps the first one: a timer of 0 s would poll flat out.
    const double interval = EntityText::doubleValue(EntityText::readOr(reply, "refresh_interval"));
    if (interval > 0) timerDuration_ = interval;
    parseInBackground(reply, audienceRows, [](KLLiveRoomViewController& s, Parsed& p) { s.mergeFirstAudiencePage(p); });
  } else if (code == kPollAnchor) {
    // The first page brings the same rows and is applied as the room's start.
    if (anchorPageOut_) return;
    updateAnchorStatus(reply);
    if (intAt(reply, "return_num") < 1) return;
    parseInBackground(reply, anchorRows, [](KLLiveRoomViewController& s, Parsed& p) { s.mergeAnchorPoll(p); });
  } else if (code == kPollAudience) {
    // Video rooms refresh the online counts from every audience poll, even one that brings no
    // rows.
    if (isVideoRoom_) {
      allAudienceCount_ = EntityText::readOr(reply, "limit");
      currentAudienceCount_ = EntityText::readOr(reply, "cur_online");
      LumoraPlayer::playInstance()->refreshOnline_allOnline(currentAudienceCount_, allAudienceCount_);
    }
    // The parse is skipped unless the poll brings messages or gifts.
    if (intAt(body, "message_return_num") >= 1 || intAt(body, "gift_return_num") >= 1)
      parseInBackground(reply, audienceRows, [](KLLiveRoomViewController& s, Parsed& p) { s.mergeAudiencePoll(p); });
  } else if (code == kAddAnchorData || code == kAddAudienceData) {
    if (inputToolBar_) {
      // The input is cleared as soon as the server accepts the message, before the parsed row is
      // merged.
      inputToolBar_->textView()->setText("");
      inputToolBar_->refreshButtonSubmitStatus();
      if (isVideoRoom_) inputToolBar_->setInputStatusNormal();
    }
    const bool anchorRow = code == kAddAnchorData;
    parseInBackground(reply, [data, anchorRow](Parsed& p) {
      p.row = anchorRow ? data->liveRoomAnchorMsgEntityWithDictionary(p.reply.get("data"))
                        : data->liveRoomMsgEntityWithDictionary(p.reply.get("data"));
    }, [anchorRow](KLLiveRoomViewController& s, Parsed& p) {
      if (anchorRow) s.mergeOwnAnchorRow(p);
      else s.mergeOwnAudienceRow(p);
    });
  } else if (code == kForbidAdd || code == kForbidDelete) {
    FeedSupport::showHud(code == kForbidAdd ? "已将TA禁言" : "已解除禁言", true);
    muteChanged();
  } else if (code == kAddImageMsg || code == kAddAudioMsg) {
    addMediaReply(code, info, body);
  } else if (code == kUploadImage || code == kUploadAudio) {
    // Uploaded image and audio replies are merged as anchor rows, exactly like the anchor's text
    // submit.
    parseInBackground(reply, [data](Parsed& p) { p.row = data->liveRoomAnchorMsgEntityWithDictionary(p.reply.get("data")); },
                      [](KLLiveRoomViewController& s, Parsed& p) { s.mergeOwnAnchorRow(p); });
  } else if (code == kVideoUrl) {
    // Uses the decoded uri when decoding succeeds, and the raw value otherwise.
    videoUrl_ = FileOperation::urlDecode(EntityText::readOr(body, "uri")).value_or(EntityText::readOr(body, "uri"));
    initVideoViewWithUrl(videoUrl_);
  }
}

void KLLiveRoomViewController::mergeFirstAnchorPage(Parsed& p) {
  // The cached clip ids replace audioPlayedArray_ entirely. The rows are appended without sort or
  // trim, and only the new rows are refreshed.
  audioPlayedArray_ = p.cachedVoiceIds;
  insertLiveRoomMsgEntityToArray_oriArray(arrayAnchor_, p.rows);
  updateLastIds();
  refreshAnchorListCell(p.rows);
}

void KLLiveRoomViewController::mergeFirstAudiencePage(Parsed& p) {
  if (!p.rows.empty()) {
    insertLiveRoomMsgEntityToArray_oriArray(arrayAudience_, p.rows);
    updateLastIds();
    refreshAudienceListCell(p.rows);
  }
  if (!p.gifts.empty()) showGiftAnimation(p.gifts);
}

void KLLiveRoomViewController::mergeAnchorPoll(Parsed& p) {
  // Pending rows are swapped first, so a pending upload is replaced by its server copy; any swap
  // forces a refresh even when no new rows arrive.
  const bool replaced = replaceUploadedSuccessDataWithArray(p.rows);
  // newMsgCount_ keeps the count of new anchor rows the poll added.
  newMsgCount_ = comparePollAnchorDataWithArray(p.rows);
  updateLastIds();
  if ((newMsgCount_ > 0 && !p.rows.empty()) || replaced) refreshAnchorListCell(arrayAnchor_);
}

void KLLiveRoomViewController::mergeAudiencePoll(Parsed& p) {
  if (!p.rows.empty()) {
    const int fresh = comparePollAudienceDataWithArray(p.rows);
    const bool replaced = replaceForbidDataWithForbidList_newDat(arrayForbid_, p.rows);
    updateLastIds();
    if (fresh > 0 || replaced) refreshAudienceListCell(arrayAudience_);
  }
  // Gifts are shown whether or not the poll also brought messages.
  if (!p.gifts.empty()) showGiftAnimation(p.gifts);
}

void KLLiveRoomViewController::mergeOwnAnchorRow(Parsed& p) {
  if (p.row && !p.row->msgEntity->lmid.empty()) {
    // Only a row that lands in an empty column shows its time.
    p.row->msgEntity->showTime = arrayAnchor_.empty();
    if (auto held = liveRoomMsgEntityWithLmid_inArray(p.row->msgEntity->lmid, arrayAnchor_)) {
      // A row already held, for example one a poll brought first, is replaced in place rather than
      // added again.
      std::replace(arrayAnchor_.begin(), arrayAnchor_.end(), held, p.row);
    } else {
      arrayAnchor_.push_back(p.row);
      // A new row at the limit pushes out exactly one of the oldest rows.
      trimTo(arrayAnchor_, 1);
    }
    updateLastIds();
    refreshAnchorListCell(arrayAnchor_);
  }
  // The submit is released even when the reply carried no usable row.
  isSubmiting_ = false;
}

void KLLiveRoomViewController::mergeOwnAudienceRow(Parsed& p) {
  // Checked by lmid like any row: the poll that brings it too must not show it twice.
  if (p.row && !p.row->msgEntity->lmid.empty()) {
    p.row->msgEntity->showTime = false;
    if (auto held = liveRoomMsgEntityWithLmid_inArray(p.row->msgEntity->lmid, arrayAudience_)) {
      std::replace(arrayAudience_.begin(), arrayAudience_.end(), held, p.row);
    } else {
      arrayAudience_.push_back(p.row);
      trimTo(arrayAudience_, 1);
    }
    updateLastIds();
    refreshAudienceListCell(arrayAudience_);
  }
  isSubmiting_ = false;
}

void KLLiveRoomViewController::muteChanged() {
  // Mutes the sender of the selected row, whose lmid is compared as a number. Nothing happens if
  // that row is gone or has no uid.
  auto row = liveRoomMsgEntityWithLmid_inArray(std::to_string(lmidSelected_), arrayAudience_);
  if (!row || row->senderEntity->uid.empty()) return;
  const std::string uid = row->senderEntity->uid;
  if (std::find(arrayForbid_.begin(), arrayForbid_.end(), uid) == arrayForbid_.end()) arrayForbid_.push_back(uid);
  // A uid waiting in arrayForbid_ sets the audience lastid to -1, so the next poll brings that
  // user's rows back to be replaced.
  updateLastIds();
}

void KLLiveRoomViewController::updateAnchorStatus(const pf::Value& reply) {
  const pf::Value anchor = reply.get("anchor");
  // A reply without the record keeps the one we have: the room must not lose its anchor's uid.
  if (anchor.isDict()) {
    auto fresh = KLMessageData::shared()->fansWithDictionary(anchor);
    if (!fresh->uid.empty()) anchorEntity_ = fresh;
  }
  const std::string& name = anchorEntity_->nickname;
  if (isVideoRoom_) {
    if (videoAnchorTitleLabel_) videoAnchorTitleLabel_->setText(name + "-正在直播");
  } else {
    initNavigationTitleViewWithTitle(anchorEntity_->isOnline ? name + "-正在直播" : name);
  }
  // In the viewer's own room, the room marks itself as host and stops auto play.
  if (!anchorEntity_->uid.empty() && anchorEntity_->uid == ownUid()) {
    isHostAnchor_ = true;
    isAutoPlaying_ = false;
  }
}

void KLLiveRoomViewController::dismissMultiLoginAlert() {
  // Closes every visible alert with this tag, not just multiLoginAlert_.
  for (const auto& alert : pf::AlertView::visibleAlerts())
    if (alert->tag() == kMultiLoginAlertTag) alert->dismissWithClickedButtonIndex(0, true);
  multiLoginAlert_.reset();
}

void KLLiveRoomViewController::showMultiLoginAlert() {
  // Any earlier alert is closed first, so only one is on screen.
  dismissMultiLoginAlert();
  multiLoginAlert_ = pf::AlertView::create("", ResponseEnvelope::kSignedInElsewhereMessage,
                                           std::static_pointer_cast<pf::AlertViewDelegate>(selfRoom()), "取消", {"确定"});
  multiLoginAlert_->setTag(kMultiLoginAlertTag);
  multiLoginAlert_->show();
}
