// The wall's rows: the card's layout for a picture, the comment lines, the upload row's two
// states, and touches reaching the screen with the row as argument.
#include <gtest/gtest.h>

#include "camera/KLPlayButton.h"
#include "feeds/CommentView.h"
#include "feeds/HeadForCell.h"
#include "feeds/PictureWallCell.h"
#include "feeds/PictureWallEntity.h"
#include "feeds/UploadingCell.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/ui/ui_test_fixture.h"

namespace {

std::shared_ptr<PictureWallEntity> picture(const std::string& json) {
  auto e = PictureWallEntity::create();
  e->materialization(pf::json::parse(json).value());
  return e;
}

// Makes a JSON array of n reply objects whose rids are the prefix plus the index, e.g. replies(2)
// gives rids "r0" and "r1"; n of 0 gives "[]".
std::string replies(int n, const std::string& rid = "r") {
  std::string out = "[";
  // A comma goes before every object but the first, so the array stays valid for any n.
  for (int i = 0; i < n; ++i)
    out += std::string(i ? "," : "") + R"({"rid":")" + rid + std::to_string(i) +
           R"(","nick_name":"甲","content":"好看","create_time":"2024-01-01 10:00:00","head":"4001"})";
  return out + "]";
}

// Implements both delegate interfaces so one object can stand behind either kind of cell; each
// callback appends a fixed name, so a test can compare the order of calls as a list.
struct Recorder : PictureWallCellDelegate, UploadingCellDelegate {
  std::vector<std::string> calls;
  void kissAction(PictureWallCell&) override { calls.push_back("kiss"); }
  void pushProfile(PictureWallCell&) override { calls.push_back("profile"); }
  void pushInfo(PictureWallCell&) override { calls.push_back("info"); }
  void doComment(PictureWallCell&) override { calls.push_back("comment"); }
  void uploadRepeatOnCell(UploadingCell&) override { calls.push_back("retry"); }
  void uploadCancelOnCell(UploadingCell&) override { calls.push_back("cancel"); }
};

class WallCellsTest : public pf::testing::UiTest {
 protected:
  // Builds a row the way a table would: made with the entity and an optional delegate (none by
  // default), sized to 320 wide and to the entity's hightForCell, then refreshed for index path
  // {1, 0}.
  std::shared_ptr<PictureWallCell> row(const std::shared_ptr<PictureWallEntity>& e,
                                       std::shared_ptr<Recorder> d = nullptr) {
    auto cell = PictureWallCell::initWithStyle_identifier_data_delegate(pf::TableViewCellStyle::Default, "id", e, d);
    cell->setFrame({0, 0, 320, e->hightForCell});
    cell->refreshSubViews_withIndexPath(e, {1, 0});
    return cell;
  }
};

