/*
 * Fills the contest records from parsed replies. A banner page takes the running contest and the
 * viewer from the whole reply, and its own picture from one banner element. An entry takes its
 * picture, owner and voice from one list element. Every field is read through the text form of its
 * member, and a missing member or a non-object container leaves the field at its default. The
 * countdown strings are computed once, at fill time, from the server-corrected clock. Vote ids are
 * wrapped in two digits from a replaceable random source that falls back to a seeded engine.
 */
#include "feeds/VotingBanner.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "model/EntityText.h"
#include "net/Command.h"
#include "net/UTCSync.h"
#include "platform/core/value.h"

namespace {

// The text form of a member, or nothing for a missing key (the field keeps its value).
void take(const pf::Value& obj, const char* key, std::string& field) {
  if (auto text = EntityText::read(obj, key)) field = *text;
}
// Width and height go through the text form and doubleValue whether they arrive as numbers or as
// text, so 320.5 becomes 320.5f.
void takeFloat(const pf::Value& obj, const char* key, float& field) {
  if (auto text = EntityText::read(obj, key)) field = static_cast<float>(EntityText::doubleValue(*text));
}

// Empty until setRandomSource installs a function. As a function-local static it exists before its
// first use.
std::function<std::uint32_t()>& randomSource() {
  static std::function<std::uint32_t()> source;
  return source;
}

// An installed source always wins. Otherwise one engine, seeded once from random_device on first
// use, serves every later call.
std::uint32_t nextRandom() {
  if (auto& s = randomSource()) return s();
  static std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint32_t>(engine());
}

}  // namespace

std::shared_ptr<VotingBanner> VotingBanner::init() { return std::shared_ptr<VotingBanner>(new VotingBanner()); }

void VotingBanner::materializationTop_banner(const pf::Value& top, const pf::Value& banner) {
  if (top.isDict()) {
    // current_ts.info holds the running contest. Without it, currentVotingID keeps its default
    // "-1" and the countdown strings stay empty.
    const pf::Value info = EntityText::dictAt(EntityText::dictAt(top, "current_ts"), "info");
    if (info.isDict()) {
      take(info, "cname", votingName);
      take(info, "tsid", currentVotingID);
      take(info, "step", votingStatus);
      take(info, "join_end_time", entriesInterval);
      take(info, "vote_end_time", votingInterval);
      // The end times are kept as text (seconds since 1970). The countdown texts are fixed here
      // and do not advance on their own.
      closingOfEntries = countTime(EntityText::doubleValue(entriesInterval));
      votingEnds = countTime(EntityText::doubleValue(votingInterval));
    }
    const pf::Value user = EntityText::dictAt(top, "user_info");
    if (user.isDict()) {
      take(user, "sex", gender);
      take(user, "isstranger", stranger);
      take(user, "hasbeenints", statusOfJoin);
      take(user, "usercount", joinCount);
      const pf::Value own = EntityText::dictAt(user, "msg_info");
      if (own.isDict()) {
        take(own, "mid", mid);
        take(own, "image_contsign", headImage);
        takeFloat(own, "width", headWidth);
        takeFloat(own, "height", headHeight);
        take(own, "rank", rank);
        take(own, "ticketcount", ticket);
      }
    }
  }
  if (banner.isDict()) {
    take(banner, "tsid", oldVotingID);
    take(banner, "image_contsign", imageID);
    takeFloat(banner, "width", imageWidth);
    takeFloat(banner, "height", imageHeight);
  }
}

// Example: 3661 s left gives hours 1, rest 61, minutes 1, seconds 1, so "01:01:01". 59.9 s left
// truncates to "00:00:59". Hours do not wrap, so 360000 s prints "100:00:00".
std::string VotingBanner::countTime(double end) {
  // Past the end the countdown rests at zero: counting up again would read as time left.
  const double d = std::max(0.0, end - UTCSync::getCurrentDate());
  const double hours = std::trunc(d / 3600);
  const double rest = d - hours * 3600;
  const long long minutes = static_cast<long long>(rest) / 60;
  const long long seconds = static_cast<long long>(rest - static_cast<double>(minutes) * 60);
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours), minutes, seconds);
  return text;
}

std::shared_ptr<VotingList> VotingList::init() { return std::shared_ptr<VotingList>(new VotingList()); }

void VotingList::materializationList_height(const pf::Value& entry, float side) {
  if (!entry.isDict()) return;
  take(entry, "image_contsign", imageID);
  take(entry, "mid", mid);
  take(entry, "uid", uid);
  take(entry, "nick_name", nick);
  takeFloat(entry, "width", imageWidth);
  takeFloat(entry, "height", imageHeight);
  // The thumbnail size is fitted into a side by side square, and the cached file path is named
  // from that size.
  imageSize = Command::currentWidth_height_targetWidth_height(imageWidth, imageHeight, side, side);
  imagePath = Command::getFilePathForPhoto_imageSize(imageID, imageSize);
  createTime = BaseEntity::apartDate(EntityText::readOr(entry, "create_time"));
  take(entry, "ticketcount", ticket);
  // emptyOr replaces only empty text. A missing or empty voice member gives "0" or "0,0", while a
  // JSON null keeps the text that readOr makes of it.
  voiceDur = EntityText::emptyOr(EntityText::readOr(entry, "voice_dur"), "0");
  voiceSign = EntityText::emptyOr(EntityText::readOr(entry, "voice_contsign"), "0,0");
}

namespace VoteIdPadding {

std::string pad(const std::string& mid) {
  // Two draws, leading first, are each reduced to one digit by % 10. Draws 4294967295 and 10
  // around "12345" give "5123450".
  const std::uint32_t lead = nextRandom() % 10;
  const std::uint32_t trail = nextRandom() % 10;
  return std::to_string(lead) + mid + std::to_string(trail);
}

void setRandomSource(std::function<std::uint32_t()> source) { randomSource() = std::move(source); }

}  // namespace VoteIdPadding
