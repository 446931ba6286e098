/*
 * Tests of the feed entities. PictureWallEntity turns a wall item's JSON into text fields, display
 * sizes, a relative time and up to three CommonEntity reply lines. CommonEntity composes each
 * comment line, draws it as a picture and caches that picture as a file in the caches folder. Most
 * tests run in FeedTest, which gives each test a temporary home and a pinned clock, so relative
 * times and cache paths come out the same on every run. Field rules are checked through entitytest
 * tables of JSON key, member and rule. Drawing tests install GreenEmoji through
 * EmojiLookup::setShared, and the fixture clears it afterwards.
 */
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/AppImages.h"
#include "app/TestSingletons.h"
#include "common/FileOperation.h"
#include "feeds/BaseEntity.h"
#include "feeds/CommonEntity.h"
#include "feeds/PictureWallEntity.h"
#include "model/EmojiLookup.h"
#include "model/EntityFieldTable.h"
#include "net/Command.h"
#include "net/UTCSync.h"
#include "platform/core/app_home.h"
#include "platform/core/date_format.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "tests/support/platform_test.h"

namespace fs = std::filesystem;

namespace {

using entitytest::Rule;
using W = PictureWallEntity;
using CE = CommonEntity;

// The test inputs are expected to parse; no failure path is handled here, so each JSON literal
// must be well formed.
pf::Value parse(const std::string& json) { return pf::json::parse(json).value(); }

// Parses a wall-clock text with the formatter's pattern and dereferences the result, so the text
// must match the pattern exactly.
double shanghai(const char* time) { return *pf::DateFormatter("yyyy-MM-dd HH:mm:ss").parse(time); }

// A wall test: temporary home, a pinned server-corrected clock at 2024-03-10 12:00:00 Shanghai.
class FeedTest : public ::testing::Test {
 protected:
  // UTCSync is reset so that a delta set by an earlier test cannot shift the server's "now" away
  // from the pinned clock.
  FeedTest() : clock_(shanghai("2024-03-10 12:00:00")) { UTCSync::resetInstance(); }
  // Resets the app singletons and the shared emoji lookup, so that state set by one test, such as
  // GreenEmoji, does not reach the next one.
  ~FeedTest() override {
    apptest::resetAppSingletons();
    EmojiLookup::setShared(nullptr);
  }
  // Where comment-line pictures are written: the "cache" folder under the app home's caches, which
  // sits inside the temporary home.
  std::string cacheFolder() const { return pf::files::join(pf::AppHome::caches(), "cache"); }

