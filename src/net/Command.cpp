/*
 * Builds the app server's endpoint URLs by concatenating the base, a fixed path and query pairs,
 * and builds picture URLs, signed resizing-service URLs, crop geometry and picture-cache paths.
 * Ids, cursors and user text go through urlEncode::encodeURL, counts through std::to_string, and
 * coordinates through fixed six-decimal text, so each endpoint function is a plain string build
 * with no state of its own. The picture functions read the picture host, resizing host and time
 * offset from the UTCSync instance, and the cuid from LoggerManager, on each call, so their
 * results follow changes to those.
 */
#include "net/Command.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>

#include "common/FileOperation.h"
#include "common/urlEncode.h"
#include "net/UTCSync.h"
#include "platform/gfx/image.h"
#include "stats/LoggerManager.h"

namespace {

// Copied into a std::string on each call so the endpoint builders can chain operator+ from it.
std::string base() { return std::string(Command::AppServerBase); }

// Takes long long so both the int counts and truncInt's results print as plain decimal text, e.g.
// 20 -> "20".
std::string num(long long n) { return std::to_string(n); }

// An id or cursor as a query value: it comes from the server (or the stored session), and a "&"
// or "#" in it must not add or cut parameters.
std::string q(const std::string& value) { return urlEncode::encodeURL(value); }

// "%f": fixed notation with six decimals (39.9042 -> "39.904200").
std::string fixed(double d) {
  // The longest %f text of any finite double is a little over 300 characters, so 512 holds every
  // value without truncation; NaN and infinity print as short words.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", d);
  return buf;
}

// "%i" of a float: truncated, with values that do not fit an int read as 0 instead of the
// undefined conversion.
int truncInt(double d) {
  // The upper bound is 2^31 itself and the lower one 2^31+1 below zero, so every double that
  // truncates into int's range passes: -2147483648.7 becomes INT_MIN, 2147483647.9 gives
  // 2147483647, and 1e30 and NaN give 0.
  if (!std::isfinite(d) || d >= 2147483648.0 || d <= -2147483649.0) return 0;
  return static_cast<int>(d);
}

// lead is the size-kind letter; W and H are the source picture's sides and w and h the wanted
// ones. The size part always uses the truncated target sides, while the crop below uses the exact
// ones.
std::string sizeText(char lead, double W, double H, double w, double h) {
  std::string size = std::string(1, lead) + num(truncInt(w)) + "_" + num(truncInt(h));
  // A side that is zero (a picture whose size the server left out, an empty target) gives no
  // shape to crop to: ask for the plain size rather than a crop of "nan" or of nothing.
  auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  if (!usable(W) || !usable(H) || !usable(w) || !usable(h)) return size;
  // r is the wanted width/height ratio; comparing it with the source's W/H decides which side the
  // crop keeps whole.
  double r = w / h;
  double cropW, cropH, x;
  // Example: 640x480 to 200x200 gives r = 1 < 1.333, so the crop is 480 wide and the full 480
  // high, starting at x = (640-480)/2 = 80.
  if (r < W / H) {  // wider than wanted: centre horizontally
    cropW = H * r;
    cropH = H;
    x = (W - cropW) / 2;
  } else {  // taller than wanted: keep the top
    // Example: 400x400 to 150.9x100 gives r = 1.509, not below 1, so the full 400 width is kept
    // and the height becomes 400/1.509 = 265.076209 from the top.
    cropW = W;
    cropH = W / r;
    x = 0;
  }
  // cut_y is always 0: horizontal crops are centred, and vertical ones start at the top edge.
  return size + "&cut_x=" + fixed(x) + "&cut_y=" + fixed(0) + "&cut_w=" + fixed(cropW) + "&cut_h=" + fixed(cropH);
}

}  // namespace

std::string Command::registerAPNS_withUid(const std::string& token, const std::string& uid) {
  // Tokens and ids go through q, so a token containing "&" stays one ptoken value.
  return base() + "photos/LOGIC/messenger/register.php?" + "ptoken=" + q(token) + "&uid=" + q(uid);
}

