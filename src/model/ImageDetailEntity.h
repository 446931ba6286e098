// ImageDetailEntity: one picture as the picture page shows it, made from a wall picture or a
// profile photo.
//
// Made on the main thread (or by a parser, then handed over) and read there. Archivable under the
// class name "ImageDetailEntity"; its pictures are archived as PNG bytes.
#pragma once

#include <memory>
#include <string>

#include "platform/core/archive.h"
#include "platform/core/value_fwd.h"

namespace pf {
class Image;
}
class PictureWallEntity;

class ImageDetailEntity : public pf::Archivable {
 public:
  static std::shared_ptr<ImageDetailEntity> create();
  // The picture page's record of a wall picture.
  static std::shared_ptr<ImageDetailEntity> imageDetailEntityWithPictureWallEntity(const PictureWallEntity& wall);

  static void registerArchiving();
  static constexpr const char* kArchiveClassName = "ImageDetailEntity";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encode(pf::Value& keyed) const override;
  // Read back onto a record with the defaults; a missing key keeps the default, a picture that
  // does not decode is left out.
  static std::shared_ptr<ImageDetailEntity> initWithCoder(const pf::Value& keyed);

  std::string uid;
  std::string username;
  std::string nickname;
  std::string visitorCount = "0";
  std::string kissCount = "0";
  std::string commentCount = "0";
  std::string width;
  std::string height;
  std::string pictureId;
  std::shared_ptr<pf::Image> imagePicture;
  std::string portraitId;
  std::shared_ptr<pf::Image> imagePortrait;
  bool showAudio = false;
  std::string audioId;
  std::string audioLendth;
  std::string sign;
  std::string createTime;
  std::string mid;
  std::string rankTitle;
  std::shared_ptr<pf::Image> imageTitle;
  std::string location;
  bool giftEnable = false;

 protected:
  ImageDetailEntity() = default;
};