  kltest::TempHome home_;
  kltest::ManualClockScope clock_;
};

// Builds a wall entity through materialization, the per-item path. Header fields such as
// refresh_count are read by materializationWithData instead.
std::shared_ptr<W> wall(const std::string& json) {
  auto e = W::create();
  e->materialization(parse(json));
  return e;
}

TEST_F(FeedTest, WallPictureFieldsFollowTheirRules) {
  const std::vector<entitytest::TextRow<W>> rows = {
      {"content", &W::message_Cont, Rule::EmptyOrNull, ""},
      {"voice_dur", &W::Voice_Dur, Rule::EmptyOr, "0"},
      {"voice_contsign", &W::Voice_Sign, Rule::EmptyOr, "0,0"},
      {"nick_name", &W::selfUser, Rule::EmptyOrNull, ""},
      {"uid", &W::userID, Rule::EmptyOr, "-1"},
      {"mid", &W::pictureID, Rule::EmptyOr, "-1"},
      {"district", &W::district, Rule::EmptyOrNull, ""},
      {"kiss_count", &W::kissCount, Rule::EmptyOr, "0"},
      {"create_time", &W::preTime, Rule::Raw},
      {"head", &W::thumbnailID, Rule::EmptyOr, "0,0"},
      {"image_contsign", &W::enlargeID, Rule::EmptyOr, "0,0"},
      {"width", &W::weightOfImage, Rule::Raw},
      {"height", &W::hightOfImage, Rule::Raw},
      {"reply_count", &W::replyCount, Rule::EmptyOr, "0"},
      {"title", &W::title, Rule::EmptyOr, "-1"},
      {"ranking", &W::ranking, Rule::EmptyOr, "-1"},
      {"role", &W::role, Rule::EmptyOr, "-1"},
  };
  // materialization reads one wall item and materializationWithData reads the reply's header, so
  // each gets its own maker and its own table of rows.
  entitytest::Maker<W> make = [](const pf::Value& r) {
    auto e = W::create();
    e->materialization(r);
    return e;
  };
  entitytest::checkTextFields<W>("PictureWallEntity", make, rows);
  // Each flag row pairs a JSON key with the boolean member it sets.
  entitytest::checkFlagFields<W>("PictureWallEntity", make,
                                 {{"is_realname", &W::realname},
                                  {"pm_enable", &W::openPm},
                                  {"gift_enable", &W::haveGift},
                                  {"gfdiamond_enabled", &W::haveDiamond},
                                  {"is_anchor", &W::isAnchor},
                                  {"pmi_enable", &W::pmi}});

  entitytest::Maker<W> header = [](const pf::Value& r) {
    auto e = W::create();
    e->materializationWithData(r);
    return e;
  };
  entitytest::checkTextFields<W>("wall header", header,
                                 {{"refresh_count", &W::refreshCount, Rule::EmptyOrNull, "0"},
                                  {"pid", &W::cityID, Rule::EmptyOrNull, ""},
                                  {"provincename", &W::cityName, Rule::EmptyOrNull, ""}});

  // Not a dictionary: nothing changes.
  auto untouched = W::create();
  untouched->materialization(parse("[1]"));
  untouched->materializationWithData(parse("null"));
  // A non-object input leaves the defaults in place, such as "300.0" for the width text. An object
  // without width sets that text to empty instead.
  EXPECT_EQ(untouched->weightOfImage, "300.0");
  EXPECT_EQ(untouched->refreshCount, "0");
  EXPECT_EQ(untouched->enlargeSize, "b480_480");
}

TEST_F(FeedTest, WallPictureVoiceTimeAndPaths) {
  auto e = wall(R"({"voice_dur":"2","voice_contsign":"77,88","create_time":"2024-03-10 11:00:00","head":"1,2",
                    "image_contsign":"3,4","width":100,"height":50})");
  // A 2-second clip with a clip id turns audio on and puts the path in the audio folder. At 0.9
  // seconds below, audio stays off and no path is set.
  EXPECT_TRUE(e->audio);
  EXPECT_EQ(e->voicePath, FileOperation::getImagePath_folderType("77,88", FolderTypeAudio));
  // The created time is one hour before the pinned clock, so the label is the one-hour one.
  EXPECT_EQ(e->createTime, "1小时前");
  // The thumbnail is asked for at b60_60. A 100 by 50 picture needs no crop, so the enlarged
  // picture is asked for at w480.
  EXPECT_EQ(e->thumbnailSize, "b60_60");
  EXPECT_EQ(e->thumbnailPath, Command::getFilePathForPhoto_imageSize("1,2", "b60_60"));
  EXPECT_EQ(e->enlargePath, Command::getFilePathForPhoto_imageSize("3,4", "w480"));

  auto silent = wall(R"({"voice_dur":"0.9","voice_contsign":"77"})");
  EXPECT_FALSE(silent->audio);
  EXPECT_EQ(silent->voicePath, "");
  // An absent create_time leaves the label empty, whereas apartDate of an empty string answers the
  // 50-day label.
  EXPECT_EQ(silent->createTime, "");
  // A clip id that is not a plain file name gets no path.
  EXPECT_EQ(wall(R"({"voice_dur":5,"voice_contsign":"../../etc/x"})")->voicePath, "");
}

