// The voting contest's records: VotingBanner (one banner page of the contest screen, carrying the
// running contest and the viewer as the contest sees him), VotingList (one entry of the running
// contest), the countdown text, and VoteIdPadding (how a vote request wraps the picture id).
//
// Built and read on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "feeds/BaseEntity.h"
#include "platform/core/value_fwd.h"

// ContestStep: the values of votingStatus, compared as text.
inline constexpr char kContestStepEntry[] = "1";
inline constexpr char kContestStepVoting[] = "2";
inline constexpr char kContestStepOver[] = "3";
// ContestEntryState: the values of statusOfJoin, compared as text.
inline constexpr char kContestEntryNone[] = "0";
inline constexpr char kContestEntryAccepted[] = "1";
inline constexpr char kContestEntryReviewing[] = "2";
inline constexpr char kContestEntryRejected[] = "3";

class VotingBanner : public pf::Object {
 public:
  static std::shared_ptr<VotingBanner> init();

  // From the whole banner reply and one element of its "banner" "data" array.
  void materializationTop_banner(const pf::Value& top, const pf::Value& banner);
  // "%02i:%02i:%02i" to `end` (seconds since 1970) from the server-corrected now; "00:00:00"
  // once the end has passed.
  static std::string countTime(double end);

  std::string votingName;
  std::string currentVotingID = "-1";
  std::string votingStatus;
  std::string entriesInterval;
  std::string votingInterval;
  std::string closingOfEntries;
  std::string votingEnds;
  std::string gender;
  std::string stranger;
  std::string statusOfJoin;
  std::string joinCount;
  std::string mid;
  std::string headImage;
  float headWidth = 0;
  float headHeight = 0;
  std::string rank;
  std::string ticket;
  std::string oldVotingID;
  std::string imageID;
  float imageWidth = 0;
  float imageHeight = 0;

 protected:
  VotingBanner() = default;
};

class VotingList : public BaseEntity {
 public:
  static std::shared_ptr<VotingList> init();

  // From one element of the entry-list reply's "data" array; `side` is the thumbnail's square side.
  void materializationList_height(const pf::Value& entry, float side);

  std::string imageID;
  std::string mid;
  std::string uid;
  std::string nick;
  float imageWidth = 0;
  float imageHeight = 0;
  std::string imageSize;
  std::string imagePath;
  std::string createTime;
  std::string ticket;
  std::string voiceDur = "0";
  std::string voiceSign = "0,0";

 protected:
  VotingList() = default;
};

namespace VoteIdPadding {
// The "mid" a vote sends: a random digit, the picture id, a random digit (the leading one drawn
// first).
std::string pad(const std::string& mid);
// For tests: the source of the digits' random numbers; null restores the default.
void setRandomSource(std::function<std::uint32_t()> source);
}  // namespace VoteIdPadding
