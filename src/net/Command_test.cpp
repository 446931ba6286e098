/*
 * Checks each endpoint builder against a complete expected URL, then checks the picture side:
 * plain and signed resizing URLs, size texts with their crop numbers, crop rectangles, image
 * cropping and cache paths. Picture-URL tests run in the CommandPictures fixture. Signed URLs are
 * made predictable by setting the test clock, the time offset and the cuid before they are built.
 * Hash values are compared as fixed expected strings.
 */
#include "net/Command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/TestSingletons.h"
#include "net/UTCSync.h"
#include "platform/core/app_home.h"
#include "platform/gfx/image.h"
#include "stats/LoggerManager.h"
#include "tests/support/platform_test.h"

namespace {

// Typed out rather than taken from Command::AppServerBase, so a change to the base constant fails
// every case here.
const std::string B = "http://app.kalimora.example/";

// name labels the case in a failure message; actual is built when the vector is made, before any
// comparison runs.
struct Case {
  const char* name;
  std::string actual;
  std::string expected;
};

TEST(Command, EveryEndpointBuildsItsExactUrl) {
  const std::vector<Case> cases = {
      {"registerAPNS", Command::registerAPNS_withUid("ab12", "7"),
       B + "photos/LOGIC/messenger/register.php?ptoken=ab12&uid=7"},
      {"channelTabSwitch", Command::channelTabSwitch(), B + "photos/LOGIC/message/get_defaultmsgtag.php?"},
      {"getWall city", Command::getWall_start_last_city_count("7", "-1", "0", "110000", 20),
       B + "photos/LOGIC/message/get_wall.php?reqtype=common&uid=7&startid=-1&lastid=0&pid=110000&reqno=20"},
      {"getWall no city", Command::getWall_start_last_city_count("7", "-1", "0", "", 20),
       B + "photos/LOGIC/message/get_wall.php?reqtype=common&uid=7&startid=-1&lastid=0&reqno=20"},
      {"getWall location",
       Command::getWall_start_last_latitude_longitude_count("7", "5", "9", 39.9042, 116.4074, 30),
       B + "photos/LOGIC/message/get_wall.php?reqtype=common&uid=7&startid=5&lastid=9"
           "&latitude=39.904200&longitude=116.407400&reqno=30"},
      {"getCityList", Command::getCityList(), B + "photos/LOGIC/message/get_pid.php?"},
      {"locationCurrentCity", Command::locationCurrentCity_latitude_longitude("7", 31.2304, -121.4737),
       B + "photos/LOGIC/misc/locate.php?uid=7&latitude=31.230400&longitude=-121.473700"},
      {"getAttentionUrl", Command::getAttentionUrl_count_withUser("88", 20, "7"),
       B + "photos/LOGIC/message/get_wall.php?reqtype=follow&startid=88&reqno=20&uid=7"},
      {"kissFromUser", Command::kissFromUser_picture_userID("owner9", "m5", "me7"),
       B + "photos/LOGIC/message/add_kiss.php?uid=me7&mid=m5&muid=owner9"},
      {"getImageInfo", Command::getImageInfo_user_muser("m5", "7", "9"),
       B + "photos/LOGIC/message/get_detail.php?mid=m5&uid=7&muid=9"},
      {"GetPhotoList", Command::GetPhotoList_picture_Len("9", "-1", 12),
       B + "photos/LOGIC/message/get_wall.php?reqtype=private&uid=9&startid=-1&reqno=12"},
      {"GetHeadPersonInfo", Command::GetHeadPersonInfo_Vuid("7", "9"),
       B + "photos/LOGIC/user/get_detail.php?uid=7&tuid=9"},
      {"GetSearchRes", Command::GetSearchRes_Key_Uid_reqno(0, "tom", "7", 20),
       B + "photos/LOGIC/misc/search.php?start=0&keyword=tom&uid=7&reqno=20"},
      {"GetSearchRes escaped", Command::GetSearchRes_Key_Uid_reqno(20, "a&b=c 小", "7", 20),
       B + "photos/LOGIC/misc/search.php?start=20&keyword=a%26b%3Dc%20%E5%B0%8F&uid=7&reqno=20"},
      {"GetDelMessage", Command::GetDelMessage_Uid("m5", "7"), B + "photos/LOGIC/message/delete.php?mid=m5&uid=7"},
      {"GetAddAtten", Command::GetAddAtten_TUid("7", "9"), B + "photos/LOGIC/follow/add.php?uid=7&tuid=9"},
      {"GetDelAtten", Command::GetDelAtten_TUid("7", "9"), B + "photos/LOGIC/follow/delete.php?uid=7&tuid=9"},
      {"getMainRankUrl", Command::getMainRankUrl(), B + "photos/LOGIC/toplist/get_main2.php?ts=1"},
      {"urlRankHot", Command::urlRankHotWithUid_start_size_type("7", "-1", 30, "week"),
       B + "photos/LOGIC/toplist/get2.php?uid=7&startid=-1&reqno=30&reqtype=week"},
      {"urlVotingBanner", Command::urlVotingBannerUid("7"),
       B + "photos/LOGIC/talentshow/get_banner.php?uid=7&reqno=100"},
      {"urlVotingList", Command::urlVotingListUid_count("7", 50),
       B + "photos/LOGIC/talentshow/get_current.php?uid=7&reqno=50"},
      {"tou", Command::tou_picture("7", "m5"),
       B + "photos/LOGIC/talentshow/vote.php?uid=7&mid=m5&appname=rovavozove"},
      {"votingHelp", Command::votingHelp(), B + "photos/LOGIC/talentshow/intro2.php?"},
      {"quitVoting", Command::quitVoting_mid_votingID("7", "m5", "t3"),
       B + "photos/LOGIC/talentshow/quit.php?uid=7&mid=m5&tsid=t3"},
      {"oldVoting", Command::oldVoting_count_start("t3", 40, "-1"),
       B + "photos/LOGIC/talentshow/get.php?tsid=t3&reqno=40&startid=-1"},
      {"countTou", Command::countTou("7"), B + "photos/LOGIC/gift/get_remain.php?uid=7&type=vote"},
      {"urlShowStart", Command::urlShowStart("7"), B + "photos/LOGIC/star/get_anchor_list2.php?uid=7"},
      {"showAllUserID", Command::showAllUserID_users("7", "&data[]=1&data[]=2"),
       B + "photos/LOGIC/user/get_infos.php?uid=7&data[]=1&data[]=2"},
      {"starFormStartId", Command::starFormStartId_size("-1", 21), B + "photos/LOGIC/star/get.php?startid=-1&reqno=21"},
      {"getOrderUrl", Command::getOrderUrl(), B + "photos/LOGIC/trade/order.php?"},
      {"getShangpinUrl", Command::getShangpinUrl_userID("rose", "7"),
       B + "photos/LOGIC/trade/get_pinfo.php?type=rose&uid=7"},
      {"reportPayInfo", Command::reportPayInfo(), B + "photos/LOGIC/trade/app_notify.php?"},
      {"compilerRecommend ignores start", Command::compilerRecommend_start_reqno("7", 40, 20),
       B + "photos/LOGIC/misc/recommend.php?uid=7&start=0&reqno=20"},
      {"uploadItem", Command::uploadItem("7"), B + "photos/LOGIC/message/add.php?uid=7"},
      {"chatRoomAddMsg escaped", Command::chatRoomAddMsg_tuid_anchor_id_content_type("7", "9", "3", "hi&x=1", "1"),
       B + "photos/LOGIC/chatroom/add.php?uid=7&tuid=9&anchor_id=3&content=hi%26x%3D1&type=1"},
      {"chatRoomUpload", Command::chatRoomUpload_client_id_lmid_len_type("7", "c1", "l2", 4000000000u, "2"),
       B + "photos/LOGIC/chatroom/upload.php?uid=7&client_id=c1&lmid=l2&len=4000000000&type=2"},
      {"uploadUserHead", Command::uploadUserHead("7"), B + "photos/LOGIC/user/update_head.php?uid=7"},
      {"nearby", Command::nearbyWithUid_lat_lgt_reqno_startid("7", 39.9042, 116.4074, 20, "-1"),
       B + "photos/LOGIC/misc/nearby.php?uid=7&latitude=39.904200&longitude=116.407400&reqno=20&startid=-1"},
      {"getFlowersInfo", Command::getFlowersInfo("42"), B + "photos/LOGIC/gift/get_remain.php?type=rose&uid=42"},
      {"giveFlowers", Command::giveFlowers_toUid_number("7", "9", "3"),
       B + "photos/LOGIC/gift/add.php?type=rose&uid=7&tuid=9&num=3"},
      {"shareLog", Command::shareLogWithUid_channel("7", "wx"),
       B + "photos/LOGIC/misc/share_credit.php?&uid=7&channel[]=wx"},
      {"uploadSyncLog", Command::uploadSyncLogWithUid_channel("7", "wb"),
       B + "photos/LOGIC/misc/sync_credit.php?&uid=7&channel=wb"},
  };
  // Each mismatch is reported separately under its name, and the loop goes on through the
  // remaining cases.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Uses the same time and source as the signed URL in the resizing test below, so the same di
// string appears there.
TEST(Command, SignatureIsMd5OfSaltTimeAndSource) {
  // Worked example, computed independently: md5("kalimorasig" "1700000000" src).
  EXPECT_EQ(Command::getDi_srcUrl("1700000000", "http://img.kalimora.example/it//u=1001&fm=17"),
            "7aa47f46e77c89b36fb5046e13124c2e");
}

class CommandPictures : public kltest::PlatformTest {
 protected:
  // Each test starts from a new UTCSync instance and ends by resetting the app singletons, so the
  // hosts, offset and cuid it sets do not reach other tests.
  CommandPictures() { UTCSync::resetInstance(); }
  ~CommandPictures() override { apptest::resetAppSingletons(); }
};

TEST_F(CommandPictures, PlainPictureUrlIgnoresSizeAndHeadFlag) {
  UTCSync::instance()->setImageUrl("http://pics.test/");
  const std::string expected = "http://pics.test/it//u=1001&fm=17";
  EXPECT_EQ(Command::getImageUrlWithID_imageSize_isEdit_isHead("1001", "b200_200", false, false), expected);
  // A different size and isHead = true both give the same source URL, since neither is used
  // without isEdit.
  EXPECT_EQ(Command::getImageUrlWithID_imageSize_isEdit_isHead("1001", "other", false, true), expected);
}

TEST_F(CommandPictures, ResizedUrlIsSignedWithServerTimeAndKeepsSourceLast) {
  // 1700000100.4 on the device with an offset of -100 gives sec = 1700000000: the offset is added
  // and the fraction dropped.
  clock().set(1700000100.4);
  UTCSync::instance()->setDeltaTime(-100);
  LoggerManager::sharedLoggerManager()->setCuid("c0ffee");  // server clock 100 s behind the device
  const std::string src = "http://img.kalimora.example/it//u=1001&fm=17";
  std::string url = Command::getImageUrlWithID_imageSize_isEdit_isHead("1001", "b200_200", true, false);
  // No image host is set in this test, so the source and the resizing base come from UTCSync's
  // starting state; the source matches the one signed in the signature test.
  std::string head = "http://imgcomp.kalimora.example/resize.php?&rovavozove_image&wh_rate=null&appname=rovavozove"
                     "&size=b200_200&quality=90&sec=1700000000&di=7aa47f46e77c89b36fb5046e13124c2e&cuid=c0ffee&src=";
  EXPECT_EQ(url, head + src);

  std::string headUrl = Command::getImageUrlWithID_imageSize_isEdit_isHead("1001", "b60_60", true, true);
  // With isHead, only the marker block changes; the size still follows it as given.
  EXPECT_NE(headUrl.find("resize.php?&fottrelaios_head&wh_rate=null&appname=rovavozove&size=b60_60&"),
            std::string::npos);

  // One second later only the dynamic part between "&sec" and "&src" changes.
  clock().advance(1);
  // Advancing one second changes sec and therefore di.
  std::string later = Command::getImageUrlWithID_imageSize_isEdit_isHead("1001", "b200_200", true, false);
  // cut drops everything from "&sec" up to "&src" (the sec, di and cuid pairs), so the comparison
  // covers the rest of the URL.
  auto cut = [](const std::string& u) {
    auto a = u.find("&sec"), b = u.find("&src");
    return u.substr(0, a) + u.substr(b);
  };
  EXPECT_NE(later, url);
  EXPECT_EQ(cut(later), cut(url));
  // The new signature is for time 1700000001 with the same source.
  EXPECT_NE(later.find("&sec=1700000001&di=75fdef70a4c0152f27f2842a545c38ce&"), std::string::npos);
}

TEST(Command, SizeTextsCropToTheWantedRatio) {
  // 640x480 to a square: r = 1 is below 640/480, so a centred 480x480 crop starts at x = 80.
  EXPECT_EQ(Command::currentWidth_height_targetWidth_height(640, 480, 200, 200),
            "b200_200&cut_x=80.000000&cut_y=0.000000&cut_w=480.000000&cut_h=480.000000");
  // 480x640 to a square: r = 1 is not below 0.75, so the top 480x480 is kept.
  EXPECT_EQ(Command::currentWidth_height_targetWidth_height(480, 640, 200, 200),
            "b200_200&cut_x=0.000000&cut_y=0.000000&cut_w=480.000000&cut_h=480.000000");
  // The size text truncates 150.9 to 150, but the crop uses the exact ratio: 400/1.509 =
  // 265.076209.
  EXPECT_EQ(Command::currentFWidth_height_targetWidth_height(400, 400, 150.9, 100),
            "f150_100&cut_x=0.000000&cut_y=0.000000&cut_w=400.000000&cut_h=265.076209");
  // A target width of 1e30 is out of int range, so the size text shows 0, while the crop still
  // uses 1e30: cut_h = 640/1e30 prints as 0.000000.
  EXPECT_EQ(Command::currentWidth_height_targetWidth_height(640, 480, 1e30, 1),
            "b0_1&cut_x=0.000000&cut_y=0.000000&cut_w=640.000000&cut_h=0.000000");
}

// A zero side has no shape to crop to: the plain size, never "nan" or "inf" in the URL.
TEST(Command, SizeTextsOfAZeroSideAskForNoCrop) {
  // Covers zero target sides, zero source sides, a negative source side and a NaN one; each yields
  // just the truncated target size.
  struct Case {
    double W, H, w, h;
    const char* text;
  } cases[] = {{640, 480, 0, 0, "b0_0"},     {640, 480, 0, 200, "b0_200"}, {640, 480, 200, 0, "b200_0"},
               {0, 0, 200, 200, "b200_200"}, {0, 480, 150, 150, "b150_150"}, {640, 0, 150, 150, "b150_150"},
               {-640, 480, 150, 150, "b150_150"}, {std::nan(""), 480, 150, 150, "b150_150"}};
  for (const Case& c : cases) {
    std::string text = Command::currentWidth_height_targetWidth_height(c.W, c.H, c.w, c.h);
    EXPECT_EQ(text, c.text) << c.W << " x " << c.H << " to " << c.w << " x " << c.h;
    // The lower-case searches catch the text that %f prints for NaN or infinity.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  }
  // The same rule holds for the 'f' builder.
  EXPECT_EQ(Command::currentFWidth_height_targetWidth_height(640, 480, 0, 0), "f0_0");
}

TEST(Command, CropRectangles) {
  using R = pf::Rect;
  // Compares all four fields exactly; every expected value here is exactly representable.
  auto eq = [](const R& a, const R& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
  };
  // 300x200 centres the square at x = 50; 200x300 keeps the top 200x200.
  EXPECT_TRUE(eq(Command::imageSquareSizeWithOriginWidth_height(300, 200), R(50, 0, 200, 200)));
  EXPECT_TRUE(eq(Command::imageSquareSizeWithOriginWidth_height(200, 300), R(0, 0, 200, 200)));
  // Taller than wanted: cut from the top; wider: centred; no ratio: the whole picture.
  EXPECT_TRUE(eq(Command::imageSquareSizeWithOriginWidth_height_toHWRatio(100, 300, 2), R(0, 0, 100, 200)));
  // 300x100 with ratio 0.5: 100/300 is not above 0.5, so w = 100/0.5 = 200, centred at x = 50.
  EXPECT_TRUE(eq(Command::imageSquareSizeWithOriginWidth_height_toHWRatio(300, 100, 0.5), R(50, 0, 200, 100)));
  // Width 0 and ratio 0 skip both branches and return the input sides unchanged.
  EXPECT_TRUE(eq(Command::imageSquareSizeWithOriginWidth_height_toHWRatio(0, 100, 0), R(0, 0, 0, 100)));
}

TEST(Command, ResizeImageCutsSquaresAndRatios) {
  // Null input gives null from both functions before any ratio is looked at.
  EXPECT_EQ(Command::resizeImage(nullptr), nullptr);
  EXPECT_EQ(Command::resizeImage_withHWRatio(nullptr, 2), nullptr);
  auto square = pf::Image::create(40, 40);
  ASSERT_TRUE(square);
  // A square image comes back as the very same shared pointer.
  EXPECT_EQ(Command::resizeImage(square), square);

  auto wide = pf::Image::create(60, 40);
  // 60x40 is cut to its centred 40x40 square.
  auto cut = Command::resizeImage(wide);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pixelWidth(), 40);
  EXPECT_EQ(cut->pixelHeight(), 40);

  // 40x100 with ratio 1.5: 100/40 = 2.5 is above 1.5, so the top 40x60 is kept.
  auto tall = Command::resizeImage_withHWRatio(pf::Image::create(40, 100), 1.5);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->pixelWidth(), 40);
  EXPECT_EQ(tall->pixelHeight(), 60);
  // Ratio 1 takes the square path, so the 60x40 image comes back 40 wide.
  auto sameAsSquare = Command::resizeImage_withHWRatio(wide, 1);
  ASSERT_TRUE(sameAsSquare);
  EXPECT_EQ(sameAsSquare->pixelWidth(), 40);
}

TEST(Command, PhotoCachePathIsMd5OfIdAndSize) {
  // The expected path is built from pf::AppHome::caches() inside the same TempHome scope, so it
  // follows wherever that scope puts the caches folder.
  kltest::TempHome home;
  // The file name is the MD5 of "1001b200_200", the id and the size joined directly.
  EXPECT_EQ(Command::getFilePathForPhoto_imageSize("1001", "b200_200"),
            pf::AppHome::caches() + "/ImageCache/f7efbe3e5ace513d6c71b827cd3fb10e");
}

}  // namespace

