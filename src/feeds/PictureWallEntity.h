// PictureWallEntity: one picture of the hall wall (poster, caption, voice clip, counters, flags,
// display sizes, row height and up to three rendered recent comments), or, in its second use, the
// wall reply's header (city and number of new pictures).
//
// Threads: filled on the network thread that parses the wall reply (materialization renders the
// comment lines there too), then handed to the main thread, which alone reads it afterwards and
// may change kissCount.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "feeds/BaseEntity.h"
#include "feeds/CommonEntity.h"
#include "platform/core/value_fwd.h"

namespace pf {
class Image;
}

class PictureWallEntity : public BaseEntity {
 public:
  static std::shared_ptr<PictureWallEntity> create();

  // Fills one picture from one element of the reply's "data" array. Does nothing when `element`
  // is not a dictionary.
  void materialization(const pf::Value& element);
  // Fills the header fields from the top level of a reply. Does nothing for a non-dictionary.
  void materializationWithData(const pf::Value& reply);

  // The row shows at most this many comment lines; more are not built or rendered.
  static constexpr std::size_t kMaxComments = 3;
  // The show-all-comments line under them.
  static constexpr double kShowAllHeight = 30;

  std::string cityID;
  std::string cityName;
  std::string refreshCount = "0";
  std::string preTime;
  std::string createTime;
  std::string selfUser;
  std::string userID = "-1";
  std::string pictureID = "-1";
  std::string district;
  std::string kissCount = "0";
  std::string viewed = "0";
  bool audio = false;
  bool transverse = false;
  bool isHead = false;
  bool isEnlarge = false;
  double weightForImage = 300;
  double hightForImage = 300;
  double hightForCell = 345;
  double hightOfTopView = 45;
  std::string weightOfImage = "300.0";
  std::string hightOfImage = "300.0";
  std::string thumbnailID = "0,0";
  std::string enlargeID = "0,0";
  std::string thumbnailPath;
  std::string enlargePath;
  std::string headPath;
  std::string thumbnailSize = "b60_60";
  std::string enlargeSize = "b480_480";
  std::shared_ptr<pf::Image> enlarge;
  std::shared_ptr<pf::Image> thumbnail;
  std::string message_Cont;
  std::string Voice_Dur = "0";
  std::string Voice_Sign = "0,0";
  std::string voicePath;
  std::string title;
  std::string ranking;
  std::string role;
  bool realname = false;
  std::string replyCount = "0";
  // Null until the picture has comments (replyCount 1 or more).
  std::shared_ptr<std::vector<std::shared_ptr<CommonEntity>>> replyArray;
  bool openPm = false;
  bool haveGift = false;
  bool haveDiamond = false;
  bool isAnchor = false;
  bool pmi = false;

 protected:
  PictureWallEntity() = default;
};