std::string Command::channelTabSwitch() {
  return base() + "photos/LOGIC/message/get_defaultmsgtag.php?";
}

std::string Command::getWall_start_last_city_count(const std::string& uid, const std::string& start,
                                                   const std::string& last, const std::string& city,
                                                   int count) {
  std::string url = base() + "photos/LOGIC/message/get_wall.php?reqtype=common" + "&uid=" + q(uid) +
                    "&startid=" + q(start) + "&lastid=" + q(last);
  // An empty city omits the pid pair entirely rather than sending an empty pid; otherwise the pair
  // sits between lastid and reqno.
  if (!city.empty()) url += "&pid=" + q(city);
  return url + "&reqno=" + num(count);
}

std::string Command::getWall_start_last_latitude_longitude_count(const std::string& uid,
                                                                 const std::string& start,
                                                                 const std::string& last,
                                                                 double latitude, double longitude,
                                                                 int count) {
  // Coordinates use fixed(), so they always carry six decimals: 39.9042 is sent as 39.904200, and
  // negatives keep their sign.
  return base() + "photos/LOGIC/message/get_wall.php?reqtype=common" + "&uid=" + q(uid) + "&startid=" +
         q(start) + "&lastid=" + q(last) + "&latitude=" + fixed(latitude) + "&longitude=" + fixed(longitude) +
         "&reqno=" + num(count);
}

std::string Command::getCityList() { return base() + "photos/LOGIC/message/get_pid.php?"; }

std::string Command::locationCurrentCity_latitude_longitude(const std::string& uid, double latitude,
                                                            double longitude) {
  return base() + "photos/LOGIC/misc/locate.php?" + "uid=" + q(uid) + "&latitude=" + fixed(latitude) +
         "&longitude=" + fixed(longitude);
}

std::string Command::getAttentionUrl_count_withUser(const std::string& start, int count,
                                                    const std::string& uid) {
  return base() + "photos/LOGIC/message/get_wall.php?reqtype=follow" + "&startid=" + q(start) +
         "&reqno=" + num(count) + "&uid=" + q(uid);
}

std::string Command::kissFromUser_picture_userID(const std::string& owner, const std::string& mid,
                                                 const std::string& uid) {
  return base() + "photos/LOGIC/message/add_kiss.php?" + "uid=" + q(uid) + "&mid=" + q(mid) + "&muid=" + q(owner);
}

std::string Command::getImageInfo_user_muser(const std::string& mid, const std::string& uid,
                                             const std::string& muid) {
  return base() + "photos/LOGIC/message/get_detail.php?" + "mid=" + q(mid) + "&uid=" + q(uid) + "&muid=" + q(muid);
}

std::string Command::GetPhotoList_picture_Len(const std::string& uid, const std::string& start, int count) {
  return base() + "photos/LOGIC/message/get_wall.php?" + "reqtype=private&uid=" + q(uid) + "&startid=" +
         q(start) + "&reqno=" + num(count);
}

std::string Command::GetHeadPersonInfo_Vuid(const std::string& uid, const std::string& tuid) {
  return base() + "photos/LOGIC/user/get_detail.php?" + "uid=" + q(uid) + "&tuid=" + q(tuid);
}

std::string Command::GetSearchRes_Key_Uid_reqno(int start, const std::string& keyword,
                                                const std::string& uid, int count) {
  // start is numeric, so only the keyword and uid need escaping; the keyword is escaped the same
  // way q does it, e.g. "a&b=c" becomes a%26b%3Dc.
  return base() + "photos/LOGIC/misc/search.php?" + "start=" + num(start) + "&keyword=" +
         urlEncode::encodeURL(keyword) + "&uid=" + q(uid) + "&reqno=" + num(count);
}

std::string Command::GetDelMessage_Uid(const std::string& mid, const std::string& uid) {
  return base() + "photos/LOGIC/message/delete.php?" + "mid=" + q(mid) + "&uid=" + q(uid);
}

std::string Command::GetAddAtten_TUid(const std::string& uid, const std::string& tuid) {
  return base() + "photos/LOGIC/follow/add.php?" + "uid=" + q(uid) + "&tuid=" + q(tuid);
}