TEST_F(FeedTest, DisplaySizesCropAndRowHeight) {
  // Each case gives the JSON size members (empty for none), the expected display width and height,
  // the landscape flag and the enlarge request. Example: 500 by 280 is scaled to width 300, so its
  // height is 280 * 300 / 500 = 168. The portrait rows shown in the 300 square ask for a cut from
  // the top-left corner, cut_x and cut_y both 0.
  const struct {
    const char* size;  // JSON members
    double w, h;       // display size
    bool transverse;
    const char* enlargeSize;
  } cases[] = {
      {"", 0, 100, false, "w480"},
      {R"("width":1000,"height":50)", 300, 150, true, "w480"},
      {R"("width":500,"height":280)", 300, 168, true, "w480"},
      {R"("width":200,"height":150)", 200, 150, true, "w480"},
      {R"("width":"280","height":"500")", 300, 300, false,
       "b280_300&cut_x=0.000000&cut_y=0.000000&cut_w=280.000000&cut_h=300.000000"},
      {R"("width":640,"height":960)", 300, 300, false,
       "b640_640&cut_x=0.000000&cut_y=0.000000&cut_w=640.000000&cut_h=640.000000"},
      {R"("width":120,"height":250)", 120, 250, false, "w480"},
      {R"("width":"abc","height":"60")", 0, 160, false, "w480"},
      {R"("width":"1e999","height":5)", 300, 105, true, "w480"},
  };
  for (const auto& c : cases) {
    auto e = wall(std::string("{") + c.size + "}");
    EXPECT_DOUBLE_EQ(e->weightForImage, c.w) << c.size;
    EXPECT_DOUBLE_EQ(e->hightForImage, c.h) << c.size;
    EXPECT_EQ(e->transverse, c.transverse) << c.size;
    EXPECT_EQ(e->enlargeSize, c.enlargeSize) << c.size;
  }
  EXPECT_EQ(wall("{}")->weightOfImage, "");  // a missing key leaves no text

  // The row: the card, a 41-point line for each comment drawn, the show-all line above three.
  const struct {
    // count is the raw JSON value of reply_count, sent is how many usable replies the array holds,
    // and extra is the height below the 300-point picture. Example: count 5 with three sent gives
    // 55 + 3 * 41 + 30 = 208, the 30 being the show-all line for more than three comments. Count 2
    // with none sent adds only the 55.
    const char* count;
    int sent;
    double extra;
  } rows[] = {{"0", 0, 55}, {"\"\"", 0, 55}, {"1", 1, 96},   {"2", 2, 137},  {"3", 3, 178},
              {"5", 3, 208}, {"-2", 0, 55},   {"\"x\"", 0, 55}, {"2", 0, 55},  {"5", 1, 126}};
  // Replies get rids 70, 71 and so on with the text "hi", so each one can be drawn as a line.
  for (const auto& r : rows) {
    std::string replies;
    for (int i = 0; i < r.sent; ++i)
      replies += std::string(i ? "," : "") + R"({"rid":")" + std::to_string(70 + i) + R"(","content":"hi"})";
    auto e = wall(std::string(R"({"width":300,"height":300,"reply_count":)") + r.count + R"(,"reply":[)" + replies + "]}");
    EXPECT_DOUBLE_EQ(e->hightForCell, 300 + r.extra) << r.count << " with " << r.sent;
  }
}

TEST_F(FeedTest, ReplyArrayIsBuiltForCommentedPicturesOnly) {
  const std::string replies =
      R"("reply":[{"rid":11,"nick_name":"A","content":"one"},{"rid":12,"nick_name":"B","content":"two"},
                  {"rid":13,"nick_name":"C","content":"three"},{"rid":14,"nick_name":"D","content":"four"}])";
  auto e = wall(R"({"width":300,"height":600,"reply_count":"5",)" + replies + "}");
  ASSERT_TRUE(e->replyArray);
  ASSERT_EQ(e->replyArray->size(), 3u);  // a row shows three; the fourth is neither built nor drawn
  for (int i = 0; i < 3; ++i) {
    const CE& c = *(*e->replyArray)[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.currentIndex, i);
    // heightOfCommon is the picture's display height, 300 here, and the lines are laid out under
    // it.
    EXPECT_DOUBLE_EQ(c.heightOfCommon, 300);
    // The frame is x 8, y = 300 + 50 + 41 * index, width 305, height 41; the third line starts at
    // 432.
    EXPECT_EQ(c.currentRect, pf::Rect(8, 300 + 50 + 41 * i, 305, 41));
    EXPECT_TRUE(fs::exists(c.commentPath)) << c.commentPath;
  }
  // The fourth reply's rid never gets a file, so nothing past the third comment is drawn.
  EXPECT_FALSE(fs::exists(pf::files::join(cacheFolder(), "14")));
  // 300 + 55 + 3 * 41 + 30 = 508; the show-all line counts because reply_count is 5.
  EXPECT_DOUBLE_EQ(e->hightForCell, 300 + 208);

  // With reply_count 0 no array is built, even when replies are sent. With a positive count but a
  // non-array reply, an empty array is built.
  EXPECT_FALSE(wall(R"({"reply_count":"0",)" + replies + "}")->replyArray);
  auto noArray = wall(R"({"reply_count":2,"reply":"nope"})");
  ASSERT_TRUE(noArray->replyArray);
  EXPECT_TRUE(noArray->replyArray->empty());
}