TEST_F(WallCellsTest, CommentLinesFollowTheReplies) {
  // Five counted and three sent gives three lines plus the show-all line; with a 300 by 300
  // picture the card ends at 350, so the first line starts at y 350.
  auto five = picture(R"({"mid":"1","width":"300","height":"300","reply_count":"5","reply":)" + replies(3) + "}");
  auto cell = row(five);
  ASSERT_TRUE(cell->commentFirst() && cell->commentSecond() && cell->commentThird() && cell->commentMore());
  // The third line carries tag 3.
  EXPECT_EQ(cell->commentThird()->tag(), 3);
  EXPECT_EQ(cell->commentFirst()->frame(), pf::Rect(8, 350, 305, 41));
  EXPECT_TRUE(cell->commentSecond()->currentImage());  // the rendered line picture
  // Lines are 41 high, 305 wide at x 8; the show-all line is 30 high and starts at the last line's
  // bottom.
  EXPECT_EQ(cell->commentMore()->frame(), pf::Rect(8, cell->commentThird()->frame().maxY(), 305, 30));
  EXPECT_EQ(cell->commentMore()->currentTitle(), "  查看全部5条评论...");

  // Two counted and two sent: neither a third line nor a show-all line is made, since the count
  // does not exceed three.
  auto two = row(picture(R"({"mid":"2","width":"300","height":"300","reply_count":"2","reply":)" + replies(2) + "}"));
  EXPECT_TRUE(two->commentSecond());
  EXPECT_FALSE(two->commentThird());
  EXPECT_FALSE(two->commentMore());

  // A row made for fewer replies gets the lines a reused picture needs.
  auto one = row(picture(R"({"mid":"3","width":"300","height":"300","reply_count":"1","reply":)" + replies(1) + "}"));
  one->refreshSubViews_withIndexPath(five, {1, 4});
  EXPECT_TRUE(one->commentThird());
  // The line made on reuse must also be visible, not only present.
  EXPECT_FALSE(one->commentThird()->isHidden());

  // Reused for a picture with more comments than it carries (5 counted, 1 sent): the lines of
  // the earlier picture go away instead of showing its commenters, and the show-all line
  // follows the one line shown, at the row's foot.
  auto sparse = picture(R"({"mid":"4","width":"300","height":"300","reply_count":"5","reply":)" + replies(1) + "}");
  // Traced: the first line runs from 350 to 391, the show-all line from 391 to 421, and the row is
  // 5 more, so hightForCell is 426.
  cell->refreshSubViews_withIndexPath(sparse, {1, 5});
  EXPECT_FALSE(cell->commentFirst()->isHidden());
  EXPECT_TRUE(cell->commentSecond()->isHidden());
  EXPECT_TRUE(cell->commentThird()->isHidden());
  // A hidden line also loses its image, so nothing drawn for the earlier picture stays behind.
  EXPECT_FALSE(cell->commentThird()->currentImage());
  EXPECT_EQ(cell->commentMore()->currentTitle(), "  查看全部5条评论...");
  EXPECT_EQ(cell->commentMore()->frame(), pf::Rect(8, cell->commentFirst()->frame().maxY(), 305, 30));
  EXPECT_EQ(cell->commentMore()->frame().maxY() + 5, sparse->hightForCell);

  // A comment sent without a usable rid gets no line and leaves no gap: the next comment's line
  // follows the first, and the row ends under it.
  auto gap = picture(R"({"mid":"5","width":"300","height":"300","reply_count":"3","reply":[)"
                     R"({"rid":"g0","content":"一"},{"rid":"../g1","content":"二"},{"rid":"g2","content":"三"}]})");
  // The rid "../g1" is the one without a line; the lines run 350 to 391 and 391 to 432, so the row
  // is 437 high, and three counted means no show-all line.
  auto gapRow = row(gap);
  ASSERT_TRUE(gapRow->commentFirst() && gapRow->commentSecond());
  // Passes when the third line was never made or is hidden.
  EXPECT_FALSE(gapRow->commentThird() && !gapRow->commentThird()->isHidden());
  EXPECT_EQ(gapRow->commentSecond()->frame(), pf::Rect(8, gapRow->commentFirst()->frame().maxY(), 305, 41));
  EXPECT_TRUE(gapRow->commentSecond()->currentImage());
  EXPECT_EQ(gapRow->commentSecond()->frame().maxY() + 5, gap->hightForCell);
}