std::string Command::GetDelAtten_TUid(const std::string& uid, const std::string& tuid) {
  return base() + "photos/LOGIC/follow/delete.php?" + "uid=" + q(uid) + "&tuid=" + q(tuid);
}

std::string Command::getMainRankUrl() { return base() + "photos/LOGIC/toplist/get_main2.php?" + "ts=1"; }

std::string Command::urlRankHotWithUid_start_size_type(const std::string& uid, const std::string& start,
                                                       int count, const std::string& type) {
  return base() + "photos/LOGIC/toplist/get2.php?" + "uid=" + q(uid) + "&startid=" + q(start) + "&reqno=" +
         num(count) + "&reqtype=" + q(type);
}

std::string Command::urlVotingBannerUid(const std::string& uid) {
  // The banner count is fixed at 100 rather than taken from a parameter.
  return base() + "photos/LOGIC/talentshow/get_banner.php?" + "uid=" + q(uid) + "&reqno=100";
}

std::string Command::urlVotingListUid_count(const std::string& uid, int count) {
  return base() + "photos/LOGIC/talentshow/get_current.php?" + "uid=" + q(uid) + "&reqno=" + num(count);
}

std::string Command::tou_picture(const std::string& uid, const std::string& mid) {
  return base() + "photos/LOGIC/talentshow/vote.php?" + "uid=" + q(uid) + "&mid=" + q(mid) +
         "&appname=rovavozove";
}

std::string Command::votingHelp() { return base() + "photos/LOGIC/talentshow/intro2.php?"; }

std::string Command::quitVoting_mid_votingID(const std::string& uid, const std::string& mid,
                                             const std::string& tsid) {
  return base() + "photos/LOGIC/talentshow/quit.php?" + "uid=" + q(uid) + "&mid=" + q(mid) + "&tsid=" + q(tsid);
}

std::string Command::oldVoting_count_start(const std::string& tsid, int count, const std::string& start) {
  return base() + "photos/LOGIC/talentshow/get.php?" + "tsid=" + q(tsid) + "&reqno=" + num(count) +
         "&startid=" + q(start);
}

std::string Command::countTou(const std::string& uid) {
  return base() + "photos/LOGIC/gift/get_remain.php?" + "uid=" + q(uid) + "&type=vote";
}

std::string Command::urlShowStart(const std::string& uid) {
  return base() + "photos/LOGIC/star/get_anchor_list2.php?" + "uid=" + q(uid);
}

std::string Command::showAllUserID_users(const std::string& uid, const std::string& users) {
  // users is appended as given, not escaped, so the "&" separators of its "&data[]=" pieces stay
  // separate parameters.
  return base() + "photos/LOGIC/user/get_infos.php?" + "uid=" + q(uid) + users;
}

std::string Command::starFormStartId_size(const std::string& start, int count) {
  return base() + "photos/LOGIC/star/get.php?" + "startid=" + q(start) + "&reqno=" + num(count);
}

std::string Command::getOrderUrl() { return base() + "photos/LOGIC/trade/order.php?"; }

std::string Command::getShangpinUrl_userID(const std::string& type, const std::string& uid) {
  return base() + "photos/LOGIC/trade/get_pinfo.php?" + "type=" + q(type) + "&uid=" + q(uid);
}

std::string Command::reportPayInfo() { return base() + "photos/LOGIC/trade/app_notify.php?"; }

std::string Command::compilerRecommend_start_reqno(const std::string& uid, int /*start*/, int count) {
  // start is always sent as 0, whatever is passed.
  return base() + "photos/LOGIC/misc/recommend.php?" + "uid=" + q(uid) + "&start=0&reqno=" + num(count);
}

std::string Command::uploadItem(const std::string& uid) {
  return base() + "photos/LOGIC/message/add.php?" + "uid=" + q(uid);
}