// Ids and cursors come from the server: an "&" or "#" in one stays inside its own value.
TEST(Command, ServerIdsCannotAddOrCutParameters) {
  // Taken from the constant itself, unlike B above.
  const std::string B = std::string(Command::AppServerBase);
  // Expected escapes: a space becomes %20, "#" %23, "&" %26 and "=" %3D, so each value stays
  // inside its own key.
  EXPECT_EQ(Command::kissFromUser_picture_userID("o&uid=1", "m#5", "me 7"),
            B + "photos/LOGIC/message/add_kiss.php?uid=me%207&mid=m%235&muid=o%26uid%3D1");
  // A cursor holding "&pid=9" stays inside startid, so the real pid pair is the only one.
  EXPECT_EQ(Command::getWall_start_last_city_count("7", "1&pid=9", "2#x", "110000", 20),
            B + "photos/LOGIC/message/get_wall.php?reqtype=common&uid=7&startid=1%26pid%3D9&lastid=2%23x&pid=110000&reqno=20");
}

TEST_F(CommandPictures, PictureIdsStayInsideTheSource) {
  UTCSync::instance()->setImageUrl("http://pics.test/");
  // The escaped id leaves "&fm=17" as the only fm pair.
  EXPECT_EQ(Command::getImageUrlWithID_imageSize_isEdit_isHead("1001&fm=0#", "b200_200", false, false),
            "http://pics.test/it//u=1001%26fm%3D0%23&fm=17");
  // The resizing URL keeps its source last and as built, the id escaped inside it.
  std::string url = Command::getImageUrlWithID_imageSize_isEdit_isHead("1&x", "b200_200", true, false);
  // After "&src=" the source appears unescaped as a whole, while the id inside it is still escaped
  // once.
  EXPECT_EQ(url.substr(url.find("&src=")), "&src=" + UTCSync::instance()->imageUrl() + "it//u=1%26x&fm=17");
}
