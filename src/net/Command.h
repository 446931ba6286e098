// The first catalogue of the app server's endpoints, picture URLs, the resizing service's signed
// URLs, crop rectangles and the picture cache's file names.
//
// Every operation is a pure class-level function: any thread. Endpoint URLs are AppServerBase +
// path + query, built literally; values are inserted as given except user-typed text (search
// keywords, chat contents), which is escaped with urlEncode::encodeURL so that "&" or "=" in it
// cannot break the query. The picture and resizing bases are read from UTCSync on every call.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/geometry.h"

namespace pf {
class Image;
}

class Command {
 public:
  // The app server's base; every endpoint path is appended to it directly.
  static constexpr std::string_view AppServerBase = "http://app.kalimora.example/";
  // Shared with the resizing service, which checks the signature `di`.
  static constexpr std::string_view kSigningSalt = "kalimorasig";

  // ---- Endpoints.
  static std::string registerAPNS_withUid(const std::string& token, const std::string& uid);
  static std::string channelTabSwitch();
  // Leaves out the pid key when `city` is empty.
  static std::string getWall_start_last_city_count(const std::string& uid, const std::string& start,
                                                   const std::string& last, const std::string& city,
                                                   int count);
  static std::string getWall_start_last_latitude_longitude_count(const std::string& uid,
                                                                 const std::string& start,
                                                                 const std::string& last,
                                                                 double latitude, double longitude,
                                                                 int count);
  static std::string getCityList();
  static std::string locationCurrentCity_latitude_longitude(const std::string& uid, double latitude,
                                                            double longitude);
  static std::string getAttentionUrl_count_withUser(const std::string& start, int count,
                                                    const std::string& uid);
  // uid is the signed-in user (third), muid the picture's owner (first).
  static std::string kissFromUser_picture_userID(const std::string& owner, const std::string& mid,
                                                 const std::string& uid);
  static std::string getImageInfo_user_muser(const std::string& mid, const std::string& uid,
                                             const std::string& muid);
  static std::string GetPhotoList_picture_Len(const std::string& uid, const std::string& start, int count);
  static std::string GetHeadPersonInfo_Vuid(const std::string& uid, const std::string& tuid);
  static std::string GetSearchRes_Key_Uid_reqno(int start, const std::string& keyword,
                                                const std::string& uid, int count);
  static std::string GetDelMessage_Uid(const std::string& mid, const std::string& uid);
  static std::string GetAddAtten_TUid(const std::string& uid, const std::string& tuid);
  static std::string GetDelAtten_TUid(const std::string& uid, const std::string& tuid);
  static std::string getMainRankUrl();
  static std::string urlRankHotWithUid_start_size_type(const std::string& uid, const std::string& start,
                                                       int count, const std::string& type);
  static std::string urlVotingBannerUid(const std::string& uid);
  static std::string urlVotingListUid_count(const std::string& uid, int count);
  static std::string tou_picture(const std::string& uid, const std::string& mid);
  static std::string votingHelp();
  static std::string quitVoting_mid_votingID(const std::string& uid, const std::string& mid,
                                             const std::string& tsid);
  static std::string oldVoting_count_start(const std::string& tsid, int count, const std::string& start);
  static std::string countTou(const std::string& uid);
  static std::string urlShowStart(const std::string& uid);
  // `users` is a ready-made suffix of "&data[]=<id>" pieces.
  static std::string showAllUserID_users(const std::string& uid, const std::string& users);
  static std::string starFormStartId_size(const std::string& start, int count);
  static std::string getOrderUrl();
  static std::string getShangpinUrl_userID(const std::string& type, const std::string& uid);
  static std::string reportPayInfo();
  // The start argument is not used: the only caller asks for the first page.
  static std::string compilerRecommend_start_reqno(const std::string& uid, int start, int count);
  static std::string uploadItem(const std::string& uid);
  static std::string chatRoomAddMsg_tuid_anchor_id_content_type(const std::string& uid,
                                                                const std::string& tuid,
                                                                const std::string& anchorId,
                                                                const std::string& content,
                                                                const std::string& type);
  static std::string chatRoomUpload_client_id_lmid_len_type(const std::string& uid,
                                                            const std::string& clientId,
                                                            const std::string& lmid, unsigned len,
                                                            const std::string& type);
  static std::string uploadUserHead(const std::string& uid);
  static std::string nearbyWithUid_lat_lgt_reqno_startid(const std::string& uid, double latitude,
                                                         double longitude, int count,
                                                         const std::string& start);
  static std::string getFlowersInfo(const std::string& uid);
  static std::string giveFlowers_toUid_number(const std::string& uid, const std::string& tuid,
                                              const std::string& number);
  static std::string shareLogWithUid_channel(const std::string& uid, const std::string& channel);
  static std::string uploadSyncLogWithUid_channel(const std::string& uid, const std::string& channel);

  // ---- Pictures.
  // The picture's URL on the picture host; with isEdit, its resized copy from the resizing
  // service, signed with the server-corrected time.
  static std::string getImageUrlWithID_imageSize_isEdit_isHead(const std::string& pictureId,
                                                               const std::string& size, bool isEdit,
                                                               bool isHead);
  // Lower-case hexadecimal MD5 of salt + time + source URL.
  static std::string getDi_srcUrl(const std::string& time, const std::string& srcUrl);
  // Size texts asking the resizing service for a crop of the wanted aspect ratio.
  static std::string currentWidth_height_targetWidth_height(double width, double height,
                                                            double targetWidth, double targetHeight);
  static std::string currentFWidth_height_targetWidth_height(double width, double height,
                                                             double targetWidth, double targetHeight);
  static pf::Rect imageSquareSizeWithOriginWidth_height(double width, double height);
  // `ratio` is height / width.
  static pf::Rect imageSquareSizeWithOriginWidth_height_toHWRatio(double width, double height,
                                                                  double ratio);
  static std::shared_ptr<pf::Image> resizeImage(const std::shared_ptr<pf::Image>& image);
  static std::shared_ptr<pf::Image> resizeImage_withHWRatio(const std::shared_ptr<pf::Image>& image,
                                                            double ratio);
  // Caches/ImageCache/<MD5 of the id followed by the size text>.
  static std::string getFilePathForPhoto_imageSize(const std::string& pictureId, const std::string& size);

 private:
  Command() = delete;
};