std::string Command::chatRoomAddMsg_tuid_anchor_id_content_type(const std::string& uid,
                                                                const std::string& tuid,
                                                                const std::string& anchorId,
                                                                const std::string& content,
                                                                const std::string& type) {
  // content is free user text and gets the same escaping as the ids, so "hi&x=1" is sent as
  // hi%26x%3D1.
  return base() + "photos/LOGIC/chatroom/add.php?" + "uid=" + q(uid) + "&tuid=" + q(tuid) + "&anchor_id=" +
         q(anchorId) + "&content=" + urlEncode::encodeURL(content) + "&type=" + q(type);
}

std::string Command::chatRoomUpload_client_id_lmid_len_type(const std::string& uid,
                                                            const std::string& clientId,
                                                            const std::string& lmid, unsigned len,
                                                            const std::string& type) {
  // len is printed from unsigned, so sizes up to 4294967295 appear exactly, e.g. 4000000000.
  return base() + "photos/LOGIC/chatroom/upload.php?" + "uid=" + q(uid) + "&client_id=" + q(clientId) +
         "&lmid=" + q(lmid) + "&len=" + std::to_string(len) + "&type=" + q(type);
}

std::string Command::uploadUserHead(const std::string& uid) {
  return base() + "photos/LOGIC/user/update_head.php?" + "uid=" + q(uid);
}

std::string Command::nearbyWithUid_lat_lgt_reqno_startid(const std::string& uid, double latitude,
                                                         double longitude, int count,
                                                         const std::string& start) {
  return base() + "photos/LOGIC/misc/nearby.php?" + "uid=" + q(uid) + "&latitude=" + fixed(latitude) +
         "&longitude=" + fixed(longitude) + "&reqno=" + num(count) + "&startid=" + q(start);
}

std::string Command::getFlowersInfo(const std::string& uid) {
  // Here type=rose comes first, so uid follows as "&uid" right after the fixed pair.
  return base() + "photos/LOGIC/gift/get_remain.php?type=rose" + "&uid=" + q(uid);
}

std::string Command::giveFlowers_toUid_number(const std::string& uid, const std::string& tuid,
                                              const std::string& number) {
  return base() + "photos/LOGIC/gift/add.php?type=rose" + "&uid=" + q(uid) + "&tuid=" + q(tuid) + "&num=" + q(number);
}

std::string Command::shareLogWithUid_channel(const std::string& uid, const std::string& channel) {
  // The path's "?" is followed directly by "&uid", leaving an empty first segment in the query;
  // the channel key is sent as channel[].
  return base() + "photos/LOGIC/misc/share_credit.php?" + "&uid=" + q(uid) + "&channel[]=" + q(channel);
}

std::string Command::uploadSyncLogWithUid_channel(const std::string& uid, const std::string& channel) {
  return base() + "photos/LOGIC/misc/sync_credit.php?" + "&uid=" + q(uid) + "&channel=" + q(channel);
}

// ---- Pictures.

std::string Command::getImageUrlWithID_imageSize_isEdit_isHead(const std::string& pictureId,
                                                               const std::string& size, bool isEdit,
                                                               bool isHead) {
  // The instance is read once and used for both the source host and the resizing host.
  auto sync = UTCSync::instance();
  // The id is escaped so that "&" or "#" in it cannot add parameters or end the source; fm=17 is a
  // fixed pair.
  std::string src = sync->imageUrl() + "it//u=" + q(pictureId) + "&fm=17";
  // Without isEdit, the size and isHead arguments are ignored and the bare source is returned.
  if (!isEdit) return src;
  // sec must be the same text in the signature and in the sec pair, so it is fetched once and
  // reused for both.
  std::string sec = UTCSync::getCurrentTime();
  std::string di = getDi_srcUrl(sec, src);
  std::string cuidPart = "&cuid=" + LoggerManager::sharedLoggerManager()->cuid();
  // isHead only picks which of the two fixed marker blocks follows the resizing base; size is
  // inserted unescaped.
  const char* kind = isHead ? "&fottrelaios_head&wh_rate=null&appname=rovavozove"
                            : "&rovavozove_image&wh_rate=null&appname=rovavozove";
  // The service reads everything after "src=" as the source, so it stays last and unescaped.
  return sync->compUrl() + kind + "&size=" + size + "&quality=90&sec=" + sec + "&di=" + di + cuidPart +
         "&src=" + src;
}

