// The contest records read from the banner and entry-list replies, the countdown and the padded
// vote id.
#include "feeds/VotingBanner.h"

#include <gtest/gtest.h>

#include "net/UTCSync.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tests/support/platform_test.h"

namespace {

// Each test starts and ends with a fresh UTCSync instance and the default random source, so a
// delta or a scripted source set by one test cannot carry into the next.
class ContestRecordsTest : public kltest::PlatformTest {
 protected:
  ContestRecordsTest() { UTCSync::resetInstance(); }
  ~ContestRecordsTest() override {
    UTCSync::resetInstance();
    VoteIdPadding::setRandomSource(nullptr);
  }
  static pf::Value json(const std::string& text) { return pf::json::parse(text).value(); }
};

TEST_F(ContestRecordsTest, CountdownStopsAtZeroAfterTheEnd) {
  UTCSync::instance()->setDeltaTime(100);  // the server's clock runs 100 s ahead
  // countTime measures from the server-corrected time, so the expected end times are built on the
  // fixture clock plus the same 100 s.
  const double now = clock().now() + 100;
  struct Row {
    double end;
    const char* text;
  } rows[] = {
      {now + 1, "00:00:01"},       {now + 3661, "01:01:01"},      {now + 360000, "100:00:00"},
      {now, "00:00:00"},           {now - 90, "00:00:00"},        {0, "00:00:00"},
      {now + 59.9, "00:00:59"},
  };
  // The rows cover exact seconds, hours beyond 99, an end equal to or before now (clamped to
  // zero), the epoch, and a fractional 59.9 s that truncates. The streamed difference identifies a
  // failing row.
  for (const auto& r : rows) EXPECT_EQ(VotingBanner::countTime(r.end), r.text) << r.end - now;
}

TEST_F(ContestRecordsTest, BannerPageCarriesTheContestTheViewerAndItsOwnPicture) {
  const double now = clock().now();
  // The ends are built around the fixture clock: entries closed 10 s ago and voting ends in 7200
  // s, which should give "00:00:00" and "02:00:00". Numeric members such as tsid 12, sex 1 and a
  // 21-digit mid must come back as their digits in text.
  auto top = json(R"({"status":0,"current_ts":{"info":{"cname":"夏日","tsid":12,"step":"2","join_end_time":)" +
                  std::to_string(static_cast<long long>(now) - 10) + R"(,"vote_end_time":)" +
                  std::to_string(static_cast<long long>(now) + 7200) +
                  R"(}},"user_info":{"sex":1,"isstranger":"0","hasbeenints":2,"usercount":"88",)"
                  R"("msg_info":{"mid":123456789012345678901,"image_contsign":"a,b","width":640,"height":480,)"
                  R"("rank":0,"ticketcount":"7"}}})");
  auto page = VotingBanner::init();
  page->materializationTop_banner(top, json(R"({"tsid":"9","image_contsign":"x,y","width":320.5,"height":100})"));
  EXPECT_EQ(page->votingName, "夏日");
  EXPECT_EQ(page->currentVotingID, "12");
  EXPECT_EQ(page->votingStatus, kContestStepVoting);
  EXPECT_EQ(page->closingOfEntries, "00:00:00");
  EXPECT_EQ(page->votingEnds, "02:00:00");
  EXPECT_EQ(page->gender, "1");
  EXPECT_EQ(page->statusOfJoin, kContestEntryReviewing);
  EXPECT_EQ(page->joinCount, "88");
  EXPECT_EQ(page->mid, "123456789012345678901");
  EXPECT_FLOAT_EQ(page->headWidth, 640);
  EXPECT_EQ(page->rank, "0");
  EXPECT_EQ(page->ticket, "7");
  EXPECT_EQ(page->oldVotingID, "9");
  EXPECT_FLOAT_EQ(page->imageWidth, 320.5f);

  // No running contest and a banner element that is no object: the defaults stay.
  auto bare = VotingBanner::init();
  // An object without current_ts and a banner element that is an array leave every field at its
  // default, including currentVotingID "-1".
  bare->materializationTop_banner(json(R"({"status":0})"), json("[1]"));
  EXPECT_EQ(bare->votingName, "");
  EXPECT_EQ(bare->currentVotingID, "-1");
  EXPECT_EQ(bare->oldVotingID, "");
  EXPECT_EQ(bare->votingEnds, "");
}

TEST_F(ContestRecordsTest, EntryDefaultsItsVoiceAndKeepsNullAsText) {
  auto entry = VotingList::init();
  // With no voice members, the entry takes the "0" and "0,0" defaults. Side 304 must still yield a
  // size and a cached path.
  entry->materializationList_height(
      json(R"({"image_contsign":"i,j","mid":55,"uid":"9","nick_name":"小美","width":600,"height":800,"ticketcount":3})"),
      304);
  EXPECT_EQ(entry->mid, "55");
  EXPECT_EQ(entry->nick, "小美");
  EXPECT_EQ(entry->voiceDur, "0");
  EXPECT_EQ(entry->voiceSign, "0,0");
  EXPECT_FALSE(entry->imageSize.empty());
  EXPECT_NE(entry->imagePath.find("ImageCache"), std::string::npos);
  auto nulled = VotingList::init();
  // A null voice_dur is not empty text, so it stays "<null>". The empty voice_contsign falls back
  // to "0,0".
  nulled->materializationList_height(json(R"({"voice_dur":null,"voice_contsign":""})"), 304);
  EXPECT_EQ(nulled->voiceDur, "<null>");
  EXPECT_EQ(nulled->voiceSign, "0,0");
  auto untouched = VotingList::init();
  // A non-object element returns before any field is touched.
  untouched->materializationList_height(json("[]"), 304);
  EXPECT_EQ(untouched->mid, "");
}

TEST_F(ContestRecordsTest, VoteIdIsWrappedInOneRandomDigitEachSide) {
  // The draws cycle through this list. % 10 turns them into 5, 0, 7 and 3, so the first pad takes
  // 5 and 0 and the second takes 7 and 3.
  std::vector<std::uint32_t> draws = {4294967295u, 10u, 7u, 123u};
  std::size_t next = 0;
  VoteIdPadding::setRandomSource([&] { return draws[next++ % draws.size()]; });
  EXPECT_EQ(VoteIdPadding::pad("12345"), "5123450");  // leading drawn first
  EXPECT_EQ(VoteIdPadding::pad("9"), "793");
  VoteIdPadding::setRandomSource(nullptr);
  // With the default engine only the shape can be checked: one digit, the id, one digit.
  for (int i = 0; i < 20; ++i) {
    const std::string padded = VoteIdPadding::pad("9");
    ASSERT_EQ(padded.size(), 3u);
    EXPECT_EQ(padded[1], '9');
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(padded[0])) && std::isdigit(static_cast<unsigned char>(padded[2])));
  }
}

}  // namespace