// A row shows one picture, then is reused for another of a different height and comment count:
// everything visible, and where it sits, comes from the second picture alone.
TEST_F(WallCellsTest, AReusedRowShowsOnlyTheNewPicture) {
  // One picture as sent: its size, its reply_count text and how many reply objects go with it.
  struct Shot {
    int width, height;  // as sent; the row's picture height follows
    const char* replyCount;
    int replies;
  };
  struct Case {
    Shot a, b;
    // The cases expect 150 for 600 by 300 and 200 for 300 by 200, so the display height scales the
    // picture to 300 wide.
    double hB;  // the second picture's display height
  } cases[] = {
      {{300, 300, "5", 3}, {600, 300, "0", 0}, 150},  // three lines and show-all, then nothing
      {{300, 300, "3", 3}, {300, 200, "1", 1}, 200},
      {{600, 300, "1", 1}, {300, 300, "5", 3}, 300},  // lines made on reuse
      {{600, 300, "7", 3}, {300, 300, "2", 2}, 300},  // show-all goes away
      {{300, 300, "5", 3}, {600, 300, "6", 1}, 150},  // show-all under the one line shown
      {{300, 300, "0", 0}, {300, 300, "3", 3}, 300},
      {{300, 300, "1", 1}, {300, 300, "0", 0}, 300},
  };
  // Each picture gets its own mid and rid prefix, e.g. a case's pair gets mids "1" and "2" with
  // rids "p1r0"... and "p2r0"..., so nothing left from A can pass for B's.
  int serial = 0;
  auto make = [&](const Shot& s) {
    std::string id = std::to_string(++serial);
    return picture(R"({"mid":")" + id + R"(","width":")" + std::to_string(s.width) + R"(","height":")" +
                   std::to_string(s.height) + R"(","reply_count":")" + s.replyCount + R"(","reply":)" +
                   replies(s.replies, "p" + id + "r") + "}");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("A ") + c.a.replyCount + "/" + std::to_string(c.a.replies) + ", B " + c.b.replyCount +
                 "/" + std::to_string(c.b.replies));
    auto a = make(c.a);
    auto b = make(c.b);
    auto cell = row(a);
    cell->refreshSubViews_withIndexPath(b, {1, 7});
    ASSERT_DOUBLE_EQ(b->hightForImage, c.hB);
    // The frame follows B's height only after the refresh, as a table resizes a reused row.
    cell->setFrame({0, 0, 320, b->hightForCell});

    // The card is hB + 45 high and its 9-high shadow sits at the card's bottom.
    EXPECT_EQ(cell->headView()->frame(), pf::Rect(5, 5, 310, c.hB + 45));
    EXPECT_EQ(cell->headView()->shadowView()->frame(), pf::Rect(0, c.hB + 45, 310, 9));
    const std::shared_ptr<CommentView> lines[] = {cell->commentFirst(), cell->commentSecond(), cell->commentThird()};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      // Lines beyond B's reply count are checked only when A made them; they must then be hidden
      // and without an image.
      const bool wanted = i < c.b.replies;
      if (wanted) {
        ASSERT_TRUE(lines[i]);
      }
      if (!lines[i]) continue;
      EXPECT_EQ(!lines[i]->isHidden(), wanted);
      EXPECT_EQ(lines[i]->currentImage() != nullptr, wanted);
      if (wanted) {
        // With hB 150 the three lines start at 200, 241 and 282.
        EXPECT_EQ(lines[i]->frame(), pf::Rect(8, c.hB + 50 + 41 * i, 305, 41));
        EXPECT_LE(lines[i]->frame().maxY(), b->hightForCell);
      }
    }
    // Show-all is expected only when reply_count exceeds three; its title and place use the count
    // and the lines sent, e.g. case five has "6" counted, one line, and show-all at 150 + 50 + 41
    // = 241.
    const bool more = std::stoi(c.b.replyCount) > 3;
    if (more) {
      ASSERT_TRUE(cell->commentMore());
    }
    if (cell->commentMore()) {
      EXPECT_EQ(!cell->commentMore()->isHidden(), more);
      if (more) {
        EXPECT_EQ(cell->commentMore()->frame(), pf::Rect(8, c.hB + 50 + 41 * c.b.replies, 305, 30));
        EXPECT_EQ(cell->commentMore()->currentTitle(), std::string("  查看全部") + c.b.replyCount + "条评论...");
        EXPECT_LE(cell->commentMore()->frame().maxY(), b->hightForCell);
      }
    }
  }
}