std::string Command::getDi_srcUrl(const std::string& time, const std::string& srcUrl) {
  // Salt, time and URL are concatenated with no separators before hashing, so changing their order
  // or adding a separator changes every signature.
  return FileOperation::MD5(std::string(kSigningSalt) + time + srcUrl);
}

std::string Command::currentWidth_height_targetWidth_height(double width, double height,
                                                            double targetWidth, double targetHeight) {
  // The lead letter, 'b' here and 'f' below, is the only difference between the two size-text
  // builders.
  return sizeText('b', width, height, targetWidth, targetHeight);
}

std::string Command::currentFWidth_height_targetWidth_height(double width, double height,
                                                             double targetWidth, double targetHeight) {
  return sizeText('f', width, height, targetWidth, targetHeight);
}

pf::Rect Command::imageSquareSizeWithOriginWidth_height(double width, double height) {
  // A portrait or square picture keeps its top square: width x width from the origin.
  if (width <= height) return {0, 0, width, width};
  // A landscape picture is centred: 300x200 gives x = (300-200)/2 = 50 and a 200x200 square.
  return {(width - height) / 2, 0, height, height};
}

pf::Rect Command::imageSquareSizeWithOriginWidth_height_toHWRatio(double width, double height,
                                                                  double ratio) {
  // ratio is height/width; a picture taller than that keeps its full width and its top width*ratio
  // rows, e.g. 100x300 with ratio 2 gives 100x200 at the origin. The width > 0 test keeps the
  // division defined.
  if (width > 0 && height / width > ratio) return {0, 0, width, width * ratio};
  // Otherwise the full height is kept and the width narrowed to height/ratio, centred: 300x100
  // with ratio 0.5 gives w = 200 at x = 50.
  if (ratio > 0) {
    double w = height / ratio;
    return {(width - w) / 2, 0, w, height};
  }
  // With no positive ratio, the whole picture is returned as the rectangle.
  return {0, 0, width, height};
}

std::shared_ptr<pf::Image> Command::resizeImage(const std::shared_ptr<pf::Image>& image) {
  // A null image and a failed upright conversion both give null instead of a crop.
  if (!image) return nullptr;
  // The sides are read from the upright copy, so the crop rectangle matches the pixels it is
  // applied to.
  auto upright = image->upright();
  if (!upright) return nullptr;
  double w = upright->pixelWidth(), h = upright->pixelHeight();
  // Square input is returned as the same object it was given, not as the upright copy.
  if (w == h) return image;
  return upright->cropped(imageSquareSizeWithOriginWidth_height(w, h));
}

std::shared_ptr<pf::Image> Command::resizeImage_withHWRatio(const std::shared_ptr<pf::Image>& image,
                                                            double ratio) {
  if (!image) return nullptr;
  // A ratio of exactly 1 goes through the square path, so square input is returned unchanged here
  // too.
  if (ratio == 1) return resizeImage(image);
  auto upright = image->upright();
  if (!upright) return nullptr;
  return upright->cropped(
      imageSquareSizeWithOriginWidth_height_toHWRatio(upright->pixelWidth(), upright->pixelHeight(), ratio));
}

std::string Command::getFilePathForPhoto_imageSize(const std::string& pictureId, const std::string& size) {
  // The two parts are hashed as one text, joined on the stack when they fit (a wall page asks
  // for two paths a picture).
  char joined[256];
  // Both branches hash the id followed by the size with nothing between, so a given pair maps to
  // the same file name whichever branch runs; pairs of up to 256 bytes fit the buffer.
  if (pictureId.size() + size.size() <= sizeof joined) {
    std::memcpy(joined, pictureId.data(), pictureId.size());
    std::memcpy(joined + pictureId.size(), size.data(), size.size());
    const std::string_view text(joined, pictureId.size() + size.size());
    return FileOperation::getImagePath_folderType(FileOperation::MD5(text), FolderTypeImageCache);
  }
  // Longer pairs are joined on the heap; the hash and folder are the same as above.
  return FileOperation::getImagePath_folderType(FileOperation::MD5(pictureId + size), FolderTypeImageCache);
}