// A comment that gets no line (no usable rid, no text) takes no place: the lines drawn sit one
// under the other and the row is as tall as they are. Three lines at most, from the comments sent.
TEST_F(FeedTest, CommentsWithoutALineTakeNoPlaceInTheRow) {
  const std::string replies =
      R"("reply":[{"rid":21,"content":"one"},{"rid":"../x","content":"bad rid"},{"rid":22,"content":""},)"
      R"({"rid":23,"content":"two"},{"rid":null,"content":"no rid"},{"rid":24,"content":"three"},{"rid":25,"content":"four"}])";
  auto e = wall(R"({"width":300,"height":300,"reply_count":"9",)" + replies + "}");
  ASSERT_TRUE(e->replyArray);
  ASSERT_EQ(e->replyArray->size(), 3u);
  // Of the seven replies, the path-like rid, the empty content and the null rid are skipped. The
  // lines go to 21, 23 and 24, with indexes 0 to 2 and no gaps.
  const char* rids[] = {"21", "23", "24"};
  for (int i = 0; i < 3; ++i) {
    const CE& c = *(*e->replyArray)[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.rid, rids[i]);
    EXPECT_EQ(c.currentIndex, i);
    EXPECT_EQ(c.currentRect, pf::Rect(8, 300 + 50 + 41 * i, 305, 41));
  }
  // rid 25 would be a fourth line, so it is neither built nor written.
  EXPECT_FALSE(fs::exists(pf::files::join(cacheFolder(), "25")));
  EXPECT_DOUBLE_EQ(e->hightForCell, 300 + 208);

  // Two counted, one drawn: one line's room, not two.
  auto two = wall(R"({"width":300,"height":300,"reply_count":"2","reply":[{"rid":"a/b","content":"x"},{"rid":31,"content":"y"}]})");
  // Only rid 31 is drawn, so its line sits at y 350 and the row ends 5 below it: 350 + 41 + 5 =
  // 396.
  ASSERT_EQ(two->replyArray->size(), 1u);
  EXPECT_EQ((*two->replyArray)[0]->currentRect, pf::Rect(8, 350, 305, 41));
  EXPECT_DOUBLE_EQ(two->hightForCell, (*two->replyArray)[0]->currentRect.maxY() + 5);
}

