// KLRankEntity: one item of the ranking screens — a person of a person ranking, a picture of a
// picture ranking, a "list" tile that stands for a further ranking, or a contest entry — and its
// two derived records: HotPhotoEntity (a picture of the hot grid, with its grid size and cache
// path worked out once) and CycleEntity (a banner item of the ranking home).
//
// Built on the main thread by the screen that received the reply and owned by its list. Every
// field is text (numbers as decimal texts) except four flags. A parse operation reads only a
// dictionary; given anything else it leaves the record as it was.
//
// `kisscount` always holds the number itself; "%dw" is only how a count of 10000 or more is shown
// (kissCountText), so adding a kiss to a large count stays right.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value_fwd.h"

class KLRankEntity : public pf::Object {
 public:
  static std::shared_ptr<KLRankEntity> create();

  void materialization(const pf::Value& person);
  void materializationPhoto(const pf::Value& picture);
  void materialization_rankPerson(const pf::Value& item, const pf::Value& category);
  void materialization_rankPhoto(const pf::Value& item, const pf::Value& category);
  void materialization_rankList(const pf::Value& item, const pf::Value& category);
  void materializationVoting(const pf::Value& entry);

  // The shown form of a kiss count: the number below 10000, from there "%dw" of count / 10000.
  static std::string kissCountText(const std::string& kisscount);

  std::string title;
  std::string ranking = "-1";
  std::string role = "0";
  std::string uid = "-1";
  std::string signature;
  std::string sex;
  std::string nickname;
  bool openPm = false;
  bool haveGift = false;
  bool haveDiamond = false;
  bool pmi = false;
  std::string mid = "-1";
  std::string userID = "-1";
  std::string content;
  std::string hotWidh = "0";
  std::string hotHeight = "0";
  std::string creatTime;
  std::string voiceDur = "0";
  std::string voiceSign = "0,0";
  std::string rankName;
  std::string strType;
  std::string requestType;
  std::string headSign = "0,0";
  std::string iconWidh = "0";
  std::string iconHeight = "0";
  std::string district;
  std::string kisscount = "0";
  std::string commendCount = "0";
  std::string photocount = "0";
  std::string head = "0,0";

 protected:
  KLRankEntity() = default;
  // The strip's name, kind, list type and icon, carried by each of its items.
  void takeCategory(const pf::Value& category);
  void takeCategoryIcon(const pf::Value& category);
};

class HotPhotoEntity : public KLRankEntity {
 public:
  static std::shared_ptr<HotPhotoEntity> create();
  // A picture cropped to the width:height shape the grid shows.
  void materializationPhoto_width_height(const pf::Value& picture, double width, double height);

  std::string filePath;
  std::string imageSize;

 protected:
  HotPhotoEntity() = default;
};

class CycleEntity : public KLRankEntity {
 public:
  static std::shared_ptr<CycleEntity> create();
  // YES when the item is shown in the banner, NO when it is dropped.
  bool materializationForCycle(const pf::Value& item);

  std::string rightSign;

 protected:
  CycleEntity() = default;
};
