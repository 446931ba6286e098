/*
 * Tests the comment, fans and visitor entities that are built from server replies. Field tables go
 * through the entitytest helpers, which try each reply key under its Rule (Int, Text, Raw, Float)
 * for each builder. A recording sizer swapped into EntityLayout lets tests check composed content
 * and its laid-out size. Archive tests write into a temporary home and check that truncated or
 * altered bytes read as nothing. Separate tests compare EntityText::format with snprintf and check
 * that KLEntity::shared hands every thread one instance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "model/CommentEntity.h"
#include "model/EntityFieldTable.h"
#include "model/EntityLayout.h"
#include "model/FansEntity.h"
#include "model/KLEntity.h"
#include "model/EntityText.h"
#include "model/VisitorEntity.h"
#include "platform/core/archive.h"
#include "platform/core/json.h"
#include "tests/support/platform_test.h"

namespace {

using entitytest::Rule;
using C = CommentEntity;
using F = FansEntity;
using V = VisitorEntity;

// Unwraps the parse result with value(), so every literal passed here must be well-formed JSON for
// the test to reach its checks.
pf::Value parse(const char* json) { return pf::json::parse(json).value(); }

// A sizer that records what it was asked, so the laid-out text can be checked exactly.
struct SizerProbe {
  SizerProbe() {
    // Installs a process-wide hook that EntityLayout calls for each laid-out text. It captures
    // this, so the probe must outlive any layout done while it is installed. The returned size is
    // the text's byte count by the font, so a test can tie a width back to the exact string.
    EntityLayout::setSizer([this](const std::string& text, double font, double width) {
      last = text;
      lastFont = font;
      lastWidth = width;
      return pf::Size{static_cast<double>(text.size()), font};
    });
  }
  // Clearing the hook stops EntityLayout from calling a lambda whose captured this is gone once
  // the probe leaves scope.
  ~SizerProbe() { EntityLayout::setSizer(nullptr); }
  std::string last;
  double lastFont = 0;
  double lastWidth = 0;
};

// Each row names a reply key, the field it must land in and its Rule; the helpers feed each
// builder values of several kinds under that key and check the field.
TEST(CommentEntity, EveryReplyFieldFollowsItsRuleForEachWay) {
  SizerProbe probe;
  // Rows that all three builders read. "head" and "image_contsign" each feed two fields: the Text
  // one holds the cleaned form, and the Raw one holds the value as given.
  const std::vector<entitytest::TextRow<C>> all = {
      {"uid", &C::uid, Rule::Int},
      {"mid", &C::mid, Rule::Int},
      {"rid", &C::rid, Rule::Int},
      {"role", &C::role, Rule::Int},
      {"nick_name", &C::nickname, Rule::Text},
      {"create_time", &C::addtime, Rule::Text},
      {"head", &C::portraitId, Rule::Text},
      {"head", &C::portraitUrl, Rule::Raw},
      {"title", &C::portraitTitle, Rule::Text},
      {"image_contsign", &C::targetId, Rule::Text},
      {"image_contsign", &C::targetUrl, Rule::Raw},
      {"width", &C::targetWidth, Rule::Float},
      {"height", &C::targetHeight, Rule::Float},
      {"content", &C::content, Rule::Text},
  };
  // Read by the comment and live ways only; the like way leaves these at their defaults, as
  // checked below.
  const std::vector<entitytest::TextRow<C>> commentAndLive = {
      {"touid", &C::toUid, Rule::Raw},
      {"to_nick_name", &C::toNickname, Rule::Raw},
      {"lmid", &C::lmid, Rule::Int},
      {"voice_dur", &C::voiceLength, Rule::Int},
      {"voice_contsign", &C::voiceId, Rule::Text},
      {"type", &C::type, Rule::Int},
  };
  // Only the comment way reads these two keys.
  const std::vector<entitytest::TextRow<C>> commentOnly = {
      {"pid", &C::pid, Rule::Int},
      {"class", &C::classType, Rule::Int},
  };
  const std::vector<entitytest::FlagRow<C>> flags = {{"is_realname", &C::isRealName}};
  const std::vector<entitytest::FlagRow<C>> commentLiveFlags = {{"del_flag", &C::deleteFlag}};
  const std::vector<entitytest::IntRow<C>> ints = {{"lstatus", &C::lstatus}};

  // commentWithDictionary also takes a font (and, as used later, a width), so a lambda fixes the
  // font at 14 to match the one-argument Maker signature.
  entitytest::Maker<C> comment = [](const pf::Value& r) { return C::commentWithDictionary(r, 14); };
  entitytest::Maker<C> live = C::commentLiveRoomWithDictionary;
  entitytest::Maker<C> like = C::gifWithDictionary;
  // The same tables run once per builder, and the name tags any failure with the way that produced
  // it.
  for (auto& [name, make] : {std::pair{"comment", comment}, std::pair{"live", live}, std::pair{"like", like}}) {
    entitytest::checkTextFields<C>(name, make, all);
    entitytest::checkFlagFields<C>(name, make, flags);
  }
  for (auto& [name, make] : {std::pair{"comment", comment}, std::pair{"live", live}}) {
    entitytest::checkTextFields<C>(name, make, commentAndLive);
    entitytest::checkFlagFields<C>(name, make, commentLiveFlags);
    entitytest::checkIntFields<C>(name, make, ints);
  }
  entitytest::checkTextFields<C>("comment", comment, commentOnly);

  // Fields a way does not read keep their defaults.
  auto liked = C::gifWithDictionary(parse(R"({"touid":5,"lmid":3,"pid":4,"class":1,"del_flag":1,"lstatus":9})"));
  // The like way reads none of these keys, so the string fields stay empty, the flag stays false
  // and lstatus stays 0.
  EXPECT_EQ(liked->toUid, "");
  EXPECT_EQ(liked->lmid, "");
  EXPECT_EQ(liked->pid, "");
  EXPECT_FALSE(liked->deleteFlag);
  EXPECT_EQ(liked->lstatus, 0);
  // The live way skips pid and class, so isPhoto stays false even though a class is given.
  auto lived = C::commentLiveRoomWithDictionary(parse(R"({"pid":4,"class":1})"));
  EXPECT_EQ(lived->pid, "");
  EXPECT_FALSE(lived->isPhoto);
}

TEST(CommentEntity, ContentCompositionPhotoFlagAndSize) {
  SizerProbe probe;
  // A nonzero touid with a name gives the "回复 <name>: " prefix before the content. The whole
  // composed string is what is laid out, at the given font 14 and width 180.
  auto answer = C::commentWithDictionary(parse(R"({"uid":7,"touid":25,"to_nick_name":"Bob","content":"hi"})"), 14, 180);
  EXPECT_EQ(answer->content, "回复 Bob: hi");
  EXPECT_EQ(probe.last, "回复 Bob: hi");
  EXPECT_EQ(probe.lastFont, 14);
  EXPECT_EQ(probe.lastWidth, 180);
  // The width equals the UTF-8 byte count because of the probe: two three-byte characters plus
  // eight ASCII bytes give 14.
  EXPECT_EQ(answer->attLabelSize.get("width").asReal(), std::string("回复 Bob: hi").size());

  // A touid of 0 means no answer, so the content stands alone.
  EXPECT_EQ(C::commentWithDictionary(parse(R"({"touid":0,"to_nick_name":"Bob","content":"hi"})"), 14)->content, "hi");
  // An answered name that is null is cleaned first: no "回复 <null>: " prefix.
  EXPECT_EQ(C::commentWithDictionary(parse(R"({"touid":3,"to_nick_name":null,"content":"hi"})"), 14)->content, "hi");
  // A null content cleans to empty, leaving only the prefix with its trailing space.
  EXPECT_EQ(C::commentWithDictionary(parse(R"({"touid":3,"to_nick_name":"Bob","content":null})"), 14)->content,
            "回复 Bob: ");

  // The live way drops every line break, the like way only "\n".
  EXPECT_EQ(C::commentLiveRoomWithDictionary(parse(R"({"content":"a\r\nb\nc\rd"})"))->content, "abcd");
  EXPECT_EQ(C::gifWithDictionary(parse(R"({"content":"a\r\nb\nc"})"))->content, "a\rbc");
  EXPECT_EQ(C::commentWithDictionary(parse(R"({"content":"a\nb"})"), 14)->content, "a\nb");

  // class 3 sets isPhoto and class 5 does not; with no class at all, isPhoto stays false.
  EXPECT_TRUE(C::commentWithDictionary(parse(R"({"class":3})"), 14)->isPhoto);
  EXPECT_FALSE(C::commentWithDictionary(parse(R"({"class":5})"), 14)->isPhoto);
  EXPECT_FALSE(C::commentWithDictionary(parse("{}"), 14)->isPhoto);

  // A uid of "-1" skips layout, so attLabelSize stays null. The live way never lays out, so its
  // size is never a dictionary.
  EXPECT_TRUE(C::commentWithDictionary(parse(R"({"uid":"-1","content":"x"})"), 14)->attLabelSize.isNull());
  EXPECT_FALSE(C::commentLiveRoomWithDictionary(parse(R"({"uid":7,"content":"x"})"))->attLabelSize.isDict());

  // A null reply gives the defaults.
  auto empty = C::commentWithDictionary(pf::Value(), 14);
  EXPECT_TRUE(empty->showTime);
  EXPECT_TRUE(empty->arrayEmoji.isArray());
  EXPECT_EQ(empty->uid, "");
}

TEST(FansEntity, EveryReplyFieldFollowsItsRule) {
  const std::vector<entitytest::TextRow<F>> texts = {
      {"uid", &F::uid, Rule::Int},
      {"nick_name", &F::nickname, Rule::Text},
      {"role", &F::role, Rule::Int},
      {"head", &F::portraitId, Rule::Text},
      {"head", &F::portraitUrl, Rule::Raw},
      {"title", &F::portraitTitle, Rule::Text},
      {"signature", &F::sign, Rule::Text},
      {"wealth", &F::wealthNum, Rule::Float},
      {"nick_name", &F::nicknameLiveRoom, Rule::Text},
  };
  const std::vector<entitytest::IntRow<F>> ints = {
      {"followed", &F::isFollowed},         {"sex", &F::gender},
      {"contribution_level", &F::fansLevel}, {"wealth_level", &F::wealthLevel},
      {"contribution_exp", &F::contributionNum},
  };
  const std::vector<entitytest::FlagRow<F>> flags = {
      {"is_realname", &F::isRealName}, {"pm_enable", &F::pmEnable},     {"is_wealthed", &F::isWealth},
      {"is_dedouce", &F::isForbid},    {"online", &F::isOnline},        {"video_online", &F::isVideoOnline},
      {"mg_enable", &F::mgEnable},
  };
  entitytest::checkTextFields<F>("FansEntity", F::fansWithDictionary, texts);
  entitytest::checkIntFields<F>("FansEntity", F::fansWithDictionary, ints);
  entitytest::checkFlagFields<F>("FansEntity", F::fansWithDictionary, flags);

  // create() starts isFollowed and gender at -1, while a reply without those keys gives 0, so the
  // two paths must not be treated alike.
  auto direct = F::create();
  EXPECT_EQ(direct->isFollowed, -1);
  EXPECT_EQ(direct->gender, -1);
  auto parsed = F::fansWithDictionary(parse(R"({"is_video_anchor":1,"is_anchor":1})"));
  EXPECT_EQ(parsed->isFollowed, 0);
  EXPECT_FALSE(parsed->isVideoAnchor);  // not read from replies
  EXPECT_FALSE(parsed->isAnchor);
}

// With is_wealthed set, the live-room name is the wealth level, "级富豪", then the cleaned nickname.
// A null nickname cleans to empty and leaves just the prefix.
TEST(FansEntity, LiveRoomNameUsesTheCleanedNickname) {
  EXPECT_EQ(F::fansWithDictionary(parse(R"({"is_wealthed":1,"wealth_level":3,"nick_name":"Ann"})"))->nicknameLiveRoom,
            "3级富豪Ann");
  EXPECT_EQ(F::fansWithDictionary(parse(R"({"is_wealthed":0,"wealth_level":3,"nick_name":"Ann"})"))->nicknameLiveRoom,
            "Ann");
  EXPECT_EQ(F::fansWithDictionary(parse(R"({"is_wealthed":1,"wealth_level":2,"nick_name":null})"))->nicknameLiveRoom,
            "2级富豪");
}

TEST(VisitorEntity, EveryReplyFieldFollowsItsRule) {
  const std::vector<entitytest::TextRow<V>> texts = {
      {"uid", &V::uid, Rule::Int},           {"user_name", &V::username, Rule::Text},
      {"nick_name", &V::nickname, Rule::Text}, {"head", &V::portraitId, Rule::Text},
      {"head", &V::portraitUrl, Rule::Raw},  {"mid", &V::mid, Rule::Int},
      {"title", &V::portraitTitle, Rule::Text}, {"role", &V::role, Rule::Int},
  };
  entitytest::checkTextFields<V>("VisitorEntity", V::visitorWithDictionary, texts);
  entitytest::checkFlagFields<V>("VisitorEntity", V::visitorWithDictionary, {{"is_realname", &V::isRealName}});
  // addtime is not read from visitor replies, so it stays empty.
  EXPECT_EQ(V::visitorWithDictionary(parse(R"({"addtime":"x"})"))->addtime, "");
}

class ListArchives : public ::testing::Test {
 protected:
  // Each test gets its own temporary home, and path joins a file name onto it.
  kltest::TempHome home_;
  std::string path(const char* name) const { return home_.path() + "/" + name; }
};

TEST_F(ListArchives, RecordsRoundTripUnderTheirKeys) {
  // The 21-digit uid arrives as a string and must come back digit for digit. class 2 sets isPhoto,
  // which the archive must carry.
  auto c = C::commentWithDictionary(parse(R"({"uid":"123456789012345678901","touid":"5","content":"hi",
      "class":2,"lstatus":-3,"del_flag":1,"is_realname":1})"), 14);
  c->username = "ann";
  c->arrayEmoji.push("[smile]");
  c->showTime = false;
  auto f = F::fansWithDictionary(parse(R"({"uid":42,"nick_name":"Ann","followed":1,"sex":0,"wealth":"2.5"})"));
  auto v = V::visitorWithDictionary(parse(R"({"uid":1,"mid":99,"role":2,"is_realname":1})"));
  v->addtime = "2024-01-01 00:00:00";

  // One archive holds three different entity types; objectAs casts each element back, and the
  // assert fails if any comes back as the wrong type.
  pf::Value list = pf::Value::array({c, f, v});
  ASSERT_TRUE(pf::archive::write(path("lists"), list));
  auto back = pf::archive::read(path("lists"));
  ASSERT_TRUE(back);
  auto c2 = back->at(0).objectAs<C>();
  auto f2 = back->at(1).objectAs<F>();
  auto v2 = back->at(2).objectAs<V>();
  ASSERT_TRUE(c2 && f2 && v2);
  EXPECT_EQ(c2->uid, "123456789012345678901");
  EXPECT_EQ(c2->toUid, "5");
  EXPECT_EQ(c2->content, "hi");
  EXPECT_EQ(c2->username, "ann");
  EXPECT_TRUE(c2->isPhoto);
  EXPECT_TRUE(c2->deleteFlag);
  EXPECT_TRUE(c2->isRealName);
  EXPECT_FALSE(c2->showTime);
  EXPECT_EQ(c2->lstatus, -3);
  // Both the emoji array edited after building and the laid-out size dictionary must match their
  // originals exactly.
  EXPECT_EQ(c2->arrayEmoji, c->arrayEmoji);
  EXPECT_EQ(c2->attLabelSize, c->attLabelSize);
  EXPECT_EQ(f2->uid, "42");
  EXPECT_EQ(f2->nickname, "Ann");
  EXPECT_EQ(f2->isFollowed, 1);
  EXPECT_EQ(f2->gender, 0);
  EXPECT_EQ(f2->wealthNum, "2.5");
  EXPECT_EQ(v2->mid, "99");
  EXPECT_EQ(v2->role, "2");
  EXPECT_TRUE(v2->isRealName);
  EXPECT_EQ(v2->addtime, "2024-01-01 00:00:00");

  // The visitor's own keys.
  pf::Value keyed = pf::Value::dict();
  v->encode(keyed);
  // Visitor fields are stored under "v_"-prefixed keys, so existing archives depend on these
  // spellings.
  EXPECT_EQ(keyed.get("v_mid").text(), "99");
  EXPECT_EQ(keyed.get("v_role").text(), "2");
}

TEST_F(ListArchives, MissingKeysReadAsBaseValuesAndDamageReadsAsNothing) {
  // Decoding with no keys gives 0 for isFollowed and gender, not the -1 that create() gives.
  auto f = F::initWithCoder(pf::Value::dict());
  EXPECT_EQ(f->isFollowed, 0);
  EXPECT_EQ(f->gender, 0);
  // Decoding is lenient on types: the text "yes" reads as a true showTime, "12" as lstatus 12 and
  // the integer 5 as uid "5". A missing arrayEmoji stays null here, unlike after building from a
  // reply.
  auto c = C::initWithCoder(pf::Value::dict({{"showTime", "yes"}, {"lstatus", "12"}, {"uid", 5}}));
  EXPECT_TRUE(c->arrayEmoji.isNull());
  EXPECT_TRUE(c->showTime);
  EXPECT_EQ(c->lstatus, 12);
  EXPECT_EQ(c->uid, "5");

  ASSERT_TRUE(pf::archive::writeObject(path("one"), *F::fansWithDictionary(parse(R"({"uid":1})"))));
  std::string bytes = pf::archive::encode(pf::Value::array({F::create()}));
  // Empty, half and all-but-one-byte prefixes of a valid encoding must each fail to decode; the
  // streamed cut value names a failing case.
  for (std::size_t cut : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(pf::archive::decode(std::string_view(bytes).substr(0, cut))) << cut;
  std::string flipped = bytes;
  // Flipping one bit three bytes from the end keeps the length intact, so decode must reject the
  // bytes for their content, not their size.
  flipped[flipped.size() - 3] ^= 0x20;
  EXPECT_FALSE(pf::archive::decode(flipped));
  // The file written earlier is untouched by the byte checks and still reads back.
  EXPECT_TRUE(pf::archive::readObjectAs<F>(path("one")));
}

// The quick path for the entities' own patterns must print what printf prints.
TEST(EntityText, FormatPrintsAsPrintfDoes) {
  // Patterns include literal prefixes, a width, %e and an escaped percent before the value, so
  // format must handle text around the conversion as printf does.
  const char* patterns[] = {"%f", "%0.0f", "%.0f", "b%0.0f", "_%0.0f", "&cut_x=%f", "%5.1f", "%e", "100%%%f"};
  // 0.5, 1.5 and 2.5 are exact binary ties, so their %.0f output shows how printf breaks ties.
  // 2.0000005 and 299.99999949999998 sit beside the six-decimal rounding point, and 1e21 and the
  // largest double need long digit runs.
  const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.1, 123.4567895, 1e-7, 2.0000005, 1e21, 1.7976931348623157e308,
                           -1234567.25, 299.99999949999998};
  for (const char* pattern : patterns) {
    for (double v : values) {
      // The largest double under %f prints 309 integer digits plus ".000000", so the buffer needs
      // far more than a small size.
      char want[512];
      std::snprintf(want, sizeof want, pattern, v);
      EXPECT_EQ(EntityText::format(pattern, v), want) << pattern << " " << v;
    }
  }
}

// One instance for the whole run: every thread asking at once is handed the same one, and it
// outlives everyone who held it.
TEST(KLEntity, OneSharedInstanceForEveryThreadAndTheWholeRun) {
  // The returned pointer is dropped at once; the weak pointer staying live shows that the instance
  // stays alive without callers holding it.
  std::weak_ptr<KLEntity> first = KLEntity::shared();
  EXPECT_FALSE(first.expired()) << "nobody holds it now, yet it lives";
  std::vector<const KLEntity*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Eight threads call shared() together, each writing only its own slot, so the vector needs no
  // lock.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = KLEntity::shared().get(); });
  for (auto& t : threads) t.join();
  for (const KLEntity* one : seen) EXPECT_EQ(one, first.lock().get());
}

}  // namespace