TEST_F(FeedTest, RelativeTimeAgainstServerTime) {
  // Times are compared with the server's now, which is the pinned clock plus UTCSync's delta.
  // Empty text, unparsable text, an impossible calendar date, and anything 50 or more days old
  // give the 50-day label. Under an hour counts minutes, at least one, so 30 seconds gives one
  // minute. Hours are whole, so two and a half hours give two. A time 20 minutes ahead gives zero
  // hours, and one two days ahead gives an empty string.
  const struct {
    const char* time;
    const char* want;
  } cases[] = {
      {"", "50天前"},
      {"yesterday", "50天前"},
      {"2024-02-30 10:00:00", "50天前"},
      {"2024-03-10 12:00:00", "1分钟前"},
      {"2024-03-10 11:59:30", "1分钟前"},
      {"2024-03-10 11:55:00", "5分钟前"},
      {"2024-03-10 09:30:00", "2小时前"},
      {"2024-03-09 12:00:00", "1天前"},
      {"2024-01-21 12:00:00", "49天前"},
      {"2024-01-20 12:00:00", "50天前"},
      {"2020-01-01 00:00:00", "50天前"},
      {"2024-03-10 13:00:00", "1小时前"},
      {"2024-03-10 12:20:00", "0小时前"},
      {"2024-03-12 12:00:00", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseEntity::apartDate(c.time), c.want) << c.time;

  // "Now" is the server's: a server an hour ahead makes the same time an hour older.
  UTCSync::instance()->setDeltaTime(3600);
  EXPECT_EQ(BaseEntity::apartDate("2024-03-10 12:00:00"), "1小时前");

  double t = shanghai("2024-03-10 12:00:00");
  // currentDate adds eight hours, 28800 seconds, to the time it is given.
  EXPECT_DOUBLE_EQ(BaseEntity::currentDate(t), t + 8 * 3600);
}

TEST(CommonEntityRuns, SplitsTextAndTokens) {
  // Each [..] pair becomes its own run and the text between becomes plain runs. A ] with no [
  // before it, or a [ that is never closed, stays in the plain text.
  const struct {
    const char* text;
    std::vector<std::string> runs;
  } cases[] = {
      {"", {}},
      {"plain", {"plain"}},
      {"[smile]", {"[smile]"}},
      {"a[smile]b[cry]", {"a", "[smile]", "b", "[cry]"}},
      {"A]b: [smile]", {"A]b: ", "[smile]"}},
      {"open [ only", {"open [ only"}},
      {"x[a][b]", {"x", "[a]", "[b]"}},
      {"[a] tail [", {"[a]", " tail ["}},
  };
  for (const auto& c : cases) {
    // Runs are appended after what the vector already holds, which the leading "keep" shows.
    std::vector<std::string> runs{"keep"};
    CE::getImageRange_withArray(c.text, runs);
    std::vector<std::string> want{"keep"};
    want.insert(want.end(), c.runs.begin(), c.runs.end());
    EXPECT_EQ(runs, want) << c.text;
  }
}

TEST_F(FeedTest, CommentFieldsFollowTheirRules) {
  const std::vector<entitytest::TextRow<CE>> rows = {
      {"mid", &CE::mid, Rule::EmptyOr, "-1"},
      {"nick_name", &CE::nickName, Rule::EmptyOrNull, ""},
      {"rid", &CE::rid, Rule::EmptyOr, "-1"},
      {"title", &CE::title, Rule::Raw},
      {"to_nick_name", &CE::toNickName, Rule::Raw},
      {"touid", &CE::toUid, Rule::EmptyOr, "-1"},
      {"uid", &CE::uid, Rule::EmptyOr, "-1"},
      {"head", &CE::head, Rule::EmptyOr, "0,0"},
  };
  entitytest::Maker<CE> make = [](const pf::Value& r) {
    auto e = CE::create();
    e->materialization_currentIndex_currentHeight(r, 1, 150);
    return e;
  };
  entitytest::checkTextFields<CE>("CommonEntity", make, rows);

  auto c = make(parse(R"({"nick_name":null,"content":"hi","head":"5,6","create_time":"2024-03-10 11:58:00"})"));
  // The line is the nick name, then ": ", then the text, so a null nick name leaves ": hi". With
  // no emoji token, comments holds that line as its single run.
  EXPECT_EQ(c->content, ": hi");
  EXPECT_EQ(c->createTime, "2分钟前");
  // The avatar is asked for at b50_50 from the head field.
  EXPECT_EQ(c->imageSize, "b50_50");
  EXPECT_EQ(c->imagePath, Command::getFilePathForPhoto_imageSize("5,6", "b50_50"));
  EXPECT_EQ(c->comments, std::vector<std::string>{": hi"});
  // Null content, or content of "<N/A>", leaves the whole line empty even when a nick name is
  // given.
  EXPECT_EQ(make(parse(R"({"nick_name":"Ann","content":null})"))->content, "");
  EXPECT_EQ(make(parse(R"({"nick_name":"Ann","content":"<N/A>"})"))->content, "");
  // The field keeps what was sent; the composed line shows no placeholder.
  auto placeholder = make(parse(R"({"nick_name":"<N/A>","content":"hi"})"));
  EXPECT_EQ(placeholder->nickName, "<N/A>");
  EXPECT_EQ(placeholder->content, ": hi");
  // Without create_time the comment gets the 50-day label, as apartDate of an empty string does.
  EXPECT_EQ(make(parse(R"({"nick_name":"Ann"})"))->createTime, "50天前");

  auto untouched = CE::create();
  untouched->materialization_currentIndex_currentHeight(parse("3"), 2, 99);
  // A non-object input leaves currentIndex at 0 and heightOfCommon at 20, and ignores the index
  // and height passed in.
  EXPECT_EQ(untouched->currentIndex, 0);
  EXPECT_DOUBLE_EQ(untouched->heightOfCommon, 20);
}

TEST_F(FeedTest, ServerRidsThatAreNotPlainNamesGetNoFile) {
  fs::create_directories(cacheFolder());
  // Only a rid that is a plain name gets a file. The quoted 123 does, and so does a 23-digit bare
  // number. Paths, "..", slashes, backslashes, empty, null and "-1" do not, and a rid without a
  // file also gets an empty frame.
  const struct {
    const char* rid;
    bool file;
  } cases[] = {
      {"\"123\"", true}, {"98765432109876543210987", true},   {"\"../escape\"", false}, {"\"..\"", false},
      {"\"a/b\"", false}, {"\"a\\\\b\"", false},               {"\"\"", false},          {"null", false},
      {"\"-1\"", false}, {"\"/etc/passwd\"", false},
  };
  for (const auto& c : cases) {
    auto e = CE::create();
    e->materialization_currentIndex_currentHeight(
        parse(std::string(R"({"nick_name":"Ann","content":"hi","rid":)") + c.rid + "}"), 0, 300);
    EXPECT_EQ(!e->commentPath.empty(), c.file) << c.rid;
    if (c.file) {
      EXPECT_EQ(fs::path(e->commentPath).parent_path(), fs::path(cacheFolder()));
      EXPECT_TRUE(fs::exists(e->commentPath));
    } else {
      EXPECT_EQ(e->currentRect, pf::Rect()) << c.rid;
    }
  }
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(cacheFolder())) {
    (void)entry;
    ++files;
  }
  // Exactly two files exist: one for each accepted rid, and nothing for the rejected ones.
  EXPECT_EQ(files, 2u);
  // The "../escape" rid did not land one folder above the cache folder.
  EXPECT_FALSE(fs::exists(pf::files::join(pf::AppHome::caches(), "escape")));
}