TEST_F(WallCellsTest, TheCardLaysItselfOutForThePicture) {
  struct Case {
    const char* json;
    std::string counter, badge;
    bool voice;
    pf::Rect caption;
    bool place;
  } cases[] = {
      {R"({"kiss_count":"12345","role":"3","title":"1","voice_dur":"3","voice_contsign":"55","district":"北京"})", "1w",
       "conmallstar.png", true, {60, 285, 210, 50}, true},
      {R"({"kiss_count":"9999","title":"1"})", "9999", "zqmalljin.png", false, {20, 285, 250, 50}, false},
      {R"({"kiss_count":"10000","title":"2"})", "1w", "zqconsyin.png", false, {20, 285, 250, 50}, false},
      {R"({"title":"3"})", "0", "zqsmalltong.png", false, {20, 285, 250, 50}, false},
      {R"({"is_realname":"1"})", "0", "zq_icon_star_V.png", false, {20, 285, 250, 50}, false},
      {R"({"district":""})", "0", "", false, {20, 285, 250, 50}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string json = c.json;
    // Inserts the shared fields right after the opening brace so each case's own fields follow
    // them; {"district":""} becomes a full object with an empty district.
    json.insert(1, R"("width":"300","height":"300","mid":"9","content":"你好",)");
    auto e = picture(json);
    auto card = row(e)->headView();
    // A 300 by 300 picture gives a card 345 high, the picture plus 45.
    EXPECT_EQ(card->frame(), pf::Rect(5, 5, 310, 345));
    // In these cases counts up to 9999 show as sent, 10000 and above show as "1w", and an absent
    // count shows "0".
    EXPECT_EQ(card->favorite()->text(), c.counter);
    // The badge name follows role, title and is_realname as listed in the cases; none of them
    // gives an empty name.
    EXPECT_EQ(card->starImageName(), c.badge);
    EXPECT_EQ(card->btnPlay()->isHidden(), !c.voice);
    // A voice clip (voice_dur) narrows the caption from x 20, width 250, to x 60, width 210.
    EXPECT_EQ(card->lbMessage()->frame(), c.caption);
    EXPECT_EQ(card->lbMessage()->text(), "你好");
    // The district button shows only for a non-empty district, and its title gets a leading space.
    EXPECT_EQ(card->btnDistrict()->isHidden(), !c.place);
    EXPECT_EQ(card->btnEnlarge()->frame(), pf::Rect(5, 40, 300, 300));
    EXPECT_EQ(card->shadowView()->frame(), pf::Rect(0, 345, 310, 9));
    if (c.voice) {
      // The play title is voice_dur followed by a double quote.
      EXPECT_EQ(card->btnPlay()->currentTitle(), "3\"");
      // The button plays this picture's clip.
      EXPECT_EQ(card->btnPlay()->audioID(), "55");
      EXPECT_EQ(card->btnPlay()->mid(), "9");
      EXPECT_EQ(card->audioID(), "55");
      EXPECT_EQ(card->mid(), "9");
      EXPECT_EQ(card->btnDistrict()->currentTitle(), " 北京");
    }
  }
}

TEST_F(WallCellsTest, TouchesReachTheScreenWithTheRow) {
  auto d = std::make_shared<Recorder>();
  auto cell = row(picture(R"({"mid":"1","width":"300","height":"300","reply_count":"1","reply":)" + replies(1) + "}"), d);
  // Taps are sent through a window, so the row is added to one first.
  auto w = makeWindow();
  w->addSubview(cell);
  EXPECT_TRUE(w->tapView(cell->headView()->btnFavorite()));
  EXPECT_TRUE(w->tapView(cell->headView()->btnThumbnail()));
  // Builds an entity by materializing parsed JSON; the text must parse, since the parse result is
  // unwrapped with value().
  EXPECT_TRUE(w->tapView(cell->headView()->btnEnlarge()));
  EXPECT_TRUE(w->tapView(cell->commentFirst()));
  // Each tap forwards once, in tap order: favorite to kiss, thumbnail to profile, enlarge to info,
  // first comment line to comment.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"kiss", "profile", "info", "comment"}));
}

TEST_F(WallCellsTest, UploadRowShowsSendingOrFailed) {
  auto d = std::make_shared<Recorder>();
  auto cell = UploadingCell::initWithStyle_reuseIdentifier(pf::TableViewCellStyle::Default, "uploadInfoCell");
  cell->setDelegate(d);
  cell->setFrame({0, 0, 320, 75});
  // A fresh upload row starts in the sending state: progress shown, failed text hidden.
  EXPECT_FALSE(cell->progressView()->isHidden());
  EXPECT_TRUE(cell->failedLabel()->isHidden());

  // The failed state swaps progress and percentage for the failed text and the retry and cancel
  // buttons.
  cell->uploadFailed(true);
  EXPECT_EQ(cell->failedLabel()->text(), "上传失败");
  EXPECT_FALSE(cell->reUploadBtn()->isHidden());
  EXPECT_FALSE(cell->cancelBtn()->isHidden());
  EXPECT_TRUE(cell->progressView()->isHidden());
  EXPECT_TRUE(cell->percentLabel()->isHidden());
  auto w = makeWindow();
  w->addSubview(cell);
  EXPECT_TRUE(w->tapView(cell->reUploadBtn()));
  EXPECT_TRUE(w->tapView(cell->cancelBtn()));
  EXPECT_EQ(d->calls, (std::vector<std::string>{"retry", "cancel"}));

  // Marks the row as finished so prepareForReuse can be seen putting both back to zero.
  cell->progressView()->setProgress(1);
  cell->percentLabel()->setText("100%");
  cell->prepareForReuse();
  EXPECT_EQ(cell->progressView()->progress(), 0);
  EXPECT_EQ(cell->percentLabel()->text(), "0%");
}

}  // namespace