// Emoji for "[smile]": a solid green square, from memory rather than the bundle.
class GreenEmoji : public EmojiLookup {
 public:
  // Only "[smile]" maps to an image name; any other token answers empty and so is drawn as text.
  std::string getExpressionImageFromName(std::string_view token) const override {
    return token == "[smile]" ? "smile.png" : "";
  }
  // Any name yields a 40 by 40 green image at scale 2, so the tests can find the emoji by its
  // colour.
  std::shared_ptr<pf::Image> expressionImage(const std::string&) const override {
    return pf::Image::create(40, 40, 2, pf::Color::green());
  }
};

// Converts the point rectangle to pixels with the image scale and answers whether any mostly
// opaque pixel has low red and green; blue is not checked.
bool anyDark(const pf::Image& image, double x0, double y0, double x1, double y1) {
  double s = image.scale();
  for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
    for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x) {
      pf::Color c = image.pixel(x, y);
      if (c.alpha8() > 128 && c.red8() < 100 && c.green8() < 100) return true;
    }
  return false;
}

// Looks for an opaque light-grey pixel whose channels are equal and above 150, which is how the
// time text on the second row is found.
bool anyGrey(const pf::Image& image, double x0, double y0, double x1, double y1) {
  double s = image.scale();
  for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
    for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x) {
      pf::Color c = image.pixel(x, y);
      if (c.alpha8() > 128 && c.red8() > 150 && c.red8() == c.green8() && c.green8() == c.blue8()) return true;
    }
  return false;
}

TEST_F(FeedTest, CommentLinePictureIsDrawnWithTextEmojiAndTime) {
  EmojiLookup::setShared(std::make_shared<GreenEmoji>());
  auto c = CE::create();
  c->rid = "501";
  c->createTime = "3分钟前";
  c->assembleMessageAtIndex("[smile]Ann: 你好 hello");
  // The leading "[smile]" becomes its own run and the rest stays as one text run.
  ASSERT_EQ(c->comments, (std::vector<std::string>{"[smile]", "Ann: 你好 hello"}));
  ASSERT_EQ(c->commentPath, pf::files::join(cacheFolder(), "501"));
  // Decoded at scale 2 so that the checks below are in pixels.
  auto png = pf::Image::load(c->commentPath, pf::DecodeOptions{0, 2, false});
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixelWidth(), 520);  // 260 x 41 points at the screen's scale 2
  EXPECT_EQ(png->pixelHeight(), 82);
  EXPECT_EQ(png->pixel(10 * 2, 13 * 2), pf::Color::green());  // the emoji in (0, 3, 20, 20)
  EXPECT_TRUE(anyDark(*png, 20, 3, 200, 21));                  // the text right after it
  EXPECT_FALSE(anyDark(*png, 200, 0, 260, 41));                // a short line ends early
  EXPECT_TRUE(anyGrey(*png, 0, 22, 100, 40));                  // the time on the second row
  EXPECT_EQ(png->pixel(259 * 2, 40 * 2).alpha8(), 0);          // transparent elsewhere
  // x 8; y = heightOfCommon (20 by default) + 50 + 41 * index, which is 70 at index 0.
  EXPECT_EQ(c->currentRect, pf::Rect(8, 20 + 50, 305, 41));
  std::string attr(8, '\0');
  // The picture file is marked to be skipped by backups. A filesystem without extended attributes
  // answers ENOTSUP, and that passes too.
  EXPECT_EQ(getxattr(c->commentPath.c_str(), FileOperation::kSkipBackupAttribute, attr.data(), attr.size()) > 0 ||
                errno == ENOTSUP,
            true);

  // A long line is cut at 240 points and ends with "...".
  auto longLine = CE::create();
  longLine->rid = "502";
  // 200 W's are far wider than 240 points, so the line is cut and the dots fall in the band from
  // 240 to 260.
  longLine->assembleMessageAtIndex(std::string(200, 'W'));
  auto cut = pf::Image::load(longLine->commentPath, pf::DecodeOptions{0, 2, false});
  ASSERT_TRUE(cut);
  EXPECT_TRUE(anyDark(*cut, 0, 3, 239, 21));
  EXPECT_TRUE(anyDark(*cut, 240, 2, 260, 22));  // the dots
  EXPECT_FALSE(anyGrey(*cut, 0, 22, 100, 40));  // no time given

  // Nothing to draw: no file, no frame.
  auto empty = CE::create();
  empty->rid = "503";
  empty->assembleMessageAtIndex("");
  EXPECT_EQ(empty->commentPath, "");
  EXPECT_FALSE(fs::exists(pf::files::join(cacheFolder(), "503")));
}

// The file's identity: a picture drawn again replaces the file (a new inode), one left alone keeps it.
struct FileStamp {
  ino_t inode = 0;
  timespec modified{};
  // Equal only when the inode and the modification time match to the nanosecond, so a file
  // rewritten within the same second still shows as changed.
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileStamp stampOf(const std::string& path) {
  struct stat st {};
  // A failed stat fails the test without stopping it, and the zeroed fields are then answered.
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

TEST_F(FeedTest, ACommentLineAlreadyDrawnFromTheSameInputsIsNotDrawnAgain) {
  EmojiLookup::setShared(std::make_shared<GreenEmoji>());
  // Every line uses rid 700, so all of them write to the same path and only the inputs change.
  auto line = [](const std::string& time, const std::string& text) {
    auto c = CE::create();
    c->rid = "700";
    c->createTime = time;
    c->currentIndex = 1;
    c->assembleMessageAtIndex(text);
    return c;
  };
  auto first = line("3分钟前", "[smile]Ann: hello");
  ASSERT_FALSE(first->commentPath.empty());
  const FileStamp drawn = stampOf(first->commentPath);

  // The next page or launch brings the same comment: path and frame as before, the file untouched.
  auto again = line("3分钟前", "[smile]Ann: hello");
  EXPECT_EQ(again->commentPath, first->commentPath);
  // Index 1 puts the frame one line lower: 20 + 50 + 41 = 111.
  EXPECT_EQ(again->currentRect, pf::Rect(8, 20 + 50 + 41, 305, 41));
  EXPECT_EQ(stampOf(again->commentPath), drawn);

  // Whatever the picture shows changed: drawn again.
  auto later = line("4分钟前", "[smile]Ann: hello");
  const FileStamp redrawn = stampOf(later->commentPath);
  // Only the time text changed, and that is enough for the picture to be drawn again.
  EXPECT_FALSE(redrawn == drawn);
  EmojiLookup::setShared(nullptr);  // "[smile]" is now plain text
  auto plain = line("4分钟前", "[smile]Ann: hello");
  EXPECT_FALSE(stampOf(plain->commentPath) == redrawn);

  // A file cut short, or one without the record of its inputs, is drawn again in full.
  const std::string path = plain->commentPath;
  // Half of the file is written back. The next line with the same inputs finds it unreadable and
  // writes the same bytes as before.
  auto bytes = pf::files::read(path).value();
  ASSERT_TRUE(pf::files::writeAtomic(path, bytes.substr(0, bytes.size() / 2)).ok());
  EXPECT_TRUE(pf::Image::load(line("4分钟前", "[smile]Ann: hello")->commentPath));
  EXPECT_EQ(pf::files::read(path).value(), bytes);
  // A valid PNG of the right size that lacks the record of its inputs is replaced as well.
  ASSERT_TRUE(pf::files::writeAtomic(path, pf::Image::create(520, 82, 2)->encodePNG()).ok());
  line("4分钟前", "[smile]Ann: hello");
  EXPECT_EQ(pf::files::read(path).value(), bytes);
}

TEST_F(FeedTest, ACommentLineFileDecodesToThePixelsDrawnAndRowsTakeItFromMemory) {
  EmojiLookup::setShared(std::make_shared<GreenEmoji>());
  const struct {
    const char* rid;
    const char* text;
    char pngColourType;  // grey and alpha for plain text, RGBA with the green emoji
  } cases[] = {{"710", "Ann: 你好 hello, a plain comment", 4}, {"711", "[smile]Bob: 表情 [smile] too", 6}};
  for (const auto& c : cases) {
    auto e = CE::create();
    e->rid = c.rid;
    e->createTime = "2小时前";
    e->assembleMessageAtIndex(c.text);
    ASSERT_FALSE(e->commentPath.empty()) << c.rid;
    // Just drawn: the row's picture is the one in memory, the file is never read for it.
    auto drawn = e->linePicture();
    ASSERT_TRUE(drawn) << c.rid;
    EXPECT_EQ(e->linePicture(), drawn);
    const std::string bytes = pf::files::read(e->commentPath).value();
    // Byte 25 of a PNG is the IHDR colour type: 4 is greyscale with alpha and 6 is RGBA.
    ASSERT_GT(bytes.size(), 25u);
    EXPECT_EQ(bytes[25], c.pngColourType) << c.rid;
    auto decoded = pf::Image::decode(bytes, pf::DecodeOptions{0, 2, false});
    ASSERT_TRUE(decoded) << c.rid;
    ASSERT_EQ(decoded->byteCount(), drawn->byteCount()) << c.rid;
    // The saved file decodes byte for byte to the pixels drawn in memory.
    EXPECT_EQ(std::memcmp(decoded->pixels(), drawn->pixels(), drawn->byteCount()), 0) << c.rid;

    // After a memory warning the row reads the file once, then has it in memory again.
    pf::Application::shared().receiveMemoryWarning();
    auto reread = e->linePicture();
    ASSERT_TRUE(reread) << c.rid;
    EXPECT_NE(reread, drawn);
    EXPECT_EQ(std::memcmp(reread->pixels(), drawn->pixels(), drawn->byteCount()), 0) << c.rid;
    EXPECT_EQ(e->linePicture(), reread);
  }
  EXPECT_EQ(CE::create()->linePicture(), nullptr);  // no line, no picture
}

TEST_F(FeedTest, WallRepliesAreParsedAndRenderedOffTheMainThread) {
  EmojiLookup::setShared(std::make_shared<GreenEmoji>());
  std::shared_ptr<W> e;
  // Parsing, and so drawing the reply lines, runs on a second thread while the main thread draws
  // lines of its own. Both share the emoji lookup and the cache folder.
  std::thread network([&] {
    e = wall(R"({"width":300,"height":300,"reply_count":2,"create_time":"2024-03-10 11:00:00",
                 "reply":[{"rid":"900","nick_name":"Ann","content":"[smile] from the network thread"},
                          {"rid":"901","nick_name":"Bob","content":"你好","create_time":"2024-03-10 11:30:00"}]})");
  });
  // Meanwhile the main thread lays out and draws text of its own, as the screens do.
  for (int i = 0; i < 5; ++i) {
    auto own = CE::create();
    own->rid = "main" + std::to_string(i);
    own->assembleMessageAtIndex("[smile]main thread 主线程");
    EXPECT_FALSE(own->commentPath.empty());
  }
  network.join();
  ASSERT_TRUE(e && e->replyArray && e->replyArray->size() == 2);
  EXPECT_EQ(e->createTime, "1小时前");
  for (const char* rid : {"900", "901"}) {
    // Each reply's file loads at the full line width of 520 pixels.
    auto line = pf::Image::load(pf::files::join(cacheFolder(), rid));
    ASSERT_TRUE(line) << rid;
    EXPECT_EQ(line->pixelWidth(), 520) << rid;
  }
}

}  // namespace
